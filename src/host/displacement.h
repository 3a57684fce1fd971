// How cells move when rows, columns or cells are inserted or deleted. Every holder of coordinates
// (live ranges, the references inside formulas and names, merges, selections) goes through this
// one rule, so they all agree on where a cell went.
#pragma once

#include <cstdint>

#include "host/cell_address.h"

namespace lorvane::host {

struct Displacement {
  int32_t sheet = 0;
  bool along_rows = true;  // true: rows move (shift down / up); false: columns move
  int32_t at = 1;          // first inserted or deleted row (column)
  int32_t count = 0;       // > 0 inserted, < 0 deleted
  // The band of columns (rows) that moves: whole rows or columns span the grid; a cell shift only
  // moves the cells between these bounds.
  int32_t band_lo = 1, band_hi = 1;
  GridSize grid;
};

enum class Moved : uint8_t { Unchanged, Moved, Deleted };

// Applies the displacement to a rectangle on the displaced sheet. A rectangle whose cells were all
// deleted comes back as Deleted (and is left as it was); one partly deleted shrinks.
Moved displace(Rect& r, const Displacement& d);

}  // namespace lorvane::host
