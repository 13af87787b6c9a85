// Bounded reads of regular files and plain writes of new private files.
//
// Limits: a read never returns more than its bound, and never blocks on a FIFO
// or device: the file is opened without blocking and refused unless the opened
// file itself is a regular file.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <QtGlobal>

// The answer of the file system to "is this path a regular file?", following
// symbolic links. Throws SystemError when the path cannot be examined (for
// example when it does not exist).
bool isRegularFile(const QString& path);

// Reads at most `bound` bytes of the file at `path`. Returns nothing when the
// opened file is not a regular file. Throws SystemError when opening or reading
// fails.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 bound);

// The same for a path given as the bytes the file system knows it by, which
// need not be UTF-8 (Qt's file names are, so a QString cannot carry every
// name). Errors name the path as shownName() shows it.
bool isRegularNativeFile(const QByteArray& native);
std::optional<QByteArray> readRegularNativeFile(const QByteArray& native, qint64 bound);

// What readWholeRegularFile() found.
struct WholeFile {
  enum class Found {
    NotRegular,  // no regular file, or one that holds more than its size says
    TooLarge,    // past the limit
    Read,        // `bytes` holds the whole file
  };
  Found found = Found::NotRegular;
  QByteArray bytes;
};

// Reads the whole regular file at `path` when it holds at most `limit` bytes,
// never blocking on a FIFO or a device. A file whose size, as the system
// tells it once the file is open, is past the limit is not read at all; one
// that grows past it while it is read is TooLarge as well. A file that holds
// more than its size says is NotRegular: the kernel's own files (those under
// /proc) have no size and are no file of the user's, and a file growing while
// it is read holds nothing whole. Throws SystemError when opening or reading
// fails.
WholeFile readWholeRegularFile(const QString& path, qint64 limit);

// What tells one state of a file from another without reading it.
struct FileVersion {
  quint64 device = 0;
  quint64 inode = 0;
  qint64 size = 0;
  qint64 modified = 0;  // nanoseconds since 1970
  bool operator==(const FileVersion&) const = default;
};

// The version of what `path` leads to; nothing when it cannot be looked at.
std::optional<FileVersion> fileVersion(const QString& path);

// Creates the file at `path` (it must not exist) with permissions 0600 and
// writes `bytes` to it. Throws SystemError on failure.
void writeNewFile(const QString& path, const QByteArray& bytes);
