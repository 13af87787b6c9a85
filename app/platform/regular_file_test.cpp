/*
 * Tests the bounded file helpers against a private temporary folder. readRegularFile returns at
 * most its bound of bytes, refuses FIFOs and folders without blocking, and throws SystemError with
 * ENOENT on a missing path, as isRegularFile does. writeNewFile creates a file with mode 0600 and
 * throws rather than replace an existing one. readWholeRegularFile reports Read, TooLarge or
 * NotRegular, with empty bytes unless it read. Each test makes its own folder, removed with its
 * contents when the test ends.
 */
#include "platform/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>

#include <cerrno>

#include "platform/file_failure_text.h"
#include "platform/temporary_folder.h"

namespace {

TEST(RegularFileTest, ReadsThroughItsBound) {
  TemporaryFolder folder(QStringLiteral("kivo-file-test-"));
  const QString path = folder.filePath(QStringLiteral("a.html"));
  writeNewFile(path, QByteArray(100, 'a'));
  struct Case {
    qint64 bound;
    qsizetype expected;
  };
  // Bounds above, at and below the 100-byte size: 101 still gives 100, 99 cuts to 99, and 0 gives
  // an empty but present result.
  for (const Case c : {Case{1000, 100}, Case{101, 100}, Case{100, 100}, Case{99, 99}, Case{0, 0}}) {
    SCOPED_TRACE(c.bound);
    const auto bytes = readRegularFile(path, c.bound);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), c.expected);
  }
}

TEST(RegularFileTest, RefusesWhatIsNotARegularFileWithoutBlocking) {
  TemporaryFolder folder(QStringLiteral("kivo-file-test-"));
  const QString fifo = folder.filePath(QStringLiteral("pipe"));
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  // No writer ever opens the FIFO: a blocking open would hang the test.
  EXPECT_FALSE(readRegularFile(fifo, 10).has_value());
  EXPECT_FALSE(isRegularFile(fifo));
  EXPECT_FALSE(readRegularFile(folder.path(), 10).has_value());
  EXPECT_FALSE(isRegularFile(folder.path()));
}

TEST(RegularFileTest, MissingFileIsASystemError) {
  TemporaryFolder folder(QStringLiteral("kivo-file-test-"));
  const QString missing = folder.filePath(QStringLiteral("missing.html"));
  // Attempt 0 checks isRegularFile and attempt 1 readRegularFile; reaching FAIL means neither
  // threw.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      if (attempt == 0) {
        isRegularFile(missing);
      } else {
        (void)readRegularFile(missing, 10);
      }
      FAIL() << "a missing file must throw";
    } catch (const SystemError& error) {
      EXPECT_EQ(error.code(), ENOENT);
    }
  }
}

TEST(RegularFileTest, NewFileIsPrivateAndNeverReplacesAnother) {
  TemporaryFolder folder(QStringLiteral("kivo-file-test-"));
  const QString path = folder.filePath(QStringLiteral("document.html"));
  writeNewFile(path, QByteArrayLiteral("first"));
  struct stat info {};
  ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &info), 0);
  // Only the permission bits are compared; 0600 leaves group and others no access.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_THROW(writeNewFile(path, QByteArrayLiteral("second")), SystemError);
  // The refused second write must leave the first contents untouched.
  EXPECT_EQ(*readRegularFile(path, 100), QByteArrayLiteral("first"));
}

// A whole file is read only when it is a regular file within the limit and
// holds what its size says.
TEST(RegularFileTest, AWholeFileIsReadOnlyWithinItsLimitAndItsSize) {
  TemporaryFolder folder(QStringLiteral("kivo-file-test-"));
  const QString path = folder.filePath(QStringLiteral("list.json"));
  writeNewFile(path, QByteArray(100, 'a'));
  const QString fifo = folder.filePath(QStringLiteral("pipe"));
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  struct Case {
    const char* name;
    QString path;
    qint64 limit;
    WholeFile::Found found;
    qsizetype size;
  };
  // The 100-byte file is still read at a limit of 100 but is TooLarge at 99, with no bytes back. A
  // /proc file reports a size of 0 yet yields bytes, so it counts as not regular even under a
  // large limit.
  const Case cases[] = {
      {"within the limit", path, 1000, WholeFile::Found::Read, 100},
      {"at the limit", path, 100, WholeFile::Found::Read, 100},
      {"past the limit", path, 99, WholeFile::Found::TooLarge, 0},
      {"a FIFO", fifo, 100, WholeFile::Found::NotRegular, 0},
      {"a folder", folder.path(), 100, WholeFile::Found::NotRegular, 0},
      {"a file of the kernel's", QStringLiteral("/proc/self/environ"), 1'000'000, WholeFile::Found::NotRegular, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WholeFile whole = readWholeRegularFile(c.path, c.limit);
    EXPECT_EQ(whole.found, c.found);
    EXPECT_EQ(whole.bytes.size(), c.size);
  }
}

}  // namespace
