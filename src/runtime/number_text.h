// Recognition of numbers written as text, as the runtime's conversions (CDbl, CLng, IsNumeric) and Val
// read them under locale 1033.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lorvane/string.h"

namespace lorvane::runtime {

// A recognised numeric text: either decimal significant digits × 10^exponent, or a hexadecimal/octal
// integer already reduced to its signed 16- or 32-bit value.
struct NumberText {
  bool negative = false;
  std::string digits;           // ASCII digits without leading zeros; empty for zero
  int64_t exponent = 0;         // value = digits × 10^exponent
  bool radix = false;           // "&H" or "&O" form
  bool radix_overflow = false;  // more than 32 bits of hexadecimal/octal digits
  int32_t radix_value = 0;
  bool currency_symbol = false;
};

// The numeric text forms the conversions accept: blanks around, a leading or trailing sign, "$",
// parentheses for a negative amount, "," as a thousands separator in the integer part, "." and an
// exponent with E or D; or "&H"/"&O" digits. nullopt when the text is not numeric.
std::optional<NumberText> parse_number_text(StringView text);

// The double value; raises Overflow (6) when it is out of the Double range.
double number_text_value(const NumberText& n);

// A hexadecimal or octal magnitude as the runtime types it: up to 16 bits a signed Integer, else a signed
// Long. nullopt beyond 32 bits.
std::optional<int32_t> radix_signed_value(uint64_t magnitude);

// Decimal digits × 10^exponent as a double; Overflow (6) beyond the Double range, 0 below it.
double digits_to_double(bool negative, const std::string& digits, int64_t exponent);

}  // namespace lorvane::runtime
