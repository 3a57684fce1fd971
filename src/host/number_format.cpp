#include "host/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/formula/ast.h"
#include "host/formula/writer.h"
#include "host/sheet_engine.h"
#include "runtime/date_text.h"

namespace lorvane::host {

namespace {

// What a cell shows for a number its format cannot show: a date or time outside the date range, a number
// that grows beyond a double under "%".
constexpr char16_t kCannotShow[] = u"#####";
// What a cell shows for a number the application cannot hold (infinities, NaN).
constexpr char16_t kNotANumber[] = u"#NUM!";

String ascii(const std::string& s) {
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
std::string grouped(const std::string& digits) {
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

// What a bracketed tag shows: a currency or locale tag ([$€-407], [$USD], [$-409]) shows the text between
// "$" and "-" (or the closing bracket) in place; colours, conditions and the like show nothing.
StringView bracket_text(StringView inside) {
  if (inside.empty() || inside[0] != u'$') return {};
  const size_t dash = inside.find(u'-');
  return inside.substr(1, (dash == StringView::npos ? inside.size() : dash) - 1);
}

std::vector<String> sections(StringView f) {
  std::vector<String> out(1);
  bool q = false;
  for (size_t i = 0; i < f.size(); ++i) {
    char16_t c = f[i];
    if (c == u'"') q = !q;
    if (c == u'\\' && i + 1 < f.size()) {
      out.back() += c;
      out.back() += f[++i];
      continue;
    }
    if (c == u';' && !q) {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

// Whether a section holds the text form (an "@" outside quotes): it is the last one and shows no number.
bool is_text_section(StringView section) {
  bool q = false;
  for (size_t i = 0; i < section.size(); ++i) {
    if (section[i] == u'"') q = !q;
    if (q) continue;
    if (section[i] == u'\\') {
      ++i;
      continue;
    }
    if (section[i] == u'@') return true;
  }
  return false;
}

// A comparison in brackets that picks the section a number is shown in: [<1000], [>=0], [=1], [<>0].
struct SectionCondition {
  enum class Op { Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual } op = Op::Equal;
  double bound = 0;

  bool holds(double v) const {
    switch (op) {
      case Op::Less: return v < bound;
      case Op::LessEqual: return v <= bound;
      case Op::Greater: return v > bound;
      case Op::GreaterEqual: return v >= bound;
      case Op::Equal: return v == bound;
      case Op::NotEqual: return v != bound;
    }
    return false;
  }
};

std::optional<SectionCondition> parse_condition(StringView inside) {
  using Op = SectionCondition::Op;
  size_t n = 0;
  Op op = Op::Equal;
  if (inside.starts_with(u"<=")) op = Op::LessEqual, n = 2;
  else if (inside.starts_with(u">=")) op = Op::GreaterEqual, n = 2;
  else if (inside.starts_with(u"<>")) op = Op::NotEqual, n = 2;
  else if (inside.starts_with(u"<")) op = Op::Less, n = 1;
  else if (inside.starts_with(u">")) op = Op::Greater, n = 1;
  else if (inside.starts_with(u"=")) op = Op::Equal, n = 1;
  else return std::nullopt;
  std::string number;
  for (char16_t c : inside.substr(n)) {
    if (c > 0x7F) return std::nullopt;
    if (c != u' ') number += static_cast<char>(c);
  }
  double bound = 0;
  const char* first = number.data();
  const char* last = first + number.size();
  if (!number.empty() && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, bound);
  if (ec != std::errc() || ptr != last || !std::isfinite(bound)) return std::nullopt;
  return SectionCondition{op, bound};
}

// The condition of a section, if it has one (the first bracketed comparison outside quotes).
std::optional<SectionCondition> section_condition(StringView section) {
  bool q = false;
  for (size_t i = 0; i < section.size(); ++i) {
    const char16_t c = section[i];
    if (c == u'"') q = !q;
    if (q) continue;
    if (c == u'\\') {
      ++i;
      continue;
    }
    if (c != u'[') continue;
    const size_t close = section.find(u']', i);
    if (close == StringView::npos) return std::nullopt;
    if (auto condition = parse_condition(section.substr(i + 1, close - i - 1))) return condition;
    i = close;
  }
  return std::nullopt;
}

// The section a number is shown in, and the number as that section shows it. Without conditions the sign
// chooses: positive (and zero, with fewer than three sections) in the first, negative in the second (which
// shows it without its sign), zero in the third. With a condition on the first or second section, the first
// section whose condition holds takes the number; a section without one takes what the others leave, and
// a number no section takes is shown by the first. A text section ("@") never shows a number.
size_t number_section(const std::vector<String>& parts, double& v) {
  size_t count = parts.size();
  if (count > 1 && (count == 4 || is_text_section(parts[count - 1]))) --count;
  const std::optional<SectionCondition> first = section_condition(parts[0]);
  std::optional<SectionCondition> second;
  if (count >= 2) second = section_condition(parts[1]);
  if (!first && !second) {
    if (v < 0 && count >= 2) {
      v = -v;
      return 1;
    }
    if (v == 0 && count >= 3) return 2;
    return 0;
  }
  // A section other than the first is written for the numbers it takes, sign included: it shows a
  // negative number without its sign.
  auto other = [&v](size_t section) {
    v = std::fabs(v);
    return section;
  };
  if (first && first->holds(v)) return 0;
  if (second && second->holds(v)) return other(1);
  if (!first) return 0;
  if (count >= 2 && !second) return other(1);
  if (count >= 3) return other(2);
  return 0;
}

void civil_from_days(int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yy + (m <= 2));
}

String date_text(double serial, StringView f) {
  static const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
  static const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  double day = std::floor(serial);
  double secs_f = std::round((serial - day) * 86400);
  if (secs_f >= 86400) secs_f -= 86400, day += 1;
  // Outside the dates the host enters (years 100 to 9999) the cell cannot show a date; this test also
  // keeps NaN and huge numbers away from the integer conversions below.
  if (!(day >= runtime::kMinDateSerial && day <= std::floor(runtime::kMaxDateSerial))) return kCannotShow;
  int64_t secs = static_cast<int64_t>(secs_f);
  // Serial 0 is 1899-12-30 here (the runtime's epoch; the 1900 leap-year quirk is left aside).
  int y;
  unsigned m, d;
  civil_from_days(static_cast<int64_t>(day) - 25569, y, m, d);
  int weekday = static_cast<int>(((static_cast<int64_t>(day) - 1) % 7 + 7) % 7);
  int hh = static_cast<int>(secs / 3600), mi = static_cast<int>(secs / 60 % 60),
      ss = static_cast<int>(secs % 60);
  bool ampm = false;
  for (size_t i = 0; i + 1 < f.size(); ++i)
    if ((f[i] | 0x20) == u'a' && (f[i + 1] == u'M' || f[i + 1] == u'm' || f[i + 1] == u'/')) ampm = true;
  String out;
  bool after_hour = false;
  for (size_t i = 0; i < f.size();) {
    char16_t c = f[i];
    char16_t l = c | 0x20;
    size_t run = 1;
    while (i + run < f.size() && (f[i + run] | 0x20) == l &&
           (l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's'))
      ++run;
    char buf[32];
    if (c == u'"') {
      size_t close = f.find(u'"', i + 1);
      if (close == StringView::npos) close = f.size();
      out += f.substr(i + 1, close - i - 1);
      i = close + 1;
      continue;
    }
    if (c == u'\\' && i + 1 < f.size()) {
      out += f[i + 1];
      i += 2;
      continue;
    }
    if (c == u'[') {
      size_t close = f.find(u']', i);
      const size_t end = close == StringView::npos ? f.size() : close;
      // Elapsed time ([h], [mm], [ss]): whole hours, minutes or seconds since serial 0.
      const StringView inside = f.substr(i + 1, end - i - 1);
      const char16_t unit = inside.empty() ? 0 : char16_t(inside[0] | 0x20);
      bool elapsed = unit == u'h' || unit == u'm' || unit == u's';
      for (char16_t x : inside) elapsed = elapsed && char16_t(x | 0x20) == unit;
      if (elapsed) {
        const int64_t total = static_cast<int64_t>(day) * 86400 + secs;
        const int64_t n = unit == u'h' ? total / 3600 : unit == u'm' ? total / 60 : total;
        std::snprintf(buf, sizeof buf, "%0*lld", inside.size() >= 2 ? 2 : 1, static_cast<long long>(n));
        out += ascii(buf);
        after_hour = unit == u'h';
      } else {
        out += bracket_text(inside);
      }
      i = close == StringView::npos ? f.size() : close + 1;
      continue;
    }
    if (l == u'a' && (f.substr(i, 5) == u"AM/PM" || f.substr(i, 5) == u"am/pm")) {
      out += hh < 12 ? u"AM" : u"PM";
      i += 5;
      continue;
    }
    switch (l) {
      case u'y':
        std::snprintf(buf, sizeof buf, run <= 2 ? "%02d" : "%04d", run <= 2 ? y % 100 : y);
        out += ascii(buf);
        break;
      case u'm':
        if (after_hour || (i + run < f.size() && (f[i + run] == u':' || (f[i + run] | 0x20) == u's'))) {
          std::snprintf(buf, sizeof buf, run >= 2 ? "%02d" : "%d", mi);
          out += ascii(buf);
        } else if (run >= 4) {
          out += ascii(kMonths[m - 1]);
        } else if (run == 3) {
          out += ascii(std::string(kMonths[m - 1]).substr(0, 3));
        } else {
          std::snprintf(buf, sizeof buf, run == 2 ? "%02u" : "%u", m);
          out += ascii(buf);
        }
        after_hour = false;
        break;
      case u'd':
        if (run >= 4) {
          out += ascii(kDays[weekday]);
        } else if (run == 3) {
          out += ascii(std::string(kDays[weekday]).substr(0, 3));
        } else {
          std::snprintf(buf, sizeof buf, run == 2 ? "%02u" : "%u", d);
          out += ascii(buf);
        }
        break;
      case u'h': {
        int h = ampm ? (hh % 12 == 0 ? 12 : hh % 12) : hh;
        std::snprintf(buf, sizeof buf, run >= 2 ? "%02d" : "%d", h);
        out += ascii(buf);
        after_hour = true;
        break;
      }
      case u's':
        std::snprintf(buf, sizeof buf, run >= 2 ? "%02d" : "%d", ss);
        out += ascii(buf);
        break;
      default:
        out += c;
        break;
    }
    i += run;
  }
  return out;
}

bool is_digit_place(char16_t c) {
  return c == u'0' || c == u'#' || c == u'?';
}

// One piece of a numeric section, in the order it shows: a literal, a digit place of the integer or the
// fraction part, the decimal point, or the exponent of a scientific code ("E+", its places included).
struct NumberToken {
  enum Kind { kLiteral, kInteger, kFraction, kPoint, kExponent } kind;
  char16_t place = 0;  // "0", "#" or "?" for a digit place; the exponent's sign mode, "+" or "-"
  String text;         // a literal's text; the exponent's letter ("E" or "e")
};

// A numeric section read into its pieces and what the section does to the number.
struct NumberCode {
  std::vector<NumberToken> tokens;
  size_t integer_places = 0, fraction_places = 0;
  size_t thousands = 0;  // commas that end the digits: the number is divided by 1000 for each
  size_t exponent_places = 0;  // the exponent's digits at the least
  bool grouping = false, percent = false, scientific = false, point = false;
};

NumberCode parse_number_code(StringView f) {
  NumberCode code;
  auto literal = [&](StringView t) {
    if (t.empty()) return;
    if (code.tokens.empty() || code.tokens.back().kind != NumberToken::kLiteral)
      code.tokens.push_back({NumberToken::kLiteral, 0, {}});
    code.tokens.back().text += t;
  };
  // `after_place`: the last piece read was a digit place (or a comma run after one). `in_number`: a
  // digit place was read and no plain literal since; an "E" then starts the exponent.
  bool after_place = false, in_number = false;
  for (size_t i = 0; i < f.size(); ++i) {
    const char16_t c = f[i];
    const bool place_before = after_place;
    after_place = false;
    if (c == u'"') {
      size_t close = f.find(u'"', i + 1);
      if (close == StringView::npos) close = f.size();
      literal(f.substr(i + 1, close - i - 1));
      i = close;
    } else if (c == u'\\' && i + 1 < f.size()) {
      literal(f.substr(++i, 1));
    } else if (c == u'_' && i + 1 < f.size()) {
      literal(u" ");
      ++i;
    } else if (c == u'*' && i + 1 < f.size()) {
      ++i;
    } else if (c == u'[') {
      const size_t close = f.find(u']', i);
      const size_t end = close == StringView::npos ? f.size() : close;
      literal(bracket_text(f.substr(i + 1, end - i - 1)));
      i = end;
    } else if (is_digit_place(c)) {
      // Places after the exponent's own are read with it; any later ones show nothing.
      if (code.scientific) continue;
      const bool fraction = code.point;
      code.tokens.push_back({fraction ? NumberToken::kFraction : NumberToken::kInteger, c, {}});
      ++(fraction ? code.fraction_places : code.integer_places);
      after_place = in_number = true;
    } else if (c == u'.' && !code.point && !code.scientific) {
      // The first point; later ones are literals.
      code.point = true;
      code.tokens.push_back({NumberToken::kPoint, 0, {}});
    } else if (c == u',' && place_before) {
      // Commas between digit places group thousands (a comma among the fraction places does nothing);
      // commas that end the digits (before the end, the point or a literal) divide the number by 1000
      // each. A comma that does not follow a place is a literal.
      size_t run_end = i;
      while (run_end < f.size() && f[run_end] == u',') ++run_end;
      if (run_end < f.size() && is_digit_place(f[run_end]))
        code.grouping = code.grouping || !code.point;
      else
        code.thousands += run_end - i;
      i = run_end - 1;
      after_place = true;
    } else if ((c == u'E' || c == u'e') && in_number && !code.scientific) {
      // "E+" shows the exponent's sign always, "E-" only when it is negative; its places give the
      // digits it shows at the least.
      code.scientific = true;
      char16_t sign = u'-';
      if (i + 1 < f.size() && (f[i + 1] == u'+' || f[i + 1] == u'-')) sign = f[++i];
      while (i + 1 < f.size() && is_digit_place(f[i + 1])) ++i, ++code.exponent_places;
      code.tokens.push_back({NumberToken::kExponent, sign, String(1, c)});
    } else {
      if (c == u'%') code.percent = true;
      else in_number = false;
      literal(f.substr(i, 1));
    }
  }
  return code;
}

// What a digit place shows without a digit: "0" a zero, "?" a blank, "#" nothing.
void pad_place(String& out, char16_t place) {
  if (place == u'0') out += u'0';
  else if (place == u'?') out += u' ';
}

String number_text(double v, StringView f) {
  const NumberCode code = parse_number_code(f);
  if (code.percent) v *= 100;
  for (size_t k = 0; k < code.thousands && v != 0; ++k) v /= 1000;
  if (!std::isfinite(v)) return kCannotShow;
  String out;
  if (code.integer_places == 0 && code.fraction_places == 0) {
    // No digit places: the section shows its literals only.
    for (const NumberToken& t : code.tokens) {
      if (t.kind == NumberToken::kLiteral) out += t.text;
      else if (t.kind == NumberToken::kPoint) out += u'.';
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
    if (digit) out += char16_t(int_digits[len - 1 - pos]);
    else pad_place(out, place);
    if (code.grouping && pos > 0 && pos % 3 == 0) {
      if (digit || place == u'0') out += u',';
      else if (place == u'?') out += u' ';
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
          if (k < frac_shown) out += char16_t(frac_digits[k]);
          else pad_place(out, t.place);
        }
        break;
      case NumberToken::kExponent: {
        out += t.text;
        if (exponent < 0) out += u'-';
        else if (t.place == u'+') out += u'+';
        const std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
        out.append(code.exponent_places > digits.size() ? code.exponent_places - digits.size() : 0, u'0');
        out += ascii(digits);
        break;
      }
    }
  }
  return out;
}

// One piece of a fraction section: a literal, a run of digit places, or the fraction's slash.
struct FractionPiece {
  enum Kind { kLiteral, kPlaces, kSlash } kind;
  String text;  // the literal, or the places ("#", "?", "0"; digits after the slash)
  bool grouping = false;
};

// Whether a run of places after the slash is a fixed denominator ("4", "16", "100").
bool fixed_denominator(const String& places) {
  bool nonzero = false;
  for (char16_t c : places) {
    if (c < u'0' || c > u'9') return false;
    nonzero = nonzero || c != u'0';
  }
  return nonzero;
}

// `digits` (empty for zero) filled out to the places: "0" shows a zero, "?" a blank, "#" nothing. The
// padding goes in front for the whole part and the numerator, behind for the denominator.
String placed(const std::string& digits, const String& places, bool pad_front) {
  String pad;
  if (places.size() > digits.size()) {
    const size_t n = places.size() - digits.size();
    for (size_t k = 0; k < n; ++k) {
      const char16_t p = pad_front ? places[k] : places[digits.size() + k];
      if (p == u'?')
        pad += u' ';
      else if (p != u'#')
        pad += u'0';
    }
  }
  return pad_front ? pad + ascii(digits) : ascii(digits) + pad;
}

// The blanks a zero fraction leaves: one for each "?" place and one for the slash, so that whole numbers
// line up with the fractions around them ("1    " under "# ?/?").
String fraction_blanks(const String& numerator, const String& denominator, bool fixed) {
  size_t n = 0;
  for (char16_t c : numerator) n += c == u'?';
  if (fixed) {
    n += denominator.size();
  } else {
    for (char16_t c : denominator) n += c == u'?';
  }
  return n == 0 ? String() : String(n + 1, u' ');
}

// The closest p/q to x (0 <= x < 1) with q at most `max_q`, from the continued fraction of x: the last
// convergent within the bound or the best semiconvergent after it.
void best_fraction(double x, double max_q, double& p, double& q) {
  double p0 = 0, q0 = 1, p1 = 1, q1 = 0, y = x;
  for (int step = 0; step < 64; ++step) {
    const double a = std::floor(y);
    const double q2 = a * q1 + q0;
    if (q2 > max_q) {
      const double k = std::floor((max_q - q0) / q1);
      const double ps = k * p1 + p0, qs = k * q1 + q0;
      if (k > 0 && std::fabs(x - ps / qs) < std::fabs(x - p1 / q1)) p1 = ps, q1 = qs;
      break;
    }
    const double p2 = a * p1 + p0;
    p0 = p1, q0 = q1, p1 = p2, q1 = q2;
    const double rest = y - a;
    if (rest <= 0 || p1 / q1 == x) break;
    y = 1 / rest;
  }
  p = p1, q = q1;
}

std::string whole_digits(double n) {
  return n == 0 ? std::string() : printed("%.0f", n);
}

// The text of a fraction section ("# ?/?", "# ??/16", "?/?"), or nothing when the section has no
// fraction: a run of places, a slash and a run of places or a fixed denominator.
std::optional<String> fraction_text(double v, StringView f) {
  if (f.find(u'/') == StringView::npos) return std::nullopt;  // most codes: no pieces to make
  std::vector<FractionPiece> pieces;
  auto literal = [&](StringView t) {
    if (pieces.empty() || pieces.back().kind != FractionPiece::kLiteral)
      pieces.push_back({FractionPiece::kLiteral, {}});
    pieces.back().text += t;
  };
  bool percent = false;
  for (size_t i = 0; i < f.size(); ++i) {
    const char16_t c = f[i];
    const bool after_slash = !pieces.empty() && pieces.back().kind == FractionPiece::kSlash;
    if (c == u'"') {
      size_t close = f.find(u'"', i + 1);
      if (close == StringView::npos) close = f.size();
      literal(f.substr(i + 1, close - i - 1));
      i = close;
    } else if (c == u'\\' && i + 1 < f.size()) {
      literal(f.substr(++i, 1));
    } else if (c == u'_' && i + 1 < f.size()) {
      literal(u" ");
      ++i;
    } else if (c == u'*' && i + 1 < f.size()) {
      ++i;
    } else if (c == u'[') {
      size_t close = f.find(u']', i);
      const size_t end = close == StringView::npos ? f.size() : close;
      literal(bracket_text(f.substr(i + 1, end - i - 1)));
      i = end;
    } else if (c == u'0' || c == u'#' || c == u'?' || (after_slash && c >= u'1' && c <= u'9')) {
      pieces.push_back({FractionPiece::kPlaces, {}});
      size_t j = i;
      for (; j < f.size(); ++j) {
        const char16_t d = f[j];
        if (d == u'0' || d == u'#' || d == u'?' || (after_slash && d >= u'1' && d <= u'9')) {
          pieces.back().text += d;
        } else if (d == u',' && !after_slash) {
          pieces.back().grouping = true;  // grouping; a comma ending the run is dropped
        } else {
          break;
        }
      }
      i = j - 1;
    } else if (c == u'/') {
      pieces.push_back({FractionPiece::kSlash, {}});
    } else {
      percent = percent || c == u'%';
      literal(f.substr(i, 1));
    }
  }
  size_t slash = 0;
  while (slash < pieces.size() &&
         !(pieces[slash].kind == FractionPiece::kSlash && slash > 0 && slash + 1 < pieces.size() &&
           pieces[slash - 1].kind == FractionPiece::kPlaces &&
           pieces[slash + 1].kind == FractionPiece::kPlaces))
    ++slash;
  if (slash == pieces.size()) return std::nullopt;
  const size_t num_at = slash - 1, den_at = slash + 1;
  size_t whole_at = num_at;  // none
  for (size_t k = num_at; k-- > 0;) {
    if (pieces[k].kind == FractionPiece::kPlaces) {
      whole_at = k;
      break;
    }
    if (pieces[k].kind != FractionPiece::kLiteral) break;
  }
  const bool has_whole = whole_at != num_at;
  const String& num_places = pieces[num_at].text;
  const String& den_places = pieces[den_at].text;
  const bool fixed = fixed_denominator(den_places);

  if (percent) v *= 100;
  if (!std::isfinite(v)) return String(kCannotShow);
  const double a = std::fabs(v);
  double whole = has_whole ? std::floor(a) : 0, p, q;
  const double x = a - whole;
  if (fixed) {
    q = 0;
    for (char16_t c : den_places) q = q * 10 + (c - u'0');
    const double scaled = x * q;
    p = std::floor(scaled) + (scaled - std::floor(scaled) >= 0.5 ? 1 : 0);
  } else {
    // Denominators of up to 15 places: beyond that a double holds no more digits.
    const double max_q = std::pow(10.0, double(std::min<size_t>(den_places.size(), 15))) - 1;
    const double w = std::floor(x);
    best_fraction(x - w, max_q, p, q);
    p += w * q;
  }
  if (!std::isfinite(p)) return String(kCannotShow);
  if (has_whole && p >= q) whole += 1, p = 0;  // the fraction rounds up to the next whole number
  const bool zero_fraction = has_whole && p == 0;

  String out;
  // One minus sign, in front of the number, unless all of it rounds to zero.
  const bool minus = v < 0 && (whole != 0 || p != 0);
  for (size_t k = 0; k < pieces.size(); ++k) {
    const FractionPiece& piece = pieces[k];
    const bool first_number_piece = k == (has_whole ? whole_at : num_at);
    if (first_number_piece && minus) out += u'-';
    if (piece.kind == FractionPiece::kLiteral) {
      out += piece.text;
    } else if (k == whole_at && has_whole) {
      std::string digits = whole_digits(whole);
      // A number with no fraction to show shows its whole part, even a zero under "#".
      if (zero_fraction && digits.empty()) digits = "0";
      if (piece.grouping) digits = grouped(digits);
      out += placed(digits, piece.text, true);
    } else if (k == num_at) {
      if (zero_fraction) {
        out += fraction_blanks(num_places, den_places, fixed);
        k = den_at;  // the slash and the denominator go with the numerator
        continue;
      }
      // Without a whole part a zero still shows as "0/1".
      std::string digits = p == 0 ? "0" : printed("%.0f", p);
      out += placed(digits, num_places, true);
    } else if (piece.kind == FractionPiece::kSlash) {
      out += u'/';
    } else if (k == den_at) {
      out += fixed ? String(den_places) : placed(printed("%.0f", q), den_places, false);
    }
    // Places before the whole part show nothing.
  }
  return out;
}

}  // namespace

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
  if (v == 0) return "0";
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

String display_text(const Variant& v, StringView format) {
  if (v.is_empty()) return {};
  if (v.is_string()) return v.string();
  if (v.is(VarType::Boolean)) return v.boolean() ? u"TRUE" : u"FALSE";
  if (v.is_error()) return String(error_literal(v.error().scode));
  double d;
  if (v.is(VarType::Double))
    d = v.double_value();
  else if (v.is(VarType::Date))
    d = v.date().serial;
  else
    return value_text(v);
  if (!std::isfinite(d)) return kNotANumber;
  if (format.empty() || format == u"General" || format == u"@") return general_number_text(d);
  std::vector<String> parts = sections(format);
  const String& section = parts[number_section(parts, d)];
  if (is_date_format(section)) return date_text(d, section);
  if (section == u"General") return general_number_text(d);
  if (std::optional<String> fraction = fraction_text(d, section)) return *std::move(fraction);
  return number_text(d, section);
}

bool valid_number_format(StringView f) {
  bool q = false;
  int depth = 0, sections_seen = 1;
  for (size_t i = 0; i < f.size(); ++i) {
    char16_t c = f[i];
    if (c == u'"') q = !q;
    if (q) continue;
    if (c == u'\\') {
      ++i;
      continue;
    }
    if (c == u'[') ++depth;
    if (c == u']' && --depth < 0) return false;
    if (c == u';') ++sections_seen;
  }
  return !q && depth == 0 && sections_seen <= 4;
}

}  // namespace lorvane::host
