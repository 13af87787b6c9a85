#include "model/file_write_watch.h"

#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "model/background_work.h"
#include "platform/file_events.h"

struct FileWriteWatch::Shared {
  std::mutex mutex;
  QStringList files;
  // A list handed and not yet looked at.
  bool handed = false;
  // The system's watch; the main thread only wakes it (a list handed, or
  // the watch's end).
  FileEvents events;
};

namespace {

// The thread: waits for events and for new lists until it is asked to stop.
void follow(std::stop_token stop, const std::shared_ptr<FileWriteWatch::Shared>& shared,
            const std::weak_ptr<FileWriteWatch::Changed>& changedCall,
            const std::weak_ptr<std::function<void(QSet<QString>)>>& lookedCall) {
  FileEvents& events = shared->events;
  if (!events.isOpen()) return;
  const std::stop_callback woken(stop, [shared] { shared->events.wake(); });
  QSet<QString> told;
  // Hands what the thread found to the main thread.
  const auto tell = [&](QSet<QString> changed) {
    QSet<QString> watched = events.watchedFiles();
    const bool looked = watched != told;
    if (looked) told = watched;
    if (changed.isEmpty() && !looked) return;
    BackgroundWork::postToMain([changedCall, lookedCall, changed = std::move(changed), watched, looked] {
      if (looked) {
        if (const auto call = lookedCall.lock()) (*call)(watched);
      }
      for (const QString& file : changed) {
        if (const auto call = changedCall.lock()) (*call)(file);
      }
    });
  };
  // Watches the files of a list handed since the last look.
  const auto look = [&] {
    std::optional<QStringList> handed;
    {
      const std::lock_guard lock(shared->mutex);
      if (std::exchange(shared->handed, false)) handed = shared->files;
    }
    if (handed) tell(events.watch(*handed));
  };
  while (!stop.stop_requested()) {
    look();
    const bool ready = events.wait();
    // A list handed meanwhile is looked at before the events, which may be
    // about its files.
    look();
    if (ready) tell(events.take());
  }
}

}  // namespace

FileWriteWatch::FileWriteWatch(const QString& name, Changed changed)
    : m_shared(std::make_shared<Shared>()),
      m_changed(std::make_shared<Changed>(std::move(changed))),
      m_looked(std::make_shared<std::function<void(QSet<QString>)>>(
          [this](QSet<QString> watched) { m_watched = std::move(watched); })),
      m_thread(name, [shared = m_shared, changedCall = std::weak_ptr<Changed>(m_changed),
                      lookedCall = std::weak_ptr<std::function<void(QSet<QString>)>>(m_looked)](
                         std::stop_token stop) { follow(std::move(stop), shared, changedCall, lookedCall); }) {}

FileWriteWatch::~FileWriteWatch() {
  // Nothing the thread finds from now on reaches anyone.
  m_changed.reset();
  m_looked.reset();
  m_thread.requestStop();
  m_thread.letGo();
}

void FileWriteWatch::watch(const QStringList& files) {
  {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->files = files;
    m_shared->handed = true;
  }
  m_shared->events.wake();
}
