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
  if (!m_try) return;
  {
    const std::lock_guard lock(m_try->mutex);
    // The try's result, posted to this object, goes with it unrun; none is
    // posted from now on, and a try still running drops what it took.
    m_try->letGo = true;
  }
  m_worker.letGo();
}

void ProfileTakeover::tryNow() {
  if (m_done) return;
  if (m_trying) {
    m_again = true;
    return;
  }
  m_trying = true;
  // The try before has posted its result and is ending.
  m_worker.wait();
  m_try = std::make_shared<Try>();
  m_worker = OwnedWork(QString(), [this, attempt = m_attempt, state = m_try](std::stop_token) mutable {
    Adopt adopt = attempt();
    // What the try holds goes with it, before the try can count as ended.
    attempt = nullptr;
    const std::lock_guard lock(state->mutex);
    // This object is still here while it has not let the try go; once it
    // has, what the try took goes before the try ends.
    if (state->letGo) return;
    state->adopt = std::move(adopt);
    state->ended.notify_all();
    QMetaObject::invokeMethod(this, [this, state] { finished(state); }, Qt::QueuedConnection);
  });
}

bool ProfileTakeover::finishBy(std::chrono::steady_clock::time_point deadline) {
  if (!m_trying || !m_try) return true;
  const std::shared_ptr<Try> attempt = m_try;
  {
    std::unique_lock lock(attempt->mutex);
    if (!attempt->ended.wait_until(lock, deadline, [&] { return attempt->adopt.has_value(); })) return false;
  }
  // Nothing more is tried once the quit has waited for this one.
  m_again = false;
  finished(attempt);
  return true;
}

void ProfileTakeover::finished(const std::shared_ptr<Try>& attempt) {
  if (attempt != m_try || attempt->handled) return;
  attempt->handled = true;
  Adopt adopt;
  {
    const std::lock_guard lock(attempt->mutex);
    adopt = std::move(*attempt->adopt);
    attempt->adopt = Adopt();
  }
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
