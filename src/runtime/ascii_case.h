// ASCII-only case handling for keywords, prefixes and fixed words of file formats, where only the Latin
// letters A-Z fold (a Cyrillic or other letter compares as itself). Texts users name things with go through
// equal_ci (full Unicode folding) instead.
#pragma once

#include "lorvane/string.h"

namespace lorvane::runtime {

constexpr char16_t ascii_lower(char16_t c) noexcept {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}
constexpr char16_t ascii_upper(char16_t c) noexcept {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

bool equal_ascii_ci(StringView a, StringView b) noexcept;
bool starts_with_ascii_ci(StringView text, StringView prefix) noexcept;
String ascii_upper(StringView text);

}  // namespace lorvane::runtime
