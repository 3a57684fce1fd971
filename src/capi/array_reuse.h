// Safe arrays a client passes again and again unchanged (a coordinate vector, a list of keys) are not
// converted again on every call: the runtime array made from one is kept, per thread, beside the safe
// array and the version it had (safe arrays get a new version whenever their elements may change), and
// used again while the safe array keeps that version. The runtime array is shared copy-on-write, so a
// member that changes its argument changes a copy, never the kept one.
#pragma once

#include "lorvane/array.h"
#include "lorvane/lorvane.h"

namespace lorvane::capi {

// The runtime array made earlier on this thread from `array` when `array` has not changed since;
// nullptr otherwise.
const Array* reusable_array(const lorvane_safearray* array) noexcept;
// Keeps `runtime`, just made from `array`, for reusable_array: small arrays of plain values only (no
// objects, references or nested arrays, whose own state could change beside the array's).
void keep_array(const lorvane_safearray* array, const Array& runtime) noexcept;
// True when `runtime` is the very array kept for `array` and `array` has not changed since: the two hold
// the same elements, so nothing need be written back.
bool still_kept(const lorvane_safearray* array, const Array& runtime) noexcept;

}  // namespace lorvane::capi
