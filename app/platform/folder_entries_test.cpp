/*
 * Checks createPrivateFolder(), pathExists(), removeFile() and the modification-time pair on a
 * temporary folder, including how each one treats symbolic links. Folder creation runs under
 * several umasks through UmaskScope. This shows that new folders end up 0700 while an existing
 * folder keeps its permissions. Failure cases compare both the SystemError code and its whole
 * message text.
 */
#include "platform/folder_entries.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <string>

#include "platform/file_failure_text.h"
#include "platform/regular_file.h"
#include "platform/temporary_folder.h"
#include "platform/umask_scope.h"

namespace {

TEST(FolderEntriesTest, MissingFoldersAreMadePrivateWhateverTheUmask) {
  TemporaryFolder folder(QStringLiteral("kivo-folder-entries-test-"));
  // 0777 would leave the new folders with no permissions at all.
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0777}}) {
    // The umask in octal names each outer folder, for example outer-22 for 022 and outer-777 for
    // 0777, so no two runs share a folder.
    const QString outer = folder.filePath(QStringLiteral("outer-%1").arg(mask, 0, 8));
    const QString inner = outer + QStringLiteral("/middle/inner");
    {
      UmaskScope scope(mask);
      // The umask is restored when the scope ends, before any permissions are read. The trailing
      // slash is removed by cleanPath before the walk.
      createPrivateFolder(inner + QLatin1Char('/'));
    }
    for (const QString& made : {outer, outer + QStringLiteral("/middle"), inner}) {
      EXPECT_TRUE(QFileInfo(made).isDir()) << made.toStdString();
      EXPECT_EQ(permissionBits(made), 0700u) << made.toStdString() << " umask " << mask;
    }
  }
}

TEST(FolderEntriesTest, AnExistingFolderKeepsItsPermissions) {
  TemporaryFolder folder(QStringLiteral("kivo-folder-entries-test-"));
  const QString existing = folder.filePath(QStringLiteral("shared"));
  ASSERT_TRUE(QDir().mkdir(existing));
  ASSERT_EQ(::chmod(QFile::encodeName(existing).constData(), 0755), 0);
  // An existing target is found by the first stat, so it is neither made nor given 0700.
  createPrivateFolder(existing);
  createPrivateFolder(existing + QStringLiteral("/own"));
  EXPECT_EQ(permissionBits(existing), 0755u);
  EXPECT_EQ(permissionBits(existing + QStringLiteral("/own")), 0700u);
}

// A file where a folder should be: either it is the folder asked for, or it
// stands on the way and the name below it cannot be examined.
TEST(FolderEntriesTest, AFileInTheWayFails) {
  TemporaryFolder folder(QStringLiteral("kivo-folder-entries-test-"));
  const QString file = folder.filePath(QStringLiteral("file"));
  writeNewFile(file, "x");
  // The first path is caught when stat finds the file itself. The second fails at stat of the
  // deepest path with ENOTDIR, before any folder is made.
  const struct {
    QString path;
    int code;
    std::string message;
  } cases[] = {
      {file, ENOTDIR, "create folder " + file.toStdString() + ": Not a directory"},
      {file + QStringLiteral("/below/deeper"), ENOTDIR,
       "examine " + file.toStdString() + "/below/deeper: Not a directory"},
  };
  for (const auto& c : cases) {
    try {
      createPrivateFolder(c.path);
      // Reached only if createPrivateFolder did not throw.
      ADD_FAILURE() << c.path.toStdString();
    } catch (const SystemError& error) {
      EXPECT_EQ(error.code(), c.code) << c.path.toStdString();
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  // The failed attempts must leave the file's content unchanged.
  EXPECT_EQ(readRegularFile(file, 10), QByteArray("x"));
}

// A folder with a file, a link to it, a dangling link and a subfolder.
class FolderEntriesNamesTest : public ::testing::Test {
protected:
  void SetUp() override {
    writeNewFile(file, "kept");
    ASSERT_TRUE(QFile::link(file, link));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("nowhere")), dangling));
    ASSERT_TRUE(QDir().mkdir(subfolder));
  }

  // Members are initialised in declaration order, so `folder` exists before the paths below are
  // built from it.
  TemporaryFolder folder{QStringLiteral("kivo-folder-entries-test-")};
  const QString file = folder.filePath(QStringLiteral("file"));
  const QString link = folder.filePath(QStringLiteral("link"));
  const QString dangling = folder.filePath(QStringLiteral("dangling"));
  const QString subfolder = folder.filePath(QStringLiteral("folder"));
};

TEST_F(FolderEntriesNamesTest, PathExistsFollowsLinks) {
  const struct {
    QString path;
    bool exists;
  } cases[] = {
      {file, true},
      {subfolder, true},
      {link, true},
      {dangling, false},
      {folder.filePath(QStringLiteral("missing")), false},
      {file + QStringLiteral("/below"), false},
  };
  // A path below a regular file fails stat with ENOTDIR, which pathExists reports as false like a
  // missing name.
  for (const auto& c : cases) EXPECT_EQ(pathExists(c.path), c.exists) << c.path.toStdString();
}

TEST_F(FolderEntriesNamesTest, RemoveFileRemovesTheNameOnly) {
  // Removing the link removes only the name, so its target keeps "kept".
  EXPECT_EQ(removeFile(link), 0);
  EXPECT_FALSE(QFileInfo(link).isSymLink());
  EXPECT_EQ(readRegularFile(file, 10), QByteArray("kept"));
  EXPECT_EQ(removeFile(dangling), 0);
  EXPECT_FALSE(QFileInfo(dangling).isSymLink());
  EXPECT_EQ(removeFile(file), 0);
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_EQ(removeFile(file), ENOENT);
  // unlink refuses a folder with EISDIR and leaves it in place.
  EXPECT_EQ(removeFile(subfolder), EISDIR);
  EXPECT_TRUE(QFileInfo(subfolder).isDir());
}

TEST_F(FolderEntriesNamesTest, AModificationTimeComesBackToTheNanosecond) {
  // A nonzero nanosecond part shows that the whole timespec is stored and read back, not just the
  // seconds.
  const timespec chosen{1'700'000'000, 123'456'789};
  // The time is set through the link and read through the file. Both calls follow links, so they
  // meet at the same file.
  setModificationTime(link, chosen);
  const timespec read = modificationTime(file);
  EXPECT_EQ(read.tv_sec, chosen.tv_sec);
  EXPECT_EQ(read.tv_nsec, chosen.tv_nsec);
  try {
    // stat of a dangling link fails with ENOENT, which is thrown with an "examine" message.
    modificationTime(dangling);
    ADD_FAILURE() << "a dangling link has no time";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_EQ(std::string(error.what()), "examine " + dangling.toStdString() + ": No such file or directory");
  }
  // utimensat also follows the dangling link and fails, so setting the time throws as well.
  EXPECT_THROW(setModificationTime(dangling, chosen), SystemError);
}

}  // namespace
