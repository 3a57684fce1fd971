// The value field of one row, read but not yet stored: a number, nothing, a text, a count of one, or a
// caller's value of another kind.
#pragma once

#include <cstdint>
#include <string_view>

#include "lorvane/variant.h"

namespace lorvane::crosstab {

// `s` without leading blanks and tabs and without trailing blanks, tabs and CR.
std::string_view trimmed(std::string_view s);

// A number written the way data files write one: optional sign, digits, decimal point, exponent;
// finite only.
bool parse_number(std::string_view s, double& out);

struct RowValue {
  enum Kind : uint8_t { Number, Empty, Text, Count, Other } kind = Empty;
  double number = 0;
  std::string_view text;             // Text: the field as written
  const Variant* variant = nullptr;  // Other (and Text from a value source): the caller's value
  static RowValue of_text(std::string_view text);
};

}  // namespace lorvane::crosstab
