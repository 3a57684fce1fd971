// A rectangle of cells (1-based, inclusive) and the application's A1 address texts for it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "lorvane/string.h"

namespace lorvane::livehost {

struct CellRect {
  int32_t r1 = 1, c1 = 1, r2 = 1, c2 = 1;
  int32_t rows() const noexcept { return r2 - r1 + 1; }
  int32_t cols() const noexcept { return c2 - c1 + 1; }
  int64_t cells() const noexcept { return int64_t(rows()) * cols(); }
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

struct GridLimits {
  int32_t rows = 1048576;
  int32_t cols = 16384;
};

// "A", "AB", ... for a 1-based column number.
String column_letters(int32_t col);
// "$A$1", "A1:B2", "$3:$5", "$C:$D" as the application writes the address of one area.
String area_address(const CellRect& r, bool row_abs, bool col_abs, GridLimits grid);
// The areas of a reference text of the current sheet ("A1", "$A$1:B2", "A:C", "3:5", several joined by
// commas); nullopt when the text is not such a reference.
std::optional<std::vector<CellRect>> parse_areas(StringView text, GridLimits grid);
// The smallest rectangle holding both.
CellRect bounding(const CellRect& a, const CellRect& b);
std::optional<CellRect> intersection(const CellRect& a, const CellRect& b);

}  // namespace lorvane::livehost
