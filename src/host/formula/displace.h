// Moves the references inside a formula tree when cells move (the same rule as live ranges).
#pragma once

#include "host/displacement.h"
#include "host/formula/ast.h"

namespace lorvane::host {

// `home_sheet`: the sheet references written without a sheet belong to. Returns true when anything
// in the tree changed.
bool displace_formula(Node& node, const Displacement& d, int32_t home_sheet);

// Marks references to a deleted sheet as #REF!.
void forget_sheet(Node& node, int32_t sheet);

}  // namespace lorvane::host
