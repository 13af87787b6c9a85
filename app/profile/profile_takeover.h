// Waits for another process to let a profile folder go, so that a profile
// that found the folder owned can become its owner: a Kivo started while the
// previous one still quits (its last saves may take seconds on a slow disk)
// must not lose its whole session.
//
// It tries whenever the folder changes (the owner's saves end in it) and
// every second, for as long as it lives. Each try runs on a worker thread,
// one at a time: it takes the folder's lock and, once it holds it, reads what
// the new owner needs, so that no file is touched on the main thread. What
// the try hands back then runs on the main thread, and tookOver() follows;
// nothing is tried afterwards. The main thread never waits for a try, but
// for a quit's, until the quit's deadline (finishBy()); a try that still
// runs when the take-over goes ends by itself, let go (OwnedWork) and counted
// until it has ended, and what it took is given up then.
// Lives on the main thread.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/owned_work.h"

class ProfileTakeover : public QObject {
  Q_OBJECT

public:
  // How long it waits between two tries when the folder does not change.
  static constexpr std::chrono::milliseconds kRetryInterval{1000};

  // What runs on the main thread once the folder is taken.
  using Adopt = std::function<void()>;
  // One try, on a worker: returns what the main thread does with the taken
  // folder, or nothing while another process still holds it. Dropping what
  // it returned unrun gives the folder up again. Must not throw.
  using Attempt = std::function<Adopt()>;

  // Starts watching `folder` and trying with `attempt`.
  ProfileTakeover(const QString& folder, Attempt attempt, QObject* parent = nullptr);
  // A try that runs ends by itself, without waiting for it; what it took is
  // given up.
  ~ProfileTakeover() override;

  ProfileTakeover(const ProfileTakeover&) = delete;
  ProfileTakeover& operator=(const ProfileTakeover&) = delete;

  // True once the folder has been taken.
  bool tookOverAlready() const { return m_done; }
  // Tries at once (or right after the try that runs).
  void tryNow();
  // True while a try runs.
  bool trying() const { return m_trying; }
  // For a quit: waits until `deadline` for the try that runs, if any, and
  // takes the folder over now when it was had. False when the try still ran
  // then: it ends by itself once this goes.
  bool finishBy(std::chrono::steady_clock::time_point deadline);

Q_SIGNALS:
  // Emitted once, after what the try handed back has run.
  void tookOver();

private:
  // One try, shared by the main thread and its worker, which may outlive
  // this object.
  struct Try {
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<Adopt> adopt;  // set once the try has ended
    bool letGo = false;          // this object has gone: post nothing, and drop what it took
    bool handled = false;        // what it brought has been taken (main thread)
  };

  void finished(const std::shared_ptr<Try>& attempt);

  Attempt m_attempt;
  QFileSystemWatcher m_watch;
  QTimer m_timer;
  bool m_trying = false;
  bool m_again = false;
  bool m_done = false;
  std::shared_ptr<Try> m_try;
  OwnedWork m_worker;
};
