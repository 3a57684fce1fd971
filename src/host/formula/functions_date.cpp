// DATE, YEAR, MONTH, DAY, TODAY and NOW, on the application's serials: day 1 is 1900-01-01 and day 60
// the 29 February 1900 it counts, so serials before March 1900 are one less than the calendar's.
#include <chrono>
#include <cmath>
#include <ctime>

#include "host/formula/function_call.h"
#include "runtime/date_text.h"

namespace lorvane::host {

namespace {

using F = FunctionCall;

constexpr double kLastSerial = 2958465;   // 9999-12-31
constexpr int64_t kUnixToSerial = 25569;  // 1970-01-01

double serial_of(int64_t year, int64_t month0, int64_t day) {
  // month0 counts months from January of `year` and may run outside 0..11.
  const int64_t total = year * 12 + month0;
  const int64_t y = total >= 0 ? total / 12 : -((11 - total) / 12);
  const int64_t m = total - y * 12;
  int64_t calendar = runtime::days_from_civil(static_cast<int32_t>(y), static_cast<int32_t>(m + 1), 1) +
                     kUnixToSerial + day - 1;
  return double(calendar < 61 ? calendar - 1 : calendar);
}

EvalValue date(F& f) {
  double y, m, d;
  int32_t e = 0;
  if (!f.number(0, y, e) || !f.number(1, m, e) || !f.number(2, d, e)) return F::error(e);
  y = std::trunc(y), m = std::trunc(m), d = std::trunc(d);
  if (y < 0 || y >= 10000 || std::fabs(m) > 1e6 || std::fabs(d) > 1e8) return F::error(kErrNum);
  if (y < 1900) y += 1900;
  const double s = serial_of(int64_t(y), int64_t(m) - 1, int64_t(d));
  if (s < 0 || s > kLastSerial) return F::error(kErrNum);
  return F::value(Variant(s));
}

struct Ymd {
  int32_t y, m, d;
};

Ymd ymd_of(double serial) {
  const int64_t day = static_cast<int64_t>(std::floor(serial));
  if (day == 0) return {1900, 1, 0};
  if (day == 60) return {1900, 2, 29};
  runtime::CivilDateTime c = runtime::civil_from_serial(double(day < 60 ? day + 1 : day));
  return {c.year, c.month, c.day};
}

template <int Part>
EvalValue date_part(F& f) {
  double s;
  int32_t e = 0;
  if (!f.number(0, s, e)) return F::error(e);
  if (s < 0 || s >= kLastSerial + 1) return F::error(kErrNum);
  Ymd d = ymd_of(s);
  return F::value(Variant(double(Part == 0 ? d.y : Part == 1 ? d.m : d.d)));
}

// Local time as a serial.
double now_serial() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const double day =
      double(runtime::days_from_civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) + kUnixToSerial);
  const double ms = double(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return day + (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ms / 1000) / 86400;
}

}  // namespace

void register_date_functions(FunctionTable& t) {
  t[u"DATE"] = {date, 3, 3, nullptr, u"m/d/yyyy"};
  t[u"YEAR"] = {date_part<0>, 1, 1};
  t[u"MONTH"] = {date_part<1>, 1, 1};
  t[u"DAY"] = {date_part<2>, 1, 1};
  t[u"TODAY"] = {[](F&) { return F::value(Variant(std::floor(now_serial()))); }, 0, 0, nullptr, u"m/d/yyyy"};
  t[u"NOW"] = {[](F&) { return F::value(Variant(now_serial())); }, 0, 0, nullptr, u"m/d/yyyy h:mm"};
}

}  // namespace lorvane::host
