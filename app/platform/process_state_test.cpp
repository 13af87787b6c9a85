#include "platform/process_state.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "platform/event_wait.h"

namespace {

constexpr std::chrono::milliseconds kWatchdog{60'000};

// A child that waits for signals until it is killed, reaped when this goes.
class Child {
public:
  Child() {
    m_pid = ::fork();
    if (m_pid == 0) {
      // Only calls that are safe after fork() in a process with threads.
      for (;;) ::pause();
    }
  }
  ~Child() { end(); }
  pid_t pid() const { return m_pid; }
  // Kills it and waits for its end, or, with `reap` false, leaves it a zombie.
  void end(bool reap = true) {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    if (!reap) {
      siginfo_t info{};
      ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT);
      return;
    }
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

private:
  pid_t m_pid = -1;
};

using ProcessState::Status;

// The state shows in /proc once the kernel has moved the child there:
// looked at until it does, with a watchdog.
bool becomes(Status status, pid_t pid) {
  return runEventsUntil([&] { return ProcessState::status(pid) == status; }, kWatchdog);
}

TEST(ProcessStateTest, RunsWhileItExistsAndIsNotStoppedAndIsGoneOnceItEnded) {
  EXPECT_EQ(ProcessState::status(::getpid()), Status::Runs);
  EXPECT_EQ(ProcessState::status(0), Status::Gone);
  EXPECT_EQ(ProcessState::status(-1), Status::Gone);

  Child child;
  ASSERT_GT(child.pid(), 0);
  EXPECT_TRUE(becomes(Status::Runs, child.pid()));
  ASSERT_EQ(::kill(child.pid(), SIGSTOP), 0);
  EXPECT_TRUE(becomes(Status::Stopped, child.pid())) << "stopped";
  ASSERT_EQ(::kill(child.pid(), SIGCONT), 0);
  EXPECT_TRUE(becomes(Status::Runs, child.pid())) << "going on again";
  const pid_t pid = child.pid();
  child.end(false);
  EXPECT_EQ(ProcessState::status(pid), Status::Gone) << "ended, not yet reaped";
  child.end();
  EXPECT_EQ(ProcessState::status(pid), Status::Gone) << "gone";
}

}  // namespace
