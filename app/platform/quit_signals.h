// The signals that end a desktop session's programs (SIGTERM at log-out or
// from `kill`, SIGINT from Ctrl+C in a terminal, SIGHUP when the terminal
// closes) turned into the application's own orderly quit.
//
// The handler only writes the signal's number into a pipe; the main thread
// reads it there, through the event loop, and emits quitRequested(), so that
// the quit runs as every other quit does (renders ended, stores flushed,
// downloads recorded). A second signal while that quit runs ends the process
// at once, with the signal's default action. A signal that was ignored when
// the process started (nohup) stays ignored.
#pragma once

#include <QObject>

class QSocketNotifier;

class QuitSignals : public QObject {
  Q_OBJECT

public:
  // Installs the handlers for the process; the first call makes the object,
  // later calls return it. Returns null when the pipe or a handler cannot
  // be set up (the signals then keep their default action). Main thread.
  static QuitSignals* install();

  // The signals handled.
  static constexpr int kSignals[] = {15 /* SIGTERM */, 2 /* SIGINT */, 1 /* SIGHUP */};

Q_SIGNALS:
  // Emitted on the main thread for the first signal received.
  void quitRequested(int signal);

private:
  explicit QuitSignals(int readEnd);
  void readPipe();

  int m_readEnd;
  QSocketNotifier* m_notifier = nullptr;
  bool m_told = false;
};
