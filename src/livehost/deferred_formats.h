// Cell fills and column widths set while the screen is not updated are kept back and applied together
// before anything else reaches the document: one office call per colour over every range given it, one
// per run of adjacent columns given one width.
#pragma once

#include <cstdint>

#include "lorvane/dispatch.h"
#include "lorvane/string.h"

namespace lorvane::livehost {

class Range;

// Keeps back a fill of the range (rgb, -1 for none); false when the screen is updated, and the caller
// sets it at once.
bool defer_fill(const Range& r, int32_t rgb);
// Keeps back a width (the office's units) of the range's columns; false when the screen is updated.
bool defer_column_width(const Range& r, int32_t width);
// Applies the fills and widths kept back.
void flush_formats();
// On entry to a member of the host: counts it, and applies what was kept back unless the member only
// names cells or sets another fill or width.
void enter_host_member(StringView class_name, StringView member, InvokeKind kind);

}  // namespace lorvane::livehost
