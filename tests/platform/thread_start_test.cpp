#include "platform/thread_start.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

namespace parvello::platform {
namespace {

// The processors a thread started elsewhere may run on once it runs: all
// those its creator may run on, whether they are several (it was moved off
// its creator's for its start) or only one (it was not moved).
TEST(StartThreadElsewhere, TheThreadRunsFreeOnItsCreatorsProcessors) {
  for (bool pinned : {false, true}) {
    std::thread creator([pinned] {
      cpu_set_t allowed;
      ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
      if (pinned) {
        CPU_ZERO(&allowed);
        CPU_SET(sched_getcpu(), &allowed);
        ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
      }
      bool ran = false;
      cpu_set_t seen;
      CPU_ZERO(&seen);
      StartThreadElsewhere([&] {
        ran = true;
        sched_getaffinity(0, sizeof seen, &seen);
      }).join();
      EXPECT_TRUE(ran);
      EXPECT_TRUE(CPU_EQUAL(&seen, &allowed))
          << (pinned ? "one processor" : "every processor") << ": " << CPU_COUNT(&seen)
          << " of " << CPU_COUNT(&allowed);
    });
    creator.join();
  }
}

}  // namespace
}  // namespace parvello::platform
