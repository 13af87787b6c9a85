#include "platform/file_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QList>

#include <cerrno>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/file_descriptor.h"
#include "platform/regular_file.h"

namespace {

// The status text is a few kilobytes; the bound only guards against a
// surprise.
constexpr qint64 kStatusBound = 65'536;

// The call of a FileModeCallScope, while one lives.
std::mutex modeCallLock;
std::shared_ptr<const FileModeCallScope::Call> modeCall;

int fchmodCall(int descriptor, mode_t mode) {
  std::shared_ptr<const FileModeCallScope::Call> call;
  {
    const std::lock_guard lock(modeCallLock);
    call = modeCall;
  }
  return call ? (*call)(descriptor, mode) : ::fchmod(descriptor, mode);
}

// True when `code`, from a mode change of `descriptor`, says that its file
// system keeps no permission bits, rather than that the change was refused.
bool keepsNoModes(int descriptor, int code) {
  // ENOTSUP is EOPNOTSUPP here.
  if (code == ENOSYS || code == EOPNOTSUPP) return true;
  if (code != EPERM) return false;
  // Only the owner may change a file's mode; an owner refused has a file
  // system without modes.
  struct stat info {};
  return ::fstat(descriptor, &info) == 0 && info.st_uid == ::geteuid();
}

}  // namespace

FileModeCallScope::FileModeCallScope(Call call) {
  const std::lock_guard lock(modeCallLock);
  modeCall = std::make_shared<const Call>(std::move(call));
}

FileModeCallScope::~FileModeCallScope() {
  const std::lock_guard lock(modeCallLock);
  modeCall.reset();
}

int changeFileMode(int descriptor, mode_t mode) {
  if (fchmodCall(descriptor, mode) == 0) return 0;
  const int code = errno;
  return keepsNoModes(descriptor, code) ? 0 : code;
}

std::optional<mode_t> parseStatusUmask(const QByteArray& status) {
  static const QByteArray kKey = QByteArrayLiteral("Umask:");
  for (const QByteArray& line : status.split('\n')) {
    if (!line.startsWith(kKey)) continue;
    const QByteArray value = line.mid(kKey.size()).trimmed();
    if (value.isEmpty() || value.size() > 4) return std::nullopt;
    mode_t mask = 0;
    for (const char c : value) {
      if (c < '0' || c > '7') return std::nullopt;
      mask = static_cast<mode_t>(mask * 8 + static_cast<mode_t>(c - '0'));
    }
    return mask;
  }
  return std::nullopt;
}

mode_t currentUmask() {
  try {
    if (const std::optional<QByteArray> status = readRegularFile(QStringLiteral("/proc/self/status"), kStatusBound)) {
      if (const std::optional<mode_t> mask = parseStatusUmask(*status)) return *mask;
    }
  } catch (const std::exception&) {
    // No /proc: read it the old way below.
  }
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return mask;
}

mode_t newFileMode() {
  return 0666 & ~currentUmask();
}

int setFileMode(const QString& path, mode_t mode) {
  const FileDescriptor file =
      FileDescriptor::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (!file.isOpen()) return errno;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EINVAL;
  return changeFileMode(file.get(), mode);
}
