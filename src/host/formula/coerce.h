// How worksheet formulas read their operands: a logical is 1 or 0, a text is a number when value entry
// reads it as one, texts compare in the application's collation. Errors are values, never throws.
#pragma once

#include <optional>

#include "host/formula/ast.h"
#include "lorvane/variant.h"

namespace lorvane::host {

inline Variant error_value(int32_t code) {
  return Variant(ErrorValue{code});
}

// A value as a number for arithmetic: numbers, dates, logicals (TRUE is 1), texts that value entry
// reads as numbers, dates or times ("50%", "1/2/2024", "3:30"); Empty is 0. Otherwise the error code
// (the value's own error, or #VALUE!) goes to `error`.
bool number_of(const Variant& v, double& out, int32_t& error);
// A value as a logical, as IF, NOT, AND and OR read a direct argument: numbers (non-zero is TRUE),
// logicals, the texts "TRUE"/"FALSE" in any case; Empty is FALSE. Otherwise #VALUE! (or the value's error).
bool truth_of(const Variant& v, bool& out, int32_t& error);
// A number a cell holds, as functions over ranges take it (numbers, dates, currency; not logicals, texts).
std::optional<double> held_number(const Variant& v);
// Text as a worksheet text function reads its argument (numbers in General, TRUE/FALSE).
String text_of(const Variant& v);
// -1, 0, 1: numbers < texts < logicals; Empty compares as 0, "" or FALSE beside the other kind;
// texts in the application's collation (case-insensitive, accented letters after their base letter).
int compare_values(const Variant& a, const Variant& b);
// Texts in that collation.
int compare_texts(StringView a, StringView b);
// Two numbers as worksheet equality sees them: equal when they agree to 15 significant digits.
bool numbers_equal(double a, double b);
// x^y with the application's errors: 0^0 and roots of negative numbers are #NUM!, 0 to a negative
// power #DIV/0!.
Variant power_result(double x, double y);
// A finite number, or #NUM!.
Variant number_result(double d);

}  // namespace lorvane::host
