// The application's rules for sheet names and defined names.
#pragma once

#include "host/cell_address.h"
#include "lorvane/string.h"

namespace lorvane::host {

// 1..31 characters, none of : \ / ? * [ ], no apostrophe first or last, not "History".
bool valid_sheet_name(StringView name);

// A letter, "_" or "\" first; then letters, digits, "." and "_"; at most 255 characters; not a cell
// reference in A1 or R1C1 form (so not "C" or "R"), not TRUE or FALSE.
bool valid_defined_name(StringView name, GridSize grid);

}  // namespace lorvane::host
