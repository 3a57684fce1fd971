/*
 * Answers font requests through layers of caches: the last request, the table of earlier requests,
 * the realised sizes and the loaded faces, with locate_face and FreeType used on a miss. sizes_
 * owns the SizedFont objects, while specs_ and last_ only point to them. A SizedFont fills its
 * table of advances as text is measured, so even a width query changes shared state and depends on
 * the lock that with_font holds.
 */
#include "platform/fonts/font_cache.h"

#include FT_DRIVER_H
#include FT_SIZES_H
#include FT_MODULE_H

#include <climits>
#include <functional>

#include "platform/fonts/gdi_metrics.h"

namespace lorvane::platform::fonts {
namespace {

constexpr size_t kMaxFaceName = 31;
// Realised sizes kept before the store starts afresh; a workbook uses a handful.
constexpr size_t kMaxSizes = 1024;
constexpr size_t kMaxSpecs = 4096;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

}  // namespace

SizedFont::SizedFont(FT_Face face, FT_Size size, const FontMetrics& metrics, const FaceLocation& location)
    : face_(face),
      size_(size),
      metrics_(metrics),
      file_(location.file),
      simulate_bold_(location.simulate_bold),
      pages_((kMaxCodePoint >> kPageBits) + 1) {}

SizedFont::~SizedFont() {
  FT_Done_Size(size_);
}

int SizedFont::advance_px(char32_t code_point) {
  if (code_point > kMaxCodePoint) code_point = 0xFFFF;  // a noncharacter: no face maps it
  // Pages are created on first use: U+0141 is slot 0x41 of page 1.
  std::unique_ptr<Page>& page = pages_[code_point >> kPageBits];
  if (!page) {
    page = std::make_unique<Page>();
    page->fill(-1);
  }
  int32_t& slot = (*page)[code_point & ((1 << kPageBits) - 1)];
  if (slot < 0) {
    // The sizes of one face share its single active size, and another SizedFont may have switched
    // it since the last call. Without this check the glyph would be measured at the wrong em.
    if (face_->size != size_) FT_Activate_Size(size_);
    int advance = hinted_advance_px(face_, FT_Get_Char_Index(face_, code_point));
    if (simulate_bold_ && advance > 0) advance += 1;
    // A failed measurement is stored as 0, because a negative value means not measured and would
    // be tried again on every call.
    slot = advance < 0 ? 0 : advance;
  }
  return slot;
}

int SizedFont::text_width_px(StringView text) {
  int64_t total = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. An unpaired surrogate skips
      // this step and is measured as it stands.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    total += advance_px(cp);
    if (total >= INT_MAX) return INT_MAX;
  }
  return static_cast<int>(total);
}

FontCache& FontCache::instance() {
  // Never destroyed: a measurement from another static's destructor must still find its faces.
  static FontCache* cache = new FontCache;
  return *cache;
}

FontCache::FontCache() {
  if (FT_Init_FreeType(&library_) != 0) {
    library_ = nullptr;
    return;
  }
  // The classic TrueType interpreter hints advances as GDI does; the newer one leaves them unhinted.
  FT_UInt version = TT_INTERPRETER_VERSION_35;
  FT_Property_Set(library_, "truetype", "interpreter-version", &version);
}

size_t FontCache::SpecKeyHash::operator()(const SpecKey& k) const {
  size_t h = std::hash<String>{}(k.face);
  h ^= (static_cast<size_t>(k.em_px) << 2 | (k.bold ? 2u : 0u) | (k.italic ? 1u : 0u)) +
       0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

FT_Face FontCache::load_face(const FaceLocation& location) {
  auto key = std::make_pair(location.file, location.index);
  auto it = faces_.find(key);
  if (it != faces_.end()) return it->second.face;
  LoadedFace loaded;
  FT_Face face = nullptr;
  if (FT_New_Face(library_, location.file.c_str(), location.index, &face) == 0) loaded.face = face;
  faces_.emplace(std::move(key), loaded);
  return loaded.face;
}

SizedFont* FontCache::realise(const FaceLocation& location, int em_px) {
  FT_Face face = load_face(location);
  if (face == nullptr) return nullptr;
  SizeKey key{face, em_px, location.simulate_bold, location.windows_average};
  auto it = sizes_.find(key);
  if (it != sizes_.end()) return it->second.get();

  FT_Size size = nullptr;
  if (FT_New_Size(face, &size) != 0) return nullptr;
  std::optional<FontMetrics> metrics;
  // FT_Set_Pixel_Sizes acts on the face's active size, so the new size must be activated first;
  // otherwise a size already in the cache would be rescaled.
  if (FT_Activate_Size(size) == 0 && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em_px)) == 0) {
    metrics = realise_metrics(face, em_px, location);
  }
  if (!metrics) {
    FT_Done_Size(size);
    return nullptr;
  }
  auto font = std::make_unique<SizedFont>(face, size, *metrics, location);
  SizedFont* result = font.get();
  sizes_.emplace(key, std::move(font));
  return result;
}

SizedFont* FontCache::find(const FontSpec& request) {
  if (library_ == nullptr) return nullptr;
  // AutoFit measures a run of cells in one font: the previous request is checked before any hashing.
  if (last_.valid && last_.size_points == request.size_points && last_.bold == request.bold &&
      last_.italic == request.italic && last_.face == request.face) {
    return last_.font;
  }
  SizedFont* font = find_uncached(request);
  last_.valid = true;
  last_.face.assign(request.face);
  last_.size_points = request.size_points;
  last_.bold = request.bold;
  last_.italic = request.italic;
  last_.font = font;
  return font;
}

SizedFont* FontCache::find_uncached(const FontSpec& request) {
  std::optional<int> em_px = em_px_from_points(request.size_points);
  if (!em_px) return nullptr;
  // The lookup key reuses one buffer: measuring a cell must not allocate.
  StringView face = request.face;
  // The name is cut at the first NUL before the length limit applies; without a NUL, find gives
  // npos and the whole name goes on.
  face = face.substr(0, face.find(u'\0')).substr(0, kMaxFaceName);
  lookup_.face.assign(face);
  // The key holds pixels, not points: 9.75 and 10 points both give 13 px and share one entry.
  lookup_.em_px = *em_px;
  lookup_.bold = request.bold;
  lookup_.italic = request.italic;
  auto it = specs_.find(lookup_);
  if (it != specs_.end()) return it->second;
  SpecKey key = lookup_;

  if (sizes_.size() >= kMaxSizes || specs_.size() >= kMaxSpecs) {
    // specs_ points into sizes_, so it must be emptied whenever sizes_ is. last_ may then hold a
    // stale pointer, which find replaces as soon as this call returns.
    specs_.clear();
    if (sizes_.size() >= kMaxSizes) sizes_.clear();
  }
  SizedFont* font = nullptr;
  if (auto location = locate_face(utf8(key.face), request.bold, request.italic)) font = realise(*location, *em_px);
  specs_.emplace(std::move(key), font);
  return font;
}

}  // namespace lorvane::platform::fonts
