/*
 * Makes, reads and frees UTF-16 strings that carry their byte length in front of the text and a
 * zero unit after it. The handle points at the first code unit, so allocate and
 * lorvane_string_free step over the same four-byte prefix in opposite directions and have to agree
 * on its size. view takes the length from the prefix and borrows the text without copying, so
 * zeros inside the text survive.
 */
#include <cstdlib>
#include <cstring>
#include <new>

#include "capi/boundary.h"
#include "capi/strings.h"

namespace lorvane::capi {

namespace {

// The byte length lives in the four bytes before the first code unit.
uint32_t& byte_length(lorvane_string s) {
  return *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(s) - sizeof(uint32_t));
}

lorvane_string allocate(const char16_t* chars, size_t length) noexcept {
  // Keeps prefix, text and terminator within 32 bits: the longest text, 2147483643 units, takes
  // 4294967286 bytes plus 6.
  if (length > (UINT32_MAX - 8) / 2) return nullptr;
  // For a text of three units this is 4 + 4 * 2 = 12 bytes, and the prefix then holds 6.
  auto* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + (length + 1) * sizeof(lorvane_char)));
  if (!block) return nullptr;
  auto* s = reinterpret_cast<lorvane_string>(block + sizeof(uint32_t));
  byte_length(s) = static_cast<uint32_t>(length * sizeof(lorvane_char));
  if (chars)
    std::memcpy(s, chars, length * sizeof(lorvane_char));
  else
    std::memset(s, 0, length * sizeof(lorvane_char));
  s[length] = 0;
  return s;
}

}  // namespace

lorvane_string new_string(StringView text) noexcept {
  if (text.empty()) return nullptr;
  return allocate(text.data(), text.size());
}

lorvane_string new_string_or_throw(StringView text) {
  if (text.empty()) return nullptr;
  lorvane_string s = allocate(text.data(), text.size());
  // Empty text has already returned, so NULL here means that the allocation failed.
  if (!s) throw std::bad_alloc();
  return s;
}

StringView view(lorvane_string s) noexcept {
  if (!s) return {};
  return StringView(reinterpret_cast<const char16_t*>(s), byte_length(s) / sizeof(lorvane_char));
}

}  // namespace lorvane::capi

using namespace lorvane;

extern "C" {

// Length 0 gives an allocated empty string, not the NULL that new_string returns. NULL chars give
// a zeroed string of the asked length for the caller to fill.
lorvane_string lorvane_string_alloc(const lorvane_char* chars, uint32_t length) {
  return capi::allocate(reinterpret_cast<const char16_t*>(chars), length);
}

lorvane_string lorvane_string_from_utf8(const char* utf8) {
  if (!utf8) return nullptr;
  try {
    String text = lorvane::utf16(utf8);
    return capi::allocate(text.data(), text.size());
  } catch (...) {
    return nullptr;
  }
}

void lorvane_string_free(lorvane_string s) {
  if (s) std::free(reinterpret_cast<char*>(s) - sizeof(uint32_t));
}

uint32_t lorvane_string_length(lorvane_string s) {
  return static_cast<uint32_t>(capi::view(s).size());
}

// Returns the full UTF-8 length without the terminator even when the buffer was too small, so a
// NULL buffer asks for the size. A failed conversion returns 0 and empties the buffer.
size_t lorvane_string_to_utf8(lorvane_string s, char* buffer, size_t size) {
  std::string text;
  try {
    text = lorvane::utf8(capi::view(s));
  } catch (...) {
    if (buffer && size) buffer[0] = 0;
    return 0;
  }
  if (buffer && size) {
    // For the bytes 61 C3 A9 and size 3, n starts at 2 and steps back to 1, so only 61 is written
    // while 3 is returned.
    size_t n = text.size() < size ? text.size() : size - 1;
    // Cut before a continuation byte, so the buffer never ends in half a character.
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
  }
  return text.size();
}

}  // extern "C"
