// Safe arrays a client passes again and again unchanged (a coordinate vector, a list of keys) are not
// converted again on every call: the runtime array made from one is kept, per thread, beside the safe
// array and the version it had (safe arrays get a new version whenever their elements may change), and
// used again while the safe array keeps that version.
//
// A kept array is also lent, as the very variable, to a call that passes the safe array by reference:
// the call then copies nothing at all. The kept entry holds a second reference to the array (`pin`), so
// a member that changes the variable changes a copy of its own, and the call sees afterwards whether the
// variable is still the kept array (nothing to write back) or not (written back, and the entry dropped).
#pragma once

#include <cstdint>

#include "lorvane/array.h"
#include "lorvane/lorvane.h"
#include "lorvane/variant.h"

namespace lorvane::capi {

struct KeptArray {
  const lorvane_safearray* source = nullptr;
  uint64_t version = 0;
  Variant variable;  // what a call that borrows the entry hands to the member
  Array pin;         // the array as made from the safe array
  bool lent = false;
};

// The runtime array made earlier on this thread from `array` when `array` has not changed since;
// nullptr otherwise.
const Array* reusable_array(const lorvane_safearray* array) noexcept;
// Keeps `runtime`, just made from `array`, for reusable_array: small arrays of plain values only (no
// objects, references or nested arrays, whose own state could change beside the array's).
void keep_array(const lorvane_safearray* array, const Array& runtime) noexcept;
// True when `runtime` is the very array kept for `array` and `array` has not changed since: the two hold
// the same elements, so nothing need be written back.
bool still_kept(const lorvane_safearray* array, const Array& runtime) noexcept;

// The entry kept for `array`, lent to one call (its `variable` is the argument's variable), when `array`
// has not changed and no other call has the entry; nullptr otherwise. Give it back with return_kept.
KeptArray* lend_kept(const lorvane_safearray* array) noexcept;
// Whether the lent entry's variable still holds the kept array unchanged.
bool kept_unchanged(const KeptArray& entry) noexcept;
// The member changed some elements of a lent array but kept its element type and bounds: those elements
// alone are written into the caller's safe array in place (which stays the caller's very array), and the
// entry goes on with the changed array. False, with nothing written, when the change is of another kind
// (the array is then replaced as a whole). May throw (an element with no C form) before anything is written.
bool write_changed_elements(KeptArray& entry, lorvane_safearray* array);
// Ends the loan; an entry whose variable the member changed is dropped (its safe array is replaced).
void return_kept(KeptArray& entry) noexcept;

}  // namespace lorvane::capi
