/*
 * Produces the text a cell shows for a value under a number format. display_text answers the
 * non-numeric values itself, then picks a section of the format by the number's sign and passes
 * both to date_text, number_text or general_number_text. Those build their digits as ASCII through
 * printf and widen them to String at the end. valid_number_format is a separate scan that tests a
 * format code without rendering anything. No state is kept between calls.
 */
#include "host/number_format.h"

#include <cmath>
#include <cstdio>
#include <string>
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

// Widens character by character, which is right for ASCII alone.
String ascii(const std::string& s) {
  return String(s.begin(), s.end());
}

// printf into a string of the size the text needs: a number format may ask for hundreds of digits.
template <class... Args>
std::string printed(const char* format, Args... args) {
  // The first call just measures. The buffer gets one more place for the terminating null, which
  // the resize below cuts off again.
  int n = std::snprintf(nullptr, 0, format, args...);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, args...);
  out.resize(static_cast<size_t>(n));
  return out;
}

// Thousands separators in the integer digits of `digits` ("1234567.5" gives "1,234,567.5").
std::string grouped(const std::string& digits) {
  // Without a point, find gives npos and the minimum makes the whole text the integer part.
  const size_t int_end = std::min(digits.find('.'), digits.size());
  std::string out;
  out.reserve(digits.size() + int_end / 3);
  for (size_t i = 0; i < int_end; ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets them before
    // indexes 1 and 4. The text must carry no sign, since "-123" would become "-,123".
    if (i > 0 && (int_end - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  out.append(digits, int_end, std::string::npos);
  return out;
}

// Splits a format at its semicolons, always giving at least one section. Quotes and backslashes
// stay in the text because the formatters interpret them later: 0;"a;b" gives two sections.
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

// Converts days since 1970-01-01 to a Gregorian date. Years are counted from 1 March, which puts
// the leap day last, in eras of 400 years or 146097 days. Day 0 becomes 719468: era 4, year 369 of
// it, day 306, and so 1 January 1970.
void civil_from_days(int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  // Integer division truncates toward zero, so negative days are shifted first to round down.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February end the March-based year, so they belong to the next calendar year.
  y = static_cast<int>(yy + (m <= 2));
}

String date_text(double serial, StringView f) {
  static const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
  static const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  // Rounding down keeps the time of day positive for negative serials: -0.25 is day -1 at 18:00.
  double day = std::floor(serial);
  double secs_f = std::round((serial - day) * 86400);
  // Rounding to whole seconds can reach midnight: 1.999999 becomes 86400 seconds, which is carried
  // to day 2 at 00:00:00.
  if (secs_f >= 86400) secs_f -= 86400, day += 1;
  // Outside the dates the host enters (years 100 to 9999) the cell cannot show a date; this test also
  // keeps NaN and huge numbers away from the integer conversions below.
  if (!(day >= runtime::kMinDateSerial && day <= std::floor(runtime::kMaxDateSerial))) return kCannotShow;
  int64_t secs = static_cast<int64_t>(secs_f);
  // Serial 0 is 1899-12-30 here (the runtime's epoch; the 1900 leap-year quirk is left aside).
  int y;
  unsigned m, d;
  // 25569 is the serial of 1970-01-01, so the difference is the day count the conversion expects.
  civil_from_days(static_cast<int64_t>(day) - 25569, y, m, d);
  // Serial 1, 1899-12-31, is a Sunday and gives index 0. Adding 7 and reducing again keeps the
  // index positive for early serials.
  int weekday = static_cast<int>(((static_cast<int64_t>(day) - 1) % 7 + 7) % 7);
  int hh = static_cast<int>(secs / 3600), mi = static_cast<int>(secs / 60 % 60),
      ss = static_cast<int>(secs % 60);
  // The marker usually stands after the hour code, so the format is scanned ahead before an hour
  // is written.
  bool ampm = false;
  for (size_t i = 0; i + 1 < f.size(); ++i)
    if ((f[i] | 0x20) == u'a' && (f[i + 1] == u'M' || f[i + 1] == u'm' || f[i + 1] == u'/')) ampm = true;
  String out;
  // Remembers that an hour was written, so that the next m code means minutes instead of months.
  bool after_hour = false;
  for (size_t i = 0; i < f.size();) {
    char16_t c = f[i];
    // Setting bit 0x20 lowercases ASCII letters, so codes match in either case.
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
    // Elapsed units are written out; other bracketed parts are dropped.
    if (c == u'[') {
      size_t close = f.find(u']', i);
      const size_t end = close == StringView::npos ? f.size() : close;
      // Elapsed time ([h], [mm], [ss]): whole hours, minutes or seconds since serial 0.
      const StringView inside = f.substr(i + 1, end - i - 1);
      const char16_t unit = inside.empty() ? 0 : char16_t(inside[0] | 0x20);
      bool elapsed = unit == u'h' || unit == u'm' || unit == u's';
      for (char16_t x : inside) elapsed = elapsed && char16_t(x | 0x20) == unit;
      if (elapsed) {
        // Whole days count too: serial 1.5 is 129600 seconds, which [h] shows as 36.
        const int64_t total = static_cast<int64_t>(day) * 86400 + secs;
        const int64_t n = unit == u'h' ? total / 3600 : unit == u'm' ? total / 60 : total;
        std::snprintf(buf, sizeof buf, "%0*lld", inside.size() >= 2 ? 2 : 1, static_cast<long long>(n));
        out += ascii(buf);
        after_hour = unit == u'h';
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
        // An m code means minutes after an hour or before ":" or s. So h:mm and mm:ss show
        // minutes, while d/m/yyyy shows the month.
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
        // Clearing the flag lets a later m be a month again, as in h:mm d/m.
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
        // On the 12-hour clock hour 0 shows as 12 and hour 13 as 1.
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

// Works in two passes: the first reads the section into literals, a decimal count and flags, the
// second scales, rounds and prints the number between the prefix and the suffix.
String number_text(double v, StringView f) {
  // Literal parts, digit placeholders, decimals, grouping, percent and exponent of one section.
  String prefix, suffix;
  int decimals = 0;
  bool grouping = false, percent = false, sci = false, in_number = false, seen_digit = false, point = false;
  for (size_t i = 0; i < f.size(); ++i) {
    char16_t c = f[i];
    // Literals go before the number until a digit placeholder has been seen, and after it from
    // then on.
    String& lit = seen_digit ? suffix : prefix;
    if (c == u'"') {
      size_t close = f.find(u'"', i + 1);
      if (close == StringView::npos) close = f.size();
      lit += f.substr(i + 1, close - i - 1);
      i = close;
    } else if (c == u'\\' && i + 1 < f.size()) {
      lit += f[++i];
    } else if (c == u'_' && i + 1 < f.size()) {
      // An underscore reserves the width of the character after it, shown here as one space.
      lit += u' ';
      ++i;
    } else if (c == u'*' && i + 1 < f.size()) {
      ++i;
    } else if (c == u'[') {
      size_t close = f.find(u']', i);
      i = close == StringView::npos ? f.size() : close;
    } else if (c == u'0' || c == u'#' || c == u'?') {
      seen_digit = in_number = true;
      if (point) ++decimals;
    } else if (c == u'.' && in_number) {
      point = true;
    } else if (c == u',' && in_number) {
      grouping = true;
    } else if (c == u'%') {
      percent = true;
      lit += c;
    } else if ((c == u'E' || c == u'e') && in_number) {
      // The exponent's sign and zeros are skipped here, so they are not counted as decimals:
      // 0.00E+00 has two.
      sci = true;
      while (i + 1 < f.size() && (f[i + 1] == u'+' || f[i + 1] == u'-' || f[i + 1] == u'0')) ++i;
    } else {
      // A plain character ends the number, so a point, comma or E after it is literal text until
      // another placeholder comes.
      if (seen_digit) in_number = false;
      lit += c;
    }
  }
  // Scaling comes before the finite test because it can overflow a large double.
  if (percent) v *= 100;
  if (!std::isfinite(v)) return kCannotShow;
  if (sci) {
    std::string s = printed("%.*E", decimals, v);
    size_t e = s.find('E');
    // Drops a padding zero from a three-digit exponent, so 1.5E+007 becomes 1.5E+07 while 1.5E+100
    // stays.
    if (e != std::string::npos && s.size() - e > 4 && s[e + 2] == '0') s.erase(e + 2, 1);
    return prefix + ascii(s) + suffix;
  }
  // A section without placeholders shows its literals and not the number.
  if (!seen_digit) return prefix + suffix;
  // Halves round away from zero, as the application shows them (printf would round to even). A number
  // too large to scale has no fraction left to round.
  double scale = std::pow(10.0, decimals), scaled = std::fabs(v) * scale;
  std::string s;
  if (std::isfinite(scaled)) {
    // The 1e-9 allowance catches halves that binary fractions miss: 1.005 times 100 is
    // 100.49999999999999, yet it rounds to 101 and shows 1.01.
    double rounded = std::floor(scaled) + (scaled - std::floor(scaled) >= 0.5 - 1e-9 ? 1 : 0);
    s = printed("%.*f", decimals, rounded / scale);
  } else {
    s = printed("%.*f", decimals, std::fabs(v));
  }
  // Grouping runs on the bare digits, so the minus sign is added after it.
  if (grouping) s = grouped(s);
  // A negative number that rounds to zero shows no sign.
  if (v < 0 && s.find_first_of("123456789") != std::string::npos) s.insert(s.begin(), '-');
  return prefix + ascii(s) + suffix;
}

}  // namespace

String general_number_text(double v) {
  if (!std::isfinite(v)) return kNotANumber;
  // Also takes negative zero, which would otherwise print with a sign.
  if (v == 0) return u"0";
  char buf[64];
  double a = std::fabs(v);
  if (a < 1e11 && v == std::floor(v)) return ascii(std::to_string(static_cast<int64_t>(v)));
  // Eleven characters, a minus sign not counted (as for the integers above).
  const size_t room = v < 0 ? 12 : 11;
  // Scientific form: a three-digit exponent leaves fewer mantissa digits.
  std::string sci;
  // Lowers the precision until the text fits. 1.23456E+100 needs 12 places, so precision 4 gives
  // 1.2346E+100 in 11.
  for (int precision = 5; precision >= 0; --precision) {
    std::snprintf(buf, sizeof buf, "%.*E", precision, v);
    std::string s = buf;
    size_t e = s.find('E');
    // The parts are separated so that trailing zeros come off the mantissa and not off the
    // exponent.
    std::string mant = s.substr(0, e), exp = s.substr(e);
    while (mant.find('.') != std::string::npos && (mant.back() == '0' || mant.back() == '.')) mant.pop_back();
    if (exp.size() > 4 && exp[2] == '0') exp.erase(2, 1);
    sci = mant + exp;
    if (sci.size() <= room) break;
  }
  if (a >= 1e11 || a < 1e-9) return ascii(sci);
  // The digits a text shows, leading zeros not counted.
  auto significant = [](const std::string& s) {
    int n = 0;
    bool leading = true;
    for (char c : s) {
      if (c == 'E') break;
      if (c < '0' || c > '9') continue;
      if (c != '0') leading = false;
      if (!leading) ++n;
    }
    return n;
  };
  // Tries fewer decimals until the text fits: 1234.56789012 ends as 1234.56789. For 0.00001234567
  // the fitting text 0.000012346 shows five digits and 1.23457E-05 shows six, so the scientific
  // form is returned.
  for (int dec = 10; dec >= 0; --dec) {
    std::snprintf(buf, sizeof buf, "%.*f", dec, v);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
    // A small number that would keep fewer digits in 11 places than in scientific form shows that form.
    if (s.size() <= room || dec == 0) return ascii(significant(s) < significant(sci) ? sci : s);
  }
  return formula_number_text(v);
}

// Values other than numbers and dates are answered without looking at the format.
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
  String section = parts[0];
  // The second section writes its own sign, so it gets the absolute value: -5 under 0;(0) shows
  // (5). With a single section the number stays negative and number_text adds the minus.
  if (d < 0 && parts.size() >= 2) {
    section = parts[1];
    d = -d;
  } else if (d == 0 && parts.size() >= 3) {
    section = parts[2];
  }
  // The test is made on the chosen section, so one format can mix date and number sections.
  if (is_date_format(section)) return date_text(d, section);
  if (section == u"General") return general_number_text(d);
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
      // Skips the escaped character, so an escaped quote, bracket or semicolon does not count.
      ++i;
      continue;
    }
    if (c == u'[') ++depth;
    // A closing bracket ahead of its opening one is refused at once, since the final depth could
    // still come out as zero.
    if (c == u']' && --depth < 0) return false;
    if (c == u';') ++sections_seen;
  }
  return !q && depth == 0 && sections_seen <= 4;
}

}  // namespace lorvane::host
