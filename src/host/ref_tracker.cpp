/*
 * Keeps a list of rectangles in step with the cells of a sheet. track gives the caller the owning
 * pointer and stores only a weak one, so an area leaves the list after its last holder lets go.
 * apply shifts the remaining areas and drops expired entries in the same pass.
 */
#include "host/ref_tracker.h"

#include <algorithm>

namespace lorvane::host {

std::shared_ptr<LiveArea> RefTracker::track(const Rect& r) {
  auto a = std::make_shared<LiveArea>();
  a->rect = r;
  // Released ranges leave expired entries; sweeping when the list doubles keeps registration O(1).
  if (areas_.size() >= sweep_at_) sweep();
  areas_.push_back(a);
  return a;
}

void RefTracker::sweep() {
  areas_.erase(std::remove_if(areas_.begin(), areas_.end(), [](const auto& w) { return w.expired(); }),
               areas_.end());
  sweep_at_ = std::max<size_t>(64, areas_.size() * 2);
}

void RefTracker::apply(const Displacement& d) {
  size_t keep = 0;
  for (size_t i = 0; i < areas_.size(); ++i) {
    auto a = areas_[i].lock();
    if (!a) continue;
    // An area once marked invalid stays so and is not moved again.
    if (a->valid && displace(a->rect, d) == Moved::Deleted) a->valid = false;
    areas_[keep++] = areas_[i];
  }
  areas_.resize(keep);
  sweep_at_ = std::max<size_t>(64, keep * 2);
}

size_t RefTracker::live_count() const noexcept {
  return static_cast<size_t>(
      std::count_if(areas_.begin(), areas_.end(), [](const auto& w) { return !w.expired(); }));
}

}  // namespace lorvane::host
