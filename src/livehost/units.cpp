#include "livehost/units.h"

#include <cmath>
#include <cstdint>

#include "platform/font_column_width.h"
#include "platform/font_metrics.h"

namespace lorvane::livehost {

namespace {

// The office's default font (Liberation Sans 10) has the digit width of the application's standard font.
int standard_mdw() {
  static const int mdw = [] {
    auto m = platform::max_digit_width_px(platform::FontSpec{u"Arial", 10, false, false});
    return m ? *m : 7;
  }();
  return mdw;
}

constexpr int32_t kPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

}  // namespace

int32_t column_width_from_chars(double chars) {
  const int px = platform::column_px_from_chars(chars, standard_mdw());
  return static_cast<int32_t>(std::lround(px * 2540.0 / 96.0));
}

double column_chars_from_width(int32_t width_100mm) {
  const int px = static_cast<int>(std::lround(width_100mm * 96.0 / 2540.0));
  return platform::column_chars_from_px(px, standard_mdw());
}

int32_t row_height_from_points(double points) {
  return static_cast<int32_t>(std::lround(points * 2540.0 / 72.0));
}

double row_points_from_height(int32_t height_100mm) {
  return std::round(points_from_100mm(height_100mm) * 4.0) / 4.0;
}

int32_t palette_rgb(int32_t index) {
  return index >= 1 && index <= 56 ? kPalette[index - 1] : 0;
}

int32_t palette_index_of_rgb(int32_t rgb) {
  const int64_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  int32_t best = 1;
  int64_t best_d = INT64_MAX;
  for (int32_t i = 1; i <= 56; ++i) {
    const int32_t p = kPalette[i - 1];
    const int64_t dr = ((p >> 16) & 0xFF) - r, dg = ((p >> 8) & 0xFF) - g, db = (p & 0xFF) - b;
    const int64_t d = dr * dr + dg * dg + db * db;
    if (d < best_d) best_d = d, best = i;
  }
  return best;
}

}  // namespace lorvane::livehost
