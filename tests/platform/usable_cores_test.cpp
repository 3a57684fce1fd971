#include "platform/usable_cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/parallel_tasks.h"
#include "scoped_env.h"

namespace lorvane::platform {
namespace {

TEST(UsableCores, FollowTheAffinityMaskNotTheMachine) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  const unsigned before = usable_cores();
  EXPECT_EQ(before, unsigned(CPU_COUNT(&saved)));
  // On one core of the mask (the first one allowed), one core is usable.
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(usable_cores(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(usable_cores(), before);
}

// LORVANE_THREADS caps the threads of split work; anything but a positive whole number is no cap.
TEST(WorkerThreads, LorvaneThreadsCapsTheUsableCores) {
  const unsigned cores = usable_cores();
  struct Case {
    const char* value;
    unsigned expected;
  } cases[] = {
      {"1", 1u},         {"2", std::min(2u, cores)},
      {"100000", cores}, {"0", cores},
      {"-3", cores},     {"two", cores},
      {"4x", cores},     {"", cores},
  };
  for (const Case& c : cases) {
    testing_env::ScopedEnv env;
    env.set("LORVANE_THREADS", c.value);
    EXPECT_EQ(worker_threads(), c.expected) << c.value;
  }
  testing_env::ScopedEnv env;
  env.unset("LORVANE_THREADS");
  EXPECT_EQ(worker_threads(), cores);
}

// Every task runs once on any number of threads; a task's exception reaches the caller after the others
// have stopped.
TEST(RunParallel, EachTaskOnceAndTheFirstFailureRethrown) {
  for (unsigned threads : {1u, 3u, 16u}) {
    std::vector<std::atomic<int>> runs(1000);
    run_parallel(runs.size(), threads, [&](size_t i) { runs[i]++; });
    for (size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << threads << " " << i;
  }
  std::atomic<int> ran{0};
  EXPECT_THROW(run_parallel(100, 4,
                            [&](size_t i) {
                              ++ran;
                              if (i == 10) throw std::runtime_error("task 10");
                            }),
               std::runtime_error);
  EXPECT_GE(ran.load(), 11);
}

}  // namespace
}  // namespace lorvane::platform
