// Numbers under a numeric section ("#,##0.00", "0%", "0.0E+0") and under a fraction section ("# ?/?").
#pragma once

#include <optional>

#include "lorvane/string.h"

namespace lorvane::host::number_format {

String number_text(double v, StringView section);
// The text of a fraction section, or nothing when the section has no fraction.
std::optional<String> fraction_text(double v, StringView section);

}  // namespace lorvane::host::number_format
