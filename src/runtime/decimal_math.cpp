/*
 * Builds, converts and adds decimals held as a 96-bit magnitude and a scale of 0 to 28. Nonzero
 * values run through make_decimal, which brings wide intermediate results back into that form or
 * raises Overflow; doubles first become a digit string and go through decimal_from_digits. On the
 * way out, the integer and currency conversions share divide_rounding, and decimal_to_double reads
 * back the text from decimal_to_text. No state is kept between calls.
 */
#include "runtime/decimal_math.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "runtime/runtime_error.h"

namespace lorvane::runtime {
namespace {

constexpr UInt128 kUInt128Max = ~UInt128(0);

// n may be at most 38: 10^39 no longer fits in 128 bits.
UInt128 pow10(int n) {
  UInt128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// Divides by 10^n, rounding half to even.
UInt128 divide_rounding(UInt128 value, int n) {
  if (n <= 0) return value;
  // 2^128 is about 3.4 × 10^38, less than half of 10^39, so the quotient rounds to zero.
  if (n > 38) return 0;
  UInt128 divisor = pow10(n);
  UInt128 q = value / divisor;
  UInt128 r = value % divisor;
  UInt128 half = divisor / 2;
  // A tie goes to the even quotient: 25 with n = 1 gives q = 2, r = 5 and stays 2, while 35
  // becomes 4.
  if (r > half || (r == half && (q & 1))) ++q;
  return q;
}

}  // namespace

Decimal make_decimal(bool negative, UInt128 magnitude, int scale) {
  while (scale < 0) {
    // Checked before multiplying, so the product cannot pass the 96-bit limit.
    if (magnitude > kDecimalMaxMagnitude / 10) raise_runtime_error(kOverflow);
    magnitude *= 10;
    ++scale;
  }
  // Drop all surplus digits in one step: rounding digit by digit would round twice.
  int drop = scale > kDecimalMaxScale ? scale - kDecimalMaxScale : 0;
  while (drop <= 38 && (drop == 0 ? magnitude : magnitude / pow10(drop)) > kDecimalMaxMagnitude) ++drop;
  // Dropping more than scale digits would cut into the integer part.
  if (drop > scale) raise_runtime_error(kOverflow);
  magnitude = divide_rounding(magnitude, drop);
  scale -= drop;
  if (magnitude > kDecimalMaxMagnitude) {  // the rounding carried into a new digit
    if (scale == 0) raise_runtime_error(kOverflow);
    // Rounding up can reach exactly 2^96, one past the limit: 7922816251426433759354395033.55
    // arrives here as 79228162514264337593543950336 with scale 1 and leaves as
    // 7922816251426433759354395034 with scale 0.
    magnitude = divide_rounding(magnitude, 1);
    --scale;
  }
  Decimal d;
  d.scale = static_cast<uint8_t>(scale);
  // Zero carries no sign, even when a negative value was rounded to it.
  d.negative = negative && magnitude != 0;
  d.hi = static_cast<uint32_t>(magnitude >> 64);
  d.lo = static_cast<uint64_t>(magnitude);
  return d;
}

Decimal decimal_from_digits(bool negative, std::string_view digits, int64_t exponent) {
  size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return Decimal{};
  digits.remove_prefix(first);
  // Keep at most 30 significant digits; the rest only decide the rounding of the last kept one.
  UInt128 magnitude = 0;
  size_t kept = std::min<size_t>(digits.size(), 30);
  for (size_t i = 0; i < kept; ++i) magnitude = magnitude * 10 + UInt128(digits[i] - '0');
  // Each digit left out raises the power of ten of the kept ones: 32 digits with exponent 0 keep
  // 30 at scale -2.
  int64_t scale = -exponent - int64_t(digits.size() - kept);
  if (kept < digits.size()) {
    // Fold the dropped digits into one rounding digit pair: above, at or below half of the last unit.
    char next = digits[kept];
    bool rest_nonzero = digits.find_first_not_of('0', kept + 1) != std::string_view::npos;
    magnitude = magnitude * 10 + UInt128(next - '0');
    ++scale;
    if (rest_nonzero && next == '5')
      magnitude += 1;  // strictly above half
    else if (rest_nonzero && next == '0')
      magnitude += 1;
  }
  if (scale > 200) return Decimal{};  // far below the smallest representable unit
  // The magnitude is at least 1 here, so a factor of 10^41 or more cannot fit. The two bounds also
  // make the cast to int lossless.
  if (scale < -40) raise_runtime_error(kOverflow);
  return make_decimal(negative, magnitude, static_cast<int>(scale));
}

Decimal decimal_from_integer(int64_t value) {
  // Unsigned negation also covers the lowest int64_t, whose magnitude 2^63 has no positive
  // int64_t.
  uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  return make_decimal(value < 0, UInt128(magnitude), 0);
}

Decimal decimal_from_double(double value, int significant_digits) {
  if (!std::isfinite(value)) raise_runtime_error(kOverflow);
  if (value == 0) return Decimal{};
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                           significant_digits - 1);
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exp10 = 0;
  // std::from_chars accepts a minus sign but no plus, hence the skip.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exp10);
  // Removing the point lowers the exponent by the digits behind it: 0.1 prints as
  // 1.00000000000000e-01, giving fifteen digits and the exponent -1 - 14 = -15.
  return decimal_from_digits(value < 0, digits, int64_t(exp10) - int64_t(digits.size() - 1));
}

// Going through text leaves a single rounding to double, where computing from the magnitude and a
// power of ten could round several times.
double decimal_to_double(const Decimal& d) {
  std::string text = utf8(decimal_to_text(d));
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

int64_t decimal_round_to_integer(const Decimal& d) {
  UInt128 q = divide_rounding(decimal_magnitude(d), d.scale);
  if (d.negative) {
    // The negative side reaches one further than the positive: 2^63 itself is allowed and turns
    // into the lowest int64_t.
    if (q > UInt128(uint64_t(1) << 63)) raise_runtime_error(kOverflow);
    return static_cast<int64_t>(UInt128(0) - q);
  }
  if (q > UInt128(std::numeric_limits<int64_t>::max())) raise_runtime_error(kOverflow);
  return static_cast<int64_t>(q);
}

int64_t decimal_to_currency_scaled(const Decimal& d) {
  UInt128 magnitude = decimal_magnitude(d);
  UInt128 scaled;
  if (d.scale >= 4) {
    // 1.00005 is 100005 at scale 5; dividing by 10 is a tie and stays at the even 10000.
    scaled = divide_rounding(magnitude, d.scale - 4);
  } else {
    scaled = magnitude * pow10(4 - d.scale);  // 96 bits × 10^4 stays within 128 bits
  }
  if (d.negative) {
    if (scaled > UInt128(uint64_t(1) << 63)) raise_runtime_error(kOverflow);
    return static_cast<int64_t>(UInt128(0) - scaled);
  }
  if (scaled > UInt128(std::numeric_limits<int64_t>::max())) raise_runtime_error(kOverflow);
  return static_cast<int64_t>(scaled);
}

String decimal_to_text(const Decimal& d) {
  UInt128 magnitude = decimal_magnitude(d);
  std::string digits;
  do {
    digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  int scale = d.scale;
  if (scale > 0) {
    // Pads so that one digit stands before the point: 1 at scale 4 becomes 00001, then 0.0001.
    if (digits.size() <= size_t(scale)) digits.insert(0, size_t(scale) + 1 - digits.size(), '0');
    digits.insert(digits.size() - size_t(scale), 1, '.');
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
  }
  bool negative = d.negative && digits != "0";
  String out;
  if (negative) out.push_back(u'-');
  for (char c : digits) out.push_back(static_cast<char16_t>(c));
  return out;
}

// The coarser operand gains digits first: 1.5 + 0.25 becomes 150 + 25 at scale 2. make_decimal
// then brings the sum back to 96 bits.
Decimal decimal_add(const Decimal& a, const Decimal& b) {
  UInt128 ma = decimal_magnitude(a);
  UInt128 mb = decimal_magnitude(b);
  int sa = a.scale;
  int sb = b.scale;
  // Bring both to the larger scale; when that would not fit in 127 bits, drop digits from the finer one.
  auto align = [](UInt128& coarse, int& coarse_scale, UInt128& fine, int& fine_scale) {
    while (coarse_scale < fine_scale && coarse <= (kUInt128Max >> 1) / 10) {
      coarse *= 10;
      ++coarse_scale;
    }
    fine = divide_rounding(fine, fine_scale - coarse_scale);
    fine_scale = coarse_scale;
  };
  if (sa < sb)
    align(ma, sa, mb, sb);
  else if (sb < sa)
    align(mb, sb, ma, sa);
  bool negative;
  UInt128 sum;
  if (a.negative == b.negative) {
    negative = a.negative;
    sum = ma + mb;  // both below 2^127
  } else if (ma >= mb) {
    // Equal magnitudes give zero, and make_decimal clears the sign taken here.
    negative = a.negative;
    sum = ma - mb;
  } else {
    negative = b.negative;
    sum = mb - ma;
  }
  return make_decimal(negative, sum, sa);
}

}  // namespace lorvane::runtime
