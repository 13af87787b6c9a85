// What the kernel saw done to one file, for tests that prove a file was
// opened but never read. Its events are queued by the very calls that cause
// them, so they are all there as soon as those calls return. Test code only.
#pragma once

#include <QFile>
#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

class FileAccessWatch {
public:
  explicit FileAccessWatch(const QString& path) : m_queue(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (m_queue >= 0) m_watching = ::inotify_add_watch(m_queue, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS) >= 0;
  }
  ~FileAccessWatch() {
    if (m_queue >= 0) ::close(m_queue);
  }
  FileAccessWatch(const FileAccessWatch&) = delete;
  FileAccessWatch& operator=(const FileAccessWatch&) = delete;

  bool watching() const { return m_watching; }

  struct Seen {
    bool opened = false;
    bool read = false;
  };
  // What happened since the last call.
  Seen seen() {
    Seen seen;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t count = ::read(m_queue, buffer, sizeof buffer);
      if (count <= 0) return seen;
      for (ssize_t at = 0; at < count;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        seen.opened = seen.opened || (event->mask & IN_OPEN);
        seen.read = seen.read || (event->mask & IN_ACCESS);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

private:
  int m_queue;
  bool m_watching = false;
};
