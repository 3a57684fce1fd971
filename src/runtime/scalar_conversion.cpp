// CLng, CInt, CByte, CDbl, CSng, CCur, CDec, CBool, CDate, IsNumeric and IsDate under locale 1033.
#include <cfloat>
#include <cmath>
#include <limits>

#include "lorvane/object.h"
#include "runtime/convert.h"
#include "runtime/date_text.h"
#include "runtime/decimal_math.h"
#include "runtime/number_text.h"
#include "runtime/runtime_error.h"
#include "runtime/text_forms.h"

namespace lorvane::runtime {
namespace {

// What every conversion refuses alike: arrays and error values (13), Null (94), objects (no default value).
void check_convertible(const Variant& v) {
  // Arrays go first, so the callers' own switches on type() deal with single values only.
  if (v.is_array()) raise_runtime_error(kTypeMismatch);
  switch (v.type()) {
    case VarType::Null:
      raise_runtime_error(kInvalidUseOfNull);
    // This call throws on both of its paths, 91 for Nothing and 438 for an actual object, so the
    // case cannot run on into the next.
    case VarType::Object:
      raise_object_has_no_value(v);
    case VarType::Error:
    case VarType::Variant:
    case VarType::DataObject:
      raise_runtime_error(kTypeMismatch);
    default:
      return;
  }
}

// The result may still carry radix_overflow, which the caller has to test unless it goes through
// number_text_value.
NumberText parse_or_mismatch(const String& text) {
  auto n = parse_number_text(text);
  if (!n) raise_runtime_error(kTypeMismatch);
  return *n;
}

// The value as a double (for the conversions that go through floating point).
double as_double(const Variant& v) {
  check_convertible(v);
  switch (v.type()) {
    case VarType::Empty:
      return 0.0;
    case VarType::Integer:
      return v.integer();
    case VarType::Long:
      return v.long_value();
    case VarType::Byte:
      return v.byte();
    case VarType::Single:
      return v.single();
    case VarType::Double:
      return v.double_value();
    case VarType::Currency:
      // scaled counts ten-thousandths. A large amount can lose its last digits in a double, so
      // rounded_integer and to_currency handle Currency without this detour.
      return double(v.currency().scaled) / 10000.0;
    case VarType::Decimal:
      return decimal_to_double(v.decimal());
    case VarType::Date:
      return v.date().serial;
    case VarType::Boolean:
      return v.boolean() ? -1.0 : 0.0;
    case VarType::String:
      return number_text_value(parse_or_mismatch(v.string()));
    default:
      raise_runtime_error(kTypeMismatch);
  }
}

// The value rounded half to even to an integer in [lo, hi]; Overflow (6) outside.
int64_t rounded_integer(const Variant& v, int64_t lo, int64_t hi) {
  // Whole-number types, Currency, Decimal and radix text are brought to r and tested at the end.
  // Single, Double, Date and decimal text take the default branch, which has a range test of its
  // own.
  check_convertible(v);
  int64_t r = 0;
  switch (v.type()) {
    case VarType::Empty:
      r = 0;
      break;
    case VarType::Integer:
      r = v.integer();
      break;
    case VarType::Long:
      r = v.long_value();
      break;
    case VarType::Byte:
      r = v.byte();
      break;
    case VarType::Boolean:
      r = v.boolean() ? -1 : 0;
      break;
    case VarType::Decimal:
      r = decimal_round_to_integer(v.decimal());
      break;
    case VarType::Currency: {
      int64_t s = v.currency().scaled;
      int64_t q = s / 10000;
      int64_t rem = s % 10000;  // same sign as s
      // Integer division truncates toward zero, so q moves away from zero when the rest is over
      // half, or exactly half with q odd: 2.5 (25000) stays 2, 3.5 (35000) becomes 4 and -3.5
      // becomes -4.
      if (rem > 5000 || (rem == 5000 && (q & 1))) ++q;
      if (rem < -5000 || (rem == -5000 && (q & 1))) --q;
      r = q;
      break;
    }
    case VarType::String: {
      NumberText n = parse_or_mismatch(v.string());
      if (n.radix) {
        if (n.radix_overflow) raise_runtime_error(kOverflow);
        r = n.negative ? -int64_t(n.radix_value) : int64_t(n.radix_value);
        break;
      }
      [[fallthrough]];
    }
    default: {
      double d = round_half_even(as_double(v));
      // Rounding comes before the test, so for an Integer 32767.4 passes as 32767, while 32767.5
      // becomes 32768 and overflows. The negated form also catches NaN, and the cast below is
      // defined only for values in range.
      if (!(d >= double(lo) && d <= double(hi))) raise_runtime_error(kOverflow);
      return static_cast<int64_t>(d);
    }
  }
  if (r < lo || r > hi) raise_runtime_error(kOverflow);
  return r;
}

}  // namespace

// Works from the floor, so one rule serves both signs: 2.5 gives 2, 3.5 gives 4, and -2.5 has the
// odd floor -3 and gives -2. NaN and infinities pass through unchanged for the caller's range test
// to refuse.
double round_half_even(double x) {
  if (!std::isfinite(x)) return x;
  double f = std::floor(x);
  double diff = x - f;
  if (diff > 0.5) return f + 1.0;
  if (diff < 0.5) return f;
  return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

// rounded_integer has already confined the value to the target's range, so the narrowing cast here
// and in the two functions below keeps it intact.
int32_t to_long(const Variant& v) {
  return static_cast<int32_t>(
      rounded_integer(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int16_t to_integer(const Variant& v) {
  return static_cast<int16_t>(
      rounded_integer(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

uint8_t to_byte(const Variant& v) {
  return static_cast<uint8_t>(rounded_integer(v, 0, 255));
}

double to_double(const Variant& v) {
  return as_double(v);
}

float to_single(const Variant& v) {
  double d = as_double(v);
  // Tested before narrowing, because C++ leaves the conversion of a double beyond the float range
  // undefined. NaN fails the comparison too and overflows.
  if (!(std::fabs(d) <= double(FLT_MAX))) raise_runtime_error(kOverflow);
  return static_cast<float>(d);
}

Currency to_currency(const Variant& v) {
  check_convertible(v);
  switch (v.type()) {
    case VarType::Currency:
      return v.currency();
    case VarType::Decimal:
      return Currency{decimal_to_currency_scaled(v.decimal())};
    case VarType::String: {
      NumberText n = parse_or_mismatch(v.string());
      if (n.radix) {
        if (n.radix_overflow) raise_runtime_error(kOverflow);
        int64_t value = n.negative ? -int64_t(n.radix_value) : int64_t(n.radix_value);
        // A 32-bit value times 10000 stays near 2.1e13 at most, so this product cannot overflow
        // int64_t.
        return Currency{value * 10000};
      }
      // Exact decimal reading: a Currency keeps four decimals that a Double could not hold.
      return Currency{decimal_to_currency_scaled(decimal_from_digits(n.negative, n.digits, n.exponent))};
    }
    default: {
      // Scales first, then rounds to whole ten-thousandths: 0.03125 gives 312.5, which rounds to
      // 312, that is 0.0312.
      double scaled = round_half_even(as_double(v) * 10000.0);
      // The upper limit is exclusive because 2^63 is exact as a double but one more than int64_t
      // can hold; -2^63 is allowed.
      if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0))
        raise_runtime_error(kOverflow);
      return Currency{static_cast<int64_t>(scaled)};
    }
  }
}

Decimal to_decimal(const Variant& v) {
  check_convertible(v);
  switch (v.type()) {
    case VarType::Empty:
      return Decimal{};
    case VarType::Integer:
      return decimal_from_integer(v.integer());
    case VarType::Long:
      return decimal_from_integer(v.long_value());
    case VarType::Byte:
      return decimal_from_integer(v.byte());
    case VarType::Boolean:
      return decimal_from_integer(v.boolean() ? -1 : 0);
    case VarType::Single:
      return decimal_from_double(v.single(), 7);
    case VarType::Double:
      return decimal_from_double(v.double_value(), 15);
    case VarType::Date:
      return decimal_from_double(v.date().serial, 15);
    case VarType::Decimal:
      return v.decimal();
    case VarType::Currency: {
      int64_t s = v.currency().scaled;
      // Negating in uint64_t is defined even for the lowest int64_t, whose positive counterpart
      // does not fit a signed value.
      UInt128 magnitude = s < 0 ? UInt128(uint64_t(0) - uint64_t(s)) : UInt128(uint64_t(s));
      return make_decimal(s < 0, magnitude, 4);
    }
    case VarType::String: {
      NumberText n = parse_or_mismatch(v.string());
      if (n.radix) {
        if (n.radix_overflow) raise_runtime_error(kOverflow);
        return decimal_from_integer(n.negative ? -int64_t(n.radix_value) : int64_t(n.radix_value));
      }
      return decimal_from_digits(n.negative, n.digits, n.exponent);
    }
    default:
      raise_runtime_error(kTypeMismatch);
  }
}

bool to_boolean(const Variant& v) {
  check_convertible(v);
  switch (v.type()) {
    case VarType::Boolean:
      return v.boolean();
    case VarType::Decimal:
      return !decimal_is_zero(v.decimal());
    case VarType::Currency:
      return v.currency().scaled != 0;
    case VarType::String: {
      if (equal_ci(v.string(), u"True")) return true;
      if (equal_ci(v.string(), u"False")) return false;
      // The comparison is made on the double, so a text too small for one counts as False:
      // "1e-400" reads as 0.
      return number_text_value(parse_or_mismatch(v.string())) != 0.0;
    }
    default:
      return as_double(v) != 0.0;
  }
}

// A text is a date exactly when IsDate says so; a numeric text is not read as a serial.
Date to_date(const Variant& v) {
  check_convertible(v);
  double serial;
  if (v.is_string()) {
    auto parsed = parse_date_text(v.string());
    if (!parsed) raise_runtime_error(kTypeMismatch);
    serial = *parsed;
  } else {
    serial = as_double(v);
  }
  // Applies to parsed text and plain numbers alike. Both limits are exclusive, and NaN fails the
  // test as well.
  if (!(serial > kMinDateSerial - 1.0 && serial < kMaxDateSerial + 1e-8)) raise_runtime_error(kOverflow);
  return Date{serial};
}

// Converts to a type chosen at run time by handing over to the to_ functions, whose errors pass
// through. A target with no case here, such as Null or Error, is a Type mismatch unless the value
// already has that type.
Variant coerce(const Variant& v, VarType type) {
  if (v.is(type)) return v;
  switch (type) {
    case VarType::Variant:
      return v;
    case VarType::Integer:
      return Variant(to_integer(v));
    case VarType::Long:
      return Variant(to_long(v));
    case VarType::Byte:
      return Variant(to_byte(v));
    case VarType::Single:
      return Variant(to_single(v));
    case VarType::Double:
      return Variant(to_double(v));
    case VarType::Currency:
      return Variant(to_currency(v));
    case VarType::Decimal:
      return Variant(to_decimal(v));
    case VarType::Date:
      return Variant(to_date(v));
    case VarType::Boolean:
      return Variant(to_boolean(v));
    case VarType::String:
      return Variant(to_text(v));
    case VarType::Object:
      // Only an object reference (Nothing included) goes into an object slot.
      if (v.is_object()) return v;
      raise_runtime_error(kTypeMismatch);
    default:
      raise_runtime_error(kTypeMismatch);
  }
}

// IsNumeric under locale 1033. Empty counts as numeric (it converts to 0) and so does Boolean; a Date does
// not. Texts are numeric when CDbl accepts them: blanks around, a sign before or after, "$", "," as a
// thousands separator, parentheses, E or D exponents, "&H"/"&O" forms. So " 12 ", "1e3", "&H1F", "$1,000"
// and "(5)" are numeric; "", "1/2", "&H", "1e400" (out of range) are not.
bool is_numeric(const Variant& v) {
  if (v.is_array()) return false;
  switch (v.type()) {
    case VarType::Empty:
    case VarType::Boolean:
      return true;
    case VarType::String: {
      auto n = parse_number_text(v.string());
      if (!n) return false;
      if (n->radix) return !n->radix_overflow;
      int64_t magnitude = int64_t(n->digits.size()) + n->exponent;
      // Zero and values below 1e299 cannot overflow, so the conversion is tried only near or past
      // the limit: "1e305" (magnitude 306) converts and is numeric, "1e400" (401) raises and is
      // not.
      if (n->digits.empty() || magnitude < 300) return true;
      try {
        number_text_value(*n);
        return true;
      } catch (const AutomationError&) {
        return false;
      }
    }
    default:
      return v.is_number();
  }
}

// Text goes through the same parser as in to_date, but without its range test; a plain number is
// not a date here, although to_date converts it.
bool is_date(const Variant& v) {
  if (v.is(VarType::Date)) return true;
  if (!v.is_string()) return false;
  return parse_date_text(v.string()).has_value();
}

}  // namespace lorvane::runtime
