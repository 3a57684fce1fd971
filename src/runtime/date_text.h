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

// A text the runtime recognises as a date or time of day (IsDate, CDate), as a serial.
std::optional<double> parse_date_text(StringView text);

}  // namespace lorvane::runtime
