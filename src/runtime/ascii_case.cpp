/*
 * Compares and upper-cases text with only the letters A to Z folded, one UTF-16 unit at a time;
 * the equality test is a length check plus the prefix test.
 */
#include "runtime/ascii_case.h"

namespace lorvane::runtime {

bool starts_with_ascii_ci(StringView text, StringView prefix) noexcept {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
  }
  return true;
}

bool equal_ascii_ci(StringView a, StringView b) noexcept {
  return a.size() == b.size() && starts_with_ascii_ci(a, b);
}

String ascii_upper(StringView text) {
  String out(text);
  for (auto& c : out) c = ascii_upper(c);
  return out;
}

}  // namespace lorvane::runtime
