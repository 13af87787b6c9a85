#include "platform/file_events.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/file_descriptor.h"
#include "platform/temporary_folder.h"

namespace {

using namespace std::chrono_literals;

// Only events that never come reach it.
constexpr std::chrono::milliseconds kWatchdog = 120s;

void writeFile(const QString& path, const QByteArray& bytes) {
  FileDescriptor file = FileDescriptor::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_TRUE(file.isOpen()) << path.toStdString();
  ASSERT_EQ(file.writeAll(bytes), 0);
  ASSERT_EQ(file.close(), 0);
}

int renameOver(const QString& from, const QString& to) {
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
}

// A folder with "ayarlar.json", a link to "dotfiles/ayarlar.json", and
// "öbür.json", a file beside it: the system's events come in order, so once
// a write of the other file is told, all that came before it has been told.
class FileEventsTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_events.isOpen());
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("dotfiles")));
    ASSERT_TRUE(QFile::link(m_target, m_file));
    writeFile(m_target, "{}");
    writeFile(m_other, "{}");
    EXPECT_EQ(m_events.watch({m_file, m_other}), (QSet<QString>{m_file, m_other}));
    EXPECT_EQ(m_events.watchedFiles(), (QSet<QString>{m_file, m_other}));
  }

  // Takes what the system tells until `file` is among it; what was told on
  // the way is added to m_told.
  bool takeUntilTold(const QString& file) {
    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    while (!m_told.contains(file)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      if (m_events.wait(left)) m_told += m_events.take();
    }
    return true;
  }

  // Writes the other file and takes what the system tells until that write.
  bool takeAll() {
    writeFile(m_other, R"({"b":1})");
    return takeUntilTold(m_other);
  }

  TemporaryFolder m_folder{QStringLiteral("kivo-file-events-test-")};
  const QString m_file = m_folder.filePath(QStringLiteral("ayarlar.json"));
  const QString m_target = m_folder.filePath(QStringLiteral("dotfiles/ayarlar.json"));
  const QString m_other = m_folder.filePath(QStringLiteral("öbür.json"));
  FileEvents m_events;
  QSet<QString> m_told;
};

// The file a link leads to, removed and made again, is told once its new
// writer has closed it, never while it is half written; a write in place is
// told from then on.
TEST_F(FileEventsTest, AFileMadeAgainBehindALinkIsToldOnceItsWriterHasClosedIt) {
  ASSERT_TRUE(QFile::remove(m_target));
  ASSERT_TRUE(takeAll());
  // The link leads nowhere now.
  EXPECT_TRUE(m_told.contains(m_file));
  EXPECT_FALSE(m_events.watchedFiles().contains(m_file));
  m_told.clear();

  FileDescriptor half = FileDescriptor::open(m_target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_TRUE(half.isOpen());
  ASSERT_EQ(half.writeAll(R"({"kivo.appe)"), 0);
  ASSERT_TRUE(takeAll());
  EXPECT_FALSE(m_told.contains(m_file)) << "told while half written";
  EXPECT_TRUE(m_events.watchedFiles().contains(m_file));

  ASSERT_EQ(half.writeAll(R"(arance":"dark"})"), 0);
  ASSERT_EQ(half.close(), 0);
  EXPECT_TRUE(takeUntilTold(m_file));
  m_told.clear();
  writeFile(m_target, R"({"a":2})");
  EXPECT_TRUE(takeUntilTold(m_file));
}

// A link on the way turned to a file in another folder: the way is followed
// anew, so the new file is told, also once replaced in its own folder, and
// the file the link led to before is no longer.
TEST_F(FileEventsTest, ALinkOnTheWayTurnedElsewhereIsFollowedAnew) {
  // ayarlar.json -> zincir/ayarlar.json -> dotfiles/ayarlar.json
  ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("zincir")));
  const QString middle = m_folder.filePath(QStringLiteral("zincir/ayarlar.json"));
  ASSERT_TRUE(QFile::link(m_target, middle));
  ASSERT_TRUE(QFile::remove(m_file));
  ASSERT_TRUE(QFile::link(middle, m_file));
  ASSERT_TRUE(takeAll());
  m_told.clear();

  // The middle link replaced by one into another folder.
  ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("başka")));
  const QString elsewhere = m_folder.filePath(QStringLiteral("başka/ayarlar.json"));
  writeFile(elsewhere, R"({"a":1})");
  const QString turned = middle + QStringLiteral(".yeni");
  ASSERT_TRUE(QFile::link(elsewhere, turned));
  ASSERT_EQ(renameOver(turned, middle), 0);
  ASSERT_TRUE(takeAll());
  EXPECT_TRUE(m_told.contains(m_file));
  m_told.clear();

  writeFile(m_target, R"({"eski":1})");
  ASSERT_TRUE(takeAll());
  EXPECT_FALSE(m_told.contains(m_file)) << "told for the file the link led to before";
  m_told.clear();

  const QString next = elsewhere + QStringLiteral(".yeni");
  writeFile(next, R"({"a":2})");
  ASSERT_EQ(renameOver(next, elsewhere), 0);
  EXPECT_TRUE(takeUntilTold(m_file));
}

// A wake from another thread ends a wait with nothing to take; a file
// dropped from the list is no longer told.
TEST_F(FileEventsTest, AWakeEndsAWaitAndADroppedFileIsNoLongerTold) {
  std::thread waker([this] { m_events.wake(); });
  EXPECT_FALSE(m_events.wait(kWatchdog));
  waker.join();

  EXPECT_TRUE(m_events.watch({m_other}).isEmpty());
  EXPECT_EQ(m_events.watchedFiles(), QSet<QString>{m_other});
  writeFile(m_target, R"({"a":1})");
  ASSERT_TRUE(takeAll());
  EXPECT_FALSE(m_told.contains(m_file));
}

}  // namespace
