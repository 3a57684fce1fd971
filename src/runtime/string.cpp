/*
 * Converts between UTF-8 and UTF-16 with ICU, replacing malformed input by U+FFFD and returning an
 * empty string if ICU reports an error.
 */
#include "lorvane/string.h"

#include <unicode/ustring.h>

namespace lorvane {

String utf16(std::string_view utf8_text) {
  if (utf8_text.empty()) return {};
  // No UTF-8 byte yields more than one UTF-16 unit, so this is room enough; length then trims it.
  String out(utf8_text.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                       utf8_text.data(), static_cast<int32_t>(utf8_text.size()), 0xFFFD, nullptr, &status);
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
  return out;
}

std::string utf8(StringView text) {
  if (text.empty()) return {};
  // A UTF-16 unit needs at most three UTF-8 bytes; a surrogate pair takes four for two units.
  std::string out(text.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                     reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), 0xFFFD,
                     nullptr, &status);
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
  return out;
}

}  // namespace lorvane
