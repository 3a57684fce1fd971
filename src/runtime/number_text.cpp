/*
 * Turns text into numbers in two ways: a strict recognition, where one stray character rejects the
 * whole text, and a lenient reading that takes the number at the front and ignores the rest. Both
 * gather significant digits without leading zeros plus a power of ten, and digits_to_double does
 * the final conversion and the range check. Hexadecimal and octal text takes a separate path
 * through read_radix and radix_signed_value. The strict parser only records a radix overflow and
 * number_text_value raises it, so a caller can test a text without catching an error.
 */
#include "runtime/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "runtime/convert.h"
#include "runtime/runtime_error.h"

namespace lorvane::runtime {
namespace {

bool is_white(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}
bool is_digit(char16_t c) {
  return c >= u'0' && c <= u'9';
}
int hex_digit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Adds a digit to an exponent without letting absurdly long exponents overflow.
void push_exponent_digit(int64_t& e, char16_t c) {
  // From 1,000,000,000 on, further digits are consumed but ignored, so e stays at or below
  // 9,999,999,999 and later sums in int64_t have ample room.
  if (e < 1'000'000'000) e = e * 10 + (c - u'0');
}

// Reads hexadecimal (base 16) or octal (base 8) digits from text[i]; returns the magnitude and whether it
// went beyond 32 bits.
struct RadixDigits {
  uint64_t magnitude = 0;
  // Tells a bare prefix such as "&H" (0) from "&H0" (1); the magnitude is 0 in both.
  size_t count = 0;
  bool overflow = false;
};
RadixDigits read_radix(StringView text, size_t& i, int base) {
  RadixDigits r;
  while (i < text.size()) {
    int d = hex_digit(text[i]);
    if (d < 0 || d >= base) break;
    // Growth stops once the value passes 32 bits, which keeps magnitude below 2^36, yet the
    // remaining digits are still consumed so that i ends behind the whole run.
    if (r.magnitude > 0xFFFFFFFFull)
      r.overflow = true;
    else
      r.magnitude = r.magnitude * uint64_t(base) + uint64_t(d);
    if (r.magnitude > 0xFFFFFFFFull) r.overflow = true;
    ++r.count;
    ++i;
  }
  return r;
}

}  // namespace

std::optional<int32_t> radix_signed_value(uint64_t magnitude) {
  if (magnitude > 0xFFFFFFFFull) return std::nullopt;
  // Up to 16 bits the top bit is a sign: 0xFFFF gives -1 and 0x8000 gives -32768, while 0x10000
  // takes the 32-bit path and gives 65536.
  if (magnitude <= 0xFFFF)
    return static_cast<int32_t>(static_cast<int16_t>(static_cast<uint16_t>(magnitude)));
  return static_cast<int32_t>(static_cast<uint32_t>(magnitude));
}

double digits_to_double(bool negative, const std::string& digits, int64_t exponent) {
  // Zero is spelled as no digits at all; it is returned before the range test, which relies on a
  // nonzero first digit.
  if (digits.empty()) return 0.0;
  // Magnitude test first so that the text handed to from_chars stays short.
  int64_t magnitude = int64_t(digits.size()) + exponent;  // value is in [10^(magnitude-1), 10^magnitude)
  // One digit with exponent 308 gives 309 and may still fit; from 310 on the value is at least
  // 1e309, beyond Double. Below -330 it is under the smallest subnormal.
  if (magnitude > 309) raise_runtime_error(kOverflow);
  if (magnitude < -330) return 0.0;
  std::string text = digits.size() > 780 ? digits.substr(0, 780) : digits;
  // The exponent makes up for each dropped digit: 800 digits with exponent 0 become 780 digits
  // with e = 20.
  int64_t e = exponent + int64_t(digits.size() - text.size());
  text += 'e';
  text += std::to_string(e);
  double value = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars reports too large and too small with the same code, so the magnitude decides
    // between Overflow and 0.
    if (magnitude > 0) raise_runtime_error(kOverflow);
    return 0.0;
  }
  if (std::isinf(value)) raise_runtime_error(kOverflow);
  return negative ? -value : value;
}

std::optional<NumberText> parse_number_text(StringView text) {
  NumberText n;
  size_t i = 0;
  const size_t size = text.size();
  bool sign = false;
  bool parens = false;
  // Leading blanks, sign, currency symbol and opening parenthesis, in any order, each at most once.
  for (; i < size; ++i) {
    char16_t c = text[i];
    if (is_white(c)) continue;
    if ((c == u'+' || c == u'-') && !sign) {
      sign = true;
      n.negative = c == u'-';
    } else if (c == u'$' && !n.currency_symbol) {
      n.currency_symbol = true;
    } else if (c == u'(' && !parens) {
      parens = true;
    } else {
      break;
    }
  }
  if (i + 1 < size && text[i] == u'&' &&
      (text[i + 1] == u'H' || text[i + 1] == u'h' || text[i + 1] == u'O' || text[i + 1] == u'o')) {
    int base = (text[i + 1] == u'H' || text[i + 1] == u'h') ? 16 : 8;
    i += 2;
    RadixDigits r = read_radix(text, i, base);
    if (r.count == 0) return std::nullopt;
    n.radix = true;
    n.radix_overflow = r.overflow;
    if (!r.overflow) n.radix_value = *radix_signed_value(r.magnitude);
  } else {
    bool any_digit = false;
    bool int_digit = false;
    int64_t frac_digits = 0;
    // Integer part with thousands separators.
    for (; i < size; ++i) {
      char16_t c = text[i];
      if (is_digit(c)) {
        any_digit = int_digit = true;
        // Leading zeros are left out here and after the point, but there they still count in
        // frac_digits: "0.05" gives digits "5" and exponent -2.
        if (!n.digits.empty() || c != u'0') n.digits.push_back(static_cast<char>(c));
      } else if (c == u',' && int_digit) {
        continue;
      } else {
        break;
      }
    }
    if (i < size && text[i] == u'.') {
      ++i;
      for (; i < size && is_digit(text[i]); ++i) {
        any_digit = true;
        if (!n.digits.empty() || text[i] != u'0') n.digits.push_back(static_cast<char>(text[i]));
        ++frac_digits;
      }
    }
    if (!any_digit) return std::nullopt;
    n.exponent = -frac_digits;
    if (i < size && (text[i] == u'e' || text[i] == u'E' || text[i] == u'd' || text[i] == u'D')) {
      size_t j = i + 1;
      bool exp_negative = false;
      if (j < size && (text[j] == u'+' || text[j] == u'-')) exp_negative = text[j++] == u'-';
      // An exponent letter needs at least one digit, so "1e" is rejected here, while
      // leading_number reads it as 1.
      if (j >= size || !is_digit(text[j])) return std::nullopt;
      int64_t e = 0;
      for (; j < size && is_digit(text[j]); ++j) push_exponent_digit(e, text[j]);
      n.exponent += exp_negative ? -e : e;
      i = j;
    }
  }
  // Trailing blanks, sign, currency symbol and closing parenthesis.
  bool closed = false;
  for (; i < size; ++i) {
    char16_t c = text[i];
    if (is_white(c)) continue;
    if ((c == u'+' || c == u'-') && !sign) {
      sign = true;
      n.negative = c == u'-';
    } else if (c == u'$' && !n.currency_symbol) {
      n.currency_symbol = true;
    } else if (c == u')' && parens && !closed) {
      closed = true;
    } else {
      return std::nullopt;
    }
  }
  if (parens) {
    // Parentheses already mean negative, so "(5)" is -5, while "(-5)" and an unclosed "(5" are not
    // numeric.
    if (!closed || sign) return std::nullopt;
    n.negative = true;
  }
  return n;
}

double number_text_value(const NumberText& n) {
  if (n.radix) {
    if (n.radix_overflow) raise_runtime_error(kOverflow);
    // Widening to double first lets -2147483648 be negated.
    return n.negative ? -double(n.radix_value) : double(n.radix_value);
  }
  return digits_to_double(n.negative, n.digits, n.exponent);
}

// Stops at the first character that cannot continue the number, so "12abc" is 12 and "abc" is 0.
// Commas are not accepted: "1,234" gives 1.
double leading_number(StringView text) {
  // Blanks do not end the number anywhere: read the text without them.
  String s;
  s.reserve(text.size());
  for (char16_t c : text) {
    if (c != u' ' && c != u'\t' && c != u'\n') s.push_back(c);
  }
  size_t i = 0;
  const size_t size = s.size();
  if (size >= 2 && s[0] == u'&') {
    int base = 0;
    if (s[1] == u'H' || s[1] == u'h') base = 16;
    if (s[1] == u'O' || s[1] == u'o') base = 8;
    if (base == 0) return 0.0;
    i = 2;
    RadixDigits r = read_radix(s, i, base);
    if (r.count == 0) return 0.0;
    if (r.overflow) raise_runtime_error(kOverflow);
    // A trailing "&" (the Long type suffix) keeps the value 32-bit: Val("&HFFFF&") is 65535.
    if (i < size && s[i] == u'&') return double(static_cast<int32_t>(static_cast<uint32_t>(r.magnitude)));
    return double(*radix_signed_value(r.magnitude));
  }
  bool negative = false;
  if (i < size && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  std::string digits;
  int64_t exponent = 0;
  bool any = false;
  for (; i < size && is_digit(s[i]); ++i) {
    any = true;
    if (!digits.empty() || s[i] != u'0') digits.push_back(static_cast<char>(s[i]));
  }
  if (i < size && s[i] == u'.') {
    for (++i; i < size && is_digit(s[i]); ++i) {
      any = true;
      if (!digits.empty() || s[i] != u'0') digits.push_back(static_cast<char>(s[i]));
      --exponent;
    }
  }
  if (!any) return 0.0;
  if (i < size && (s[i] == u'e' || s[i] == u'E' || s[i] == u'd' || s[i] == u'D')) {
    size_t j = i + 1;
    bool exp_negative = false;
    if (j < size && (s[j] == u'+' || s[j] == u'-')) exp_negative = s[j++] == u'-';
    if (j < size && is_digit(s[j])) {
      int64_t e = 0;
      for (; j < size && is_digit(s[j]); ++j) push_exponent_digit(e, s[j]);
      exponent += exp_negative ? -e : e;
    }
  }
  return digits_to_double(negative, digits, exponent);
}

}  // namespace lorvane::runtime
