#include "platform/usable_cores.h"

#include <sched.h>

#include <cstdlib>
#include <thread>

namespace lorvane::platform {

unsigned usable_cores() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return unsigned(n);
  }
  const unsigned all = std::thread::hardware_concurrency();
  return all ? all : 1;
}

unsigned worker_threads() noexcept {
  const unsigned cores = usable_cores();
  const char* cap = std::getenv("LORVANE_THREADS");
  if (!cap || !*cap) return cores;
  char* end = nullptr;
  const long n = std::strtol(cap, &end, 10);
  // Anything but a positive whole number is no cap.
  if (*end != '\0' || n <= 0) return cores;
  return unsigned(n) < cores ? unsigned(n) : cores;
}

}  // namespace lorvane::platform
