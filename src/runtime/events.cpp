#include "lorvane/events.h"

#include <algorithm>

namespace lorvane {

EventSource::Cookie EventSource::subscribe(EventHandler handler) {
  Cookie c = next_++;
  handlers_.push_back(Slot{c, std::move(handler)});
  return c;
}

bool EventSource::unsubscribe(Cookie cookie) {
  auto it =
      std::find_if(handlers_.begin(), handlers_.end(), [&](const Slot& s) { return s.cookie == cookie; });
  if (it == handlers_.end()) return false;
  handlers_.erase(it);
  return true;
}

void EventSource::raise(StringView event, Arguments& args) {
  // Work on a snapshot so that handlers may change the subscriptions; skip those removed meanwhile.
  std::vector<Slot> snapshot = handlers_;
  for (const Slot& s : snapshot) {
    bool still =
        std::any_of(handlers_.begin(), handlers_.end(), [&](const Slot& h) { return h.cookie == s.cookie; });
    if (still) s.handler(event, args);
  }
}

}  // namespace lorvane
