/*
 * Tests the rename and link helpers on a real temporary folder. One value-parameterized suite runs
 * the same cases on renameWithoutReplacing() and on the look-first fallback, so both are held to
 * one behaviour. That behaviour is to move into a free name, and to refuse any existing entry with
 * EEXIST while leaving both sides untouched. Separate tests check that linkFile() never takes a
 * used name. Another checks that a RenameHookScope's before hook sees each rename once, with its
 * paths, and only while the scope lives.
 */
#include "platform/file_rename.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include "platform/regular_file.h"
#include "platform/temporary_folder.h"

namespace {

using Rename = int (*)(const QString&, const QString&);

// The kernel's no-replace rename and the fallback for file systems without
// it must agree on every case.
class RenameWithoutReplacingTest : public ::testing::TestWithParam<Rename> {};

INSTANTIATE_TEST_SUITE_P(Both, RenameWithoutReplacingTest,
                         ::testing::Values(&renameWithoutReplacing, &renameWithoutReplacingByLooking),
                         [](const ::testing::TestParamInfo<Rename>& info) {
                           // The test names follow the order in Values: index 0 is
                           // renameWithoutReplacing, the first function listed.
                           return std::string(info.index == 0 ? "Kernel" : "ByLooking");
                         });

TEST_P(RenameWithoutReplacingTest, MovesIntoAFreeName) {
  TemporaryFolder folder(QStringLiteral("kivo-rename-test-"));
  const QString from = folder.filePath(QStringLiteral("from"));
  const QString to = folder.filePath(QStringLiteral("to"));
  writeNewFile(from, "moved");
  EXPECT_EQ(GetParam()(from, to), 0);
  EXPECT_FALSE(QFileInfo::exists(from));
  EXPECT_EQ(readRegularFile(to, 100), QByteArray("moved"));
  // `from` is gone after the move, so a second rename from it reports ENOENT rather than success
  // or EEXIST.
  EXPECT_EQ(GetParam()(from, folder.filePath(QStringLiteral("other"))), ENOENT);
}

TEST_P(RenameWithoutReplacingTest, AnythingAtTheNameIsKept) {
  TemporaryFolder folder(QStringLiteral("kivo-rename-test-"));
  const QString from = folder.filePath(QStringLiteral("from"));
  writeNewFile(from, "new");
  const QString file = folder.filePath(QStringLiteral("file"));
  writeNewFile(file, "old");
  const QString subfolder = folder.filePath(QStringLiteral("folder"));
  ASSERT_TRUE(QDir().mkdir(subfolder));
  const QString dangling = folder.filePath(QStringLiteral("dangling"));
  // The link points at a name that never exists, so a check that followed links would see `to` as
  // free. EEXIST for it shows that the check looks at the name itself.
  ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("nowhere")), dangling));

  for (const QString& to : {file, subfolder, dangling}) {
    // The same `from` serves every target because each refusal leaves it in place.
    EXPECT_EQ(GetParam()(from, to), EEXIST) << to.toStdString();
  }
  EXPECT_EQ(readRegularFile(from, 100), QByteArray("new"));
  EXPECT_EQ(readRegularFile(file, 100), QByteArray("old"));
  EXPECT_TRUE(QFileInfo(subfolder).isDir());
  EXPECT_TRUE(QFileInfo(dangling).isSymLink());
  // Nothing may have been created through the dangling link.
  EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("nowhere"))));
}

// A second name leads to the same file, and never takes the place of what
// is at that name already.
TEST(LinkFileTest, NamesTheFileAgainOnlyWhereTheNameIsFree) {
  TemporaryFolder folder(QStringLiteral("kivo-link-test-"));
  const QString file = folder.filePath(QStringLiteral("file"));
  writeNewFile(file, "linked");
  const QString second = folder.filePath(QStringLiteral("second"));
  ASSERT_EQ(linkFile(file, second), 0);
  // An equal inode shows that both names lead to one file rather than a copy.
  EXPECT_EQ(fileVersion(second)->inode, fileVersion(file)->inode);
  const QString taken = folder.filePath(QStringLiteral("taken"));
  writeNewFile(taken, "someone's");
  // A taken name is refused by link() itself, and its content must stay as written.
  EXPECT_EQ(linkFile(file, taken), EEXIST);
  EXPECT_EQ(readRegularFile(taken, 100), QByteArray("someone's"));
  EXPECT_EQ(linkFile(folder.filePath(QStringLiteral("missing")), folder.filePath(QStringLiteral("other"))), ENOENT);
}

// A test's hook sees each rename before it is made, once, with its paths,
// and none once its scope has ended.
TEST(RenameHookScopeTest, SeesEveryRenameBeforeItIsMade) {
  TemporaryFolder folder(QStringLiteral("kivo-rename-test-"));
  const QString from = folder.filePath(QStringLiteral("from"));
  const QString to = folder.filePath(QStringLiteral("to"));
  QStringList seen;
  // Each pass writes a fresh `from` and removes `to`, so the no-replace variants find the name
  // free and succeed.
  for (const Rename rename : {&renameFile, &renameWithoutReplacing, &renameWithoutReplacingByLooking}) {
    writeNewFile(from, "moved");
    QFile::remove(to);
    {
      const RenameHookScope hook([&](const QString& source, const QString& target) {
        // The hook records whether `from` still exists when it runs, so a call made after the
        // rename would be recorded as " after".
        seen << source + QStringLiteral(" -> ") + target + (QFileInfo::exists(from) ? " before" : " after");
      });
      EXPECT_EQ(rename(from, to), 0);
    }
    writeNewFile(from, "moved");
    // This rename happens after the scope has ended, so it must add nothing to `seen`.
    EXPECT_EQ(renameFile(from, to), 0);
  }
  const QString once = from + QStringLiteral(" -> ") + to + QStringLiteral(" before");
  // Each of the three functions adds exactly one "before" entry. renameWithoutReplacingByLooking
  // adds one too, even though it goes through renameFile, and no entry comes from the unhooked
  // renames.
  EXPECT_EQ(seen, (QStringList{once, once, once}));
}

}  // namespace
