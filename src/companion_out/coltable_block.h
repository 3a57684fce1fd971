// The data block of a column table in cell form, measured as it is built: one pass over the cells gives
// both the values to write and the content widths of the columns the caller did not fix.
#pragma once

#include <cstdint>
#include <vector>

#include "companion_out/coltable_layout.h"
#include "companion_out/column_table.h"
#include "lorvane/array.h"

namespace lorvane::companion_out {

// Where the table lands: table columns f1..f2 and rows r1..r2; sheet column 1 holds table column c0
// (f1 - 1 with a row-number column in front, else f1).
struct TableExtent {
  int32_t f1 = 1, f2 = 0, r1 = 1, r2 = 0;
  bool row_numbers = false;

  int64_t c0() const noexcept { return row_numbers ? int64_t(f1) - 1 : f1; }
  int64_t columns() const noexcept { return f2 - c0() + 1 > 0 ? f2 - c0() + 1 : 0; }
  int64_t rows() const noexcept { return r2 >= r1 ? int64_t(r2) - r1 + 1 : 0; }
};

// Per sheet column (index c - c0): the width so far (0 = not yet known) and whether the caller fixed it.
struct ColumnWidths {
  std::vector<int32_t> width;
  std::vector<bool> fixed;
  explicit ColumnWidths(size_t n) : width(n, 0), fixed(n, false) {}
};

// The rows x columns block (lower bounds 1): the row numbers r1..r2 in front when asked for, then each
// element in its cell form. Sets the width of every column not fixed from its cell texts, and of the
// row-number column from the digits of r2.
Array build_data_block(const ColumnTable& table, const TableExtent& extent, const WidthLimits& limits,
                       ColumnWidths& widths, TextForm& text);

}  // namespace lorvane::companion_out
