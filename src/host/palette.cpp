/*
 * Maps a colour to the nearest palette entry by comparing squared RGB distances over all 56
 * entries.
 */
#include "host/palette.h"

#include <cstdint>

#include "host/style.h"

namespace lorvane::host {

int32_t nearest_palette_index(int32_t long_color) {
  const int64_t r = long_color & 0xFF, g = (long_color >> 8) & 0xFF, b = (long_color >> 16) & 0xFF;
  int32_t best = 1;
  int64_t best_d = INT64_MAX;
  for (int32_t i = 1; i <= 56; ++i) {
    const int32_t p = host_palette_color(i);
    const int64_t dr = (p & 0xFF) - r, dg = ((p >> 8) & 0xFF) - g, db = ((p >> 16) & 0xFF) - b;
    const int64_t d = dr * dr + dg * dg + db * db;
    if (d < best_d) best_d = d, best = i;
  }
  return best;
}

int32_t nearest_palette_index_rgb(uint32_t rgb) {
  // Swaps the red and blue bytes to get the Long layout: red, 0xFF0000 in a file, becomes
  // 0x0000FF.
  return nearest_palette_index(
      static_cast<int32_t>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16)));
}

}  // namespace lorvane::host
