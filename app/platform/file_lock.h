// Advisory locks between processes: an exclusive flock() on a lock file.
//
// The kernel drops the lock when its holder closes the file or ends, also by
// a crash, so a lock is never left behind. Every FileLock opens the file
// anew, so two of them on one path exclude each other also within one
// process. The descriptor is not inherited by child processes. The holder
// keeps a record of itself in the lock file, so that others can name it.
#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include "platform/file_descriptor.h"

// Takes an exclusive lock on the open file `descriptor` without waiting.
// Returns 0 when the lock is held, EWOULDBLOCK when someone else holds it, or
// the errno value of another failure (ENOLCK, EINVAL on a file system without
// locks, ...). The lock goes with the last descriptor of the open file.
int lockExclusivelyWithoutWaiting(int descriptor);

class FileLock {
public:
  // The call that locks an open descriptor, in the form of
  // lockExclusivelyWithoutWaiting (which it is unless a test gives another).
  using LockCall = std::function<int(int descriptor)>;

  FileLock() = default;
  // Lets the lock go.
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;

  // Opens the file at `path` (created 0600 when missing; a symbolic link is
  // never followed, and a FIFO there never blocks) and takes its exclusive
  // lock with `lock`, trying again for up to `patience` while another holder
  // has it. Never fails: a lock that could not be had reports why in error().
  // Once it holds the lock, it writes its holderRecord() and the path into a
  // regular file, so the file must serve as the lock only. A file that this
  // process holds locked under another path is held at once, and its record
  // stays as that lock wrote it.
  static FileLock take(const QString& path, std::chrono::milliseconds patience = std::chrono::milliseconds(0),
                       const LockCall& lock = {});

  // Who holds the lock on the file at `path` now: a living process that has
  // the file open with the lock on it, found through /proc. The kernel's list
  // of locks (/proc/locks) suggests the process, but it keeps the id of the
  // process that took the lock, also after that one ended and left the lock
  // to a child, and on btrfs and overlayfs it names the file by another
  // device than stat() gives; so every suggestion is checked against the
  // process's open files and, when none holds, every process this user may
  // look into is. Nothing when nobody holds the lock or the holder cannot be
  // seen (a process of another user or in another namespace).
  struct Holder {
    qint64 pid = 0;
    QString program;  // the holder's command name ("kivo", "flock", ...)
    // A Kivo process: this very process, one that runs the same program
    // file as this one (whatever its command is called), or one that keeps
    // its record in the lock file (holderRecord), as every FileLock does.
    bool kivo = false;
    bool isKivo() const { return kivo; }
    bool operator==(const Holder&) const = default;
  };
  static std::optional<Holder> holderOf(const QString& path);
  // The processes that `locks`, a text in the form of /proc/locks, lists as
  // holding an flock on `inode`: first those listed on `device`, then those
  // listed on another device (which btrfs and overlayfs show), each once.
  static QList<qint64> lockersIn(const QByteArray& locks, quint64 device, quint64 inode);
  // The record the holder of a lock keeps at the start of the lock file: the
  // holder's process id and start time, by which another process tells that
  // a living Kivo holds the lock. Empty when the process does not exist.
  static QByteArray holderRecord(qint64 pid);

  bool held() const { return m_file.isOpen(); }
  // The errno value of the step that failed: EWOULDBLOCK while another holder
  // keeps the lock; 0 while the lock is held.
  int error() const { return m_error; }

private:
  // Forgets the lock among those this process holds, then closes the file.
  void release() noexcept;

  FileDescriptor m_file;
  int m_error = 0;
};
