// rm_utils' formatting operations on a host range (reached late-bound). Each sets only what its input
// asks for; host failures reach the caller as raised, except on the inner border lines.
#pragma once

#include <cstdint>

#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::ranges {

void set_text_formatting(const Variant& rn, StringView formats);
void set_outline(const Variant& rn, int32_t level);
// An omitted colour (Variant::missing()) changes nothing; Empty removes the fill / restores automatic.
void set_fill_color(const Variant& rn, const Variant& color_index);
void set_text_color(const Variant& rn, const Variant& color_index);
void set_borders(const Variant& dest, int32_t settings, int32_t line_weight);
void set_borders_style(const Variant& dest, int32_t settings, int32_t line_style);

}  // namespace lorvane::ranges
