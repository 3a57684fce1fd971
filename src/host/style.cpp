/*
 * Stores each distinct cell style once under a numeric id, and changes a style by interning an
 * edited copy, so cells sharing the old id are unaffected.
 */
#include "host/style.h"

namespace lorvane::host {

StyleTable::StyleTable() {
  intern(Style{});
}

size_t StyleTable::Hash::operator()(const Style& s) const noexcept {
  size_t h = std::hash<String>()(s.number_format) * 31 + std::hash<String>()(s.font_name);
  auto mix = [&h](int64_t v) { h = h * 1000003u ^ static_cast<size_t>(v); };
  // Two decimals of the size count here: 10.5 is mixed in as 1050.
  mix(static_cast<int64_t>(s.font_size * 100));
  mix(s.bold | s.italic << 1 | s.wrap << 2 | s.shrink << 3 | s.locked << 4);
  mix(s.underline);
  mix(s.font_color);
  mix(s.fill_color);
  mix(s.halign);
  mix(s.valign);
  mix(s.indent);
  mix(s.orientation);
  for (const auto& b : s.borders) {
    mix(b.line_style);
    mix(b.weight);
    mix(b.color_index);
  }
  return h;
}

// Only a General style takes the entry's format; one already set otherwise keeps its id.
uint32_t StyleTable::with_entry_format(uint32_t id, StringView format) {
  if (format.empty() || styles_[id].number_format != u"General") return id;
  Style s = styles_[id];
  s.number_format = String(format);
  return intern(s);
}

uint32_t StyleTable::intern(const Style& s) {
  auto it = index_.find(s);
  if (it != index_.end()) return it->second;
  uint32_t id = static_cast<uint32_t>(styles_.size());
  styles_.push_back(s);
  index_.emplace(s, id);
  return id;
}

// Edits each distinct id once and reuses the result, so the edit must depend on the style alone,
// not on the cell.
uint32_t StyleEdit::operator()(uint32_t id) {
  auto it = memo_.find(id);
  if (it != memo_.end()) return it->second;
  Style s = table_.get(id);
  edit_(s);
  uint32_t out = table_.intern(s);
  memo_.emplace(id, out);
  return out;
}

}  // namespace lorvane::host
