#include "crosstab/derived_key.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "crosstab/row_value.h"
#include "lorvane/error.h"
#include "lorvane/string.h"
#include "runtime/convert.h"

namespace lorvane::crosstab {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = int64_t(yoe) + era * 400 + (m <= 2);
}

const int64_t kSerialEpoch = days_from_civil(1899, 12, 30);

bool digits(std::string_view s, size_t pos, size_t count, int& out) {
  if (pos + count > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

std::optional<double> parse_iso(std::string_view s) {
  int y = 0, mo = 0, d = 0;
  if (!digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d))
    return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31) return std::nullopt;
  int64_t check_y = 0;
  unsigned check_m = 0, check_d = 0;
  const int64_t days = days_from_civil(y, unsigned(mo), unsigned(d));
  civil_from_days(days, check_y, check_m, check_d);
  if (check_m != unsigned(mo)) return std::nullopt;  // 2026-02-30
  double serial = double(days - kSerialEpoch);
  size_t p = 10;
  if (p == s.size()) return serial;
  if (s[p] != ' ' && s[p] != 'T') return std::nullopt;
  int h = 0, mi = 0, sec = 0;
  if (!digits(s, p + 1, 2, h) || p + 3 >= s.size() || s[p + 3] != ':' || !digits(s, p + 4, 2, mi))
    return std::nullopt;
  p += 6;
  double frac = 0;
  if (p < s.size() && s[p] == ':') {
    if (!digits(s, p + 1, 2, sec)) return std::nullopt;
    p += 3;
    if (p < s.size() && s[p] == '.') {
      size_t q = p + 1;
      double scale = 0.1;
      while (q < s.size() && s[q] >= '0' && s[q] <= '9') {
        frac += (s[q] - '0') * scale;
        scale /= 10;
        ++q;
      }
      if (q == p + 1) return std::nullopt;
      p = q;
    }
  }
  // A zone is read and left out: the keys are the local time the file wrote.
  if (p < s.size() && s[p] == 'Z') {
    ++p;
  } else if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
    int zh = 0, zm = 0;
    if (!digits(s, p + 1, 2, zh)) return std::nullopt;
    p += 3;
    if (p < s.size() && s[p] == ':') ++p;
    if (p < s.size()) {
      if (!digits(s, p, 2, zm)) return std::nullopt;
      p += 2;
    }
  }
  if (p != s.size() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  return serial + (h * 3600 + mi * 60 + sec + frac) / 86400.0;
}

std::string number_text(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

std::optional<double> parse_date_text(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return std::nullopt;
  if (auto iso = parse_iso(text)) return iso;
  // A plain number is no date here, though the host would take it as a serial.
  double number = 0;
  if (parse_number(text, number)) return std::nullopt;
  try {
    const Variant v(utf16(text));
    if (!runtime::is_date(v)) return std::nullopt;
    return runtime::to_date(v).serial;
  } catch (const AutomationError&) {
    return std::nullopt;
  }
}

std::optional<DerivedKey> DerivedKey::parse(std::string_view text) {
  text = trimmed(text);
  const size_t open = text.find('(');
  if (open == std::string_view::npos || text.empty() || text.back() != ')') return std::nullopt;
  const std::string_view name = trimmed(text.substr(0, open));
  std::string_view inside = text.substr(open + 1, text.size() - open - 2);
  static const std::pair<const char*, Kind> names[] = {{"year", Year}, {"quarter", Quarter}, {"month", Month},
                                                       {"day", Day},   {"weekday", Weekday}, {"hour", Hour},
                                                       {"bin", Bin}};
  DerivedKey k;
  bool found = false;
  for (const auto& [word, kind] : names)
    if (name == word) {
      k.kind = kind;
      found = true;
    }
  if (!found) return std::nullopt;
  if (k.kind == Bin) {
    const size_t comma = inside.rfind(',');
    if (comma == std::string_view::npos) return std::nullopt;
    if (!parse_number(inside.substr(comma + 1), k.width) || !(k.width > 0)) return std::nullopt;
    inside = inside.substr(0, comma);
  }
  inside = trimmed(inside);
  if (inside.empty()) return std::nullopt;
  k.column = std::string(inside);
  return k;
}

std::optional<DerivedKey::Key> DerivedKey::of_serial(double serial) const {
  const double day_floor = std::floor(serial);
  const int64_t days = int64_t(day_floor) + kSerialEpoch;
  int64_t y = 0;
  unsigned m = 0, d = 0;
  civil_from_days(days, y, m, d);
  switch (kind) {
    case Year:
      return Key{std::to_string(y), double(y)};
    case Quarter:
      return Key{std::to_string((m - 1) / 3 + 1), double((m - 1) / 3 + 1)};
    case Month:
      return Key{std::to_string(m), double(m)};
    case Day:
      return Key{std::to_string(d), double(d)};
    case Weekday: {
      static const char* const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
      const int64_t wd = ((days % 7) + 7 + 3) % 7;  // 1970-01-01 was a Thursday
      return Key{names[wd], double(wd)};
    }
    case Hour: {
      // Rounded to the second first, so that 13:59:59.9999 stays in hour 13 only when it is before 14:00.
      const int64_t secs = int64_t(std::llround((serial - day_floor) * 86400.0));
      const int64_t h = std::min<int64_t>(secs / 3600, 23);
      return Key{std::to_string(h), double(h)};
    }
    case Bin:
      break;
  }
  return std::nullopt;
}

std::optional<DerivedKey::Key> DerivedKey::of_number(double v, std::string& problem) const {
  const double lo = std::floor(v / width) * width;
  if (!std::isfinite(lo)) {
    problem = "is out of the range of the bins";
    return std::nullopt;
  }
  const bool whole = width == std::floor(width) && lo == std::floor(lo) && std::abs(lo) < 1e15;
  const double hi = whole ? lo + width - 1 : lo + width;
  return Key{number_text(lo == 0 ? 0 : lo) + "\xE2\x80\x93" + number_text(hi), lo};
}

std::optional<DerivedKey::Key> DerivedKey::of_text(std::string_view field, std::string& problem) const {
  if (kind == Bin) {
    double v = 0;
    if (!parse_number(field, v)) {
      problem = "does not read as a number";
      return std::nullopt;
    }
    return of_number(v, problem);
  }
  const std::optional<double> serial = parse_date_text(field);
  if (!serial) {
    problem = "does not read as a date";
    return std::nullopt;
  }
  return of_serial(*serial);
}

std::optional<DerivedKey::Key> DerivedKey::of_variant(const Variant& v, std::string& problem) const {
  if (v.is_string()) return of_text(utf8(v.string()), problem);
  if (kind == Bin) {
    if (!v.is_number()) {
      problem = "does not read as a number";
      return std::nullopt;
    }
    const double d = runtime::to_double(v);
    if (!std::isfinite(d)) {
      problem = "does not read as a number";
      return std::nullopt;
    }
    return of_number(d, problem);
  }
  if (!v.is(VarType::Date)) {
    problem = "does not read as a date";
    return std::nullopt;
  }
  return of_serial(v.date().serial);
}

}  // namespace lorvane::crosstab
