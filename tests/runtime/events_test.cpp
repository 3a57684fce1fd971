#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "lorvane/events.h"
#include "support/automation_matchers.h"

namespace lorvane {
namespace {

TEST(EventSourceTest, RaisesToSubscribersInOrderWithArguments) {
  EventSource source;
  std::vector<std::string> log;
  source.subscribe([&](StringView event, Arguments& args) {
    log.push_back("first " + utf8(event));
    args.positional(0) = Variant(42);  // handlers may write back by-reference arguments
  });
  source.subscribe([&](StringView, Arguments& args) {
    log.push_back("second " + std::to_string(args.positional(0).long_value()));
  });
  Variant arg(1);
  Arguments args;
  // Binds the list to arg itself, so the 42 stored by the first handler is read by the second and
  // is still in arg after raise returns.
  args.by_ref(arg);
  source.raise(u"LangModeChanged", args);
  EXPECT_EQ(log, (std::vector<std::string>{"first LangModeChanged", "second 42"}));
  EXPECT_EQ(arg.long_value(), 42);
}

TEST(EventSourceTest, HandlersMaySubscribeAndUnsubscribeDuringARaise) {
  EventSource source;
  std::vector<std::string> log;
  // Both cookies are declared before the first handler because it captures them by reference; it
  // reads them only during the raise, when both have been assigned.
  EventSource::Cookie second = 0;
  EventSource::Cookie self = 0;
  self = source.subscribe([&](StringView, Arguments&) {
    log.push_back("a");
    EXPECT_TRUE(source.unsubscribe(self));    // removes itself while running
    EXPECT_TRUE(source.unsubscribe(second));  // and a later one, which must not run now
    source.subscribe([&](StringView, Arguments&) { log.push_back("late"); });
  });
  second = source.subscribe([&](StringView, Arguments&) { log.push_back("b"); });
  source.subscribe([&](StringView, Arguments&) { log.push_back("c"); });
  source.raise(u"E");
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));  // "late" waits for the next event
  log.clear();
  source.raise(u"E");
  EXPECT_EQ(log, (std::vector<std::string>{"c", "late"}));
  // A cookie that was already used for removal is refused, and "c" and "late" are the two handlers
  // left.
  EXPECT_FALSE(source.unsubscribe(self));
  EXPECT_EQ(source.subscriber_count(), 2u);
}

TEST(EventSourceTest, StatefulHandlersKeepTheirState) {
  EventSource source;
  int seen = 0;
  // The counter lives inside the closure, so raise must call the stored handler; calling a fresh
  // copy each time would leave seen at 1.
  source.subscribe([&seen, count = 0](StringView, Arguments&) mutable { seen = ++count; });
  source.raise(u"E");
  source.raise(u"E");
  source.raise(u"E");
  EXPECT_EQ(seen, 3);
}

TEST(EventSourceTest, AFailingHandlerStopsTheRaiseAndReachesTheRaiser) {
  EventSource source;
  bool later = false;
  source.subscribe([](StringView, Arguments&) { throw AutomationError(5, u"src", u"bad"); });
  source.subscribe([&](StringView, Arguments&) { later = true; });
  EXPECT_AUTOMATION_ERROR(source.raise(u"E"), 5);
  EXPECT_FALSE(later);
}

TEST(EventSourceTest, AHandlerMayDestroyTheSourceItIsRaisedFrom) {
  auto source = std::make_unique<EventSource>();
  int calls = 0;
  source->subscribe([&](StringView, Arguments&) {
    ++calls;
    source.reset();  // the owner goes away in the middle of its own event
  });
  source->subscribe([&](StringView, Arguments&) { ++calls; });
  source->raise(u"E");
  EXPECT_EQ(source, nullptr);
  // The second handler still runs after its source is gone, so the round cannot depend on handlers
  // owned by the source alone.
  EXPECT_EQ(calls, 2);
}

// A handler that raises the same event again nests without end; the raise that goes too deep fails with
// the runtime's "Out of stack space" before its handlers run, and the outer raises unwind normally.
TEST(EventSourceTest, NestedRaisesStopAtALimit) {
  EventSource source;
  int depth = 0;
  int deepest = 0;
  int failures = 0;
  source.subscribe([&](StringView event, Arguments&) {
    ++depth;
    deepest = std::max(deepest, depth);
    try {
      source.raise(event);
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), 28);
      EXPECT_EQ(utf8(e.description()), "Out of stack space");
      ++failures;
    }
    --depth;
  });
  source.raise(u"Again");
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(deepest, 200);
  // The count unwound: a later raise goes as deep again.
  deepest = 0;
  source.raise(u"Again");
  EXPECT_EQ(deepest, 200);
}

}  // namespace
}  // namespace lorvane
