/*
 * Turns point sizes into em pixels and answers font questions by running a small function on the
 * cached font. The results are copies, so they stay valid after the cache's lock is released.
 */
#include "platform/font_metrics.h"

#include <cmath>
#include <cstdint>

#include "platform/fonts/font_cache.h"

namespace lorvane::platform {

std::optional<int> em_px_from_points(double size_points) {
  if (!std::isfinite(size_points) || size_points <= 0 || size_points > kMaxEmPx) return std::nullopt;
  // The size is taken to whole twips, then to device pixels rounded as MulDiv(twips, 96, 1440) does.
  auto twips = static_cast<int64_t>(std::floor(size_points * 20 + 0.5));
  // Adding half the divisor rounds to the nearest pixel: 10 points are 200 twips, and 415 / 30
  // gives 13.
  auto px = static_cast<int>((twips * 2 + 15) / 30);
  if (px < 1 || px > kMaxEmPx) return std::nullopt;
  return px;
}

std::optional<FontMetrics> font_metrics(const FontSpec& request) {
  return fonts::FontCache::instance().with_font(request, [](fonts::SizedFont& font) { return font.metrics(); });
}

std::optional<int> text_width_px(const FontSpec& request, StringView text) {
  return fonts::FontCache::instance().with_font(
      request, [text](fonts::SizedFont& font) { return font.text_width_px(text); });
}

String resolved_face_file(const FontSpec& request) {
  auto file =
      fonts::FontCache::instance().with_font(request, [](fonts::SizedFont& font) { return font.file(); });
  return file ? utf16(*file) : String();
}

}  // namespace lorvane::platform
