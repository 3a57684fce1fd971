// Ids for tuples of coordinate ids (the coordinates of one axis of a row): equal tuples get equal ids,
// numbered from 0 in the order they are first met. The tuples are stored end to end; an open-addressing
// table of ids finds them, so a lookup costs a hash of a few words and one comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lorvane::crosstab {

class TupleIds {
 public:
  explicit TupleIds(size_t width = 0) : width_(width) {}

  // The id of the `width()` ids at `t`; `added` tells whether the tuple was new.
  uint32_t id_of(const uint32_t* t, bool& added);
  uint32_t id_of(const std::vector<uint32_t>& t) {
    bool added = false;
    return id_of(t.data(), added);
  }
  // The ids of tuple `id` (width() of them).
  const uint32_t* tuple(uint32_t id) const noexcept { return items_.data() + size_t(id) * width_; }
  size_t size() const noexcept { return width_ ? items_.size() / width_ : 0; }
  size_t width() const noexcept { return width_; }

 private:
  uint64_t hash(const uint32_t* t) const noexcept;
  void rehash();

  size_t width_;
  std::vector<uint32_t> items_;
  std::vector<uint32_t> slots_;  // id + 1 of the tuple in each slot, 0 for a free slot
};

}  // namespace lorvane::crosstab
