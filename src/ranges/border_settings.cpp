#include "ranges/border_settings.h"

#include "ranges/host_constants.h"

namespace lorvane::ranges {

namespace {

// Digit k of the number; negative numbers give digits of zero or below, which touch nothing.
BorderAction digit_action(int32_t settings, int k) {
  int32_t d = settings;
  for (int i = 0; i < k; ++i) d /= 10;
  d %= 10;
  if (d == 2) return BorderAction::Draw;
  if (d == 1) return BorderAction::Remove;
  return BorderAction::Keep;
}

}  // namespace

std::array<BorderStep, 6> decode_border_settings(int32_t settings) {
  return {{
      {xl::xlEdgeTop, digit_action(settings, 5), false},
      {xl::xlEdgeBottom, digit_action(settings, 3), false},
      {xl::xlEdgeLeft, digit_action(settings, 2), false},
      {xl::xlEdgeRight, digit_action(settings, 0), false},
      {xl::xlInsideHorizontal, digit_action(settings, 4), true},
      {xl::xlInsideVertical, digit_action(settings, 1), true},
  }};
}

}  // namespace lorvane::ranges
