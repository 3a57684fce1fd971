// Dates and times under a date section ("d-mmm-yy", "h:mm:ss AM/PM", "[h]:mm").
#pragma once

#include "lorvane/string.h"

namespace lorvane::host::number_format {

String date_text(double serial, StringView section);

}  // namespace lorvane::host::number_format
