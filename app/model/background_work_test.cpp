#include "model/background_work.h"

#include <gtest/gtest.h>

#include <future>

namespace {

// finish() joins the pool's threads; from one of its jobs it would join the
// job's own thread, so it is refused where it is called.
TEST(BackgroundWorkDeathTest, FinishFromOneOfThePoolsJobsIsRefused) {
  // The child process starts afresh: forking a process with Qt's threads
  // running is not safe.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::promise<void> returned;
        BackgroundWork::run([&returned] {
          BackgroundWork::finish();
          returned.set_value();
        });
        returned.get_future().wait();
      },
      "finish\\(\\) called from one of the pool's own jobs");
}

}  // namespace
