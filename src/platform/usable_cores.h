// The number of processors this process may run on: the cores of its affinity mask (taskset, cgroup
// cpusets), not every core of the machine. Work split over threads is sized by it.
#pragma once

namespace lorvane::platform {

unsigned usable_cores() noexcept;

// The threads a job that splits its work should use: the usable cores, at most LORVANE_THREADS when
// that variable holds a positive whole number (a user's cap for a shared machine; "1" runs serially).
unsigned worker_threads() noexcept;

}  // namespace lorvane::platform
