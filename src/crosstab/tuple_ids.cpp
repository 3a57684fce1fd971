#include "crosstab/tuple_ids.h"

namespace lorvane::crosstab {

uint64_t TupleIds::hash(const uint32_t* t) const noexcept {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < width_; ++i) {
    h = (h ^ t[i]) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  }
  return h;
}

void TupleIds::rehash() {
  const size_t cap = slots_.empty() ? 64 : slots_.size() * 2;
  slots_.assign(cap, 0);
  const size_t mask = cap - 1;
  const uint32_t n = uint32_t(size());
  for (uint32_t id = 0; id < n; ++id) {
    size_t s = size_t(hash(tuple(id))) & mask;
    while (slots_[s]) s = (s + 1) & mask;
    slots_[s] = id + 1;
  }
}

uint32_t TupleIds::id_of(const uint32_t* t, bool& added) {
  // At most half full, so a probe sequence always ends at a free slot.
  if ((size() + 1) * 2 > slots_.size()) rehash();
  const size_t mask = slots_.size() - 1;
  // Tuples are a few words: compared in line, a call of memcmp per probe costs more than the words.
  auto same = [&](const uint32_t* a) {
    for (size_t i = 0; i < width_; ++i)
      if (a[i] != t[i]) return false;
    return true;
  };
  for (size_t s = size_t(hash(t)) & mask;; s = (s + 1) & mask) {
    const uint32_t slot = slots_[s];
    if (!slot) {
      const uint32_t id = uint32_t(size());
      items_.insert(items_.end(), t, t + width_);
      slots_[s] = id + 1;
      added = true;
      return id;
    }
    if (same(tuple(slot - 1))) {
      added = false;
      return slot - 1;
    }
  }
}

}  // namespace lorvane::crosstab
