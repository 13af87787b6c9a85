#include "platform/folder_identity.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "platform/file_failure_text.h"
#include "platform/regular_file.h"
#include "platform/temporary_folder.h"

namespace {

constexpr quint64 kExt4 = 0xEF53;
constexpr quint64 kFat = 0x4d44;
constexpr quint64 kExFat = 0x2011BAB0;
constexpr quint64 kFuse = 0x65735546;

// A stick mounted again keeps its device where it is plugged in again, but
// FAT and exFAT number its folders anew, and FUSE gives it a new device: what
// can be compared across mounts is compared, what cannot leaves the folder
// perhaps the recorded one, and another file system at the path never is.
TEST(FolderIdentityTest, AFolderIsKnownAgainAcrossMountsAsFarAsItsFileSystemTells) {
  using Match = FolderIdentity::Match;
  struct Case {
    const char* name;
    FolderIdentity recorded;
    FolderIdentity found;
    Match match;
  };
  const Case cases[] = {
      {"ext4, the same folder", {2049, 77, kExt4}, {2049, 77, kExt4}, Match::Same},
      {"ext4, a folder made anew", {2049, 77, kExt4}, {2049, 78, kExt4}, Match::Other},
      {"ext4, the mount point left behind", {2065, 1, kExFat}, {2049, 77, kExt4}, Match::Other},
      {"FAT, mounted again", {2065, 905, kFat}, {2065, 12, kFat}, Match::Same},
      {"exFAT, mounted again", {2065, 905, kExFat}, {2065, 3, kExFat}, Match::Same},
      {"exFAT, plugged in elsewhere", {2065, 905, kExFat}, {2081, 905, kExFat}, Match::Perhaps},
      {"FUSE, mounted again", {41, 905, kFuse}, {52, 1, kFuse}, Match::Perhaps},
      {"another file system at the path", {41, 905, kFuse}, {41, 905, kExt4}, Match::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.recorded.match(c.found), c.match);
    const std::optional<FolderIdentity> read = FolderIdentity::fromText(c.recorded.text());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(), c.recorded.text());
  }
  for (const QByteArray& text : {QByteArray(""), QByteArray("1 2"), QByteArray("1 2 3 4"), QByteArray("1  2 3"),
                                 QByteArray("1 -2 3"), QByteArray("1 2 x"), QByteArray("99999999999999999999 1 2")}) {
    EXPECT_FALSE(FolderIdentity::fromText(text)) << text.constData();
  }
}

// The removal reaches the folder through no link and only when the folder at
// the path is the one resolved; a missing name in it is settled.
TEST(FolderIdentityTest, ANameGoesOnlyFromTheFolderItWasRecordedIn) {
  const TemporaryFolder folder(QStringLiteral("kivo-folder-identity-test-"));
  const QString real = folder.filePath(QStringLiteral("real"));
  const QString other = folder.filePath(QStringLiteral("other"));
  ASSERT_TRUE(QDir().mkdir(real));
  ASSERT_TRUE(QDir().mkdir(other));
  ASSERT_TRUE(QFile::link(real, folder.filePath(QStringLiteral("link"))));
  const ResolvedFolder resolved = resolveFolder(folder.filePath(QStringLiteral("link/.")));
  EXPECT_EQ(resolved.path, QFile::encodeName(QDir(real).canonicalPath()));
  EXPECT_THROW(resolveFolder(folder.filePath(QStringLiteral("missing"))), SystemError);

  const QByteArray name = ".kivo-1.download";
  const auto put = [&](const QString& in) { writeNewFile(in + QStringLiteral("/") + QString::fromLatin1(name), "b"); };
  put(real);
  put(other);
  EXPECT_EQ(removeNameInFolder(resolved.path, resolved.identity, name), NameRemoval::Removed);
  EXPECT_EQ(removeNameInFolder(resolved.path, resolved.identity, name), NameRemoval::Absent);

  // A link at the path, to a folder holding the name; then another folder.
  put(real);
  ASSERT_TRUE(QDir().rename(real, real + QStringLiteral("-away")));
  ASSERT_TRUE(QFile::link(other, real));
  EXPECT_EQ(removeNameInFolder(resolved.path, resolved.identity, name), NameRemoval::OtherFolder);
  EXPECT_EQ(removeNameInFolder(resolved.path, std::nullopt, name), NameRemoval::OtherFolder);
  ASSERT_TRUE(QFile::remove(real));
  ASSERT_TRUE(QDir().mkdir(real));
  put(real);
  EXPECT_EQ(removeNameInFolder(resolved.path, resolved.identity, name), NameRemoval::OtherFolder);
  EXPECT_TRUE(QFile::exists(other + QStringLiteral("/") + QString::fromLatin1(name)));
  EXPECT_TRUE(QFile::exists(real + QStringLiteral("/") + QString::fromLatin1(name)));
  // Nothing at the path.
  ASSERT_TRUE(QDir(real).removeRecursively());
  EXPECT_EQ(removeNameInFolder(resolved.path, resolved.identity, name), NameRemoval::OtherFolder);
  // The folder itself back in its place.
  ASSERT_TRUE(QDir().rename(real + QStringLiteral("-away"), real));
  EXPECT_EQ(removeNameInFolder(resolved.path, resolved.identity, name), NameRemoval::Removed);
}

}  // namespace
