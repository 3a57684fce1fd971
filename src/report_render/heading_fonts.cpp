#include "report_render/heading_fonts.h"

#include <cmath>
#include <optional>

#include "platform/font_metrics.h"

namespace lorvane::report_render {

FontCalibration calibrate(StringView font_name, double size, bool bold, const RawFontMetrics& raw) {
  const double a = raw.ave_char_width;
  FontCalibration c;
  double add = 0;
  if (font_name == kTahoma) {
    if (bold) {
      c.cw = size > 8 ? a * 1.488 : a * 1.243;
    } else {
      c.cw = size > 8 ? a * 1.524 : a * 1.228;
    }
    c.allowance = size > 8 ? a * 0.85 : a * 1.905;
    add = 1.25;
  } else if (font_name == kLucidaConsole) {
    if (bold) {
      c.cw = size > 8 ? a * 1.023 : a * 1.056;
    } else {
      c.cw = size > 8 ? a * 1.04 : a * 1.098;
    }
    c.allowance = a * 0.461;
    add = 3.6;
  } else {
    c.cw = a;
  }
  c.line_height = raw.height + add;
  return c;
}

const FontCalibration& HeadingFonts::font(StringView name, double size, bool bold) {
  auto key = std::make_tuple(String(name), size, bold);
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  RawFontMetrics raw = measure(name, size, bold);
  return cache_.emplace(std::move(key), calibrate(name, size, bold, raw)).first->second;
}

RawFontMetrics HeadingFonts::measure(StringView name, double size, bool bold) {
  // A face name holds at most 31 characters; a longer one cannot be asked for.
  if (name.size() > 31) errors_.raise_VisFont(u"xGetFontMetricsTwip", name);
  // The font is created in twips with the character height rounded to whole twips.
  const double size_twips = std::floor(size * 20 + 0.5);
  std::optional<platform::FontMetrics> m =
      platform::font_metrics(platform::FontSpec{String(name), size_twips / 20, bold, false});
  if (!m) errors_.raise_VisFont(u"xGetFontMetricsTwip", name);
  // Realised in whole pixels at 96 dpi; one pixel is 15 twips, that is 0.75 points.
  return RawFontMetrics{platform::points_from_px(m->ave_char_width_px),
                        platform::points_from_px(m->height_px)};
}

}  // namespace lorvane::report_render
