#include "capi/array_reuse.h"

#include "capi/safearray_rep.h"

namespace lorvane::capi {

namespace {

// Arrays up to this many elements are kept: a bigger one costs more memory to keep than converting it
// costs next to the call it goes to.
constexpr size_t kMaxKeptElements = 1024;
constexpr size_t kKept = 4;

struct KeptArrays {
  KeptArray entries[kKept];
  size_t next = 0;
};

KeptArrays& kept() noexcept {
  thread_local KeptArrays k;
  return k;
}

bool plain_elements(const lorvane_safearray& a) noexcept {
  if (a.vt == LORVANE_VT_OBJECT) return false;
  if (a.vt != LORVANE_VT_VARIANT) return true;
  const auto* v = reinterpret_cast<const lorvane_variant*>(a.data);
  for (size_t i = 0; i < a.count; ++i) {
    const lorvane_vartype vt = v[i].vt;
    if ((vt & (LORVANE_VT_BYREF | LORVANE_VT_ARRAY)) || vt == LORVANE_VT_OBJECT) return false;
  }
  return true;
}

KeptArray* current(const lorvane_safearray* array) noexcept {
  // A locked array may be written through its storage at any moment.
  if (!array || array->locks) return nullptr;
  for (KeptArray& k : kept().entries) {
    if (k.source == array) return k.version == array->version ? &k : nullptr;
  }
  return nullptr;
}

}  // namespace

const Array* reusable_array(const lorvane_safearray* array) noexcept {
  KeptArray* k = current(array);
  return k ? &k->pin : nullptr;
}

bool still_kept(const lorvane_safearray* array, const Array& runtime) noexcept {
  KeptArray* k = current(array);
  return k && k->pin.shares_elements(runtime);
}

void keep_array(const lorvane_safearray* array, const Array& runtime) noexcept {
  if (!array || array->locks || array->count == 0 || array->count > kMaxKeptElements ||
      !plain_elements(*array))
    return;
  KeptArrays& k = kept();
  KeptArray* slot = nullptr;
  for (KeptArray& e : k.entries)
    if (e.source == array) slot = &e;
  if (!slot) {
    // The next entry in turn, passing over one that a call in progress has borrowed.
    for (size_t tries = 0; tries < kKept && !slot; ++tries) {
      KeptArray& e = k.entries[k.next];
      k.next = (k.next + 1) % kKept;
      if (!e.lent) slot = &e;
    }
    if (!slot) return;
  } else if (slot->lent) {
    return;
  }
  slot->source = array;
  slot->version = array->version;
  slot->pin = runtime;
  slot->variable = Variant(runtime);
}

KeptArray* lend_kept(const lorvane_safearray* array) noexcept {
  KeptArray* k = current(array);
  if (!k || k->lent) return nullptr;
  k->lent = true;
  return k;
}

bool kept_unchanged(const KeptArray& entry) noexcept {
  return entry.variable.is_array() && entry.variable.array().shares_elements(entry.pin);
}

void return_kept(KeptArray& entry) noexcept {
  entry.lent = false;
  if (kept_unchanged(entry)) return;
  entry.source = nullptr;
  entry.variable.clear();
  entry.pin = Array();
}

}  // namespace lorvane::capi
