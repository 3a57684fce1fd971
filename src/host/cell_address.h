// Cell coordinates, rectangles and the A1 / R1C1 spelling of single references.
#pragma once

#include <cstdint>
#include <optional>

#include "lorvane/string.h"

namespace lorvane::host {

// Grid size of a sheet: rows by columns.
struct GridSize {
  int32_t rows = 1048576;
  int32_t cols = 16384;
};
inline constexpr GridSize kGridXlsx{1048576, 16384};
inline constexpr GridSize kGridXls{65536, 256};

// A block of cells, 1-based, inclusive on both ends.
struct Rect {
  int32_t r1 = 1, c1 = 1, r2 = 1, c2 = 1;
  int64_t rows() const noexcept { return int64_t(r2) - r1 + 1; }
  int64_t cols() const noexcept { return int64_t(c2) - c1 + 1; }
  int64_t cells() const noexcept { return rows() * cols(); }
  bool contains(int32_t r, int32_t c) const noexcept { return r >= r1 && r <= r2 && c >= c1 && c <= c2; }
  bool contains(const Rect& o) const noexcept { return o.r1 >= r1 && o.r2 <= r2 && o.c1 >= c1 && o.c2 <= c2; }
  bool whole_rows(GridSize g) const noexcept { return c1 == 1 && c2 == g.cols; }
  bool whole_cols(GridSize g) const noexcept { return r1 == 1 && r2 == g.rows; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

std::optional<Rect> intersect(const Rect& a, const Rect& b);
// The smallest rectangle holding both.
Rect bounding(const Rect& a, const Rect& b);

// "A", "Z", "AA", ... for 1, 26, 27, ...
String column_letters(int32_t col);
// The column number of letters (case-insensitive), 0 when they are not letters or exceed `max_col`.
int32_t column_number(StringView letters, int32_t max_col);

// A cell reference as written in A1 notation: "$A$1", "b7". Row and column must lie in the grid.
struct A1Cell {
  int32_t row = 0, col = 0;
  bool abs_row = false, abs_col = false;
};
std::optional<A1Cell> parse_a1_cell(StringView text, GridSize grid);
// Column letters with an optional "$" ("A", "$XFD"); row digits with an optional "$".
std::optional<A1Cell> parse_a1_column(StringView text, GridSize grid);
std::optional<A1Cell> parse_a1_row(StringView text, GridSize grid);

// Whether a text reads as a cell reference in either notation ("A1", "R1C1", "RC", "R2", "C3").
bool looks_like_reference(StringView text, GridSize grid);

// Texts of single references.
String a1_cell_text(int32_t row, int32_t col, bool abs_row, bool abs_col);
// R1C1 text of one coordinate: absolute "R5", relative "R[-2]" or "R" (offset 0) from `origin`.
String r1c1_part(char16_t letter, int32_t value, bool absolute, int32_t origin);

// Rectangle text in A1: "$A$1", "$A$1:$B$2", "$A:$C", "$1:$5".
String a1_rect_text(const Rect& r, bool abs_row, bool abs_col, GridSize grid);
String r1c1_rect_text(const Rect& r, bool abs_row, bool abs_col, int32_t origin_row, int32_t origin_col,
                      GridSize grid);

// A sheet name as it is written in front of "!": quoted with doubled apostrophes when needed.
String quote_sheet_name(StringView name, GridSize grid);
bool sheet_name_needs_quotes(StringView name, GridSize grid);

}  // namespace lorvane::host
