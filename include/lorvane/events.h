// Events raised by an object to its subscribers, synchronously, on the raising thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "lorvane/object.h"
#include "lorvane/string.h"

namespace lorvane {

using EventHandler = std::function<void(StringView event, Arguments& args)>;

// The connection point of one object. Handlers run in subscription order; a handler may subscribe or
// unsubscribe (itself or others) while an event is being raised.
class EventSource {
 public:
  using Cookie = uint64_t;

  EventSource() = default;
  // A copy has the same subscribers (sharing their handlers) but its own subscription list.
  EventSource(const EventSource& other);
  EventSource& operator=(const EventSource& other);

  Cookie subscribe(EventHandler handler);
  // Returns false when the cookie is unknown (already unsubscribed).
  bool unsubscribe(Cookie cookie);
  size_t subscriber_count() const noexcept { return state_->handlers.size(); }
  // Raises `event` to every subscriber; a handler's failure propagates to the raiser. Raises nested more
  // than 200 deep on one thread (a handler calling back into the raising member), or with too little
  // stack left, fail with the runtime error 28 (Out of stack space) before any handler runs.
  void raise(StringView event, Arguments& args);
  void raise(StringView event) {
    Arguments none;
    raise(event, none);
  }

 private:
  struct Slot {
    Cookie cookie;
    std::shared_ptr<EventHandler> handler;  // shared with a raise in progress, so its state is not copied
  };
  // Held by a raise in progress too: a handler may release the object that owns this source.
  struct State {
    std::vector<Slot> handlers;
    Cookie next = 1;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Implemented by objects that raise events.
class EventRaiser {
 public:
  virtual ~EventRaiser() = default;
  virtual EventSource& events() = 0;
};

}  // namespace lorvane
