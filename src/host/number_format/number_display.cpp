#include "host/number_format/number_display.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
  if (code.scientific) {
    // The mantissa has one integer digit, or with several integer places the exponent is a multiple of
    // their count and the mantissa has up to that many ("##0.0E+0" shows 12345 as 12.3E+3). The first
    // pass reads the number's own power of ten; rounding to the digits shown may carry it one higher.
    const int period = static_cast<int>(std::max<size_t>(code.integer_places, 1));
    int significant = std::max(decimals + 1, 21);
    for (int pass = 0; pass < 4 && a != 0; ++pass) {
      const std::string s = printed("%.*E", significant - 1, a);  // "d.dddE+xx", rounded
      const size_t e = s.find('E');
      if (e == std::string::npos) break;
      const int power = std::atoi(s.c_str() + e + 1);
      exponent = (power >= 0 ? power / period : -((-power + period - 1) / period)) * period;
      const int whole = power - exponent + 1;  // integer digits of the mantissa, 1 to period
      if (whole + decimals != significant) {
        significant = whole + decimals;
        continue;
      }
      std::string digits = s.substr(0, 1) + (e > 2 ? s.substr(2, e - 2) : std::string());
      int_digits = digits.substr(0, size_t(whole));
      frac_digits = digits.substr(size_t(whole));
      break;
    }
    minus = v < 0;
  } else {
    // Halves round away from zero, as the application shows them (printf would round to even). A number
    // too large to scale has no fraction left to round.
    const double scale = std::pow(10.0, decimals), scaled = a * scale;
    std::string s;
    if (std::isfinite(scaled)) {
      const double rounded = std::floor(scaled) + (scaled - std::floor(scaled) >= 0.5 - 1e-9 ? 1 : 0);
      s = printed("%.*f", decimals, rounded / scale);
    } else {
      s = printed("%.*f", decimals, a);
    }
    const size_t point = std::min(s.find('.'), s.size());
    int_digits = s.substr(0, point);
    if (int_digits == "0") int_digits.clear();
    if (point < s.size()) frac_digits = s.substr(point + 1);
    // A negative number that rounds to zero shows no sign.
    minus = v < 0 && s.find_first_not_of("0.") != std::string::npos;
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
