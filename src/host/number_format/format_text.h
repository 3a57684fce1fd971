// Small text helpers the number format displays share.
#pragma once

#include <cstdio>
#include <string>

#include "lorvane/string.h"

namespace lorvane::host::number_format {

// What a cell shows for a number its format cannot show: a date or time outside the date range, a number
// that grows beyond a double under "%".
inline constexpr char16_t kCannotShow[] = u"#####";
// What a cell shows for a number the application cannot hold (infinities, NaN).
inline constexpr char16_t kNotANumber[] = u"#NUM!";

inline String ascii(const std::string& s) {
  return String(s.begin(), s.end());
}

// printf into a string of the size the text needs: a number format may ask for hundreds of digits.
template <class... Args>
std::string printed(const char* format, Args... args) {
  int n = std::snprintf(nullptr, 0, format, args...);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, args...);
  out.resize(static_cast<size_t>(n));
  return out;
}

// Thousands separators in the integer digits of `digits` ("1234567.5" gives "1,234,567.5").
inline std::string grouped(const std::string& digits) {
  const size_t int_end = std::min(digits.find('.'), digits.size());
  std::string out;
  out.reserve(digits.size() + int_end / 3);
  for (size_t i = 0; i < int_end; ++i) {
    if (i > 0 && (int_end - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  out.append(digits, int_end, std::string::npos);
  return out;
}

}  // namespace lorvane::host::number_format
