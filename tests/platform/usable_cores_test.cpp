#include "platform/usable_cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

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

}  // namespace
}  // namespace lorvane::platform
