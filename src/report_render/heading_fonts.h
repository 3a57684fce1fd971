// The two heading fonts as the renderer measures them: average character width and height from the
// platform's font metrics, turned into an effective character width, a line allowance and a line height
// by a calibration per font name.
#pragma once

#include <map>
#include <tuple>

#include "frame/report_errors.h"
#include "lorvane/string.h"

namespace lorvane::report_render {

inline constexpr char16_t kTahoma[] = u"Tahoma";
inline constexpr char16_t kLucidaConsole[] = u"Lucida Console";

// Raw metrics in points: tmAveCharWidth / 20 and tmHeight / 20 of the font realised in twips.
struct RawFontMetrics {
  double ave_char_width = 0;
  double height = 0;
};

struct FontCalibration {
  double cw = 0;         // effective character width
  double allowance = 0;  // added once per line
  double line_height = 0;
};

// The calibration table applied to measured metrics (exact, case-sensitive font names).
FontCalibration calibrate(StringView font_name, double size, bool bold, const RawFontMetrics& raw);

// Measures and caches the fonts of one run. A font that cannot be measured raises Err_VisFont from
// xGetFontMetricsTwip through the report's error scheme.
class HeadingFonts {
 public:
  explicit HeadingFonts(const frame::ReportErrors& errors) : errors_(errors) {}
  virtual ~HeadingFonts() = default;

  const FontCalibration& font(StringView name, double size, bool bold);

 protected:
  virtual RawFontMetrics measure(StringView name, double size, bool bold);

 private:
  const frame::ReportErrors& errors_;
  std::map<std::tuple<String, double, bool>, FontCalibration> cache_;
};

// Font sizes of the outer heading positions: 8 to 15 points by position.
inline double outer_heading_size(int p) {
  return double((p - 1) % 8 + 8);
}

}  // namespace lorvane::report_render
