// The compact formatting string ("s8 a00 o0 t0"): tokens separated by spaces, each setting one or two
// font or alignment properties of a range.
#pragma once

#include <vector>

#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::ranges {

// One property assignment a token asks for.
struct FormatAssignment {
  bool on_font = false;  // Font.<member> rather than the range's own property
  const char16_t* member = nullptr;
  Variant value;
};

// The assignments of one token, in the order they are made (none for an empty, unknown or out-of-range
// token). Raises Overflow (6) for an indent or orientation number outside the 32-bit range.
std::vector<FormatAssignment> parse_format_token(StringView token);

// Calls `visit(token)` for every token of the string, empty ones included.
template <class F>
void for_each_format_token(StringView formats, F&& visit) {
  size_t start = 0;
  while (true) {
    size_t space = formats.find(u' ', start);
    visit(formats.substr(start, space == StringView::npos ? StringView::npos : space - start));
    if (space == StringView::npos) break;
    start = space + 1;
  }
}

// The leading decimal number of a text: sign, digits, period, exponent; 0 when there are no digits.
double read_leading_decimal(StringView text);

}  // namespace lorvane::ranges
