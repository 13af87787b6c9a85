#include "platform/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <optional>
#include <vector>

namespace {

// The write end of the pipe, for the handler; -1 while there is none.
std::atomic<int> writeEnd{-1};
// How many of the handled signals have arrived since the last quit they
// started was cancelled.
std::atomic<int> received{0};
// The read end, once the handlers are in place; main thread only.
std::optional<int> readEnd;

static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free atomics");
static_assert(SIGTERM == 15 && SIGINT == 2 && SIGHUP == 1, "QuitSignals::kSignals names them by number");

// Only async-signal-safe calls: the first signal is handed to the main
// thread through the pipe; a second ends the process as if nothing handled
// it, since the quit it asks to hurry may be what hangs.
void handle(int signal) {
  const int saved = errno;
  if (received.fetch_add(1) > 0) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  } else {
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe cannot happen for one byte; a failure loses nothing the
    // default action would have kept.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd.load(), &byte, 1);
  }
  errno = saved;
}

int systemAction(int signal, const struct sigaction* action, struct sigaction* previous) {
  return ::sigaction(signal, action, previous);
}

}  // namespace

bool QuitSignals::installHandlers(const ActionCall& call) {
  if (readEnd) return true;
  const ActionCall setAction = call ? call : ActionCall(systemAction);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  received.store(0);
  writeEnd.store(ends[1]);
  struct sigaction action {};
  action.sa_handler = handle;
  // While one handler runs, the others wait, so that the count is exact.
  sigemptyset(&action.sa_mask);
  for (const int signal : kSignals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  // The actions replaced so far, to be put back when a later one fails.
  struct Replaced {
    int signal;
    struct sigaction previous;
  };
  std::vector<Replaced> replaced;
  for (const int signal : kSignals) {
    // A signal ignored at the start stays ignored: `nohup kivo &` must
    // outlive its terminal, as the shell that ignored it for us meant.
    struct sigaction current {};
    if (setAction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    if (setAction(signal, &action, nullptr) == 0) {
      replaced.push_back({signal, current});
      continue;
    }
    // All or nothing: half of the signals quitting in order and the rest
    // ending the process would make the warning about them untrue.
    for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) setAction(it->signal, &it->previous, nullptr);
    writeEnd.store(-1);
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  readEnd = ends[0];
  return true;
}

QuitSignals* QuitSignals::install() {
  static QuitSignals* installed = nullptr;
  if (installed) return installed;
  if (!installHandlers()) return nullptr;
  // Lives as long as the process: a handler may still write after the
  // application object has gone.
  installed = new QuitSignals(*readEnd);
  return installed;
}

void QuitSignals::quitCancelled() {
  received.store(0);
}

QuitSignals::QuitSignals(int readEnd) : m_readEnd(readEnd) {
  // A signal that came before the event loop ran waits in the pipe; the
  // notifier reports it as soon as the loop runs.
  m_notifier = new QSocketNotifier(static_cast<qintptr>(readEnd), QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
}

void QuitSignals::readPipe() {
  unsigned char bytes[16];
  std::optional<int> first;
  for (;;) {
    const ssize_t count = ::read(m_readEnd, bytes, sizeof bytes);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    if (!first) first = bytes[0];
  }
  if (first) Q_EMIT quitRequested(*first);
}
