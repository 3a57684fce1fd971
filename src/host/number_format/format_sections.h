// A format code split into its sections (positive;negative;zero;text) and the choice of the section that
// shows a value: by sign, or by the conditions in brackets ("[>100]").
#pragma once

#include <vector>

#include "lorvane/string.h"

namespace lorvane::host::number_format {

std::vector<String> sections(StringView format);
// Whether a section holds the text form (an "@" outside quotes).
bool is_text_section(StringView section);
// The section a number is shown in, and the number as that section shows it (a section other than the
// first shows a negative number without its sign).
size_t number_section(const std::vector<String>& parts, double& v);
// What a bracketed tag shows: the text of a currency or locale tag; nothing for colours and conditions.
StringView bracket_text(StringView inside);

}  // namespace lorvane::host::number_format
