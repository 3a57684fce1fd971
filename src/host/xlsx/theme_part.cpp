/*
 * Collects the twelve colours of a theme's first colour scheme, in the order of the theme indexes.
 * ThemeHandler remembers which slot element is open, stores the colour found inside it and marks
 * the slot in a bit mask, which result checks at the end.
 */
#include "host/xlsx/theme_part.h"

#include <cstdlib>

namespace lorvane::host::xlsx {

namespace {

class ThemeHandler final : public XmlHandler {
 public:
  void start(std::string_view name, const XmlAttrs& a) override {
    if (name == "clrScheme") {
      in_scheme_ = !done_;
      return;
    }
    if (!in_scheme_) return;
    static constexpr std::string_view kSlots[] = {"lt1",     "dk1",     "lt2",     "dk2",
                                                  "accent1", "accent2", "accent3", "accent4",
                                                  "accent5", "accent6", "hlink",   "folHlink"};
    // The slot stays open for the child elements: inside accent1 (slot 4) a srgbClr with val
    // "4472C4" sets colors_[4]. The slot element itself carries no colour.
    for (size_t i = 0; i < std::size(kSlots); ++i)
      if (name == kSlots[i]) slot_ = static_cast<int>(i);
    if (slot_ < 0) return;
    const char* v = name == "srgbClr" ? a.get("val") : name == "sysClr" ? a.get("lastClr") : nullptr;
    if (v) {
      char* end = nullptr;
      unsigned long rgb = std::strtoul(v, &end, 16);
      if (end && !*end && rgb <= 0xFFFFFF) colors_[slot_] = static_cast<uint32_t>(rgb), seen_ |= 1u << slot_;
    }
  }
  void end(std::string_view name) override {
    if (name == "clrScheme") in_scheme_ = false, done_ = true;
    if (slot_ >= 0 && name.size() >= 3 &&
        (name.substr(0, 2) == "lt" || name.substr(0, 2) == "dk" || name.substr(0, 6) == "accent" ||
         name == "hlink" || name == "folHlink"))
      slot_ = -1;
  }
  std::vector<uint32_t> result() const {
    // All twelve bits must be set. A partial scheme gives an empty list, so a caller never sees a
    // slot that was not read.
    if (seen_ != 0xFFF) return {};
    return std::vector<uint32_t>(colors_, colors_ + 12);
  }

 private:
  bool in_scheme_ = false, done_ = false;
  int slot_ = -1;
  uint32_t colors_[12] = {};
  uint32_t seen_ = 0;
};

}  // namespace

std::vector<uint32_t> read_theme_colors(Package& pkg, const std::string& part) {
  if (part.empty() || !pkg.has(part)) return {};
  ThemeHandler h;
  pkg.parse(part, h);
  return h.result();
}

}  // namespace lorvane::host::xlsx
