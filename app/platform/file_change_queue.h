// The kernel's queue of what happens to files and folders (inotify): a path
// is watched for the events asked for (IN_CLOSE_WRITE, IN_CREATE, ... of
// <sys/inotify.h>), and the queue tells them by watch, in the order they
// came, to whoever waits on its descriptor. Lives on one thread.
#pragma once

#include <sys/inotify.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

#include "platform/file_descriptor.h"

class FileChangeQueue {
public:
  struct Event {
    // The watch it is about (IN_Q_OVERFLOW: -1, about none).
    int watch = -1;
    std::uint32_t mask = 0;
    // The name in a watched folder it is about; empty for the watched
    // file or folder itself.
    QByteArray name;
    bool operator==(const Event&) const = default;
  };

  // A queue of no watch yet, which never blocks; see isOpen().
  FileChangeQueue();

  // False when the system gave no queue (too many of them, say).
  bool isOpen() const { return m_queue.isOpen(); }
  // To wait for events on (poll, POLLIN).
  int descriptor() const { return m_queue.get(); }

  // Watches what `path` leads to (through a link in its place, the file the
  // link leads to) for `events`: the watch, the same one for one file or
  // folder watched twice; -1 where nothing can be watched there (missing,
  // no folder with IN_ONLYDIR, out of reach).
  int watch(const QString& path, std::uint32_t events);
  // Ends the watch `watch`, whose end comes as an IN_IGNORED event.
  void unwatch(int watch);

  // The events that wait, oldest first; none when nothing waits.
  std::vector<Event> take();

private:
  FileDescriptor m_queue;
};
