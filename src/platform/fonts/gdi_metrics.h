// Metrics of a FreeType face realised the way GDI realises a TrueType font at a pixel em.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <optional>

#include "platform/font_metrics.h"
#include "platform/fonts/face_locator.h"

namespace lorvane::platform::fonts {

// `face` must have em_px as its active pixel size; nullopt when the face has no usable scale.
std::optional<FontMetrics> realise_metrics(FT_Face face, int em_px, const FaceLocation& location);

// The hinted advance of a glyph at the active size, in whole pixels (emboldening not included).
int hinted_advance_px(FT_Face face, FT_UInt glyph);

// Font units scaled to an em of em_px pixels, rounded to the nearest pixel.
int scale_units(long units, int em_px, int units_per_em);

}  // namespace lorvane::platform::fonts
