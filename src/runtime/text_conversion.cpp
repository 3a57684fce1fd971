// CStr: the text form of every scalar type.
#include <charconv>
#include <cmath>
#include <string>

#include "lorvane/object.h"
#include "runtime/convert.h"
#include "runtime/date_text.h"
#include "runtime/decimal_math.h"
#include "runtime/runtime_error.h"
#include "runtime/text_forms.h"

namespace lorvane::runtime {
namespace {

// Widens byte by byte, which is right only for ASCII; the number texts built here contain nothing
// else.
String ascii(std::string_view s) {
  return String(s.begin(), s.end());
}

}  // namespace

String number_to_text(double value, int significant_digits) {
  if (std::isnan(value)) return u"-1.#IND";
  if (std::isinf(value)) return value > 0 ? u"1.#INF" : u"-1.#INF";
  if (value == 0) return u"0";  // negative zero prints as 0 too
  char buf[64];
  // Rounds to the wanted digits first and takes the exponent from the result, so 999999999999999.9
  // at 15 digits becomes "1E+15".
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                           significant_digits - 1);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exp10 = 0;
  // from_chars refuses a leading '+', so it is skipped; a '-' is left for it to read.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);

  std::string out;
  if (value < 0) out.push_back('-');
  // Plain notation covers exponents from -4 up to one below the digit count: with 15 digits,
  // 0.0001 stays "0.0001", 0.00001 is "1E-05" and 1e15 is "1E+15".
  if (exp10 < -4 || exp10 >= significant_digits) {
    // E notation as the runtime prints it: one digit before the point, a signed exponent of two digits at
    // least.
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1, std::string::npos);
    }
    out.push_back('E');
    out.push_back(exp10 < 0 ? '-' : '+');
    int a = exp10 < 0 ? -exp10 : exp10;
    if (a < 10) out.push_back('0');
    out += std::to_string(a);
  } else if (exp10 < 0) {
    out += "0.";
    // 0.0012 has exponent -3 and so gets two zeros before "12".
    out.append(size_t(-exp10 - 1), '0');
    out += digits;
  } else {
    // 1234.5 has exponent 3, so four digits go before the point; 1200 keeps only "12" after
    // trimming and gets its two zeros back.
    size_t int_digits = size_t(exp10) + 1;
    if (digits.size() <= int_digits) {
      out += digits;
      out.append(int_digits - digits.size(), '0');
    } else {
      out.append(digits, 0, int_digits);
      out.push_back('.');
      out.append(digits, int_digits, std::string::npos);
    }
  }
  return ascii(out);
}

String currency_to_text(Currency c) {
  bool negative = c.scaled < 0;
  // Negation in unsigned arithmetic also holds for the lowest int64_t value.
  uint64_t magnitude = negative ? uint64_t(0) - uint64_t(c.scaled) : uint64_t(c.scaled);
  std::string out = negative ? "-" : "";
  out += std::to_string(magnitude / 10000);
  uint64_t frac = magnitude % 10000;
  if (frac) {
    std::string f = std::to_string(frac);
    // Restores the leading zeros that to_string drops: 10050 leaves 50, padded to "0050" and
    // trimmed to "005", giving 1.005. frac is nonzero here, so the trimming stops before the text
    // runs out.
    f.insert(0, 4 - f.size(), '0');
    while (f.back() == '0') f.pop_back();
    out += '.';
    out += f;
  }
  return ascii(out);
}

// Null and arrays raise instead of giving text, unlike Empty, which gives an empty string.
String to_text(const Variant& v) {
  if (v.is_array()) raise_runtime_error(kTypeMismatch);
  switch (v.type()) {
    case VarType::Empty:
      return String();
    case VarType::Null:
      raise_runtime_error(kInvalidUseOfNull);
    case VarType::Integer:
      return ascii(std::to_string(v.integer()));
    case VarType::Long:
      return ascii(std::to_string(v.long_value()));
    case VarType::Byte:
      return ascii(std::to_string(v.byte()));
    case VarType::Single:
      return number_to_text(v.single(), 7);
    case VarType::Double:
      return number_to_text(v.double_value(), 15);
    case VarType::Currency:
      return currency_to_text(v.currency());
    case VarType::Decimal:
      return decimal_to_text(v.decimal());
    case VarType::Date:
      return date_to_text(v.date().serial);
    case VarType::Boolean:
      return v.boolean() ? u"True" : u"False";
    case VarType::String:
      return v.string();
    case VarType::Object:
      raise_object_has_no_value(v);
    default:
      raise_runtime_error(kTypeMismatch);
  }
}

// Never returns, so callers place it in a switch case without a break; to_text and
// check_convertible share it and so refuse objects with the same two errors.
void raise_object_has_no_value(const Variant& v) {
  // The library's objects have no default member: asking one for its value is an unsupported member.
  if (!v.object()) raise_runtime_error(kObjectVariableNotSet);
  raise_runtime_error(kMemberNotFound);
}

}  // namespace lorvane::runtime
