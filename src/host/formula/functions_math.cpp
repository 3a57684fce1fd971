// ABS, INT, MOD, SQRT, POWER, LN, EXP, PI and the rounding functions.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>

#include "host/formula/function_call.h"

namespace lorvane::host {

namespace {

using F = FunctionCall;

enum class Rounding { Nearest, Up, Down };

// Rounds as the application does: on the number's 15 significant decimal digits, not on its binary
// value, so 1.005 rounds to 1.01 and 0.285 to 0.29; Nearest takes halves away from zero, Up rounds
// away from zero, Down toward it.
double round_decimal(double x, double digits_arg, Rounding mode) {
  if (x == 0 || !std::isfinite(x)) return x;
  const double t = std::trunc(digits_arg);
  const int digits = t > 400 ? 400 : t < -400 ? -400 : static_cast<int>(t);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));  // d.dddddddddddddde+XX
  std::string mant;
  for (const char* p = buf; *p && *p != 'e'; ++p)
    if (*p != '.') mant += *p;
  const int exp10 = std::atoi(std::strchr(buf, 'e') + 1);
  // Digits kept: those from the first significant one down to 10^-digits.
  const int keep = exp10 + 1 + digits;
  if (keep >= static_cast<int>(mant.size())) return x;
  std::string kept = keep > 0 ? mant.substr(0, keep) : std::string();
  const std::string rest = keep > 0 ? mant.substr(keep) : (keep == 0 ? mant : std::string("0") + mant);
  bool up = false;
  if (mode == Rounding::Nearest) up = keep >= 0 && rest[0] >= '5';
  if (mode == Rounding::Up) up = rest.find_first_not_of('0') != std::string::npos;
  if (kept.empty()) kept = "0";
  if (up) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i < 0)
      kept.insert(kept.begin(), '1');
    else
      ++kept[i];
  }
  std::string text = kept + "e" + std::to_string(-digits);
  const double r = std::strtod(text.c_str(), nullptr);
  return x < 0 ? -r : r;
}

EvalValue round_with(F& f, Rounding mode) {
  double x, digits;
  int32_t e = 0;
  if (!f.number(0, x, e) || !f.number(1, digits, e)) return F::error(e);
  return F::value(number_result(round_decimal(x, digits, mode)));
}

// One number in, one out; `fn` returns NaN for an argument outside its domain (#NUM!).
template <double (*Fn)(double)>
EvalValue unary(F& f) {
  double x;
  int32_t e = 0;
  if (!f.number(0, x, e)) return F::error(e);
  const double r = Fn(x);
  return std::isnan(r) ? F::error(kErrNum) : F::value(number_result(r));
}

double abs_of(double x) {
  return std::fabs(x);
}
double int_of(double x) {
  return std::floor(x);
}
double sqrt_of(double x) {
  return x < 0 ? NAN : std::sqrt(x);
}
double ln_of(double x) {
  return x <= 0 ? NAN : std::log(x);
}
double exp_of(double x) {
  return std::exp(x);
}

EvalValue mod(F& f) {
  double x, y;
  int32_t e = 0;
  if (!f.number(0, x, e) || !f.number(1, y, e)) return F::error(e);
  if (y == 0) return F::error(kErrDiv0);
  // The result takes the divisor's sign.
  double r = x - y * std::floor(x / y);
  if (r != 0 && (r < 0) != (y < 0)) r += y;
  return F::value(number_result(r));
}

EvalValue power(F& f) {
  double x, y;
  int32_t e = 0;
  if (!f.number(0, x, e) || !f.number(1, y, e)) return F::error(e);
  return F::value(power_result(x, y));
}

}  // namespace

void register_math_functions(FunctionTable& t) {
  t[u"ABS"] = {unary<abs_of>, 1, 1};
  t[u"INT"] = {unary<int_of>, 1, 1};
  t[u"SQRT"] = {unary<sqrt_of>, 1, 1};
  t[u"LN"] = {unary<ln_of>, 1, 1};
  t[u"EXP"] = {unary<exp_of>, 1, 1};
  t[u"MOD"] = {mod, 2, 2};
  t[u"POWER"] = {power, 2, 2};
  t[u"PI"] = {[](F&) { return F::value(Variant(std::numbers::pi)); }, 0, 0};
  t[u"ROUND"] = {[](F& f) { return round_with(f, Rounding::Nearest); }, 2, 2};
  t[u"ROUNDUP"] = {[](F& f) { return round_with(f, Rounding::Up); }, 2, 2};
  t[u"ROUNDDOWN"] = {[](F& f) { return round_with(f, Rounding::Down); }, 2, 2};
}

}  // namespace lorvane::host
