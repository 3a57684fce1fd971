// A numeric section read into its pieces: digit places of the integer and fraction parts, the point,
// grouping, scaling by thousands, percent and the exponent of a scientific code.
#pragma once

#include <vector>

#include "lorvane/string.h"

namespace lorvane::host::number_format {

inline bool is_digit_place(char16_t c) {
  return c == u'0' || c == u'#' || c == u'?';
}

// One piece of a numeric section, in the order it shows: a literal, a digit place of the integer or the
// fraction part, the decimal point, or the exponent of a scientific code ("E+", its places included).
struct NumberToken {
  enum Kind { kLiteral, kInteger, kFraction, kPoint, kExponent } kind;
  char16_t place = 0;  // "0", "#" or "?" for a digit place; the exponent's sign mode, "+" or "-"
  String text;         // a literal's text; the exponent's letter ("E" or "e")
};

// A numeric section read into its pieces and what the section does to the number.
struct NumberCode {
  std::vector<NumberToken> tokens;
  size_t integer_places = 0, fraction_places = 0;
  size_t thousands = 0;        // commas that end the digits: the number is divided by 1000 for each
  size_t exponent_places = 0;  // the exponent's digits at the least
  bool grouping = false, percent = false, scientific = false, point = false;
};

NumberCode parse_number_code(StringView section);

}  // namespace lorvane::host::number_format
