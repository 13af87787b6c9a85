/*
 * Checks DownloadFolder::named against a table of user-dirs.dirs texts, all read with the home
 * "/home/ada", and DownloadFolder::existing against real folders made in a temporary root. The
 * second test runs once for a plain home name and once for one whose bytes are not UTF-8, so the
 * lookup is shown to work on bytes. Each run sets HOME to that folder and clears XDG_CONFIG_HOME,
 * then expects user-dirs.dirs to be found in its ".config".
 */
#include "platform/download_folder.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/regular_file.h"
#include "platform/temporary_folder.h"
#include "platform/user_folders.h"
#include "platform/testing/scoped_variable.h"

namespace {

// The lines xdg-user-dirs writes, and the ways a hand-edited file differs.
TEST(DownloadFolder, IsTheFolderTheUserDirsFileNames) {
  // One row of the table: a name that labels a failure, the file's text, and the folder named()
  // must give.
  struct Case {
    const char* name;
    QByteArray text;
    // std::nullopt means named() must find no folder in the text.
    std::optional<QByteArray> folder;
  };
  const Case cases[] = {
      {"below the home", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Masaüstü\"\nXDG_DOWNLOAD_DIR=\"$HOME/İndirilenler\"\n",
       "/home/ada/İndirilenler"},
      {"an absolute folder", "XDG_DOWNLOAD_DIR=\"/data/in\"", "/data/in"},
      {"the home itself", "XDG_DOWNLOAD_DIR=\"$HOME/\"", "/home/ada/"},
      {"blanks around the key and the sign", "  XDG_DOWNLOAD_DIR = \"$HOME/d\"", "/home/ada/d"},
      {"escaped characters", "XDG_DOWNLOAD_DIR=\"$HOME/a \\\"b\\\" \\$c\"", "/home/ada/a \"b\" $c"},
      {"bytes that are not UTF-8", "XDG_DOWNLOAD_DIR=\"$HOME/\xfe\xff\"", "/home/ada/\xfe\xff"},
      {"the last line wins", "XDG_DOWNLOAD_DIR=\"/a\"\nXDG_DOWNLOAD_DIR=\"/b\"\n", "/b"},
      {"a later line of another form leaves the earlier", "XDG_DOWNLOAD_DIR=\"/a\"\nXDG_DOWNLOAD_DIR=\"x\"\n", "/a"},
      {"no download line", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt},
      {"an empty file", "", std::nullopt},
      {"a commented line", "#XDG_DOWNLOAD_DIR=\"/a\"", std::nullopt},
      {"a relative folder", "XDG_DOWNLOAD_DIR=\"Downloads\"", std::nullopt},
      {"a variable that only begins like HOME", "XDG_DOWNLOAD_DIR=\"$HOMEX/d\"", std::nullopt},
      {"an unquoted value", "XDG_DOWNLOAD_DIR=/a", std::nullopt},
      {"no closing quote", "XDG_DOWNLOAD_DIR=\"/a", std::nullopt},
      {"a longer key", "XDG_DOWNLOAD_DIRS=\"/a\"", std::nullopt},
  };
  // Every row runs even after a failure, and SCOPED_TRACE puts the row's name on each failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DownloadFolder::named(c.text, "/home/ada"), c.folder);
  }
}

// The inode of `native`, 0 when there is none.
ino_t inode(const QByteArray& native) {
  struct stat info {};
  return ::stat(native.constData(), &info) == 0 ? info.st_ino : 0;
}

// The folder is given only when it exists, also below a home whose name is
// not UTF-8, which Qt's file classes reach through a held descriptor.
TEST(DownloadFolder, ExistingIsGivenOnlyWhenThereIsOne) {
  TemporaryFolder root(QStringLiteral("kivo-download-folder-test-"));
  for (const QByteArray& name : {QByteArray("home"), QByteArray("h\xff\xfeome")}) {
    SCOPED_TRACE(name.toStdString());
    // Built from encodeName bytes, so the name's bytes reach the file system unchanged.
    const QByteArray home = QFile::encodeName(root.path()) + '/' + name;
    ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
    ASSERT_EQ(::mkdir((home + "/.config").constData(), 0700), 0);
    const ScopedVariable homeVariable("HOME", home);
    const ScopedVariable config("XDG_CONFIG_HOME", std::nullopt);

    EXPECT_EQ(DownloadFolder::existing(), QString()) << "no Downloads folder and no user-dirs.dirs";

    ASSERT_EQ(::mkdir((home + "/Downloads").constData(), 0700), 0);
    // Paths are compared by inode, not by text, because existing() gives a path for Qt's file
    // classes whose spelling may differ from the native bytes.
    EXPECT_EQ(inode(QFile::encodeName(DownloadFolder::existing())), inode(home + "/Downloads"));

    // The folder the desktop names counts, also when it is missing and
    // ~/Downloads exists.
    const QByteArray named = home + "/\xc4\xb0ndirilenler";
    writeNewFile(UserFolders::qtPath(home + "/.config") + QStringLiteral("/user-dirs.dirs"),
                 "XDG_DOWNLOAD_DIR=\"$HOME/\xc4\xb0ndirilenler\"\n");
    // A named folder that is missing gives nothing, even though ~/Downloads exists, because
    // ~/Downloads is used only when the file names no folder.
    EXPECT_EQ(DownloadFolder::existing(), QString());
    ASSERT_EQ(::mkdir(named.constData(), 0700), 0);
    EXPECT_EQ(inode(QFile::encodeName(DownloadFolder::existing())), inode(named));
  }
}

}  // namespace
