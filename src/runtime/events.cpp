#include "lorvane/events.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

#include "runtime/runtime_error.h"

namespace lorvane {

namespace {

// A handler that calls back into the member raising its event nests raises without end; like a
// recursion limit, a raise this deep (or with this little stack left) fails with "Out of stack space"
// before any handler runs, so the innermost call fails and the outer ones unwind normally.
constexpr int kMaxNestedRaises = 200;
constexpr size_t kStackReserve = 256 * 1024;

thread_local int nested_raises = 0;

// The lowest address this thread's stack may use plus a reserve for the handlers and the unwinding;
// 0 when the stack's extent cannot be told.
uintptr_t stack_floor() noexcept {
  thread_local uintptr_t floor = [] {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return uintptr_t(0);
    void* low = nullptr;
    size_t size = 0;
    uintptr_t f = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0 && low)
      f = reinterpret_cast<uintptr_t>(low) + std::min(kStackReserve, size / 4);
    pthread_attr_destroy(&attr);
    return f;
  }();
  return floor;
}

struct NestedRaise {
  NestedRaise() {
    // The frame address, not a local's: a sanitizer may keep locals on a stack of its own.
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (nested_raises >= kMaxNestedRaises || here < stack_floor())
      runtime::raise_runtime_error(runtime::kOutOfStackSpace);
    ++nested_raises;
  }
  ~NestedRaise() { --nested_raises; }
  NestedRaise(const NestedRaise&) = delete;
  NestedRaise& operator=(const NestedRaise&) = delete;
};

}  // namespace

EventSource::EventSource(const EventSource& other) : state_(std::make_shared<State>(*other.state_)) {}

EventSource& EventSource::operator=(const EventSource& other) {
  if (this != &other) state_ = std::make_shared<State>(*other.state_);
  return *this;
}

EventSource::Cookie EventSource::subscribe(EventHandler handler) {
  Cookie c = state_->next++;
  state_->handlers.push_back(Slot{c, std::make_shared<EventHandler>(std::move(handler))});
  return c;
}

bool EventSource::unsubscribe(Cookie cookie) {
  auto& handlers = state_->handlers;
  auto it = std::find_if(handlers.begin(), handlers.end(), [&](const Slot& s) { return s.cookie == cookie; });
  if (it == handlers.end()) return false;
  handlers.erase(it);
  return true;
}

void EventSource::raise(StringView event, Arguments& args) {
  // Work on a snapshot so that handlers may change the subscriptions: those added meanwhile wait for the next
  // event, those removed meanwhile are skipped.
  if (state_->handlers.empty()) return;
  NestedRaise nesting;
  std::shared_ptr<State> state = state_;
  std::vector<Slot> snapshot = state->handlers;
  for (const Slot& s : snapshot) {
    bool still = std::any_of(state->handlers.begin(), state->handlers.end(),
                             [&](const Slot& h) { return h.cookie == s.cookie; });
    if (still) (*s.handler)(event, args);
  }
}

}  // namespace lorvane
