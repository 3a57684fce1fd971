// Runs tasks 0..count-1 on up to `threads` threads (the caller's among them), each task once, taken in
// order as threads come free. The first exception a task throws is rethrown to the caller once every
// thread has stopped; tasks not yet started are then skipped.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace lorvane::platform {

template <class F>
void run_parallel(size_t count, unsigned threads, F&& task) {
  if (count == 0) return;
  const size_t n = std::min<size_t>(std::max(1u, threads), count);
  if (n == 1) {
    for (size_t i = 0; i < count; ++i) task(i);
    return;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first;
  std::mutex mu;
  auto work = [&] {
    for (size_t i; !failed.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < count;) {
      try {
        task(i);
      } catch (...) {
        std::lock_guard lock(mu);
        if (!first) first = std::current_exception();
        failed = true;
      }
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(n - 1);
  try {
    for (size_t t = 1; t < n; ++t) pool.emplace_back(work);
  } catch (...) {
    // No thread to be had: the ones started and this one do the work.
  }
  work();
  for (auto& t : pool) t.join();
  if (first) std::rethrow_exception(first);
}

}  // namespace lorvane::platform
