// The application's default colour palette (ColorIndex 1..56) and the nearest entry of any colour.
#pragma once

#include <cstdint>

namespace lorvane::host {

// The ColorIndex 1..56 whose colour is nearest (in RGB distance; the first of equals) a Long colour
// R + G*256 + B*65536, as the application maps a colour that is not in its palette.
int32_t nearest_palette_index(int32_t long_color);

// The same for a colour written as the files write it, 0xRRGGBB.
int32_t nearest_palette_index_rgb(uint32_t rgb);

}  // namespace lorvane::host
