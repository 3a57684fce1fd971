// Font metrics as the spreadsheet's home platform realises them on a 96 dpi screen, measured with
// FreeType on faces found through fontconfig.
//
// The Windows families the library and the host use are mapped to metric-compatible faces: Arial and
// Arial Cyr to Liberation Sans, Courier New to Liberation Mono, Times New Roman to Liberation Serif,
// Tahoma to the Tahoma files of fonts-wine (loaded by path), Lucida Console to DejaVu Sans Mono. Any other
// family gets fontconfig's best match, as the home platform substitutes a face it does not have.
//
// Realisation, in whole pixels:
// - a font of s points has the em height round(s * 96 / 72) pixels (the size is first taken to whole
//   twips, as a font created in twips mapping mode is);
// - ascent and descent are the face's Windows ascent and descent (OS/2 usWinAscent / usWinDescent)
//   scaled to the em and rounded each; height = ascent + descent; internal leading = height - em;
// - the average character width is the face's xAvgCharWidth scaled and rounded; for the mapped Windows
//   families it is the value the original Windows face carries, which is the weighted average of the
//   lower-case letters and the space over the (identical) advance widths;
// - bold selects the family's bold face; a family without one (Lucida Console has none on Windows) is
//   emboldened as GDI simulates it: one pixel more per glyph advance and on the widths;
// - text advances are the hinted outline advances at the em size (classic TrueType bytecode hinting,
//   no embedded bitmaps, kerning off), as text is measured on that platform without layout.
// Twips and points follow from pixels at 96 dpi: 1 px = 15 twips = 0.75 pt.
//
// Thread-safe: faces and per-size metrics are cached for the life of the process behind one lock.
#pragma once

#include <optional>

#include "lorvane/string.h"

namespace lorvane::platform {

struct FontSpec {
  String face;  // family name as the application spells it ("Arial", "Tahoma")
  double size_points = 0;
  bool bold = false;
  bool italic = false;
};

struct FontMetrics {
  int em_px = 0;
  int height_px = 0;  // ascent + descent (tmHeight)
  int ascent_px = 0;
  int descent_px = 0;
  int internal_leading_px = 0;  // height - em
  int ave_char_width_px = 0;    // tmAveCharWidth
  int max_char_width_px = 0;    // tmMaxCharWidth
};

inline constexpr int kScreenDpi = 96;
// The largest em the service realises; the application's largest font (409 pt) is 545 px.
inline constexpr int kMaxEmPx = 16384;

// The em height in pixels of a font of that size; nullopt when the size is not a positive finite
// number or realises to less than one pixel or more than kMaxEmPx.
std::optional<int> em_px_from_points(double size_points);

// The metrics of the face at that size and weight; nullopt when the size cannot be realised or no face
// can be found or loaded. Face names are compared without regard to case and, as a Windows font
// name holds at most 31 characters, only the first 31 count.
std::optional<FontMetrics> font_metrics(const FontSpec& request);

// The advance width in pixels of one line of text, without kerning; nullopt when font_metrics would
// give nullopt. Characters the face lacks advance by its missing-glyph width; line breaks are not
// interpreted (split lines before measuring).
std::optional<int> text_width_px(const FontSpec& request, StringView text);

// The file of the face used for the request (empty when none), for diagnostics and tests.
String resolved_face_file(const FontSpec& request);

constexpr int twips_from_px(int px) {
  return px * 15;
}
constexpr double points_from_px(int px) {
  return px * 0.75;
}

}  // namespace lorvane::platform
