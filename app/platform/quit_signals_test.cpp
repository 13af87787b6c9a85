#include "platform/quit_signals.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <map>

namespace {

using Handler = void (*)(int);

std::map<int, Handler> currentHandlers() {
  std::map<int, Handler> handlers;
  for (const int signal : QuitSignals::kSignals) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    handlers[signal] = current.sa_handler;
  }
  return handlers;
}

qsizetype openDescriptors() {
  return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

void ownHandler(int) {}

// A handler that cannot be set leaves the process as it was: the handlers set
// before it are put back, the pipe is closed, and the signals keep the
// actions the warning promises. Then the real call installs them all. The
// handlers are installed once per process, so the cases share one test.
TEST(QuitSignalsTest, AHandlerThatCannotBeSetLeavesEverySignalAsItWas) {
  std::map<int, struct sigaction> original;
  for (const int signal : QuitSignals::kSignals) ASSERT_EQ(::sigaction(signal, nullptr, &original[signal]), 0);
  // SIGHUP has a handler of its own before, to tell a restored action from
  // the default one; the others have the default action, whatever the run
  // was started with (a shell ignores SIGINT for a command it runs in the
  // background, and an ignored signal is left alone).
  struct sigaction own {};
  own.sa_handler = ownHandler;
  sigemptyset(&own.sa_mask);
  ASSERT_EQ(::sigaction(SIGHUP, &own, nullptr), 0);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ASSERT_EQ(::sigaction(SIGTERM, &byDefault, nullptr), 0);
  ASSERT_EQ(::sigaction(SIGINT, &byDefault, nullptr), 0);
  const std::map<int, Handler> before = currentHandlers();
  const qsizetype descriptors = openDescriptors();

  for (const int failing : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(failing);
    int attempts = 0;
    const bool installed = QuitSignals::installHandlers(
        [&](int signal, const struct sigaction* action, struct sigaction* previous) {
          if (action && signal == failing) {
            ++attempts;
            errno = EINVAL;
            return -1;
          }
          return ::sigaction(signal, action, previous);
        });
    EXPECT_FALSE(installed);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(currentHandlers(), before);
    EXPECT_EQ(openDescriptors(), descriptors);
  }

  // Nothing was kept of the failures: the real call installs every handler.
  ASSERT_TRUE(QuitSignals::installHandlers());
  for (const auto& [signal, handler] : currentHandlers()) {
    EXPECT_NE(handler, before.at(signal)) << signal;
    EXPECT_NE(handler, SIG_DFL) << signal;
  }
  EXPECT_NE(QuitSignals::install(), nullptr);
  // The rest of the suite runs with the actions it started with.
  for (const auto& [signal, action] : original) ::sigaction(signal, &action, nullptr);
}

}  // namespace
