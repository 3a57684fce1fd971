/*
 * Converts column widths between characters, stored file width and pixels, and measures the digit
 * width these conversions need. Widths of one character or more reach pixels through the stored
 * file width, so the truncation there also shapes the pixel result.
 */
#include "platform/font_column_width.h"

#include <algorithm>
#include <cmath>

namespace lorvane::platform {
namespace {

constexpr int kPadding = 5;
// Far beyond the widest column, and small enough that no conversion overflows an int.
constexpr double kSaturation = 1e6;

double sane_width(double w) {
  if (!(w > 0)) return 0;  // negative and NaN
  return std::min(w, kSaturation);
}

int sane_mdw(int mdw) {
  return std::max(mdw, 1);
}

// Widths under one character scale linearly over the pixels of one character.
int narrow_px(double chars, int mdw) {
  return static_cast<int>(std::trunc(chars * (mdw + kPadding) + 0.5));
}

}  // namespace

std::optional<int> max_digit_width_px(const FontSpec& font) {
  std::optional<int> widest;
  for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
    std::optional<int> w = text_width_px(font, StringView(&digit, 1));
    if (!w) return std::nullopt;
    widest = std::max(widest.value_or(0), *w);
  }
  return widest;
}

double column_file_width_from_chars(double chars, int mdw) {
  chars = sane_width(chars);
  mdw = sane_mdw(mdw);
  if (chars == 0) return 0;
  // Half a character at mdw 7 is 6 px, stored as 219/256, which column_px_from_file_width turns
  // back into 6 px.
  if (chars < 1) return std::trunc(narrow_px(chars, mdw) * 256.0 / mdw) / 256;
  return std::trunc((chars * mdw + kPadding) / mdw * 256) / 256;
}

int column_px_from_file_width(double file_width, int mdw) {
  file_width = sane_width(file_width);
  mdw = sane_mdw(mdw);
  // The inner term makes up for the truncation in the stored width: 10 characters at mdw 7 are
  // stored as 2742/256, which alone gives 74 px, while (2742 + 18) / 256 * 7 gives the full 75.
  return static_cast<int>(std::trunc((256 * file_width + std::trunc(128.0 / mdw)) / 256 * mdw));
}

int column_px_from_chars(double chars, int mdw) {
  chars = sane_width(chars);
  mdw = sane_mdw(mdw);
  if (chars == 0) return 0;
  if (chars < 1) return narrow_px(chars, mdw);
  return column_px_from_file_width(column_file_width_from_chars(chars, mdw), mdw);
}

double column_chars_from_px(int px, int mdw) {
  mdw = sane_mdw(mdw);
  if (px <= 0) return 0;
  if (px < mdw + kPadding) return std::trunc(static_cast<double>(px) / (mdw + kPadding) * 100 + 0.5) / 100;
  return std::trunc(static_cast<double>(px - kPadding) / mdw * 100 + 0.5) / 100;
}

}  // namespace lorvane::platform
