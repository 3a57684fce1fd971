// Arithmetic on the 96-bit scaled Decimal type, exact where the type allows it.
#pragma once

#include <cstdint>
#include <string_view>

#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::runtime {

using UInt128 = unsigned __int128;

inline constexpr int kDecimalMaxScale = 28;
inline constexpr UInt128 kDecimalMaxMagnitude = (UInt128(1) << 96) - 1;

inline UInt128 decimal_magnitude(const Decimal& d) {
  return (UInt128(d.hi) << 64) | d.lo;
}
inline bool decimal_is_zero(const Decimal& d) {
  return d.hi == 0 && d.lo == 0;
}

// The decimal magnitude × 10^-scale with the given sign. A magnitude wider than 96 bits or a scale above 28
// loses its lowest digits (rounded half to even); raises Overflow (6) when the integer part does not fit.
Decimal make_decimal(bool negative, UInt128 magnitude, int scale);
// digits × 10^exponent, where digits are ASCII decimal digits without a sign.
Decimal decimal_from_digits(bool negative, std::string_view digits, int64_t exponent);
Decimal decimal_from_integer(int64_t value);
// As the runtime converts floating point: the value as its 15 (Double) or 7 (Single) significant digits.
Decimal decimal_from_double(double value, int significant_digits = 15);

double decimal_to_double(const Decimal& d);
// The value rounded half to even to an integer; raises Overflow (6) outside the 64-bit range.
int64_t decimal_round_to_integer(const Decimal& d);
// The value × 10^4 rounded half to even (a Currency's scaled integer); raises Overflow (6) when too large.
int64_t decimal_to_currency_scaled(const Decimal& d);
// Exact text without trailing fractional zeros: "-12.5", "0.0001".
String decimal_to_text(const Decimal& d);

Decimal decimal_add(const Decimal& a, const Decimal& b);

}  // namespace lorvane::runtime
