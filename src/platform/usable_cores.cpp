#include "platform/usable_cores.h"

#include <sched.h>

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

}  // namespace lorvane::platform
