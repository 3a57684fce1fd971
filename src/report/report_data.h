// The report's key and cell structures for one coordinate system, and the coordinate system itself.
#pragma once

#include <cstdint>
#include <vector>

#include "lorvane/string.h"
#include "report/axis.h"
#include "report/value_matrix.h"

namespace lorvane::report {

inline constexpr int kMaxAxisPositions = 24;

// The coordinate map and the position arrays derived from it; arrays are indexed from 1.
struct CoordSystem {
  std::vector<String> coord_map{String()};  // zCoordMap
  int32_t cv_size = 0, x_size = 0, y_size = 0;
  std::vector<int32_t> cv_to_key_x{0}, cv_to_key_y{0};  // ArCVToKeyX/Y, 1..CVSize
  std::vector<int32_t> key_x_to_cv{0}, key_y_to_cv{0};  // ArKeyXToCV 1..XSize, ArKeyYToCV 1..YSize
};

struct ReportData {
  Axis x{1}, y{1};
  ValueMatrix vm{kInitialIndexCapacity, kInitialIndexCapacity};

  ReportData() = default;
  ReportData(int x_positions, int y_positions, bool root_to_beg_x, bool root_to_beg_y)
      : x(x_positions), y(y_positions) {
    x.root_to_beg = root_to_beg_x;
    y.root_to_beg = root_to_beg_y;
  }
  Axis& axis(bool is_x) noexcept { return is_x ? x : y; }
  const Axis& axis(bool is_x) const noexcept { return is_x ? x : y; }
};

}  // namespace lorvane::report
