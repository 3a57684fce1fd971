// Hash keys are texts; other values are keyed by their text form, so 1 and "1" name the same entry.
#pragma once

#include <cstdint>

#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::companion {

// The key text of a value: a string as it is, any other value by the utility's text form.
String key_text(const Variant& key);

// A fast, well-mixed 64-bit hash of UTF-16 code units.
inline uint64_t hash_units(StringView s) noexcept {
  uint64_t h = 0x9e3779b97f4a7c15ull ^ (s.size() * 0xff51afd7ed558ccdull);
  for (char16_t c : s) h = (h ^ c) * 0x100000001b3ull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 29;
  return h;
}

}  // namespace lorvane::companion
