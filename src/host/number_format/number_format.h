// The text a cell shows for its value under a number format (General, "@", numeric and date codes),
// as AutoFit and Range.Text need it.
#pragma once

#include <string>

#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::host {

String display_text(const Variant& value, StringView format);
// General: at most 11 characters besides a minus sign, switching to scientific notation when the number
// does not fit.
String general_number_text(double v);
// The same text in ASCII, for measuring it without making a String.
std::string general_number_ascii(double v);
// Whether the application would accept the code (balanced quotes and brackets, at most four sections).
bool valid_number_format(StringView format);

}  // namespace lorvane::host
