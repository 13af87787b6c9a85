#include "platform/file_lock.h"

#include <QFile>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/child_process.h"
#include "platform/temporary_folder.h"

namespace {

constexpr std::chrono::milliseconds kWatchdog{120'000};

QString commandOf(qint64 pid) {
  QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// util-linux's flock, holding the lock on `path` for a shell it starts; the
// shell inherits the lock and keeps it once flock has been killed, until this
// object goes. The kernel's list of locks still names flock, which is gone.
class InheritedLock {
public:
  explicit InheritedLock(const QString& path) {
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) throw SystemError(errno, "pipe");
    m_keep = input[1];
    ChildProcess::Options options;
    options.errorStream = ChildProcess::ErrorStream::Discard;
    options.inputDescriptor = input[0];
    ChildProcess flock("/usr/bin/flock", {path.toStdString(), "-c", "echo $$; exec cat"}, options);
    ::close(input[0]);
    m_flock = flock.pid();
    // The shell's first line says it runs with the lock; the stop kills flock
    // and waits for its end.
    std::stop_source stop;
    std::string line;
    flock.run(ChildProcess::Clock::now() + kWatchdog,
              [&](std::string_view chunk) {
                line += chunk;
                if (line.find('\n') != std::string::npos) stop.request_stop();
              },
              stop.get_token());
    m_shell = std::stoll(line);
  }
  // The shell (by now cat) ends at the end of its input.
  ~InheritedLock() { ::close(m_keep); }

  qint64 flockPid() const { return m_flock; }
  qint64 shellPid() const { return m_shell; }

private:
  int m_keep = -1;
  qint64 m_flock = 0;
  qint64 m_shell = 0;
};

// A child of this process, running this very program file, that holds the
// lock on `path` with a bare flock() (no record in the file) until this
// object goes.
class ForkedHolder {
public:
  explicit ForkedHolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) throw SystemError(errno, "pipe");
    m_pid = ::fork();
    if (m_pid == 0) {
      // Only calls that are safe after fork() in a process with threads.
      ::close(ready[0]);
      ::close(release[1]);
      const int file = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      char byte = 'h';
      if (file < 0 || ::flock(file, LOCK_EX) != 0 || ::write(ready[1], &byte, 1) != 1) ::_exit(1);
      while (true) {
        const ssize_t got = ::read(release[0], &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR)) ::_exit(0);
      }
    }
    ::close(ready[1]);
    ::close(release[0]);
    m_release = release[1];
    char byte = 0;
    m_held = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~ForkedHolder() { letGo(); }
  void letGo() {
    if (m_release < 0) return;
    ::close(m_release);
    m_release = -1;
    ::waitpid(static_cast<pid_t>(m_pid), nullptr, 0);
  }

  bool held() const { return m_held; }
  qint64 pid() const { return m_pid; }

private:
  qint64 m_pid = -1;
  int m_release = -1;
  bool m_held = false;
};

// True when a child process can take the lock on `path` without waiting.
bool anotherProcessCanLock(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  const pid_t child = ::fork();
  if (child == 0) {
    // Only calls that are safe after fork() in a process with threads.
    const int file = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    ::_exit(file >= 0 && ::flock(file, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FileLock, ExcludesASecondTakerUntilTheFirstLetsGo) {
  const TemporaryFolder folder(QStringLiteral("kivo-lock-"));
  const QString path = folder.filePath(QStringLiteral("x.lock"));
  std::optional<FileLock> first = FileLock::take(path);
  ASSERT_TRUE(first->held());
  EXPECT_EQ(first->error(), 0);
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const FileLock second = FileLock::take(path, std::chrono::milliseconds(20));
  EXPECT_FALSE(second.held());
  EXPECT_EQ(second.error(), EWOULDBLOCK);

  first.reset();
  EXPECT_TRUE(FileLock::take(path).held());
}

// A tool that joins files of the same bytes may link one lock file to
// another: the lock this process holds through one is held through the other
// at once, never waited for nor named as another's, and stays until both let
// go, so that other processes are kept out all the while.
TEST(FileLock, ALockFileLinkedToAnotherThisProcessHoldsIsHeldAlready) {
  const TemporaryFolder folder(QStringLiteral("kivo-lock-"));
  const QString first = folder.filePath(QStringLiteral("kivo.lock"));
  const QString second = folder.filePath(QStringLiteral("preferences.json.lock"));
  std::optional<FileLock> held = FileLock::take(first);
  ASSERT_TRUE(held->held());
  ASSERT_EQ(::link(QFile::encodeName(first).constData(), QFile::encodeName(second).constData()), 0);

  std::optional<FileLock> linked = FileLock::take(second);
  EXPECT_TRUE(linked->held());
  EXPECT_EQ(linked->error(), 0);
  // The same path is still one lock that excludes a second taker.
  EXPECT_EQ(FileLock::take(second).error(), EWOULDBLOCK);
  EXPECT_EQ(FileLock::take(first).error(), EWOULDBLOCK);
  EXPECT_FALSE(anotherProcessCanLock(second));

  held.reset();
  EXPECT_FALSE(anotherProcessCanLock(first)) << "the linked lock still holds";
  linked.reset();
  EXPECT_TRUE(anotherProcessCanLock(first));
  // Once both are gone, the path is taken anew.
  EXPECT_TRUE(FileLock::take(second).held());
}

TEST(FileLock, AFifoInThePlaceOfTheFileNeverBlocks) {
  const TemporaryFolder folder(QStringLiteral("kivo-lock-"));
  const QString path = folder.filePath(QStringLiteral("x.lock"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  // Reaching the next line at all is the test: an open that waited for a
  // reader would hang here.
  const FileLock lock = FileLock::take(path);
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(FileLock, AMissingFolderIsReported) {
  const TemporaryFolder folder(QStringLiteral("kivo-lock-"));
  const FileLock lock = FileLock::take(folder.filePath(QStringLiteral("no/x.lock")));
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(lock.error(), ENOENT);
}

// The kernel's list names the holders of a file by device and inode; btrfs
// and overlayfs list another device than stat() gives, so a line with the
// inode alone still suggests its process, after those on the device.
TEST(FileLockHolder, IsSuggestedByTheKernelsListByInodeWithTheDeviceFirst) {
  const QByteArray locks =
      "1: POSIX  ADVISORY  WRITE 300 08:01:77 0 EOF\n"
      "2: FLOCK  ADVISORY  WRITE 400 08:01:78 0 EOF\n"
      "2: -> FLOCK  ADVISORY  WRITE 401 08:01:77 0 EOF\n"
      "3: FLOCK  ADVISORY  WRITE 500 00:2d:77 0 EOF\n"
      "4: FLOCK  ADVISORY  WRITE 600 08:01:77 0 EOF\n"
      "5: OFDLCK ADVISORY  WRITE -1 08:01:77 0 EOF\n"
      "6: FLOCK  ADVISORY  WRITE 700 08:01:177 0 EOF\n";
  struct Case {
    dev_t device;
    quint64 inode;
    QList<qint64> lockers;
  };
  for (const Case& c : {Case{makedev(8, 1), 77, {600, 500}}, Case{makedev(0, 0x2d), 77, {500, 600}},
                        // An overlay's own device, which the list never shows.
                        Case{makedev(0, 0x91), 77, {500, 600}}, Case{makedev(8, 1), 78, {400}},
                        Case{makedev(8, 1), 7, {}}, Case{makedev(8, 1), 79, {}}}) {
    SCOPED_TRACE(c.inode);
    EXPECT_EQ(FileLock::lockersIn(locks, c.device, c.inode), c.lockers);
  }
  EXPECT_EQ(FileLock::lockersIn({}, makedev(8, 1), 77), QList<qint64>());
}

// flock(1) started `flock FILE sh`, and was then killed: its shell keeps the
// lock. The holder named is the shell, never the id of the dead flock, which
// a new process may have taken by now.
TEST(FileLockHolder, IsTheLivingProcessThatKeepsTheLock) {
  const TemporaryFolder folder(QStringLiteral("kivo-lock-"));
  const QString path = folder.filePath(QStringLiteral("x.lock"));
  const InheritedLock held(path);
  ASSERT_FALSE(FileLock::take(path).held());
  const std::optional<FileLock::Holder> holder = FileLock::holderOf(path);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->pid, held.shellPid());
  EXPECT_NE(holder->pid, held.flockPid());
  EXPECT_FALSE(holder->isKivo());
}

// Another process of this program file is a Kivo process, whatever its
// command is called; once it lets go, nobody holds the lock.
TEST(FileLockHolder, RunningThisProgramFileIsKivo) {
  const TemporaryFolder folder(QStringLiteral("kivo-lock-"));
  const QString path = folder.filePath(QStringLiteral("x.lock"));
  ForkedHolder child(path);
  ASSERT_TRUE(child.held());
  const std::optional<FileLock::Holder> holder = FileLock::holderOf(path);
  ASSERT_TRUE(holder);
  EXPECT_EQ(*holder, (FileLock::Holder{child.pid(), commandOf(child.pid()), true}));
  child.letGo();
  EXPECT_FALSE(FileLock::holderOf(path));
}

// Any other program is Kivo only by its record in the lock file, and only
// when the record names that very process: its id and its start time.
TEST(FileLockHolder, IsKivoByItsRecordInTheLockFile) {
  const TemporaryFolder folder(QStringLiteral("kivo-lock-"));
  const QString path = folder.filePath(QStringLiteral("x.lock"));
  const InheritedLock held(path);
  const QByteArray record = FileLock::holderRecord(held.shellPid());
  ASSERT_FALSE(record.isEmpty());
  QByteArray wrongStart = record;
  wrongStart.insert(wrongStart.size() - 1, '0');
  struct Case {
    const char* name;
    QByteArray contents;
    bool kivo;
  };
  for (const Case& c : {Case{"none", "", false}, Case{"the holder's", record, true},
                        Case{"another start", wrongStart, false},
                        Case{"a living process that does not hold it", FileLock::holderRecord(::getpid()), false},
                        Case{"the holder's with more after it", record + "old record\n", true}}) {
    SCOPED_TRACE(c.name);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.contents);
    file.close();
    const std::optional<FileLock::Holder> holder = FileLock::holderOf(path);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->pid, held.shellPid());
    EXPECT_EQ(holder->isKivo(), c.kivo);
  }
}

// The holder writes its record over whatever the file held, followed by the
// file's path, so that two lock files of one process never hold the same
// bytes.
TEST(FileLock, TheHolderKeepsItsRecordInTheFile) {
  const TemporaryFolder folder(QStringLiteral("kivo-lock-"));
  const QString path = folder.filePath(QStringLiteral("x.lock"));
  const QString other = folder.filePath(QStringLiteral("y.lock"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(200, 'x'));
  }
  const FileLock lock = FileLock::take(path);
  ASSERT_TRUE(lock.held());
  const FileLock otherLock = FileLock::take(other);
  ASSERT_TRUE(otherLock.held());
  const auto contents = [](const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  EXPECT_EQ(contents(path), FileLock::holderRecord(::getpid()) + "lock " + QFile::encodeName(path) + '\n');
  EXPECT_NE(contents(path), contents(other));
}

}  // namespace
