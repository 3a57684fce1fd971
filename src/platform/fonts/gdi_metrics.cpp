#include "platform/fonts/gdi_metrics.h"

#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <array>
#include <cstdint>

namespace lorvane::platform::fonts {
namespace {

// The average character width of the OS/2 table before version 3 (the value the Windows core faces
// still carry): the advances of the lower-case letters and the space weighted by their frequency in
// English text, truncated to a font unit.
constexpr std::array<int, 27> kLetterWeights{64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6,  35, 20, 56,
                                             56, 17, 4,  49, 56,  71, 31, 10, 18, 3, 18, 2,  166};

long weighted_average_units(FT_Face face) {
  int64_t sum = 0;
  for (size_t k = 0; k < kLetterWeights.size(); ++k) {
    FT_ULong ch = k < 26 ? 'a' + k : ' ';
    FT_Fixed advance = 0;
    if (FT_Get_Advance(face, FT_Get_Char_Index(face, ch), FT_LOAD_NO_SCALE, &advance) != 0) advance = 0;
    sum += static_cast<int64_t>(advance) * kLetterWeights[k];
  }
  return static_cast<long>(sum / 1000);
}

}  // namespace

int scale_units(long units, int em_px, int units_per_em) {
  int64_t scaled = static_cast<int64_t>(units) * em_px;
  int64_t half = units_per_em / 2;
  return static_cast<int>(scaled >= 0 ? (scaled + half) / units_per_em : -((-scaled + half) / units_per_em));
}

std::optional<FontMetrics> realise_metrics(FT_Face face, int em_px, const FaceLocation& location) {
  int upem = face->units_per_EM;
  if (upem <= 0 || !FT_IS_SCALABLE(face)) return std::nullopt;

  long ascent_units = face->ascender;
  long descent_units = -face->descender;
  long average_units = 0;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version != 0xFFFF) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      ascent_units = os2->usWinAscent;
      descent_units = os2->usWinDescent;
    }
    average_units = os2->xAvgCharWidth;
  }
  if (location.windows_average || average_units <= 0) average_units = weighted_average_units(face);

  FontMetrics m;
  m.em_px = em_px;
  m.ascent_px = scale_units(ascent_units, em_px, upem);
  m.descent_px = scale_units(descent_units, em_px, upem);
  m.height_px = m.ascent_px + m.descent_px;
  m.internal_leading_px = m.height_px - em_px;
  m.ave_char_width_px = scale_units(average_units, em_px, upem);
  m.max_char_width_px = scale_units(face->max_advance_width, em_px, upem);
  if (location.simulate_bold) {
    m.ave_char_width_px += 1;
    m.max_char_width_px += 1;
  }
  return m;
}

int hinted_advance_px(FT_Face face, FT_UInt glyph) {
  // Monochrome bytecode hinting gives the integral advances GDI lays text out with; the auto-hinter
  // would invent hints the face does not have, so an unhinted face keeps its scaled advances.
  // Embedded bitmap strikes are skipped: the substitute faces carry strikes whose advances disagree
  // with their own outlines (the bold Tahoma's 13 px strike has the regular widths).
  if (FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_MONO | FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_BITMAP) == 0) {
    return static_cast<int>((face->glyph->advance.x + 32) >> 6);
  }
  FT_Fixed advance = 0;
  if (FT_Get_Advance(face, glyph, FT_LOAD_NO_HINTING, &advance) != 0) return 0;
  return static_cast<int>((advance + 0x8000) >> 16);
}

}  // namespace lorvane::platform::fonts
