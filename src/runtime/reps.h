// Shared storage behind strings and arrays held by variants.
#pragma once

#include <atomic>
#include <vector>

#include "lorvane/array.h"
#include "lorvane/string.h"
#include "lorvane/variant.h"

namespace lorvane::detail {

struct StringRep {
  std::atomic<uint32_t> refs{1};
  String text;
  explicit StringRep(String t) : text(std::move(t)) {}
};

struct ArrayRep {
  std::atomic<uint32_t> refs{1};
  VarType element_type = VarType::Variant;
  bool fixed = false;
  std::vector<ArrayBound> bounds;    // bounds[0] is dimension 1
  std::vector<Variant> data;         // dimension 1 varies fastest
  ArrayRep* next_pending = nullptr;  // link in the thread's list of arrays waiting to be freed
};

// Frees an array whose last reference is gone. Arrays nested inside it are queued and freed one after
// another rather than from inside each other's destructors, so a chain nested thousands deep cannot
// overflow the stack.
void destroy(ArrayRep* r) noexcept;

inline void add_ref(StringRep* r) noexcept {
  r->refs.fetch_add(1, std::memory_order_relaxed);
}
inline void release(StringRep* r) noexcept {
  if (r->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete r;
}
inline void add_ref(ArrayRep* r) noexcept {
  r->refs.fetch_add(1, std::memory_order_relaxed);
}
inline void release(ArrayRep* r) noexcept {
  if (r->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(r);
}

}  // namespace lorvane::detail
