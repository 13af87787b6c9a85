#include "model/background_work.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>
#include <memory>
#include <mutex>

#include "platform/owned_work.h"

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

// Jobs given together all run at once while the pool has threads to spare:
// each job waits until every one of them has started, which only happens when
// none of them waits in the queue behind another. The wait is bounded only so
// that a job stuck in the queue fails the test instead of hanging it.
TEST(BackgroundWorkTest, JobsGivenTogetherRunAtOnceUpToTheThreadLimit) {
  struct Case {
    const char* name;
    int jobs;
  };
  const Case cases[] = {
      {"two jobs beside an idle thread", 2},
      {"as many jobs as the pool has threads", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 5; ++round) {
      // A pool with one idle thread: the jobs arrive while it waits.
      BackgroundWork::finish();
      std::promise<void> warmedUp;
      BackgroundWork::run([&warmedUp] { warmedUp.set_value(); });
      warmedUp.get_future().wait();

      std::mutex mutex;
      std::condition_variable allStarted;
      int started = 0;
      int sawAll = 0;
      bool gaveUp = false;
      int finished = 0;
      std::condition_variable allFinished;
      for (int i = 0; i < c.jobs; ++i) {
        BackgroundWork::run([&] {
          std::unique_lock lock(mutex);
          ++started;
          allStarted.notify_all();
          if (allStarted.wait_for(lock, std::chrono::seconds(30), [&] { return started == c.jobs || gaveUp; }) &&
              !gaveUp) {
            ++sawAll;
          } else {
            // The jobs behind this one need not wait as long.
            gaveUp = true;
            allStarted.notify_all();
          }
          ++finished;
          allFinished.notify_all();
        });
      }
      {
        std::unique_lock lock(mutex);
        allFinished.wait(lock, [&] { return finished == c.jobs; });
      }
      // Joins the threads before the jobs' state goes.
      BackgroundWork::finish();
      EXPECT_EQ(sawAll, c.jobs) << "round " << round;
      if (sawAll != c.jobs) break;
    }
  }
}

// Holds a job, as a disk that hangs would, until the test opens it; the
// watchdog opens it too, so that a pool that waits for it fails the test
// instead of hanging it.
class DiskGate {
public:
  void pass() {
    std::unique_lock lock(m_mutex);
    m_entered = true;
    m_changed.notify_all();
    m_changed.wait_for(lock, std::chrono::seconds(120), [this] { return m_open; });
    m_passed = true;
    m_changed.notify_all();
  }
  bool entered() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(120), [this] { return m_entered; });
  }
  void open() {
    const std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }
  bool passed() {
    const std::lock_guard lock(m_mutex);
    return m_passed;
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_entered = false;
  bool m_open = false;
  bool m_passed = false;
};

// A quit's end of the pool waits for no job: its jobs are let go, and the
// quit's one wait gives up on a job the disk holds at its deadline, named by
// what it waits for; it counts until it ends, and the pool serves new jobs
// meanwhile.
TEST(BackgroundWorkTest, AQuitGivesUpAJobTheDiskHoldsAtItsDeadline) {
  BackgroundWork::finish();
  ASSERT_EQ(OwnedWork::stillRunning(), 0);
  const auto gate = std::make_shared<DiskGate>();
  BackgroundWork::run([gate] { gate->pass(); }, QStringLiteral("the copies' read"));
  ASSERT_TRUE(gate->entered());
  BackgroundWork::letGo();
  EXPECT_EQ(OwnedWork::giveUpAfter(std::chrono::steady_clock::now()), QStringList{QStringLiteral("the copies' read")});
  EXPECT_FALSE(gate->passed()) << "the pool waited for the job";
  EXPECT_EQ(OwnedWork::stillRunning(), 1);

  std::promise<void> served;
  BackgroundWork::run([&served] { served.set_value(); });
  served.get_future().wait();

  gate->open();
  // The given-up thread ends by itself.
  while (OwnedWork::stillRunning() != 0) std::this_thread::yield();
  // A job that ends within the deadline is waited for, and nothing is given up.
  BackgroundWork::run([] {});
  BackgroundWork::letGo();
  EXPECT_EQ(OwnedWork::giveUpAfter(std::chrono::steady_clock::now() + std::chrono::seconds(120)), QStringList());
  EXPECT_EQ(OwnedWork::stillRunning(), 0);
}

}  // namespace
