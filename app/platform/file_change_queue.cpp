/*
 * Keeps one inotify descriptor, opened non-blocking and close-on-exec. watch() and unwatch() pass
 * straight to the kernel, and take() drains every pending record into Events.
 */
#include "platform/file_change_queue.h"

#include <unistd.h>

#include <QFile>

#include <cerrno>
#include <cstring>

FileChangeQueue::FileChangeQueue() : m_queue(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

int FileChangeQueue::watch(const QString& path, std::uint32_t events) {
  if (!isOpen()) return -1;
  return ::inotify_add_watch(m_queue.get(), QFile::encodeName(path).constData(), events);
}

void FileChangeQueue::unwatch(int watch) {
  if (isOpen()) ::inotify_rm_watch(m_queue.get(), watch);
}

std::vector<FileChangeQueue::Event> FileChangeQueue::take() {
  std::vector<Event> events;
  if (!isOpen()) return events;
  // Aligned so records can be read in place as inotify_event.
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t length = ::read(m_queue.get(), buffer, sizeof buffer);
    if (length < 0 && errno == EINTR) continue;
    // Once the queue is empty, the non-blocking read fails with EAGAIN, which ends the loop. EINTR
    // alone is retried.
    if (length <= 0) break;
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // The name is padded with NUL bytes to the record's length.
      events.push_back({event->wd, event->mask,
                        event->len > 0 ? QByteArray(event->name, static_cast<qsizetype>(::strnlen(event->name, event->len)))
                                       : QByteArray()});
      // Each record is its header followed by len bytes of padded name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return events;
}
