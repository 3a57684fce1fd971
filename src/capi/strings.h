// Length-prefixed UTF-16 strings of the C interface and their conversion to the runtime's String.
#pragma once

#include "lorvane/lorvane.h"
#include "lorvane/string.h"

namespace lorvane::capi {

// A new lorvane_string holding text; NULL for the empty text or when memory runs out (check with
// the text's emptiness).
lorvane_string new_string(StringView text) noexcept;
// The same, raising std::bad_alloc when memory runs out (for code inside guarded()).
lorvane_string new_string_or_throw(StringView text);
// The text of a lorvane_string (NULL is empty).
StringView view(lorvane_string s) noexcept;

}  // namespace lorvane::capi
