/*
 * Stores each column as a hash table with linear probing, where key 0 marks a free slot, so Y
 * indexes must be non-zero. The capacity is 0 or a power of two, which lets a mask wrap the probe.
 * emplace keeps at least a quarter of the slots free, and the probe loops rely on a free slot to
 * end.
 */
#include "report/value_matrix.h"

#include <utility>

namespace lorvane::report {

CellColumn::CellColumn(const CellColumn& o) : cap_(o.cap_), size_(o.size_) {
  if (!cap_) return;
  keys_.reset(new int32_t[cap_]);
  vals_.reset(new Variant[cap_]);
  // The key array starts uninitialised, so free slots must be copied as well. Equal capacity keeps
  // each key in its slot.
  for (uint32_t i = 0; i < cap_; ++i) {
    keys_[i] = o.keys_[i];
    if (keys_[i]) vals_[i] = o.vals_[i];
  }
}

CellColumn& CellColumn::operator=(const CellColumn& o) {
  if (this != &o) {
    CellColumn copy(o);
    *this = std::move(copy);
  }
  return *this;
}

const Variant* CellColumn::find(int32_t iy) const noexcept {
  // This also covers a column without arrays, where capacity 0 would make the mask meaningless.
  if (!size_) return nullptr;
  for (uint32_t i = slot_of(iy);; i = (i + 1) & (cap_ - 1)) {
    if (keys_[i] == iy) return &vals_[i];
    if (!keys_[i]) return nullptr;
  }
}

Variant& CellColumn::emplace(int32_t iy, bool& created) {
  if (Variant* v = find(iy)) {
    created = false;
    return *v;
  }
  // Capacity 4 takes three cells; the fourth gives 16 > 12 and doubles it to 8. Growing moves the
  // values, so references returned earlier become invalid.
  if (uint64_t(size_ + 1) * 4 > uint64_t(cap_) * 3) grow();
  uint32_t i = slot_of(iy);
  while (keys_[i]) i = (i + 1) & (cap_ - 1);
  keys_[i] = iy;
  vals_[i] = Variant();
  ++size_;
  created = true;
  return vals_[i];
}

bool CellColumn::erase(int32_t iy) noexcept {
  if (!size_) return false;
  uint32_t mask = cap_ - 1;
  uint32_t i = slot_of(iy);
  while (keys_[i] != iy) {
    if (!keys_[i]) return false;
    i = (i + 1) & mask;
  }
  // Backward-shift deletion keeps every probe chain unbroken without tombstones.
  uint32_t j = i;
  for (;;) {
    j = (j + 1) & mask;
    if (!keys_[j]) break;
    uint32_t home = slot_of(keys_[j]);
    // An entry may fill the hole at i unless its home lies after i and up to j, going round. With
    // i = 2 and j = 4, home 2 moves but home 3 stays, since its probe would not pass slot 2.
    bool movable = (i <= j) ? (home <= i || home > j) : (home <= i && home > j);
    if (movable) {
      keys_[i] = keys_[j];
      vals_[i] = std::move(vals_[j]);
      i = j;
    }
  }
  keys_[i] = 0;
  vals_[i] = Variant();
  --size_;
  if (size_ == 0) clear();
  return true;
}

void CellColumn::clear() noexcept {
  keys_.reset();
  vals_.reset();
  cap_ = 0;
  size_ = 0;
}

void CellColumn::grow() {
  uint32_t old_cap = cap_;
  std::unique_ptr<int32_t[]> old_keys = std::move(keys_);
  std::unique_ptr<Variant[]> old_vals = std::move(vals_);
  cap_ = old_cap ? old_cap * 2 : 4;
  // The parentheses zero the keys, marking each slot free. Entries are placed anew because the
  // larger mask changes their home slots.
  keys_.reset(new int32_t[cap_]());
  vals_.reset(new Variant[cap_]);
  for (uint32_t k = 0; k < old_cap; ++k) {
    if (!old_keys[k]) continue;
    uint32_t i = slot_of(old_keys[k]);
    while (keys_[i]) i = (i + 1) & (cap_ - 1);
    keys_[i] = old_keys[k];
    vals_[i].swap(old_vals[k]);
  }
}

void CellColumn::remap(const std::vector<int32_t>& map) {
  if (!size_) return;
  bool any = false;
  for_each([&](int32_t iy, const Variant&) { any = any || (size_t(iy) < map.size() && map[iy]); });
  if (!any) return;
  // A separate table lets indexes trade places, such as 2 to 5 and 5 to 2. If two cells end at one
  // index, the later one visited overwrites the other.
  CellColumn rebuilt;
  for (uint32_t k = 0; k < cap_; ++k) {
    if (!keys_[k]) continue;
    int32_t iy = keys_[k];
    int32_t to = (size_t(iy) < map.size() && map[iy]) ? map[iy] : iy;
    bool created;
    rebuilt.emplace(to, created) = std::move(vals_[k]);
  }
  *this = std::move(rebuilt);
}

size_t ValueMatrix::stored() const noexcept {
  size_t n = 0;
  for (const auto& c : columns_) n += size_t(c.size());
  return n;
}

}  // namespace lorvane::report
