#include "platform/unnamed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <atomic>
#include <cerrno>

#include "platform/file_mode.h"

namespace {

constexpr char kOpenFilePrefix[] = "/proc/self/fd/";

// The errno value a UnnamedFileRefusal answers with; 0 while none lives.
std::atomic<int> refusal{0};

}  // namespace

UnnamedFile UnnamedFile::create(const QString& folder) {
  if (const int code = refusal.load(); code != 0) {
    errno = code;
    return {};
  }
  FileDescriptor file =
      FileDescriptor::open(folder.isEmpty() ? QStringLiteral("/") : folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (!file.isOpen()) return {};
  // The umask may have taken the owner's own rights away, and the file is
  // opened again by its path for writing.
  if (const int code = changeFileMode(file.get(), 0600); code != 0) {
    errno = code;
    return {};
  }
  UnnamedFile made(std::move(file));
  // Without /proc the file cannot be opened again, nor given a name.
  struct stat held {};
  struct stat reached {};
  if (::fstat(made.descriptor(), &held) != 0) return {};
  if (::stat(QFile::encodeName(made.path()).constData(), &reached) != 0) return {};
  if (held.st_dev != reached.st_dev || held.st_ino != reached.st_ino) {
    errno = ENOENT;
    return {};
  }
  return made;
}

QString UnnamedFile::path() const {
  if (!isOpen()) return {};
  return QString::fromLatin1(kOpenFilePrefix) + QString::number(m_file.get());
}

int UnnamedFile::link(const QString& name) const {
  if (!isOpen()) return EBADF;
  // Linking the descriptor itself (AT_EMPTY_PATH) takes a privilege; its
  // path under /proc, followed, takes none.
  if (::linkat(AT_FDCWD, QFile::encodeName(path()).constData(), AT_FDCWD, QFile::encodeName(name).constData(),
               AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
  return errno;
}

bool UnnamedFile::isOpenFilePath(const QString& path) {
  const QLatin1String prefix(kOpenFilePrefix);
  if (!path.startsWith(prefix) || path.size() == prefix.size()) return false;
  for (qsizetype i = prefix.size(); i < path.size(); ++i) {
    if (path.at(i) < u'0' || path.at(i) > u'9') return false;
  }
  return true;
}

UnnamedFileRefusal::UnnamedFileRefusal(int code) {
  refusal.store(code);
}

UnnamedFileRefusal::~UnnamedFileRefusal() {
  refusal.store(0);
}
