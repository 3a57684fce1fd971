// Case-insensitive comparison and case mapping through ICU (full Unicode folding, root locale rules).
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "runtime/ascii_case.h"
#include "runtime/convert.h"

namespace lorvane::runtime {
namespace {

const UChar* u(StringView s) {
  return reinterpret_cast<const UChar*>(s.data());
}

// Runs an ICU case mapping that may change the length; retries once with the size ICU asks for.
template <class F>
String map_case(StringView text, F f) {
  if (text.empty()) return String();
  String out(text.size() + 8, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = f(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(n), u'\0');
    status = U_ZERO_ERROR;
    n = f(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &status);
  }
  if (U_FAILURE(status)) return String(text);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

bool equal_ci(StringView a, StringView b) {
  // Texts of plain ASCII on both sides (the common case: keywords, names) fold letter by letter; any
  // other character may fold to several or to an ASCII letter (the Kelvin sign), so ICU decides those.
  auto ascii = [](StringView s) {
    for (char16_t c : s) {
      if (c >= 0x80) return false;
    }
    return true;
  };
  if (ascii(a) && ascii(b)) {
    return equal_ascii_ci(a, b);
  }
  UErrorCode status = U_ZERO_ERROR;
  int32_t r = u_strCaseCompare(u(a), static_cast<int32_t>(a.size()), u(b), static_cast<int32_t>(b.size()),
                               U_FOLD_CASE_DEFAULT, &status);
  return U_SUCCESS(status) && r == 0;
}

String fold_case(StringView text) {
  return map_case(text, [&](UChar* dest, int32_t cap, UErrorCode* status) {
    return u_strFoldCase(dest, cap, u(text), static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, status);
  });
}

String to_upper(StringView text) {
  return map_case(text, [&](UChar* dest, int32_t cap, UErrorCode* status) {
    return u_strToUpper(dest, cap, u(text), static_cast<int32_t>(text.size()), "", status);
  });
}

String to_lower(StringView text) {
  return map_case(text, [&](UChar* dest, int32_t cap, UErrorCode* status) {
    return u_strToLower(dest, cap, u(text), static_cast<int32_t>(text.size()), "", status);
  });
}

}  // namespace lorvane::runtime
