#include "profile/file_reveal.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/event_wait.h"

namespace {

using namespace std::chrono_literals;

// The folder opener of "Dosya yöneticisinde göster" without a file manager on
// D-Bus: whatever this process has open without close-on-exec (a pipe, a
// socket pair like the one the network library keeps, a file), the opener
// holds only its three standard streams.
TEST(FileRevealTest, TheFolderOpenerHoldsOnlyItsStandardStreams) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  int pipeEnds[2];
  int pairEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pairEnds), 0);
  const std::vector<int> leaky = {pipeEnds[0], pipeEnds[1], pairEnds[0], pairEnds[1], ::open("/dev/null", O_RDWR)};
  for (const int fd : leaky) ASSERT_GE(fd, 3);

  FileReveal::openFolder(QUrl::fromLocalFile(folder.filePath(QStringLiteral("indirilen.bin"))),
                         QStringLiteral(KIVO_DESCRIPTOR_REPORT));
  // The opener has been started with what it holds by now; closing ours
  // cannot change that.
  for (const int fd : leaky) ::close(fd);

  // The opener is not waited for, so its report is: the bound is for a fault.
  const QString report = folder.filePath(QStringLiteral("descriptors"));
  ASSERT_TRUE(runEventsUntil([&] { return QFile::exists(report); }, 60s));
  QFile file(report);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), "0 1 2");
}

}  // namespace
