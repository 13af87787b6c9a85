#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <algorithm>
#include <cerrno>

#include "platform/file_descriptor.h"
#include "platform/file_failure_text.h"
#include "platform/private_file.h"
#include "platform/user_folders.h"

namespace {

std::string describe(const char* operation, const QString& path) {
  return std::string(operation) + " " + path.toStdString();
}

std::string describe(const char* operation, const QByteArray& native) {
  return describe(operation, UserFolders::shownName(native));
}

// Opens the file `native` names for reading, never blocking on a FIFO or a
// device, and fills `info`; the descriptor is not open when the file is no
// regular file. Throws SystemError naming `path` when opening or examining
// it fails.
template <typename Path>
FileDescriptor openRegular(const QByteArray& native, const Path& path, struct stat& info) {
  FileDescriptor file(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file.isOpen()) throw SystemError(errno, describe("open", path));
  if (::fstat(file.get(), &info) != 0) throw SystemError(errno, describe("examine", path));
  if (!S_ISREG(info.st_mode)) return FileDescriptor();
  return file;
}

// Reads from `file` until its end or until `bound` bytes are read, whichever
// comes first; `expected` only sizes the first allocation. Throws
// SystemError naming `path` when a read fails.
template <typename Path>
QByteArray readAtMost(const FileDescriptor& file, qint64 bound, qint64 expected, const Path& path) {
  QByteArray bytes;
  bytes.reserve(static_cast<qsizetype>(expected < 1 ? 1 : expected));
  char buffer[64 * 1024];
  while (bytes.size() < bound) {
    const qint64 want = std::min<qint64>(static_cast<qint64>(sizeof buffer), bound - bytes.size());
    const ssize_t n = ::read(file.get(), buffer, static_cast<size_t>(want));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw SystemError(errno, describe("read", path));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<qsizetype>(n));
  }
  return bytes;
}

}  // namespace

bool isRegularFile(const QString& path) {
  return isRegularNativeFile(QFile::encodeName(path));
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 bound) {
  return readRegularNativeFile(QFile::encodeName(path), bound);
}

bool isRegularNativeFile(const QByteArray& native) {
  struct stat info {};
  if (::stat(native.constData(), &info) != 0) throw SystemError(errno, describe("examine", native));
  return S_ISREG(info.st_mode);
}

std::optional<QByteArray> readRegularNativeFile(const QByteArray& native, qint64 bound) {
  struct stat info {};
  const FileDescriptor file = openRegular(native, native, info);
  if (!file.isOpen()) return std::nullopt;

  // The size may change while we read, so it only sizes the first allocation;
  // the bound is what stops the read.
  const qint64 expected = info.st_size < bound ? info.st_size + 1 : bound;
  return readAtMost(file, bound, expected, native);
}

WholeFile readWholeRegularFile(const QString& path, qint64 limit) {
  WholeFile whole;
  struct stat info {};
  const FileDescriptor file = openRegular(QFile::encodeName(path), path, info);
  if (!file.isOpen()) return whole;
  // The size already tells a file past the limit: nothing of it is read.
  if (info.st_size > limit) {
    whole.found = WholeFile::Found::TooLarge;
    return whole;
  }
  // One byte more than the size tells a file that holds more than it says.
  const qint64 bound = std::min<qint64>(limit, info.st_size) + 1;
  QByteArray bytes = readAtMost(file, bound, bound, path);
  if (bytes.size() > limit) {
    whole.found = WholeFile::Found::TooLarge;
  } else if (bytes.size() <= info.st_size) {
    whole.found = WholeFile::Found::Read;
    whole.bytes = std::move(bytes);
  }
  return whole;
}

std::optional<FileVersion> fileVersion(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return FileVersion{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                     qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

void writeNewFile(const QString& path, const QByteArray& bytes) {
  FileDescriptor file = createPrivateFile(path);
  if (!file.isOpen()) throw SystemError(errno, describe("create", path));
  if (const int code = file.writeAll(bytes); code != 0) throw SystemError(code, describe("write", path));
  if (const int code = file.close(); code != 0) throw SystemError(code, describe("close", path));
}
