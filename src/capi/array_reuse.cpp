#include "capi/array_reuse.h"

#include "capi/safearray_rep.h"

namespace lorvane::capi {

namespace {

// Arrays up to this many elements are kept: a bigger one costs more memory to keep than converting it
// costs next to the call it goes to.
constexpr size_t kMaxKeptElements = 1024;
constexpr size_t kKept = 4;

struct Kept {
  const lorvane_safearray* source = nullptr;
  uint64_t version = 0;
  Array runtime;
};

struct KeptArrays {
  Kept entries[kKept];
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

}  // namespace

const Array* reusable_array(const lorvane_safearray* array) noexcept {
  if (!array || array->locks) return nullptr;  // a locked array may be written through its storage
  for (Kept& k : kept().entries) {
    if (k.source == array) return k.version == array->version ? &k.runtime : nullptr;
  }
  return nullptr;
}

bool still_kept(const lorvane_safearray* array, const Array& runtime) noexcept {
  if (!array || array->locks) return false;
  for (Kept& k : kept().entries) {
    if (k.source == array) return k.version == array->version && k.runtime.shares_elements(runtime);
  }
  return false;
}

void keep_array(const lorvane_safearray* array, const Array& runtime) noexcept {
  if (!array || array->locks || array->count == 0 || array->count > kMaxKeptElements ||
      !plain_elements(*array))
    return;
  KeptArrays& k = kept();
  Kept* slot = nullptr;
  for (Kept& e : k.entries)
    if (e.source == array) slot = &e;
  if (!slot) {
    slot = &k.entries[k.next];
    k.next = (k.next + 1) % kKept;
  }
  slot->source = array;
  slot->version = array->version;
  slot->runtime = runtime;
}

}  // namespace lorvane::capi
