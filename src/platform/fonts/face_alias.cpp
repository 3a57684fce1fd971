/*
 * Holds the fixed table of Windows families with their substitutes and searches it in order by
 * whole name. A family outside the table gives nullptr, which leaves the choice of face to the
 * caller.
 */
#include "platform/fonts/face_alias.h"

#include <array>

namespace lorvane::platform::fonts {
namespace {

// The "Cyr" names are the Windows font substitutes of the Cyrillic code page for the same faces.
constexpr std::array kAliases{
    FaceAlias{"Arial", "Liberation Sans", {}, {}, false},
    FaceAlias{"Arial Cyr", "Liberation Sans", {}, {}, false},
    FaceAlias{"Courier New", "Liberation Mono", {}, {}, false},
    FaceAlias{"Courier New Cyr", "Liberation Mono", {}, {}, false},
    FaceAlias{"Times New Roman", "Liberation Serif", {}, {}, false},
    FaceAlias{"Times New Roman Cyr", "Liberation Serif", {}, {}, false},
    FaceAlias{"Tahoma", "Tahoma", "/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf",
              false},
    FaceAlias{"Lucida Console", "DejaVu Sans Mono", {}, {}, true},
};

}  // namespace

bool same_family(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Only A to Z are folded, so the bytes of non-ASCII characters must match exactly.
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

const FaceAlias* find_face_alias(std::string_view family) {
  for (const FaceAlias& alias : kAliases) {
    // The table has static storage, so the pointer stays valid and the caller must not free it.
    if (same_family(alias.windows_family, family)) return &alias;
  }
  return nullptr;
}

}  // namespace lorvane::platform::fonts
