// The text written into a heading cell: wrapped into the cell's lines (mode 0), on one line (mode 1) or
// verbatim (mode 2), with the indentation of position-1 key values and the repetition of short outer
// labels across wide spans.
#pragma once

#include <cstdint>

#include "lorvane/string.h"
#include "report_render/heading_fonts.h"

namespace lorvane::report_render {

enum HeadingMode : int32_t {
  kHeadingWrapped = 0,
  kHeadingOneLine = 1,
  kHeadingVerbatim = 2,
};

struct HeadingFlags {
  bool indent = false;
  bool repeat = false;
  bool tail = false;
  bool preformat = false;
};

inline constexpr HeadingFlags kNameFlags{false, false, true, true};
inline constexpr HeadingFlags kInnerKeyFlags{true, false, true, true};
inline constexpr HeadingFlags kOuterKeyFlags{false, true, true, true};

// `width` runs along the lines, `height` across them, both in points.
String compose_heading_text(StringView text, int32_t mode, HeadingFlags flags, double height, double width,
                            const FontCalibration& font);

}  // namespace lorvane::report_render
