#include "host/number_format/number_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/number_format/format_text.h"
#include "host/number_format/number_code.h"

namespace lorvane::host::number_format {

namespace {

// What a digit place shows without a digit: "0" a zero, "?" a blank, "#" nothing.
void pad_place(String& out, char16_t place) {
  if (place == u'0')
    out += u'0';
  else if (place == u'?')
    out += u' ';
}

// The number's first 15 significant digits (rounded) and the power of ten of the first.
struct Digits15 {
  std::string digits;
  int exp10 = 0;
};

Digits15 digits15(double a) {
  Digits15 out;
  if (a == 0) {
    out.digits = std::string(15, '0');
    return out;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", a);
  for (const char* p = buf; *p && *p != 'e'; ++p)
    if (*p != '.') out.digits += *p;
  out.exp10 = std::atoi(std::strchr(buf, 'e') + 1);
  return out;
}

// The first `n` significant digits, rounded half up; digits past the 15th are zeros. A carry into a
// new first digit makes the text one longer and sets `carried`. With no digit kept (n <= 0) the number
// rounds to one unit of the next place up ("1") or to nothing.
std::string rounded_digits(const Digits15& d, int n, int& carried) {
  carried = 0;
  if (n <= 0) {
    carried = n == 0 && d.digits[0] >= '5';
    return carried ? "1" : "0";
  }
  std::string out = d.digits.substr(0, size_t(std::min(n, 15)));
  if (n < 15 && d.digits[size_t(n)] >= '5') {
    int i = n - 1;
    while (i >= 0 && out[size_t(i)] == '9') out[size_t(i--)] = '0';
    if (i < 0) {
      out.insert(out.begin(), '1');
      carried = 1;
    } else {
      ++out[size_t(i)];
    }
  }
  if (n > 15) out.append(size_t(n - 15), '0');
  return out;
}

}  // namespace

String number_text(double v, StringView f) {
  const NumberCode code = parse_number_code(f);
  if (code.percent) v *= 100;
  for (size_t k = 0; k < code.thousands && v != 0; ++k) v /= 1000;
  if (!std::isfinite(v)) return kCannotShow;
  String out;
  if (code.integer_places == 0 && code.fraction_places == 0) {
    // No digit places: the section shows its literals only.
    for (const NumberToken& t : code.tokens) {
      if (t.kind == NumberToken::kLiteral)
        out += t.text;
      else if (t.kind == NumberToken::kPoint)
        out += u'.';
    }
    return out;
  }
  const double a = std::fabs(v);
  // A double has no nonzero digit beyond its 1074th decimal: places past 1100 show their padding, as
  // they would for the zeros there.
  const int decimals = static_cast<int>(std::min<size_t>(code.fraction_places, 1100));
  // The digits to place: the integer digits (none for a zero integer part) and the rounded fraction's.
  std::string int_digits, frac_digits;
  int exponent = 0;
  bool minus = false;
  // The application shows at most 15 significant digits; places beyond them show zeros.
  const Digits15 d15 = digits15(a);
  if (code.scientific) {
    // The mantissa has one integer digit, or with several integer places the exponent is a multiple of
    // their count and the mantissa has up to that many ("##0.0E+0" shows 12345 as 12.3E+3). Rounding to
    // the digits shown may carry the number to the next power of ten, which is then read again.
    const int period = static_cast<int>(std::max<size_t>(code.integer_places, 1));
    if (a != 0) {
      int power = d15.exp10;
      for (int pass = 0; pass < 3; ++pass) {
        exponent = (power >= 0 ? power / period : -((-power + period - 1) / period)) * period;
        // The last place shown is 10^(exponent - decimals); the digits are the number in its units.
        const int keep = d15.exp10 - (exponent - decimals) + 1;
        int carried = 0;
        const std::string digits = rounded_digits(d15, keep, carried);
        const size_t int_len = digits.size() - size_t(decimals);
        if (int_len > size_t(period)) {
          power = exponent + period;
          continue;
        }
        int_digits = digits.substr(0, int_len);
        frac_digits = digits.substr(int_len);
        break;
      }
    }
    // A zero mantissa still shows its digit ("0.E+00" under "#.##E+00").
    if (a == 0) int_digits.assign(1, '0');
    minus = v < 0;
  } else {
    // Halves round away from zero on the decimal digits, as the application shows them.
    int carried = 0;
    const int keep = d15.exp10 + 1 + decimals;  // significant digits down to the last decimal place
    std::string digits = a == 0 ? std::string() : rounded_digits(d15, keep, carried);
    // `digits` is the number in units of the last decimal place.
    if (digits.size() < size_t(decimals) + 1) digits.insert(0, size_t(decimals) + 1 - digits.size(), '0');
    int_digits = digits.substr(0, digits.size() - size_t(decimals));
    frac_digits = digits.substr(digits.size() - size_t(decimals));
    int_digits.erase(0, std::min(int_digits.find_first_not_of('0'), int_digits.size()));
    // A negative number that rounds to zero shows no sign.
    minus = v < 0 && (digits.find_first_not_of('0') != std::string::npos);
  }

  // The minus sign goes in front of the whole text, literals included.
  if (minus) out += u'-';
  const size_t places = code.integer_places, len = int_digits.size();
  // The integer digit `pos` places from the right, or the place's padding when the number has none
  // there; with grouping, a separator after every third (a blank after a "?" padding, none after "#").
  auto integer_digit = [&](size_t pos, char16_t place) {
    const bool digit = pos < len;
    if (digit)
      out += char16_t(int_digits[len - 1 - pos]);
    else
      pad_place(out, place);
    if (code.grouping && pos > 0 && pos % 3 == 0) {
      if (digit || place == u'0')
        out += u',';
      else if (place == u'?')
        out += u' ';
    }
  };
  // The last fraction digit that is not a zero: the zeros after it show as their places' padding.
  const size_t frac_shown = frac_digits.find_last_not_of('0') + 1;  // 0 when all are zeros
  size_t integer_at = 0, fraction_at = 0;
  for (const NumberToken& t : code.tokens) {
    switch (t.kind) {
      case NumberToken::kLiteral:
        out += t.text;
        break;
      case NumberToken::kInteger:
      case NumberToken::kFraction:
      case NumberToken::kPoint:
        if (t.kind == NumberToken::kInteger) {
          // Places fill right to left; the leftmost takes the digits beyond the places.
          const size_t k = integer_at++;
          const size_t low = places - 1 - k, high = k == 0 ? std::max(places, len) - 1 : low;
          for (size_t pos = high + 1; pos-- > low;) integer_digit(pos, t.place);
        } else if (t.kind == NumberToken::kPoint) {
          // Without integer places the integer digits stand before the point.
          if (places == 0) out += ascii(int_digits);
          out += u'.';
        } else {
          const size_t k = fraction_at++;
          if (k < frac_shown)
            out += char16_t(frac_digits[k]);
          else
            pad_place(out, t.place);
        }
        break;
      case NumberToken::kExponent: {
        out += t.text;
        if (exponent < 0)
          out += u'-';
        else if (t.place == u'+')
          out += u'+';
        const std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
        out.append(code.exponent_places > digits.size() ? code.exponent_places - digits.size() : 0, u'0');
        out += ascii(digits);
        break;
      }
    }
  }
  return out;
}

}  // namespace lorvane::host::number_format
