#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace {

// How long a waiting taker sleeps between two tries.
constexpr std::chrono::milliseconds kRetryInterval{5};

// The most of /proc/locks read: a machine with more locks than this lists
// the holder of ours further on only in rare cases, and then none is named.
constexpr qint64 kLocksLimit = 1 << 20;

// Reads a small file of /proc whole; empty when it cannot be read.
QByteArray readProcFile(const QString& path, qint64 limit) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return {};
  QByteArray bytes;
  while (bytes.size() < limit) {
    const QByteArray piece = file.read(std::min<qint64>(65536, limit - bytes.size()));
    if (piece.isEmpty()) break;
    bytes += piece;
  }
  return bytes;
}

QString programOfProcess(qint64 pid) {
  return QString::fromUtf8(readProcFile(QStringLiteral("/proc/%1/comm").arg(pid), 256)).trimmed();
}

}  // namespace

bool FileLock::Holder::isKivo() const {
  return program == QLatin1String("Kivo") || pid == static_cast<qint64>(::getpid());
}

std::optional<FileLock::Holder> FileLock::holderIn(const QByteArray& locks, quint64 device, quint64 inode,
                                                   const std::function<QString(qint64 pid)>& programOf) {
  // A line reads "1: FLOCK  ADVISORY  WRITE 4711 08:01:1234 0 EOF", with
  // "->" after the number for a lock that waits; the file is named by its
  // device (major:minor, in hexadecimal) and inode (in decimal).
  const QByteArray wanted = QByteArray::number(static_cast<qulonglong>(::major(device)), 16).rightJustified(2, '0') +
                            ':' +
                            QByteArray::number(static_cast<qulonglong>(::minor(device)), 16).rightJustified(2, '0') +
                            ':' + QByteArray::number(static_cast<qulonglong>(inode));
  for (const QByteArray& line : locks.split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 6 || fields.at(1) == "->") continue;
    if (fields.at(1) != "FLOCK" || fields.at(5) != wanted) continue;
    bool ok = false;
    const qint64 pid = fields.at(4).toLongLong(&ok);
    if (!ok || pid <= 0) continue;
    return Holder{pid, programOf(pid)};
  }
  return std::nullopt;
}

std::optional<FileLock::Holder> FileLock::holderOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return holderIn(readProcFile(QStringLiteral("/proc/locks"), kLocksLimit), info.st_dev, info.st_ino,
                  programOfProcess);
}

int lockExclusivelyWithoutWaiting(int descriptor) {
  while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

FileLock FileLock::take(const QString& path, std::chrono::milliseconds patience, const LockCall& lock) {
  const LockCall& tryLock = lock ? lock : LockCall(lockExclusivelyWithoutWaiting);
  FileLock taken;
  FileDescriptor file =
      FileDescriptor::open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
  if (!file.isOpen()) {
    taken.m_error = errno;
    return taken;
  }
  const auto giveUp = std::chrono::steady_clock::now() + patience;
  int code = tryLock(file.get());
  while (code == EWOULDBLOCK && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(kRetryInterval);
    code = tryLock(file.get());
  }
  taken.m_error = code;
  if (code == 0) taken.m_file = std::move(file);
  return taken;
}
