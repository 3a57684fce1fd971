#include "host/number_format/date_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "host/number_format/format_sections.h"
#include "host/number_format/format_text.h"
#include "runtime/date_text.h"

namespace lorvane::host::number_format {

namespace {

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

// The decimals of the seconds: the most zeros after a "." that follows an "s" (or "[ss]"), at most 3.
int second_decimals(StringView f) {
  int most = 0;
  bool q = false;
  for (size_t i = 0; i + 2 < f.size(); ++i) {
    if (f[i] == u'"') q = !q;
    if (q) continue;
    if ((f[i] | 0x20) == u's' || (f[i] == u']' && i > 0 && (f[i - 1] | 0x20) == u's')) {
      if (f[i + 1] != u'.' || f[i + 2] != u'0') continue;
      int n = 0;
      while (i + 2 + size_t(n) < f.size() && f[i + 2 + size_t(n)] == u'0') ++n;
      most = std::max(most, std::min(n, 3));
    }
  }
  return most;
}

}  // namespace

String date_text(double serial, StringView f) {
  static const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
  static const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  // Fractional seconds ("ss.0", "ss.00", "ss.000") take the time to that many decimals; without them
  // the time is rounded to the second, as the application rounds what it shows.
  const int sub_digits = second_decimals(f);
  const int64_t per_second = sub_digits == 0 ? 1 : sub_digits == 1 ? 10 : sub_digits == 2 ? 100 : 1000;
  const int64_t per_day = 86400 * per_second;
  // The application's day 0 is 1900-01-00; it has no dates before it, nor after 9999-12-31. This test
  // also keeps NaN and huge numbers away from the integer conversions below.
  if (!(serial >= 0 && serial < std::floor(runtime::kMaxDateSerial) + 1)) return kCannotShow;
  const int64_t ticks = std::llround(serial * double(per_day));
  const double day = double(ticks / per_day);
  if (day > std::floor(runtime::kMaxDateSerial)) return kCannotShow;
  const int64_t in_day = ticks % per_day;
  const int64_t secs = in_day / per_second;
  const int64_t sub = in_day % per_second;
  // Day 60 is the 29 February 1900 the application counts; the days before it are one off the calendar.
  int y;
  unsigned m, d;
  const int64_t whole = static_cast<int64_t>(day);
  if (whole == 0) {
    y = 1900, m = 1, d = 0;
  } else if (whole == 60) {
    y = 1900, m = 2, d = 29;
  } else {
    civil_from_days((whole < 60 ? whole + 1 : whole) - 25569, y, m, d);
  }
  int weekday = static_cast<int>(((whole - 1) % 7 + 7) % 7);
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
        const int64_t total = whole * 86400 + secs;
        const int64_t n = unit == u'h' ? total / 3600 : unit == u'm' ? total / 60 : total;
        std::snprintf(buf, sizeof buf, "%0*lld", inside.size() >= 2 ? 2 : 1, static_cast<long long>(n));
        out += ascii(buf);
        after_hour = unit == u'h';
      } else {
        out += bracket_text(inside);
      }
      i = close == StringView::npos ? f.size() : close + 1;
      if (elapsed && unit == u's' && i + 1 < f.size() && f[i] == u'.' && f[i + 1] == u'0') {
        size_t zeros = 0;
        while (i + 1 + zeros < f.size() && f[i + 1 + zeros] == u'0') ++zeros;
        std::snprintf(buf, sizeof buf, ".%0*lld", sub_digits, static_cast<long long>(sub));
        out += ascii(std::string(buf, size_t(sub_digits) + 1));
        if (zeros > size_t(sub_digits)) out.append(zeros - size_t(sub_digits), u'0');
        i += zeros + 1;
      }
      continue;
    }
    // The marker is written in the case of its code: AM/PM, am/pm, A/P, a/p.
    if (l == u'a' && i + 4 < f.size() + 0 && (f[i + 1] | 0x20) == u'm' && f[i + 2] == u'/' &&
        (f[i + 3] | 0x20) == u'p' && (f[i + 4] | 0x20) == u'm') {
      out += hh < 12 ? f.substr(i, 2) : f.substr(i + 3, 2);
      i += 5;
      continue;
    }
    if (l == u'a' && i + 2 < f.size() && f[i + 1] == u'/' && (f[i + 2] | 0x20) == u'p') {
      out += hh < 12 ? f[i] : f[i + 2];
      i += 3;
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
        } else if (run == 5) {
          out += char16_t(kMonths[m - 1][0]);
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
        i += run;
        run = 0;
        if (i + 1 < f.size() && f[i] == u'.' && f[i + 1] == u'0') {
          size_t zeros = 0;
          while (i + 1 + zeros < f.size() && f[i + 1 + zeros] == u'0') ++zeros;
          std::snprintf(buf, sizeof buf, ".%0*lld", sub_digits, static_cast<long long>(sub));
          // Places past the third show zeros.
          out += ascii(std::string(buf, size_t(sub_digits) + 1));
          if (zeros > size_t(sub_digits)) out.append(zeros - size_t(sub_digits), u'0');
          i += zeros + 1;
        }
        break;
      default:
        out += c;
        break;
    }
    i += run;
  }
  return out;
}

}  // namespace lorvane::host::number_format
