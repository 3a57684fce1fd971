/*
 * Turns the fixed and open positions of a format pattern into a class and one sortable number. The
 * class counts in steps of 2^48 and the position weights add up to less than that, so class
 * decides first and positions break ties.
 */
#include "report_render/format_priority.h"

#include <cmath>

namespace lorvane::report_render {

FormatRank rank_format(const std::vector<bool>& fixed_x, const std::vector<bool>& fixed_y) {
  const int32_t dx = int32_t(fixed_x.size()) - 1, dy = int32_t(fixed_y.size()) - 1;
  int32_t ax = 0, ay = 0;
  double bits = 0;
  // X position p weighs 2^(49-2p), Y position p 2^(48-2p): the positions interleave from the top bit.
  for (int32_t p = 1; p <= dx; ++p) {
    if (fixed_x[size_t(p)]) {
      bits += std::ldexp(1.0, 49 - 2 * p);
    } else {
      ++ax;
    }
  }
  for (int32_t p = 1; p <= dy; ++p) {
    if (fixed_y[size_t(p)]) {
      bits += std::ldexp(1.0, 48 - 2 * p);
    } else {
      ++ay;
    }
  }
  FormatRank r;
  if (ax == 0 && ay == 0) {
    r.format_class = kCrossingsExact;
  } else if (ax == dx && ay == dy) {
    r.format_class = kCrossingsAll;
  } else if (ax == dx) {
    r.format_class = kWholeRows;
  } else if (ay == dy) {
    r.format_class = kWholeColumns;
  } else {
    r.format_class = kCrossings;
  }
  // With two X positions and one Y position, fixing X position 1 alone gives class -1 and priority
  // -2^48 + 2^47 = -2^47.
  r.priority = r.format_class * std::ldexp(1.0, 48) + bits;
  return r;
}

}  // namespace lorvane::report_render
