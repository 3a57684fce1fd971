// General: the most digits that fit eleven characters.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/number_format/format_text.h"
#include "host/number_format/number_format.h"

namespace lorvane::host {

using number_format::ascii;
using number_format::kNotANumber;

namespace {

// `fixed` holds v to 10 decimals ("-12.3456789012", exactly rounded). Writes into `out` the text of v
// to `dec` decimals as printf would round v itself, taken from those digits: rounding them again
// gives the same digits unless they stop exactly on a half, where v may lie on either side (false).
bool rounded_from_fixed(std::string_view fixed, int dec, std::string& out) {
  const size_t point = fixed.find('.');
  const size_t keep = point + 1 + size_t(dec);  // characters kept ("." included when dec > 0)
  const char first = fixed[keep];
  bool up = first > '5';
  if (first == '5') {
    up = fixed.find_first_not_of('0', keep + 1) != std::string_view::npos;
    if (!up) return false;
  }
  out.assign(fixed.substr(0, dec == 0 ? point : keep));
  if (up) {
    size_t i = out.size();
    for (;;) {
      if (i == 0 || out[i - 1] == '-') {
        out.insert(i, 1, '1');
        break;
      }
      --i;
      if (out[i] == '.') continue;
      if (out[i] != '9') {
        ++out[i];
        break;
      }
      out[i] = '0';
    }
  }
  return true;
}

// v to `dec` decimals, exactly rounded (ties to even), as "%.*f" writes it.
std::string fixed_text(double v, int dec) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, dec);
  return std::string(buf, res.ptr);
}

void drop_trailing_zeros(std::string& s) {
  if (s.find('.') == std::string::npos) return;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
}

}  // namespace

std::string general_number_ascii(double v) {
  if (!std::isfinite(v)) return "#NUM!";
  // The application holds no denormal number: it shows 0.
  if (v == 0 || std::fabs(v) < DBL_MIN) return "0";
  double a = std::fabs(v);
  if (a < 1e11 && v == std::floor(v)) return std::to_string(static_cast<int64_t>(v));
  // Eleven characters, a minus sign not counted (as for the integers above).
  const size_t room = v < 0 ? 12 : 11;
  // Scientific form: a three-digit exponent leaves fewer mantissa digits.
  auto scientific = [&] {
    char buf[64];
    std::string sci;
    for (int precision = 5; precision >= 0; --precision) {
      std::snprintf(buf, sizeof buf, "%.*E", precision, v);
      std::string t = buf;
      size_t e = t.find('E');
      std::string mant = t.substr(0, e), exp = t.substr(e);
      while (mant.find('.') != std::string::npos && (mant.back() == '0' || mant.back() == '.'))
        mant.pop_back();
      if (exp.size() > 4 && exp[2] == '0') exp.erase(2, 1);
      sci = mant + exp;
      if (sci.size() <= room) break;
    }
    return sci;
  };
  if (a >= 1e11 || a < 1e-9) return scientific();
  // The most decimals (10 at most) whose text, trailing zeros dropped, fits in eleven characters. The
  // 10-decimal text is made once; fewer decimals are rounded from its digits.
  std::string fixed;
  if (a < 524288) {
    // Below 2^19 a double's spacing is under 1e-10: a decimal n / 10^k (k <= 10) that rounds to v lies
    // within half that spacing, so it is v's nearest 10-decimal number (no half can occur). Amounts
    // with few decimals are found so without a general conversion.
    static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
    for (int k = 1; k <= 10; ++k) {
      const double n = std::nearbyint(a * kPowers[k]);
      if (n / kPowers[k] != a) continue;
      // n < 2^19 * 10^10 < 2^53: exact as an integer.
      char digits[32];
      auto res = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(n));
      const size_t len = size_t(res.ptr - digits), kk = size_t(k);
      char text[64];
      size_t at = 0;
      if (v < 0) text[at++] = '-';
      if (len <= kk) {
        text[at++] = '0';
        text[at++] = '.';
        for (size_t z = len; z < kk; ++z) text[at++] = '0';
        for (size_t d = 0; d < len; ++d) text[at++] = digits[d];
      } else {
        for (size_t d = 0; d < len - kk; ++d) text[at++] = digits[d];
        text[at++] = '.';
        for (size_t d = len - kk; d < len; ++d) text[at++] = digits[d];
      }
      // The first such k leaves n without a trailing zero: this is already the 10-decimal text with
      // its zeros dropped, and it shows every digit of the number.
      if (at <= room) return std::string(text, at);
      fixed.assign(text, at);
      fixed.append(10 - kk, '0');
      break;
    }
  }
  if (fixed.empty() && a < 524288) {
    // a x 10^10 is below 2^53: its product and the product's exact error (one fused multiply-add)
    // give the exact number of ten-thousand-millionths, rounded to the nearest; a half falls through.
    const double scaled = a * 1e10;
    const double error = std::fma(a, 1e10, -scaled);
    const double whole = std::floor(scaled);
    const double above_half = ((scaled - whole) - 0.5) + error;  // its sign is exact
    if (above_half != 0) {
      const int64_t n = static_cast<int64_t>(whole) + (above_half > 0 ? 1 : 0);
      char digits[32];
      auto res = std::to_chars(digits, digits + sizeof digits, n);
      const size_t len = size_t(res.ptr - digits);
      if (v < 0) fixed += '-';
      if (len <= 10) {
        fixed += "0.";
        fixed.append(10 - len, '0');
        fixed.append(digits, len);
      } else {
        fixed.append(digits, len - 10);
        fixed += '.';
        fixed.append(digits + len - 10, 10);
      }
    }
  }
  if (fixed.empty()) fixed = fixed_text(v, 10);
  // The digits a text shows, leading zeros not counted.
  auto significant = [](const std::string& t) {
    int n = 0;
    bool leading = true;
    for (char c : t) {
      if (c == 'E') break;
      if (c < '0' || c > '9') continue;
      if (c != '0') leading = false;
      if (!leading) ++n;
    }
    return n;
  };
  std::string s;
  for (int dec = 10; dec >= 0; --dec) {
    if (dec == 10)
      s = fixed;
    else if (!rounded_from_fixed(fixed, dec, s))
      s = fixed_text(v, dec);
    drop_trailing_zeros(s);
    if (s.size() <= room || dec == 0) {
      // A small number that would keep fewer digits in eleven places than in scientific form shows that
      // form. From 1 up the fixed text keeps at least ten digits, more than the scientific form's six.
      if (a < 1) {
        std::string sci = scientific();
        if (significant(s) < significant(sci)) return sci;
      }
      return s;
    }
  }
  return s;
}

String general_number_text(double v) {
  if (!std::isfinite(v)) return kNotANumber;
  return ascii(general_number_ascii(v));
}

}  // namespace lorvane::host
