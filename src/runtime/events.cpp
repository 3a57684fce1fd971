#include "lorvane/events.h"

#include <algorithm>

namespace lorvane {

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
  std::shared_ptr<State> state = state_;
  std::vector<Slot> snapshot = state->handlers;
  for (const Slot& s : snapshot) {
    bool still = std::any_of(state->handlers.begin(), state->handlers.end(),
                             [&](const Slot& h) { return h.cookie == s.cookie; });
    if (still) (*s.handler)(event, args);
  }
}

}  // namespace lorvane
