#include "platform/file_events.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/file_descriptor.h"

namespace {

// Every watch asks for the same events, since one inode watched twice (a
// folder on the way of two files, a file that a link and its own path both
// lead to) has one mask: a write closed, a name made, moved in, removed or
// moved away (in a folder), the watched file's links or mode changed (a file
// renamed over or removed loses a link), the watched file or folder removed
// or moved away.
constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ATTRIB |
                                  IN_DELETE_SELF | IN_MOVE_SELF;
// What the kernel follows of a chain of links before it gives up (ELOOP).
constexpr int kMaximumLinks = 40;

QByteArray folderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return ".";
  if (slash == 0) return "/";
  return path.left(slash);
}

QByteArray nameOf(const QByteArray& path) {
  return path.mid(path.lastIndexOf('/') + 1);
}

// A name on a file's way, watched in its folder.
struct Step {
  int folder = -1;
  QByteArray name;
  // A symbolic link, when the way was followed; else the file at the way's
  // end, or the name where it is missing.
  bool link = false;
};

// A file's way as it was last followed.
struct Way {
  // The watch of the file at the end; -1 while there is none.
  int own = -1;
  // The names that lead there, in order; a folder that could not be watched
  // has no step.
  std::vector<Step> steps;

  bool uses(int wd) const {
    if (wd == own) return true;
    for (const Step& step : steps) {
      if (step.folder == wd) return true;
    }
    return false;
  }
};

}  // namespace

struct FileEvents::State {
  FileDescriptor inotify{::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)};
  FileDescriptor wakeUp{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  std::map<QString, Way> ways;

  // Follows `file` anew: each folder on its way is watched before its name
  // there is looked at, so that a change made meanwhile is told rather than
  // missed; the file at the end is watched last. Returns whether the way
  // leads to another file than before (or to one where there was none, or
  // to none any more); `made`, the step where a file has just been made,
  // whose close is told.
  bool follow(const QString& file, const Step* made = nullptr) {
    Way way;
    QByteArray current = QFile::encodeName(file);
    for (int hop = 0; hop <= kMaximumLinks; ++hop) {
      Step step;
      step.folder = ::inotify_add_watch(inotify.get(), folderOf(current).constData(), kEvents | IN_ONLYDIR);
      step.name = nameOf(current);
      struct stat info {};
      const bool found = ::lstat(current.constData(), &info) == 0;
      step.link = found && S_ISLNK(info.st_mode);
      if (step.folder >= 0) way.steps.push_back(step);
      if (!step.link) break;
      char target[PATH_MAX];
      const ssize_t length = ::readlink(current.constData(), target, sizeof target);
      if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) break;
      const QByteArray next(target, static_cast<qsizetype>(length));
      current = next.startsWith('/') ? next : folderOf(current) + '/' + next;
    }
    way.own = ::inotify_add_watch(inotify.get(), QFile::encodeName(file).constData(), kEvents);
    const auto before = ways.find(file);
    const int ownBefore = before == ways.end() ? -1 : before->second.own;
    bool changed = way.own != ownBefore;
    if (changed && way.own >= 0 && made && !way.steps.empty()) {
      const Step& end = way.steps.back();
      if (!end.link && end.folder == made->folder && end.name == made->name) changed = false;
    }
    const Way old = before == ways.end() ? Way{} : std::exchange(before->second, Way{});
    ways[file] = std::move(way);
    release(old);
    return changed;
  }

  void forget(const QString& file) {
    const auto found = ways.find(file);
    if (found == ways.end()) return;
    const Way old = std::move(found->second);
    ways.erase(found);
    release(old);
  }

  // Ends the watches of `old` that no way uses any more.
  void release(const Way& old) {
    const auto unused = [&](int wd) {
      if (wd < 0) return false;
      for (const auto& [file, way] : ways) {
        if (way.uses(wd)) return false;
      }
      return true;
    };
    std::vector<int> ended;
    const auto end = [&](int wd) {
      if (!unused(wd) || std::find(ended.begin(), ended.end(), wd) != ended.end()) return;
      ::inotify_rm_watch(inotify.get(), wd);
      ended.push_back(wd);
    };
    end(old.own);
    for (const Step& step : old.steps) end(step.folder);
  }

  // What `event` tells of `way`: a write closed (`changed`), a way to follow
  // anew (`again`), and where a file has just been made (`made`).
  static void take(const inotify_event& event, const Way& way, bool& changed, bool& again,
                   std::optional<Step>& made) {
    if (event.len == 0 && event.wd == way.own) {
      if (event.mask & IN_CLOSE_WRITE) changed = true;
      // Links or mode changed (a file renamed over or removed loses a
      // link), or the file gone: the way may lead elsewhere now.
      if (event.mask & (IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) again = true;
    }
    for (const Step& step : way.steps) {
      if (event.wd != step.folder) continue;
      if (event.len == 0) {
        // The folder itself gone or moved away.
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) again = true;
        continue;
      }
      if (QByteArray(event.name) != step.name) continue;
      if (!step.link && (event.mask & IN_CLOSE_WRITE)) changed = true;
      if (event.mask & (IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM)) again = true;
      if (event.mask & IN_CREATE) {
        made = step;
      } else if (event.mask & (IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM)) {
        made.reset();
      }
    }
  }
};

FileEvents::FileEvents() : m_state(std::make_unique<State>()) {}

FileEvents::~FileEvents() = default;

bool FileEvents::isOpen() const {
  return m_state->inotify.isOpen() && m_state->wakeUp.isOpen();
}

QSet<QString> FileEvents::watch(const QStringList& files) {
  QStringList gone;
  for (const auto& [file, way] : m_state->ways) {
    if (!files.contains(file)) gone.append(file);
  }
  for (const QString& file : std::as_const(gone)) m_state->forget(file);
  QSet<QString> changed;
  if (!isOpen()) return changed;
  for (const QString& file : files) {
    if (m_state->follow(file)) changed.insert(file);
  }
  return changed;
}

bool FileEvents::wait(std::chrono::milliseconds bound) {
  if (!isOpen()) return false;
  pollfd waits[2] = {{m_state->inotify.get(), POLLIN, 0}, {m_state->wakeUp.get(), POLLIN, 0}};
  const int timeout = bound.count() < 0 ? -1 : static_cast<int>(std::min<long long>(bound.count(), INT_MAX));
  if (::poll(waits, 2, timeout) <= 0) return false;
  if (waits[1].revents != 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(m_state->wakeUp.get(), &count, sizeof count);
  }
  return waits[0].revents != 0;
}

QSet<QString> FileEvents::take() {
  QSet<QString> changed;
  if (!isOpen()) return changed;
  // Per file: whether its way is followed anew, and where a file was made
  // on it since.
  std::map<QString, std::pair<bool, std::optional<Step>>> again;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t length = ::read(m_state->inotify.get(), buffer, sizeof buffer);
    if (length <= 0) break;
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      for (const auto& [file, way] : m_state->ways) {
        auto& [follow, made] = again[file];
        if (event->mask & IN_Q_OVERFLOW) {
          // Events were lost: every file may have changed.
          changed.insert(file);
          follow = true;
          continue;
        }
        bool written = false;
        State::take(*event, way, written, follow, made);
        if (written) changed.insert(file);
      }
    }
  }
  for (const auto& [file, followed] : again) {
    const auto& [follow, made] = followed;
    if (!follow || !m_state->ways.contains(file)) continue;
    if (m_state->follow(file, made ? &*made : nullptr)) changed.insert(file);
  }
  return changed;
}

void FileEvents::wake() const {
  const std::uint64_t one = 1;
  // A full counter already wakes the thread.
  [[maybe_unused]] const ssize_t written = ::write(m_state->wakeUp.get(), &one, sizeof one);
}

QSet<QString> FileEvents::watchedFiles() const {
  QSet<QString> files;
  for (const auto& [file, way] : m_state->ways) {
    if (way.own >= 0) files.insert(file);
  }
  return files;
}
