#include "livehost/call_counts.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace lorvane::livehost {

namespace {

std::atomic<bool> counting{false};

struct Counts {
  std::mutex lock;
  std::map<std::string, int64_t> by_member;
};

Counts& counts() {
  static Counts c;
  return c;
}

}  // namespace

void set_call_counting(bool on) {
  counting.store(on, std::memory_order_relaxed);
}

void count_host_call(StringView class_name, StringView member) {
  if (!counting.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> guard(counts().lock);
  ++counts().by_member[utf8(class_name) + "." + utf8(member)];
}

std::map<std::string, int64_t> take_call_counts() {
  std::lock_guard<std::mutex> guard(counts().lock);
  return std::exchange(counts().by_member, {});
}

}  // namespace lorvane::livehost
