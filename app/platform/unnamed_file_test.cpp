#include "platform/unnamed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>

#include "platform/regular_file.h"
#include "platform/temporary_folder.h"
#include "platform/umask_scope.h"

namespace {

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The file is in no folder while it fills, also when written again through
// its path, and it is private whatever the umask; once linked it stands in
// its folder with its content and mode, and a link never replaces what is
// there.
TEST(UnnamedFileTest, FillsWithoutANameAndIsLinkedInWithoutReplacing) {
  const TemporaryFolder folder(QStringLiteral("kivo-unnamed-file-test-"));
  if (!UnnamedFile::create(folder.path()).isOpen()) {
    GTEST_SKIP() << "the folder's file system makes no file without a name";
  }
  const UmaskScope umask(0277);
  const UnnamedFile file = UnnamedFile::create(folder.path());
  ASSERT_TRUE(file.isOpen());
  {
    QFile again(file.path());
    ASSERT_TRUE(again.open(QIODevice::WriteOnly)) << again.errorString().toStdString();
    again.write("the bytes");
  }
  EXPECT_EQ(entries(folder.path()), QStringList());
  struct stat info {};
  ASSERT_EQ(::fstat(file.descriptor(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_nlink, 0u);

  writeNewFile(folder.filePath(QStringLiteral("taken")), "already there");
  EXPECT_EQ(file.link(folder.filePath(QStringLiteral("taken"))), EEXIST);
  EXPECT_EQ(readRegularFile(folder.filePath(QStringLiteral("taken")), 100), QByteArray("already there"));
  ASSERT_EQ(file.link(folder.filePath(QStringLiteral("named"))), 0);
  EXPECT_EQ(readRegularFile(folder.filePath(QStringLiteral("named")), 100), QByteArray("the bytes"));
  EXPECT_EQ(entries(folder.path()), (QStringList{QStringLiteral("named"), QStringLiteral("taken")}));
}

// Where the file system makes no file without a name, none is made and
// errno says why, so that the caller names a file instead.
TEST(UnnamedFileTest, AFileSystemWithoutThemMakesNone) {
  const TemporaryFolder folder(QStringLiteral("kivo-unnamed-file-test-"));
  for (const int code : {EOPNOTSUPP, EISDIR}) {
    const UnnamedFileRefusal refusing(code);
    errno = 0;
    const UnnamedFile file = UnnamedFile::create(folder.path());
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(errno, code);
  }
  errno = 0;
  EXPECT_FALSE(UnnamedFile::create(folder.filePath(QStringLiteral("missing"))).isOpen());
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(entries(folder.path()), QStringList());
}

TEST(UnnamedFileTest, TellsThePathsOfFilesHeldOpen) {
  const struct {
    const char* path;
    bool heldOpen;
  } cases[] = {
      {"/proc/self/fd/7", true},
      {"/proc/self/fd/123", true},
      {"/proc/self/fd/", false},
      {"/proc/self/fd/7/.kivo-1.download", false},  // a file in a folder held open
      {"/proc/self/fd/7a", false},
      {"/proc/1/fd/7", false},
      {"/tmp/.kivo-1.download", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnnamedFile::isOpenFilePath(QString::fromUtf8(c.path)), c.heldOpen) << c.path;
  }
  EXPECT_FALSE(UnnamedFile::isOpenFilePath(QStringLiteral("/proc/self/fd/\u0663")));  // an Arabic-Indic three
}

}  // namespace
