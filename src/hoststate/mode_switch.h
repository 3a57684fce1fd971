// The library's own switch of host modes for a long operation: hold the returned emm_state for the
// duration of the work; releasing it (normally or by an error) puts the modes back.
#pragma once

#include "hoststate/mode_request.h"
#include "lorvane/object.h"
#include "lorvane/variant.h"

namespace lorvane::hoststate {

// An armed emm_state on `application`, exactly as emm_utils_mode_DLL gives it.
ObjectRef switch_modes(const Variant& application, const ModeRequest& modes);

}  // namespace lorvane::hoststate
