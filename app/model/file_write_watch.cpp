#include "model/file_write_watch.h"

#include <QFile>
#include <QFileInfo>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "model/background_work.h"
#include "platform/file_change_queue.h"
#include "platform/file_descriptor.h"

struct FileWriteWatch::Shared {
  std::mutex mutex;
  QStringList files;
  // A list handed and not yet looked at.
  bool handed = false;
  // Wakes the thread: a list handed, or the watch's end.
  FileDescriptor wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};

  void wakeUp() const {
    const std::uint64_t one = 1;
    // A full counter already wakes the thread.
    [[maybe_unused]] const ssize_t written = ::write(wake.get(), &one, sizeof one);
  }
};

namespace {

// Every watch asks for the same events, since one inode watched twice (a
// folder of two files, a file that a link and its own path both name) has one
// mask: a write closed, a name made or moved in (in a folder), the watched
// file's links or mode changed (a file renamed over loses its last link), the
// watched file or folder removed or moved away.
constexpr std::uint32_t kEvents =
    IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// The watches of one queue: each file is watched itself (through a link in
// its place, the file the link leads to) and in its folder (where it is
// replaced, and where a missing file appears).
class Watches {
public:
  explicit Watches(FileChangeQueue& queue) : m_queue(queue) {}

  // Watches `file` and its folder as they are now.
  void arm(const QString& file) {
    const int own = m_queue.watch(file, kEvents);
    const int parent = m_queue.watch(QFileInfo(file).absolutePath(), kEvents | IN_ONLYDIR);
    forget(file, own, parent);
    if (own >= 0) m_asFile[own].insert(file);
    if (parent >= 0) m_asFolder[parent].insert(file);
  }

  void disarm(const QString& file) { forget(file, -1, -1); }

  // What `event` tells: the files that may hold something new, and those to
  // watch anew.
  void take(const FileChangeQueue::Event& event, QSet<QString>& changed, QSet<QString>& rearm) {
    if (event.mask & IN_Q_OVERFLOW) {
      // Events were lost: every file may have changed.
      for (const auto& [wd, files] : m_asFile) changed += files;
      for (const auto& [wd, files] : m_asFolder) changed += files;
      rearm += changed;
      return;
    }
    if (const auto own = m_asFile.find(event.watch); own != m_asFile.end() && event.name.isEmpty()) {
      if (event.mask & (IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF)) changed += own->second;
      // The path may lead to another file now, or to none until one appears.
      if (event.mask & (IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF)) rearm += own->second;
    }
    if (const auto folder = m_asFolder.find(event.watch); folder != m_asFolder.end()) {
      if (!event.name.isEmpty()) {
        for (const QString& file : std::as_const(folder->second)) {
          if (QFile::encodeName(QFileInfo(file).fileName()) != event.name) continue;
          if (event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) changed += file;
          // A new file in the place of the one watched.
          if (event.mask & (IN_CREATE | IN_MOVED_TO)) rearm += file;
        }
      } else if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        rearm += folder->second;
      }
    }
    // The system dropped the watch: its file or folder is gone.
    if (event.mask & IN_IGNORED) {
      if (const auto own = m_asFile.find(event.watch); own != m_asFile.end()) {
        rearm += own->second;
        m_asFile.erase(own);
      }
      if (const auto folder = m_asFolder.find(event.watch); folder != m_asFolder.end()) {
        rearm += folder->second;
        m_asFolder.erase(folder);
      }
    }
  }

  // The files watched themselves.
  QSet<QString> watchedFiles() const {
    QSet<QString> files;
    for (const auto& [wd, watched] : m_asFile) files += watched;
    return files;
  }

private:
  // Takes `file` off every watch but `own` and `parent`, ending the watches
  // that no file needs any more.
  void forget(const QString& file, int own, int parent) {
    const auto drop = [&](std::map<int, QSet<QString>>& watches, int kept) {
      for (auto watch = watches.begin(); watch != watches.end();) {
        if (watch->first != kept) watch->second.remove(file);
        if (!watch->second.isEmpty()) {
          ++watch;
          continue;
        }
        const int wd = watch->first;
        watch = watches.erase(watch);
        if (!m_asFile.contains(wd) && !m_asFolder.contains(wd)) m_queue.unwatch(wd);
      }
    };
    drop(m_asFile, own);
    drop(m_asFolder, parent);
  }

  FileChangeQueue& m_queue;
  std::map<int, QSet<QString>> m_asFile;
  std::map<int, QSet<QString>> m_asFolder;
};

// The thread: waits for events and for new lists until it is asked to stop.
void follow(std::stop_token stop, const std::shared_ptr<FileWriteWatch::Shared>& shared,
            const std::weak_ptr<FileWriteWatch::Changed>& changedCall,
            const std::weak_ptr<std::function<void(QSet<QString>)>>& lookedCall) {
  FileChangeQueue queue;
  if (!queue.isOpen() || !shared->wake.isOpen()) return;
  const std::stop_callback woken(stop, [shared] { shared->wakeUp(); });
  Watches watches(queue);
  QStringList files;
  QSet<QString> told;
  // Hands what the thread found to the main thread. A file watched anew
  // counts as changed: it may have been written before its watch began.
  const auto tell = [&](QSet<QString> changed) {
    QSet<QString> watched = watches.watchedFiles();
    const bool looked = watched != told;
    if (looked) {
      changed += QSet<QString>(watched).subtract(told);
      told = watched;
    }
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
    if (!handed) return;
    for (const QString& file : std::as_const(files)) {
      if (!handed->contains(file)) watches.disarm(file);
    }
    files = *handed;
    for (const QString& file : std::as_const(files)) watches.arm(file);
    tell({});
  };
  while (!stop.stop_requested()) {
    look();
    pollfd waits[2] = {{queue.descriptor(), POLLIN, 0}, {shared->wake.get(), POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) continue;
    if (waits[1].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t read = ::read(shared->wake.get(), &count, sizeof count);
    }
    // A list handed meanwhile is looked at before the events, which may be
    // about its files.
    look();
    if (waits[0].revents == 0) continue;
    QSet<QString> changed;
    QSet<QString> rearm;
    for (const FileChangeQueue::Event& event : queue.take()) watches.take(event, changed, rearm);
    for (const QString& file : std::as_const(rearm)) {
      if (files.contains(file)) watches.arm(file);
    }
    tell(std::move(changed));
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
  m_shared->wakeUp();
}
