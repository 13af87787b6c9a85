#include "model/file_write_watch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "platform/event_wait.h"
#include "platform/file_descriptor.h"
#include "platform/temporary_folder.h"

namespace {

using namespace std::chrono_literals;

// Only a watch that never reports reaches it.
constexpr std::chrono::milliseconds kWatchdog = 120s;

// Writes `bytes` through one open of `path` (made when missing) with
// `flags`, and closes it.
void writeThrough(const QString& path, int flags, const QByteArray& bytes) {
  FileDescriptor file = FileDescriptor::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
  ASSERT_TRUE(file.isOpen()) << path.toStdString();
  ASSERT_EQ(file.writeAll(bytes), 0);
  ASSERT_EQ(file.close(), 0);
}

void writeInPlace(const QString& path, const QByteArray& bytes) {
  writeThrough(path, O_TRUNC, bytes);
}

// A folder with a watched file, "ayarlar.json", and what the watch told.
class FileWriteWatchTest : public testing::Test {
protected:
  // Watches `file` (the test's file, or another) and waits until the watch
  // has begun; what it told until then is forgotten.
  void startWatching(const QStringList& files) {
    m_watch.watch(files);
    ASSERT_TRUE(runEventsUntil([&] { return std::all_of(files.begin(), files.end(), [&](const QString& file) {
                                 return m_watch.watches(file);
                               }); },
                               kWatchdog));
    m_told.clear();
  }
  // Waits until the watch has told `count` changes of `file` since the last
  // clear.
  bool told(const QString& file, int count = 1) {
    return runEventsUntil([&] { return m_told.count(file) >= count; }, kWatchdog);
  }

  TemporaryFolder m_folder{QStringLiteral("kivo-file-write-watch-test-")};
  const QString m_file = m_folder.filePath(QStringLiteral("ayarlar.json"));
  QStringList m_told;
  FileWriteWatch m_watch{QStringLiteral("deneme dosyasının izlenmesi"), [this](const QString& file) {
                           EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                           m_told.append(file);
                         }};
};

// Every way a file is written or replaced is told, and the watch follows the
// file then in place: a later write over it is told too.
struct ChangeCase {
  const char* name;
  // How many links lead from the watched path to the file, each in a folder
  // of its own: none, a link, or a link to a link.
  int links;
  // Takes `file` away first, when given: the change is made once the watch
  // has told that.
  std::function<void(const QString& file)> takeAway;
  // Changes `file`, the file itself or the one the links lead to.
  std::function<void(const QString& file)> change;
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class Changes : public FileWriteWatchTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(Changes, AreToldAndTheFileIsFollowedOn) {
  const ChangeCase& c = GetParam();
  QString written = m_file;
  const QStringList folders = {QStringLiteral("dotfiles"), QStringLiteral("zincir")};
  for (int link = 0; link < c.links; ++link) {
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(folders[link]));
    const QString next = m_folder.filePath(folders[link] + QStringLiteral("/ayarlar.json"));
    ASSERT_TRUE(QFile::link(next, written));
    written = next;
  }
  // The watch's events come in order: once a write of a second file is
  // told, everything the change caused has been told.
  const QString other = m_folder.filePath(QStringLiteral("öbür.json"));
  writeInPlace(written, "{}");
  writeInPlace(other, "{}");
  startWatching({m_file, other});

  if (c.takeAway) {
    c.takeAway(written);
    ASSERT_TRUE(told(m_file));
    m_told.clear();
  }
  c.change(written);
  ASSERT_TRUE(told(m_file));
  writeInPlace(other, R"({"b":1})");
  ASSERT_TRUE(told(other));
  m_told.clear();
  writeInPlace(written, R"({"a":2})");
  EXPECT_TRUE(told(m_file));
}

void writeOver(const QString& file) {
  writeInPlace(file, R"({"a":1})");
}

void append(const QString& file) {
  writeThrough(file, O_APPEND, "\n");
}

// A new file written beside `file` and renamed over it.
void renameOver(const QString& file) {
  const QString next = file + QStringLiteral(".yeni");
  writeInPlace(next, R"({"a":1})");
  ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(file).constData()), 0);
}

void moveTheFileAway(const QString& file) {
  ASSERT_TRUE(QFile::rename(file, file + QStringLiteral("~")));
}

void removeTheFile(const QString& file) {
  ASSERT_TRUE(QFile::remove(file));
}

void moveAwayAndMakeAgain(const QString& file) {
  moveTheFileAway(file);
  writeOver(file);
}

void removeAndMakeAgain(const QString& file) {
  removeTheFile(file);
  writeOver(file);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Changes,
    testing::Values(
        ChangeCase{"WrittenOverInPlace", 0, nullptr, writeOver}, ChangeCase{"Appended", 0, nullptr, append},
        ChangeCase{"RenamedOver", 0, nullptr, renameOver},
        ChangeCase{"MovedAwayAndMadeAgain", 0, nullptr, moveAwayAndMakeAgain},
        ChangeCase{"RemovedAndMadeAgain", 0, nullptr, removeAndMakeAgain},
        ChangeCase{"ItsLinksFileWrittenOverInPlace", 1, nullptr, writeOver},
        ChangeCase{"ItsLinksFileRenamedOverInItsFolder", 1, nullptr, renameOver},
        ChangeCase{"ItsLinksFileMovedAwayAndMadeAgain", 1, nullptr, moveAwayAndMakeAgain},
        ChangeCase{"ItsLinksFileRemovedAndMadeAgain", 1, nullptr, removeAndMakeAgain},
        ChangeCase{"ItsLinksFileMovedAwayThenMadeAgain", 1, moveTheFileAway, writeOver},
        ChangeCase{"ItsLinksFileRemovedThenMadeAgain", 1, removeTheFile, writeOver},
        ChangeCase{"AChainsFileWrittenOverInPlace", 2, nullptr, writeOver},
        ChangeCase{"AChainsFileRenamedOverInItsFolder", 2, nullptr, renameOver},
        ChangeCase{"AChainsFileRemovedAndMadeAgain", 2, nullptr, removeAndMakeAgain},
        ChangeCase{"AChainsFileRemovedThenMadeAgain", 2, removeTheFile, writeOver}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// A file being written is told once its writer has closed it, never while
// it is half written. The watch's events come in order: the close of a
// second file, told, comes after the first file's writes.
TEST_F(FileWriteWatchTest, AFileIsToldOnlyOnceItsWriterHasClosedIt) {
  const QString other = m_folder.filePath(QStringLiteral("öbür.json"));
  writeInPlace(m_file, "{}");
  writeInPlace(other, "{}");
  startWatching({m_file, other});

  FileDescriptor half = FileDescriptor::open(m_file, O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_TRUE(half.isOpen());
  ASSERT_EQ(half.writeAll(R"({"kivo.appe)"), 0);
  writeInPlace(other, R"({"b":1})");
  ASSERT_TRUE(told(other));
  EXPECT_EQ(m_told.count(m_file), 0) << "told while half written";

  ASSERT_EQ(half.writeAll(R"(arance":"dark"})"), 0);
  ASSERT_EQ(half.close(), 0);
  EXPECT_TRUE(told(m_file));
}

// A file that is not there yet is watched in its folder, and told once it is
// written there; a file dropped from the list is no longer told.
TEST_F(FileWriteWatchTest, FollowsAFileMadeLaterAndForgetsOneDropped) {
  const QString other = m_folder.filePath(QStringLiteral("öbür.json"));
  writeInPlace(other, "{}");
  startWatching({other});
  m_watch.watch({other, m_file});
  writeInPlace(m_file, "{}");
  ASSERT_TRUE(told(m_file));

  m_watch.watch({m_file});
  ASSERT_TRUE(runEventsUntil([&] { return !m_watch.watches(other); }, kWatchdog));
  m_told.clear();
  writeInPlace(other, R"({"b":1})");
  writeInPlace(m_file, R"({"a":1})");
  ASSERT_TRUE(told(m_file));
  EXPECT_EQ(m_told.count(other), 0);
}

}  // namespace
