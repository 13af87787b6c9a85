// The permission bits of new files.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The process's file-creation mask. It is read from the kernel's status of
// the process, which leaves it untouched; where that is not available, it is
// read by setting it for a moment to 077, so that a file another thread makes
// meanwhile is only more private, never less.
mode_t currentUmask();

// The "Umask:" value of a /proc/<pid>/status text; nothing when the line is
// missing or is not an octal number of at most four digits.
std::optional<mode_t> parseStatusUmask(const QByteArray& status);

// The permissions a new file gets when made with mode 0666 now: 0666 less the
// umask.
mode_t newFileMode();

// Sets the permission bits of the open file `descriptor` to `mode`. Returns 0
// when they are set, and also when the file system has no permission bits to
// set: it answers ENOSYS or EOPNOTSUPP (a FAT volume mounted through FUSE),
// or EPERM for a file this process owns (a FAT volume mounted by the kernel,
// which keeps one mode for every file); the file then keeps what the file
// system gives it. Otherwise the errno value of the failed call.
int changeFileMode(int descriptor, mode_t mode);

// Sets the permission bits of the regular file at `path` to `mode`, as
// changeFileMode() does; a symbolic link at `path` is not followed. Returns 0
// or the errno value of the failed call (ELOOP for a link, EINVAL for
// something that is not a regular file).
int setFileMode(const QString& path, mode_t mode);

// While one lives, changeFileMode() makes its change through `call`, which
// answers as fchmod() does, on every thread; for tests of file systems that
// refuse the change. One at a time.
class FileModeCallScope {
public:
  using Call = std::function<int(int descriptor, mode_t mode)>;
  explicit FileModeCallScope(Call call);
  ~FileModeCallScope();

  FileModeCallScope(const FileModeCallScope&) = delete;
  FileModeCallScope& operator=(const FileModeCallScope&) = delete;
};
