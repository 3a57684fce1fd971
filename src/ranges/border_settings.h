// The border settings number: six decimal digits, one per border, 2 to draw, 1 to remove.
#pragma once

#include <array>
#include <cstdint>

namespace lorvane::ranges {

enum class BorderAction { Keep, Draw, Remove };

struct BorderStep {
  int32_t index;  // the host's XlBordersIndex
  BorderAction action;
  bool inner;  // inner lines: host failures on them are ignored
};

// The six borders in the order they are applied: the four edges (top, bottom, left, right), then the inner
// horizontal and inner vertical lines.
std::array<BorderStep, 6> decode_border_settings(int32_t settings);

}  // namespace lorvane::ranges
