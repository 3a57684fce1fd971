// Events raised by an object to its subscribers, synchronously, on the raising thread.
#pragma once

#include <cstdint>
#include <functional>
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

  Cookie subscribe(EventHandler handler);
  // Returns false when the cookie is unknown (already unsubscribed).
  bool unsubscribe(Cookie cookie);
  size_t subscriber_count() const noexcept { return handlers_.size(); }

  // Raises `event` to every subscriber; a handler's failure propagates to the raiser.
  void raise(StringView event, Arguments& args);
  void raise(StringView event) {
    Arguments none;
    raise(event, none);
  }

 private:
  struct Slot {
    Cookie cookie;
    EventHandler handler;
  };
  std::vector<Slot> handlers_;
  Cookie next_ = 1;
};

// Implemented by objects that raise events.
class EventRaiser {
 public:
  virtual ~EventRaiser() = default;
  virtual EventSource& events() = 0;
};

}  // namespace lorvane
