// How specific a stored format is: its class (which cells its pattern selects) and its priority (formats
// are applied in ascending priority, so a more specific one overrides a less specific one).
#pragma once

#include <cstdint>
#include <vector>

namespace lorvane::report_render {

enum FormatClass : int32_t {
  kCrossingsAll = -2,   // every coordinate open: all crossings
  kWholeColumns = -1,   // only X coordinates fixed
  kWholeRows = 0,       // only Y coordinates fixed
  kCrossings = 1,       // some of both fixed
  kCrossingsExact = 2,  // every coordinate fixed
};

struct FormatRank {
  int32_t format_class = 0;
  double priority = 0;
};

// fixed_x(p) / fixed_y(p), 1-based by axis position: the pattern element of that position is not the
// wildcard.
FormatRank rank_format(const std::vector<bool>& fixed_x, const std::vector<bool>& fixed_y);

}  // namespace lorvane::report_render
