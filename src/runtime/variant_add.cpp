// The "+" operator of variants.
#include <cfloat>
#include <cmath>
#include <limits>

#include "lorvane/object.h"
#include "runtime/convert.h"
#include "runtime/date_text.h"
#include "runtime/decimal_math.h"
#include "runtime/runtime_error.h"
#include "runtime/text_forms.h"

namespace lorvane::runtime {
namespace {

void check_operand(const Variant& v) {
  if (v.is_array()) raise_runtime_error(kTypeMismatch);
  switch (v.type()) {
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

bool either(const Variant& a, const Variant& b, VarType t) {
  return a.type() == t || b.type() == t;
}

// A text operand takes part as a number only when it reads as one.
void check_text_operand(const Variant& v) {
  if (v.is_string() && !is_numeric(v)) raise_runtime_error(kTypeMismatch);
}

}  // namespace

// Result types follow the runtime's order of precision (Byte, Integer, Long, Single, Double, Currency,
// Decimal), with these turns: Boolean counts as Integer; a text with a number gives Double (or the
// Currency/Decimal/Date of the other side); Single with Long gives Double; Date with anything gives Date.
// A Byte, Integer or Long result that overflows moves to the next wider type, as does a Single or Date
// result (to Double); Double, Currency and Decimal overflows raise 6.
Variant add(const Variant& a, const Variant& b) {
  check_operand(a);
  check_operand(b);
  if (a.is_null() || b.is_null()) return Variant::null();
  if (a.is_empty() && b.is_empty()) return Variant(int16_t{0});
  if (a.is_empty()) return b;
  if (b.is_empty()) return a;
  if (a.is_string() && b.is_string()) return Variant(a.string() + b.string());
  check_text_operand(a);
  check_text_operand(b);

  if (either(a, b, VarType::Decimal)) return Variant(decimal_add(to_decimal(a), to_decimal(b)));
  if (either(a, b, VarType::Date)) {
    double serial = to_double(a) + to_double(b);
    if (!std::isfinite(serial)) raise_runtime_error(kOverflow);
    if (serial > kMinDateSerial - 1.0 && serial < kMaxDateSerial + 1e-8) return Variant(Date{serial});
    return Variant(serial);
  }
  if (either(a, b, VarType::Currency)) {
    int64_t sum = 0;
    if (__builtin_add_overflow(to_currency(a).scaled, to_currency(b).scaled, &sum))
      raise_runtime_error(kOverflow);
    return Variant(Currency{sum});
  }
  if (either(a, b, VarType::Double) || either(a, b, VarType::String) ||
      (either(a, b, VarType::Single) && either(a, b, VarType::Long))) {
    double sum = to_double(a) + to_double(b);
    if (!std::isfinite(sum)) raise_runtime_error(kOverflow);
    return Variant(sum);
  }
  if (either(a, b, VarType::Single)) {
    double sum = double(to_single(a)) + double(to_single(b));
    if (std::fabs(sum) > double(FLT_MAX)) return Variant(sum);
    return Variant(static_cast<float>(sum));
  }
  int64_t sum = int64_t(to_long(a)) + int64_t(to_long(b));
  if (either(a, b, VarType::Long)) {
    if (sum < std::numeric_limits<int32_t>::min() || sum > std::numeric_limits<int32_t>::max())
      return Variant(double(sum));
    return Variant(static_cast<int32_t>(sum));
  }
  if (either(a, b, VarType::Integer) || either(a, b, VarType::Boolean)) {
    if (sum < std::numeric_limits<int16_t>::min() || sum > std::numeric_limits<int16_t>::max())
      return Variant(static_cast<int32_t>(sum));
    return Variant(static_cast<int16_t>(sum));
  }
  // Byte + Byte.
  if (sum > 255) return Variant(static_cast<int16_t>(sum));
  return Variant(static_cast<uint8_t>(sum));
}

}  // namespace lorvane::runtime
