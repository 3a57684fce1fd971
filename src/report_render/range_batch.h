// Ranges gathered into unions so that each formatting key is set once per union, not once per cell
// block: an open union is closed at 25 areas, and the closed ones are merged pairwise while two of them
// hold at most 1500 areas together.
#pragma once

#include <cstdint>
#include <deque>

#include "lorvane/variant.h"

namespace lorvane::report_render {

class RangeBatch {
 public:
  static constexpr int32_t kCloseAt = 25;
  static constexpr int32_t kMergeLimit = 1500;

  // xRangeBatchAdd
  void add(const Variant& application, const Variant& range);
  // xRangeBatchFinish
  void finish(const Variant& application);

  bool empty() const noexcept { return list_.empty() && open_.is_empty(); }
  // The closed unions (after finish: every range of the batch).
  template <class F>
  void for_each(F&& f) const {
    for (const Entry& e : list_) f(e.range);
  }
  size_t size() const noexcept { return list_.size(); }

 private:
  struct Entry {
    Variant range;
    int32_t areas = 0;
  };
  std::deque<Entry> list_;
  Variant open_;
  int32_t open_areas_ = 0;
};

}  // namespace lorvane::report_render
