#include "platform/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

// The write end of the pipe, for the handler; -1 until it exists.
std::atomic<int> writeEnd{-1};
// How many of the handled signals have arrived.
std::atomic<int> received{0};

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

}  // namespace

QuitSignals* QuitSignals::install() {
  static QuitSignals* installed = nullptr;
  if (installed) return installed;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  writeEnd.store(ends[1]);
  struct sigaction action {};
  action.sa_handler = handle;
  // While one handler runs, the others wait, so that the count is exact.
  sigemptyset(&action.sa_mask);
  for (const int signal : kSignals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  for (const int signal : kSignals) {
    // A signal ignored at the start stays ignored: `nohup kivo &` must
    // outlive its terminal, as the shell that ignored it for us meant.
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    if (::sigaction(signal, &action, nullptr) != 0) return nullptr;
  }
  // Lives as long as the process: a handler may still write after the
  // application object has gone.
  installed = new QuitSignals(ends[0]);
  return installed;
}

QuitSignals::QuitSignals(int readEnd) : m_readEnd(readEnd) {
  m_notifier = new QSocketNotifier(static_cast<qintptr>(readEnd), QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
}

void QuitSignals::readPipe() {
  unsigned char bytes[16];
  for (;;) {
    const ssize_t count = ::read(m_readEnd, bytes, sizeof bytes);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    if (!m_told) {
      m_told = true;
      Q_EMIT quitRequested(bytes[0]);
    }
  }
}
