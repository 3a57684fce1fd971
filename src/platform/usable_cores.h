// The number of processors this process may run on: the cores of its affinity mask (taskset, cgroup
// cpusets), not every core of the machine. Work split over threads is sized by it.
#pragma once

namespace lorvane::platform {

unsigned usable_cores() noexcept;

}  // namespace lorvane::platform
