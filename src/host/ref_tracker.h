// The live rectangles of one sheet: every Range area registers here, and a displacement moves them
// all at once. Areas whose own cells were deleted are marked invalid.
#pragma once

#include <memory>
#include <vector>

#include "host/displacement.h"

namespace lorvane::host {

struct LiveArea {
  Rect rect;
  bool valid = true;
};

class RefTracker {
 public:
  std::shared_ptr<LiveArea> track(const Rect& r);
  void apply(const Displacement& d);
  size_t live_count() const noexcept;

 private:
  void sweep();
  std::vector<std::weak_ptr<LiveArea>> areas_;
  size_t sweep_at_ = 64;
};

}  // namespace lorvane::host
