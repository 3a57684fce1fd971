// The process-wide store of loaded faces and realised sizes. Every use runs under its one lock, so
// callers on any thread share the faces and the measured advances.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/font_metrics.h"
#include "platform/fonts/face_locator.h"

namespace lorvane::platform::fonts {

// A face realised at one em size and weight simulation.
class SizedFont {
 public:
  SizedFont(FT_Face face, FT_Size size, const FontMetrics& metrics, const FaceLocation& location);
  ~SizedFont();
  SizedFont(const SizedFont&) = delete;
  SizedFont& operator=(const SizedFont&) = delete;

  const FontMetrics& metrics() const { return metrics_; }
  const std::string& file() const { return file_; }
  // Advance of one code point in pixels (surrogates and unmapped code points: the missing glyph).
  int advance_px(char32_t code_point);
  // Advance of a UTF-16 text, saturating at INT_MAX.
  int text_width_px(StringView text);

 private:
  static constexpr int kPageBits = 8;
  using Page = std::array<int32_t, 1 << kPageBits>;

  FT_Face face_;
  FT_Size size_;
  FontMetrics metrics_;
  std::string file_;
  bool simulate_bold_;
  std::vector<std::unique_ptr<Page>> pages_;  // indexed by code point >> kPageBits; -1 = not measured
};

class FontCache {
 public:
  static FontCache& instance();

  // Runs body(SizedFont&) under the lock; nullopt when the request cannot be realised.
  template <class Body>
  auto with_font(const FontSpec& request, Body&& body)
      -> std::optional<decltype(body(std::declval<SizedFont&>()))> {
    std::lock_guard lock(mutex_);
    SizedFont* font = find(request);
    if (font == nullptr) return std::nullopt;
    return body(*font);
  }

 private:
  FontCache();

  struct SpecKey {
    String face;
    int em_px;
    bool bold;
    bool italic;
    bool operator==(const SpecKey&) const = default;
  };
  struct SpecKeyHash {
    size_t operator()(const SpecKey& k) const;
  };
  struct LoadedFace {
    FT_Face face = nullptr;  // nullptr: the file could not be loaded; not retried
  };
  using SizeKey = std::tuple<FT_Face, int, bool, bool>;  // face, em, simulate bold, windows average

  SizedFont* find(const FontSpec& request);
  SizedFont* find_uncached(const FontSpec& request);
  FT_Face load_face(const FaceLocation& location);
  SizedFont* realise(const FaceLocation& location, int em_px);

  std::mutex mutex_;
  FT_Library library_ = nullptr;
  std::map<std::pair<std::string, int>, LoadedFace> faces_;
  std::map<SizeKey, std::unique_ptr<SizedFont>> sizes_;
  std::unordered_map<SpecKey, SizedFont*, SpecKeyHash> specs_;  // nullptr: no face for the request
  SpecKey lookup_{};
  struct LastSpec {
    bool valid = false;
    String face;
    double size_points = 0;
    bool bold = false;
    bool italic = false;
    SizedFont* font = nullptr;
  } last_;
};

}  // namespace lorvane::platform::fonts
