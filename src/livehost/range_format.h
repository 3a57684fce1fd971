// Range's formatting members (number format, font, fill, borders, alignment, sizes) over the office's
// cell properties, set on the whole range (or all its areas) in one call.
#pragma once

#include "livehost/live_objects.h"

namespace lorvane::livehost {

void add_format_members(DispatchTable<Range>& t);

}  // namespace lorvane::livehost
