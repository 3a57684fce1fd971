/*
 * Counts nested releases per thread and parks values met at depth 128 in set_aside, which the
 * outermost release_value drains in a loop.
 */
#include "companion/companion_object.h"

namespace lorvane::companion {

namespace {

constexpr int kMaxReleaseDepth = 128;

struct ReleaseState {
  int depth = 0;
  std::vector<Variant> set_aside;
};

ReleaseState& release_state() noexcept {
  thread_local ReleaseState s;
  return s;
}

}  // namespace

void release_value(Variant& v) noexcept {
  if (!v.is_object() && !v.is_array()) {
    v.clear();
    return;
  }
  ReleaseState& s = release_state();
  if (s.depth >= kMaxReleaseDepth) {
    s.set_aside.push_back(std::move(v));
    v.clear();
    return;
  }
  ++s.depth;
  v.clear();
  --s.depth;
  if (s.depth != 0) return;
  // Holding depth at 1 keeps releases nested in this loop from draining the list themselves; what
  // they set aside is picked up here.
  s.depth = 1;
  while (!s.set_aside.empty()) {
    Variant next = std::move(s.set_aside.back());
    s.set_aside.pop_back();
    next.clear();
  }
  s.depth = 0;
}

void release_values(std::vector<Variant>& values) noexcept {
  for (Variant& v : values) release_value(v);
  values.clear();
}

}  // namespace lorvane::companion
