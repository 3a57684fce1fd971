// Dates as the runtime holds them (days since 1899-12-30, the time as the fraction) and their text forms
// under locale 1033.
#pragma once

#include <cstdint>
#include <optional>

#include "lorvane/string.h"

namespace lorvane::runtime {

// The range the Date type accepts: 1 January 100 to 31 December 9999.
inline constexpr double kMinDateSerial = -657434.0;
inline constexpr double kMaxDateSerial = 2958465.99999999;

struct CivilDateTime {
  int32_t year = 1899;
  int32_t month = 12;
  int32_t day = 30;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
};

int64_t days_from_civil(int32_t year, int32_t month, int32_t day);
int32_t days_in_month(int32_t year, int32_t month);
// The serial of a date and time of day (the time counts away from day 0 for days before it).
double serial_from_civil(const CivilDateTime& dt);
// The calendar date and time of a serial, rounded to the second. Raises Overflow (6) outside the Date range.
CivilDateTime civil_from_serial(double serial);

// CStr of a date: "m/d/yyyy", "h:mm:ss AM", or both separated by a blank.
String date_to_text(double serial);

// A text the runtime recognises as a date or time of day (IsDate, CDate), as a serial. Accepted: numbers
// separated by "/", "-", "." or blanks read month first (m/d/y, m/d of the current year, m/y), day first
// when the month would be impossible ("13/1/2020"), year first when it has three or four digits
// ("2020-01-02"); English month names in full or abbreviated with a day and/or year ("Jan 2, 2020",
// "2 January 2020", "Jan 2020"); weekday names are ignored; two-digit years 00-29 are 20xx, 30-99 19xx;
// a time "h:mm", "h:mm:ss" (24-hour, or 12-hour with AM/PM) or "h AM"/"h PM" before or after the date.
// A bare number ("2020", "45000") is no date.
std::optional<double> parse_date_text(StringView text);

}  // namespace lorvane::runtime
