#include "capi/array_reuse.h"

#include <cstring>
#include <vector>

#include "capi/safearray_rep.h"
#include "capi/variant_convert.h"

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

// An element the member left as it was: the same value, bit for bit for floating-point numbers (-0 stays -0).
bool unchanged(const Variant& now, const Variant& before) noexcept {
  if (!same(now, before)) return false;
  if (now.is(VarType::Double) || now.is(VarType::Date)) {
    const double a = now.is(VarType::Date) ? now.date().serial : now.double_value();
    const double b = before.is(VarType::Date) ? before.date().serial : before.double_value();
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
  if (now.is(VarType::Single)) {
    const float a = now.single(), b = before.single();
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
  return true;
}

bool write_changed_elements(KeptArray& entry, lorvane_safearray* array) {
  if (!array || array != entry.source || array->version != entry.version || array->locks) return false;
  if (array->vt != LORVANE_VT_VARIANT || !entry.variable.is_array()) return false;
  const Array& now = entry.variable.array();
  const Array& before = entry.pin;
  if (now.element_type() != before.element_type() || now.dims() != before.dims() ||
      now.size() != before.size() || now.fixed() != before.fixed())
    return false;
  for (int d = 1; d <= now.dims(); ++d)
    if (now.bound(d) != before.bound(d)) return false;
  // Every changed element converted first, so that a failure leaves the caller's array as it was.
  struct Change {
    size_t index;
    lorvane_variant value;
  };
  std::vector<Change> changes;
  struct Cleanup {
    std::vector<Change>& c;
    ~Cleanup() {
      for (Change& x : c) lorvane_variant_clear(&x.value);
    }
  } cleanup{changes};
  bool plain = true;
  for (size_t i = 0; i < now.size(); ++i) {
    const Variant& e = now.linear(i);
    if (unchanged(e, before.linear(i))) continue;
    if (e.is_array() || e.is_object()) plain = false;
    changes.push_back(Change{i, {}});
    to_c(e, changes.back().value);
  }
  auto* elements = reinterpret_cast<lorvane_variant*>(array->data);
  for (Change& x : changes) {
    lorvane_variant_clear(&elements[x.index]);
    elements[x.index] = x.value;
    lorvane_variant_init(&x.value);
  }
  touch(array);
  if (plain) {
    entry.version = array->version;
    entry.pin = now;  // the entry goes on with the array as the caller's now holds it
  } else {
    entry.pin = Array();  // holds objects or arrays: not kept (return_kept drops it)
  }
  return true;
}

void return_kept(KeptArray& entry) noexcept {
  entry.lent = false;
  if (kept_unchanged(entry)) return;
  entry.source = nullptr;
  entry.variable.clear();
  entry.pin = Array();
}

}  // namespace lorvane::capi
