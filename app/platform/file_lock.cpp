#include "platform/file_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/process_state.h"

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

QByteArray processFile(qint64 pid, const char* name) {
  return "/proc/" + QByteArray::number(pid) + '/' + name;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The names of the entries of a folder of /proc; empty when it cannot be read.
QList<QByteArray> entriesOf(const QByteArray& folder) {
  QList<QByteArray> names;
  DIR* listing = ::opendir(folder.constData());
  if (!listing) return names;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] != '.') names.append(QByteArray(entry->d_name));
  }
  ::closedir(listing);
  return names;
}

// True when process `pid` has the file `file` open with an flock on it: the
// kernel lists the locks of an open file under "lock:" in the fdinfo of each
// descriptor that shares it, also in a child that inherited it.
bool holdsFlock(qint64 pid, const struct stat& file) {
  const QByteArray descriptors = processFile(pid, "fd");
  for (const QByteArray& name : entriesOf(descriptors)) {
    struct stat opened {};
    if (::stat((descriptors + '/' + name).constData(), &opened) != 0 || !sameFile(opened, file)) continue;
    const QByteArray info = readProcFile(QString::fromLatin1(processFile(pid, "fdinfo") + '/' + name), 65536);
    for (const QByteArray& line : info.split('\n')) {
      if (line.startsWith("lock:") && line.contains(" FLOCK ")) return true;
    }
  }
  return false;
}

// The process ids /proc lists, in its order.
QList<qint64> processIds() {
  QList<qint64> ids;
  for (const QByteArray& name : entriesOf("/proc")) {
    bool ok = false;
    const qint64 pid = name.toLongLong(&ok);
    if (ok && pid > 0) ids.append(pid);
  }
  return ids;
}

// The time the process started, in clock ticks after boot (the 22nd field of
// /proc/PID/stat).
QByteArray startTimeOf(qint64 pid) {
  const QList<QByteArray> fields = ProcessState::statFields(pid);
  // The fields after the name start with the 3rd, the state.
  constexpr qsizetype kStartTime = 22 - 3;
  return fields.size() > kStartTime ? fields.at(kStartTime) : QByteArray();
}

// True when the process runs the same program file as this one.
bool runsThisProgram(qint64 pid) {
  struct stat theirs {};
  struct stat ours {};
  return ::stat(processFile(pid, "exe").constData(), &theirs) == 0 && ::stat("/proc/self/exe", &ours) == 0 &&
         sameFile(theirs, ours);
}

// True when the lock file at `path` holds the record of process `pid`.
bool keepsRecordIn(qint64 pid, const QByteArray& path) {
  const QByteArray record = FileLock::holderRecord(pid);
  if (record.isEmpty()) return false;
  const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) return false;
  QByteArray start(static_cast<qsizetype>(record.size()), '\0');
  struct stat info {};
  const bool read = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
                    ::pread(descriptor, start.data(), static_cast<size_t>(start.size()), 0) == start.size();
  ::close(descriptor);
  return read && start == record;
}

// Writes this process's record at the start of the locked file, when that
// is a regular file, and after it the file's path: two lock files never hold
// the same bytes, so that no tool that joins files of the same bytes into
// one makes two locks one. A record that cannot be written only leaves the
// holder unnamed.
void keepRecord(int descriptor, const QByteArray& path) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return;
  QByteArray record = FileLock::holderRecord(::getpid());
  if (record.isEmpty()) return;
  record += "lock " + path + '\n';
  // Written over the old record first and cut after, so that a reader never
  // finds the file empty when the holder changes.
  if (::pwrite(descriptor, record.constData(), static_cast<size_t>(record.size()), 0) == record.size()) {
    [[maybe_unused]] const int cut = ::ftruncate(descriptor, record.size());
  }
}

// A lock this process holds: its file, by device and inode, the path it was
// taken by and the descriptor that holds it.
struct HeldLock {
  dev_t device;
  ino_t inode;
  QByteArray path;
  int descriptor;
};

// The locks this process holds, under one mutex: locks are taken and let go
// on the main thread and on workers. A lock is taken under it, so that no
// other thread finds the file locked before the lock is listed; a lock call
// may let another lock go meanwhile, hence a recursive one. Both live as long
// as the process, so that a lock let go while static objects are destroyed
// still finds them.
std::recursive_mutex& heldMutex() {
  static std::recursive_mutex* mutex = new std::recursive_mutex;
  return *mutex;
}
std::vector<HeldLock>& heldLocks() {
  static std::vector<HeldLock>* held = new std::vector<HeldLock>;
  return *held;
}

// The path a lock is known by among the locks this process holds.
QByteArray lockPathOf(const QString& path) {
  return QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

// Under heldMutex(): a descriptor of this process that holds the lock on the
// file `file` when that lock was taken only by paths other than `path`; -1
// when there is none. Such a lock is this process's own through a file that
// was linked to another name. A lock held by the same path excludes a second
// taker, as between processes.
int heldUnderAnotherPath(const struct stat& file, const QByteArray& path) {
  int found = -1;
  for (const HeldLock& held : heldLocks()) {
    if (held.device != file.st_dev || held.inode != file.st_ino) continue;
    if (held.path == path) return -1;
    found = held.descriptor;
  }
  return found;
}

}  // namespace

FileLock::~FileLock() {
  release();
}

FileLock::FileLock(FileLock&& other) noexcept : m_file(std::move(other.m_file)), m_error(other.m_error) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    m_file = std::move(other.m_file);
    m_error = other.m_error;
  }
  return *this;
}

void FileLock::release() noexcept {
  if (!m_file.isOpen()) return;
  {
    // No other lock may share the descriptor once it is closed.
    const std::lock_guard lock(heldMutex());
    std::erase_if(heldLocks(), [&](const HeldLock& held) { return held.descriptor == m_file.get(); });
  }
  m_file.reset();
}

QList<qint64> FileLock::lockersIn(const QByteArray& locks, quint64 device, quint64 inode) {
  // A line reads "1: FLOCK  ADVISORY  WRITE 4711 08:01:1234 0 EOF", with
  // "->" after the number for a lock that waits; the file is named by its
  // device (major:minor, in hexadecimal) and inode (in decimal).
  const QByteArray wanted = QByteArray::number(static_cast<qulonglong>(::major(device)), 16).rightJustified(2, '0') +
                            ':' +
                            QByteArray::number(static_cast<qulonglong>(::minor(device)), 16).rightJustified(2, '0');
  QList<qint64> onDevice;
  QList<qint64> elsewhere;
  for (const QByteArray& line : locks.split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 6 || fields.at(1) != "FLOCK") continue;
    const QList<QByteArray> file = fields.at(5).split(':');
    if (file.size() != 3 || file.at(2) != QByteArray::number(static_cast<qulonglong>(inode))) continue;
    bool ok = false;
    const qint64 pid = fields.at(4).toLongLong(&ok);
    if (!ok || pid <= 0) continue;
    QList<qint64>& list = file.at(0) + ':' + file.at(1) == wanted ? onDevice : elsewhere;
    if (!list.contains(pid)) list.append(pid);
  }
  for (const qint64 pid : elsewhere) {
    if (!onDevice.contains(pid)) onDevice.append(pid);
  }
  return onDevice;
}

QByteArray FileLock::holderRecord(qint64 pid) {
  const QByteArray started = startTimeOf(pid);
  if (started.isEmpty()) return {};
  return "Kivo lock holder " + QByteArray::number(pid) + " started " + started + '\n';
}

std::optional<FileLock::Holder> FileLock::holderOf(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat file {};
  if (::stat(native.constData(), &file) != 0) return std::nullopt;
  const QList<qint64> suggested = lockersIn(readProcFile(QStringLiteral("/proc/locks"), kLocksLimit), file.st_dev,
                                            file.st_ino);
  std::optional<qint64> holder;
  for (const qint64 pid : suggested) {
    if (holdsFlock(pid, file)) {
      holder = pid;
      break;
    }
  }
  if (!holder) {
    for (const qint64 pid : processIds()) {
      if (!suggested.contains(pid) && holdsFlock(pid, file)) {
        holder = pid;
        break;
      }
    }
  }
  if (!holder) return std::nullopt;
  const bool kivo = *holder == static_cast<qint64>(::getpid()) || runsThisProgram(*holder) ||
                    keepsRecordIn(*holder, native);
  return Holder{*holder, programOfProcess(*holder), kivo};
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
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) {
    taken.m_error = errno;
    return taken;
  }
  const QByteArray lockPath = lockPathOf(path);
  // One try: a lock of this process on the same file under another path is
  // shared (a descriptor of the same open file holds the same lock, and the
  // lock stays until the last one closes); otherwise the file's own lock.
  const auto attempt = [&]() -> int {
    const std::lock_guard lock(heldMutex());
    if (const int held = heldUnderAnotherPath(opened, lockPath); held >= 0) {
      FileDescriptor shared(::fcntl(held, F_DUPFD_CLOEXEC, 0));
      if (!shared.isOpen()) return errno;
      file = std::move(shared);
    } else if (const int code = tryLock(file.get()); code != 0) {
      return code;
    } else {
      keepRecord(file.get(), lockPath);
    }
    heldLocks().push_back(HeldLock{opened.st_dev, opened.st_ino, lockPath, file.get()});
    return 0;
  };
  const auto giveUp = std::chrono::steady_clock::now() + patience;
  int code = attempt();
  while (code == EWOULDBLOCK && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(kRetryInterval);
    code = attempt();
  }
  taken.m_error = code;
  if (code == 0) taken.m_file = std::move(file);
  return taken;
}
