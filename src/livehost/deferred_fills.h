// Cell fills set while the screen is not updated are kept back and applied together, one office call
// per colour over every range given it, before anything else reaches the document.
#pragma once

#include <cstdint>

#include "lorvane/dispatch.h"
#include "lorvane/string.h"

namespace lorvane::livehost {

class Range;

// Keeps back a fill of the range (rgb, -1 for none); false when the screen is updated, and the caller
// sets it at once.
bool defer_fill(const Range& r, int32_t rgb);
// Applies the fills kept back.
void flush_fills();
// On entry to a member of the host: counts it, and applies the fills kept back unless the member only
// names cells or sets another fill.
void enter_host_member(StringView class_name, StringView member, InvokeKind kind);

}  // namespace lorvane::livehost
