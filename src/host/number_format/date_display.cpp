#include "host/number_format/date_display.h"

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

}  // namespace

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

}  // namespace lorvane::host::number_format
