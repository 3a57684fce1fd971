// Column widths in the application's units, which count characters of the workbook's standard font.
//
// The unit is the maximum digit width (mdw): the advance in pixels of the widest of the digits "0".."9"
// in the standard font (Arial 10 gives 7 px). A column of n characters shows n digits plus 5 pixels of
// padding (2 on each side and 1 for the grid line). The conversions are the documented OOXML rules:
//   file width (what a workbook stores) = Truncate((chars * mdw + 5) / mdw * 256) / 256
//   pixels                              = Truncate(((256 * file width + Truncate(128 / mdw)) / 256) * mdw)
//   chars (ColumnWidth as shown)        = Truncate((pixels - 5) / mdw * 100 + 0.5) / 100
// so that 8.43 characters at mdw 7 are stored as 9.140625 and shown as 64 pixels. A column narrower than
// one character scales linearly over the pixels of one character (mdw + 5), as the application does;
// a width of 0 is a hidden column of 0 pixels. A column's Width in points is points_from_px(pixels).
#pragma once

#include <optional>

#include "platform/font_metrics.h"

namespace lorvane::platform {

// The widest digit of the font in pixels; nullopt when the font cannot be realised.
std::optional<int> max_digit_width_px(const FontSpec& font);

// The application's widest column, in characters.
inline constexpr double kMaxColumnChars = 255;

// Conversions for a given maximum digit width (mdw >= 1; a smaller one is taken as 1). Negative or
// non-numeric widths are taken as 0; refusing widths above kMaxColumnChars is the caller's business
// (the conversions only saturate far beyond it).
double column_file_width_from_chars(double chars, int mdw);
int column_px_from_file_width(double file_width, int mdw);
int column_px_from_chars(double chars, int mdw);
double column_chars_from_px(int px, int mdw);

}  // namespace lorvane::platform
