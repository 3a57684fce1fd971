// Member ids for the C interface's calls by id.
#pragma once

#include <cstdint>

#include "lorvane/object.h"

namespace lorvane::capi {

// The id of a member name (case-insensitive; the same for every object; never fails).
int32_t member_id_of(StringView name);
// Calls the member an id stands for; an id never handed out raises 438.
void invoke_by_id(Object& object, int32_t id, InvokeKind kind, Arguments& args, Variant& result);

}  // namespace lorvane::capi
