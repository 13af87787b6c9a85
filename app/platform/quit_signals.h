// The signals that end a desktop session's programs (SIGTERM at log-out or
// from `kill`, SIGINT from Ctrl+C in a terminal, SIGHUP when the terminal
// closes) turned into the application's own orderly quit.
//
// The handlers are installed at the very start of the program, before the
// application object or the profile exists; the handler only writes the
// signal's number into a pipe. Once the application can quit, the main thread
// reads the pipe through the event loop and emits quitRequested(), so that
// the quit runs as every other quit does (renders ended, stores flushed,
// downloads recorded); a signal that came during the start is read then. A
// second signal while that quit is under way ends the process at once, with
// the signal's default action; a quit that was cancelled (the user chose to
// stay) is no longer under way, so the next signal quits in order again. A
// signal that was ignored when the process started (nohup) stays ignored.
#pragma once

#include <QObject>

#include <functional>

struct sigaction;
class QSocketNotifier;

class QuitSignals : public QObject {
  Q_OBJECT

public:
  // The call that sets a signal's action, in the form of sigaction(2)
  // (which it is unless a test gives another).
  using ActionCall = std::function<int(int signal, const struct sigaction* action, struct sigaction* previous)>;

  // Installs the handlers and their pipe for the process, without Qt, so
  // that it can run first thing in main. True once they are in place (later
  // calls change nothing). When one handler cannot be set, those set before
  // it get their previous action back and the pipe is closed: every signal
  // then acts as it did before, and false is returned. Main thread.
  static bool installHandlers(const ActionCall& call = {});

  // The object that carries the signals into the event loop: installs the
  // handlers first when they are not in place; the first call makes the
  // object, later calls return it. Null when the handlers cannot be
  // installed. Needs the application object. Main thread.
  static QuitSignals* install();

  // The quit that a signal started was cancelled: the next signal starts an
  // orderly quit again instead of ending the process. Main thread.
  static void quitCancelled();

  // The signals handled.
  static constexpr int kSignals[] = {15 /* SIGTERM */, 2 /* SIGINT */, 1 /* SIGHUP */};

Q_SIGNALS:
  // Emitted on the main thread for the signal that starts a quit.
  void quitRequested(int signal);

private:
  explicit QuitSignals(int readEnd);
  void readPipe();

  int m_readEnd;
  QSocketNotifier* m_notifier = nullptr;
};
