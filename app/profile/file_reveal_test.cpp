#include "profile/file_reveal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/event_wait.h"
#include "platform/testing/scoped_variable.h"
#include "platform/user_folders.h"
#include "profile/download_entry.h"

namespace {

using namespace std::chrono_literals;

// The folder opener of "Dosya yöneticisinde göster" without a file manager on
// D-Bus: whatever this process has open without close-on-exec (a pipe, a
// socket pair like the one the network library keeps, a file), the opener
// holds only its three standard streams. It is given the folder's own bytes,
// also when they are not UTF-8 (a download in a home named so).
TEST(FileRevealTest, TheFolderOpenerGetsTheFoldersBytesAndHoldsOnlyItsStandardStreams) {
  for (const QByteArray& name : {QByteArray("indirilenler"), QByteArray("indirilenler-\xe9")}) {
    SCOPED_TRACE(name.toStdString());
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QByteArray folder = QFile::encodeName(root.path()) + '/' + name;
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    // Qt cannot remove a name that is not UTF-8; the folder goes by its bytes.
    const auto removal = qScopeGuard([&folder] {
      ::unlink((folder + "/descriptors").constData());
      ::rmdir(folder.constData());
    });
    int pipeEnds[2];
    int pairEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pairEnds), 0);
    const std::vector<int> leaky = {pipeEnds[0], pipeEnds[1], pairEnds[0], pairEnds[1], ::open("/dev/null", O_RDWR)};
    for (const int fd : leaky) ASSERT_GE(fd, 3);

    EXPECT_TRUE(FileReveal::openFolder(DownloadEntry::fileUrl(folder + "/indirilen.bin"),
                                       QStringLiteral(KIVO_DESCRIPTOR_REPORT)));
    // The opener has been started with what it holds by now; closing ours
    // cannot change that.
    for (const int fd : leaky) ::close(fd);

    // The opener is not waited for, so its report is: the bound is for a
    // fault. It is written into the folder the opener was given.
    const QString report = UserFolders::qtPath(folder) + QStringLiteral("/descriptors");
    ASSERT_TRUE(runEventsUntil([&] { return QFile::exists(report); }, 60s));
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), "0 1 2");
  }
}

// A D-Bus connection of the test's own, to `address`, ended with it: the
// session bus is connected once per process, to whatever address the process
// had then (a developer's desktop has a file manager on it).
class OwnBus {
public:
  explicit OwnBus(const QString& address)
      : m_name(QStringLiteral("kivo-file-reveal-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    QDBusConnection::connectToBus(address, m_name);
  }
  ~OwnBus() { QDBusConnection::disconnectFromBus(m_name); }
  OwnBus(const OwnBus&) = delete;
  OwnBus& operator=(const OwnBus&) = delete;
  QDBusConnection connection() const { return QDBusConnection(m_name); }

private:
  QString m_name;
};

// Where no file manager answers on D-Bus and no folder opener is in PATH,
// nothing is started and the caller hears at once that the folder was not
// shown.
TEST(FileRevealTest, SaysSoWhenNothingCanShowTheFolder) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QByteArray empty = QFile::encodeName(root.filePath(QStringLiteral("bin")));
  ASSERT_EQ(::mkdir(empty.constData(), 0700), 0);
  const ScopedVariable path("PATH", empty);
  const QUrl file = QUrl::fromLocalFile(root.filePath(QStringLiteral("indirilen.bin")));

  EXPECT_FALSE(FileReveal::openFolder(file));
  EXPECT_FALSE(FileReveal::openFolder(file, root.filePath(QStringLiteral("gone"))));
  const OwnBus none(QStringLiteral("unix:path=") + root.filePath(QStringLiteral("no-bus")));
  ASSERT_FALSE(none.connection().isConnected());
  bool notShown = false;
  FileReveal::showInFileManagerOn(none.connection(), file, [&] { notShown = true; });
  EXPECT_TRUE(notShown);
}

}  // namespace
