#include "profile/profile_takeover.h"

#include <QMetaObject>

#include <utility>

ProfileTakeover::ProfileTakeover(const QString& folder, Attempt attempt, QObject* parent)
    : QObject(parent), m_attempt(std::move(attempt)) {
  // A folder that cannot be watched leaves the timer alone to try.
  m_watch.addPath(folder);
  connect(&m_watch, &QFileSystemWatcher::directoryChanged, this, &ProfileTakeover::tryNow);
  m_timer.setInterval(kRetryInterval);
  connect(&m_timer, &QTimer::timeout, this, &ProfileTakeover::tryNow);
  m_timer.start();
}

ProfileTakeover::~ProfileTakeover() {
  // The try's result, posted to this object, goes with it unrun.
  if (m_worker.joinable()) m_worker.join();
}

void ProfileTakeover::tryNow() {
  if (m_done) return;
  if (m_trying) {
    m_again = true;
    return;
  }
  m_trying = true;
  // The try before has posted its result and is ending.
  if (m_worker.joinable()) m_worker.join();
  m_worker = std::jthread([this, attempt = m_attempt] {
    const Adopt adopt = attempt();
    // This object waits for the worker before it goes, so it is still here.
    QMetaObject::invokeMethod(this, [this, adopt] { finished(adopt); }, Qt::QueuedConnection);
  });
}

void ProfileTakeover::finished(const Adopt& adopt) {
  m_trying = false;
  if (!adopt) {
    if (std::exchange(m_again, false)) tryNow();
    return;
  }
  m_done = true;
  m_timer.stop();
  if (!m_watch.directories().isEmpty()) m_watch.removePaths(m_watch.directories());
  adopt();
  Q_EMIT tookOver();
}
