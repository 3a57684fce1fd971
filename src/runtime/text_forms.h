// Text forms shared by the conversions.
#pragma once

#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::runtime {

// A floating-point number with the given significant digits (15 for Double, 7 for Single) in the form
// CStr gives: plain up to the digit count, E notation beyond it and below 0.0001.
String number_to_text(double value, int significant_digits);
// A currency amount with up to four decimals, trailing zeros dropped.
String currency_to_text(Currency c);

// Raises what asking an object variable for its value raises: 91 for Nothing, 438 otherwise.
[[noreturn]] void raise_object_has_no_value(const Variant& v);

}  // namespace lorvane::runtime
