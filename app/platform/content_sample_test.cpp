#include "platform/content_sample.h"

#include <QFile>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <optional>

#include "platform/temporary_folder.h"
#include "platform/testing/file_contents.h"

namespace {

using TestFiles::writeBytes;

// Bytes that differ from block to block.
QByteArray pattern(qint64 size) {
  QByteArray bytes(size, '\0');
  for (qint64 i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 4'096) % 251);
  return bytes;
}

// The sample tells a file from another of its size whose content differs
// where it reads, whatever the file's times say; a large file is read in
// spread blocks only, the first and the last among them.
TEST(ContentSampleTest, TellsContentApartWhereverItReads) {
  const TemporaryFolder folder(QStringLiteral("kivo-content-sample-test-"));
  const QString original = folder.filePath(QStringLiteral("original"));
  const QString other = folder.filePath(QStringLiteral("other"));
  constexpr qint64 kMebibyte = 1'048'576;
  struct Case {
    const char* name;
    qint64 size;
    qint64 changedAt;  // the byte that differs; -1: none
    bool differs;
  };
  const Case cases[] = {
      {"empty files", 0, -1, false},
      {"the same small file", 1'000, -1, false},
      {"a small file, one byte apart", 1'000, 999, true},
      {"a file of 1 MiB, read whole", kMebibyte, kMebibyte / 2 + 3, true},
      {"a large file, its first byte apart", 5 * kMebibyte + 17, 0, true},
      {"a large file, its last byte apart", 5 * kMebibyte + 17, 5 * kMebibyte + 16, true},
      {"a large file, apart where no block reads", 5 * kMebibyte + 17, 65'536 + 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bytes = pattern(c.size);
    writeBytes(original, bytes);
    if (c.changedAt >= 0) bytes[c.changedAt] = static_cast<char>(bytes[c.changedAt] ^ 0x5a);
    writeBytes(other, bytes);
    // A copy's times, or those a rename stamps, say nothing.
    const timespec times[2] = {{1, 0}, {1'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(other).constData(), times, 0), 0);
    const std::optional<QByteArray> first = contentSample(original);
    const std::optional<QByteArray> second = contentSample(other);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), 64);
    EXPECT_EQ(*first != *second, c.differs);
  }
  // The size is part of the sample: a file one byte longer differs.
  writeBytes(original, "abc");
  writeBytes(other, QByteArray("abc\0", 4));
  EXPECT_NE(contentSample(original), contentSample(other));
}

TEST(ContentSampleTest, OnlyARegularFileHasOne) {
  const TemporaryFolder folder(QStringLiteral("kivo-content-sample-test-"));
  const QString fifo = folder.filePath(QStringLiteral("fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_FALSE(contentSample(fifo));
  EXPECT_FALSE(contentSample(folder.path()));
  EXPECT_FALSE(contentSample(folder.filePath(QStringLiteral("missing"))));
}

}  // namespace
