#include "platform/user_folders.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/desktop_motion.h"
#include "platform/file_failure_text.h"
#include "platform/temporary_folder.h"
#include "platform/testing/folder_names.h"
#include "platform/testing/scoped_variable.h"

namespace {

using UserFolders::NativeFolders;
using UserFolders::Sources;

// An XDG value counts only when absolute; HOME comes from the account entry
// when it names no absolute folder.
TEST(UserFolders, FollowTheBaseDirectoryRules) {
  const auto account = [] { return std::optional<QByteArray>("/home/account"); };
  const auto noAccount = [] { return std::optional<QByteArray>(); };
  struct Case {
    const char* name;
    Sources sources;
    NativeFolders folders;
  };
  const NativeFolders underHome{"/home/h", "/home/h/.config", "/home/h/.local/share"};
  const NativeFolders underAccount{"/home/account", "/home/account/.config", "/home/account/.local/share"};
  const Case cases[] = {
      {"absolute values", {"/home/h", "/c", "/d", noAccount}, {"/home/h", "/c", "/d"}},
      {"unset values", {"/home/h", {}, {}, noAccount}, underHome},
      {"empty values", {"/home/h", "", "", noAccount}, underHome},
      {"relative values", {"/home/h", "config", "data/share", noAccount}, underHome},
      {"dot-relative values", {"/home/h", "./c", "../d", noAccount}, underHome},
      {"a tilde, which nobody expands", {"/home/h", "~/c", "~/d", noAccount}, underHome},
      {"a home with a slash at its end",
       {"/home/h/", {}, {}, noAccount},
       {"/home/h/", "/home/h/.config", "/home/h/.local/share"}},
      {"the root as home", {"/", {}, {}, noAccount}, {"/", "/.config", "/.local/share"}},
      {"HOME unset", {{}, {}, {}, account}, underAccount},
      {"HOME empty", {"", {}, {}, account}, underAccount},
      {"HOME relative", {"home", {}, {}, account}, underAccount},
      {"no home anywhere", {{}, {}, {}, noAccount}, {}},
      {"no home, absolute values", {{}, "/c", "/d", noAccount}, {"", "/c", "/d"}},
      {"an account entry with a relative folder", {{}, {}, {}, [] { return std::optional<QByteArray>("x"); }}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NativeFolders folders = UserFolders::decide(c.sources);
    EXPECT_EQ(folders.home, c.folders.home);
    EXPECT_EQ(folders.configHome, c.folders.configHome);
    EXPECT_EQ(folders.dataHome, c.folders.dataHome);
  }
}

// The process's folders do not move with the current folder when the
// variables are relative; the desktop's GTK settings follow the same rule.
TEST(UserFolders, RelativeVariablesOfTheProcessAreIgnored) {
  const TemporaryFolder home(QStringLiteral("kivo-home-"));
  const ScopedVariable homeVariable("HOME", QFile::encodeName(home.path()));
  const ScopedVariable config("XDG_CONFIG_HOME", "relative/config");
  const ScopedVariable data("XDG_DATA_HOME", "share");
  EXPECT_EQ(UserFolders::configHome(), home.path() + QStringLiteral("/.config"));
  EXPECT_EQ(UserFolders::dataHome(), home.path() + QStringLiteral("/.local/share"));
  EXPECT_EQ(gtkSettingsPath(), home.path() + QStringLiteral("/.config/gtk-3.0/settings.ini"));
}

TEST(UserFolders, WithoutAnyHomeKivoCannotStart) {
  const ScopedVariable homeVariable("HOME", std::nullopt);
  EXPECT_EQ(UserFolders::settleEnvironment({{}, {}, {}, [] { return std::optional<QByteArray>(); }}),
            "no home folder (HOME is not set, and the user's account names none)");
  EXPECT_EQ(std::getenv("HOME"), nullptr);
}

// Without HOME, the account entry names the home folder, for Qt and child
// processes too; relative XDG values leave the environment.
TEST(UserFolders, TheEnvironmentIsSettledFromTheAccountEntry) {
  const std::optional<QByteArray> account = UserFolders::accountHome();
  if (!account) GTEST_SKIP() << "this user has no account entry";
  const ScopedVariable homeVariable("HOME", std::nullopt);
  const ScopedVariable config("XDG_CONFIG_HOME", "relative");
  const ScopedVariable cache("XDG_CACHE_HOME", "/absolute/cache");
  EXPECT_EQ(UserFolders::home(), QFile::decodeName(*account));
  EXPECT_EQ(UserFolders::settleEnvironment(), std::nullopt);
  EXPECT_EQ(qgetenv("HOME"), *account);
  EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"));
  EXPECT_EQ(qgetenv("XDG_CACHE_HOME"), QByteArray("/absolute/cache"));
}

// A folder whose name is not UTF-8 is reached as it is: what is written
// through its path lands in it, and no look-alike with U+FFFD appears.
TEST(UserFolders, AFolderNamedInOtherBytesIsReachedAsItIs) {
  const TemporaryFolder root(QStringLiteral("kivo-bytes-"));
  const QByteArray native = QFile::encodeName(root.path()) + "/h\xff";
  ASSERT_EQ(::mkdir(native.constData(), 0700), 0);
  int error = -1;
  const QString path = UserFolders::qtPath(native + "/.config/Kivo", &error);
  ASSERT_FALSE(path.isEmpty());
  EXPECT_EQ(error, 0);
  ASSERT_TRUE(QDir().mkpath(path));
  QFile file(path + QStringLiteral("/a.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{}");
  file.close();
  struct stat info {};
  EXPECT_EQ(::stat((native + "/.config/Kivo/a.json").constData(), &info), 0);
  EXPECT_EQ(folderNames(QFile::encodeName(root.path())), QList<QByteArray>{"h\xff"});
  // The same folder is reached through the same descriptor again.
  EXPECT_EQ(UserFolders::qtPath(native), UserFolders::qtPath(native + "/"));
  // A folder in UTF-8 is its own path.
  EXPECT_EQ(UserFolders::qtPath("/home/h\xc3\xbc/x"), QStringLiteral("/home/h\u00fc/x"));
}

// A missing folder with such a name is made (0700) to be held; one that
// cannot be made is reported.
TEST(UserFolders, AMissingFolderNamedInOtherBytesIsMadeOrReported) {
  const TemporaryFolder root(QStringLiteral("kivo-bytes-"));
  const QByteArray base = QFile::encodeName(root.path());
  EXPECT_FALSE(UserFolders::qtPath(base + "/new/d\xfe/share").isEmpty());
  struct stat info {};
  ASSERT_EQ(::stat((base + "/new/d\xfe").constData(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  QFile blocker(root.filePath(QStringLiteral("file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  int error = 0;
  EXPECT_TRUE(UserFolders::qtPath(base + "/file/d\xfe", &error).isEmpty());
  EXPECT_EQ(error, ENOTDIR);
  const ScopedVariable data("XDG_DATA_HOME", base + "/file/d\xfe");
  EXPECT_EQ(UserFolders::settleEnvironment(),
            "cannot use the folder " + (base + "/file/d\xfe").toStdString() + " (Not a directory)");
}

// The files of a folder reached through a descriptor are named as the user
// knows them: the folder's own path, each byte that is not UTF-8 shown as
// U+FFFD, as the desktop's file managers show it. Other texts stay as they
// are.
TEST(UserFolders, TheFilesOfAFolderReachedThroughADescriptorAreNamedAsTheUserKnowsThem) {
  const TemporaryFolder root(QStringLiteral("kivo-bytes-"));
  const QByteArray native = QFile::encodeName(root.path()) + "/h\xff" "ome";
  ASSERT_EQ(::mkdir(native.constData(), 0700), 0);
  const QString held = UserFolders::qtPath(native);
  ASSERT_TRUE(held.startsWith(QStringLiteral("/proc/self/fd/")));
  const QString shown = root.path() + QStringLiteral("/h\uFFFDome");
  struct Case {
    QString text;
    QString expected;
  };
  const Case cases[] = {
      {held, shown},
      {held + QStringLiteral("/.config/Kivo/preferences.json"), shown + QStringLiteral("/.config/Kivo/preferences.json")},
      {QStringLiteral("write ") + held + QStringLiteral("/a.json: No space left on device"),
       QStringLiteral("write ") + shown + QStringLiteral("/a.json: No space left on device")},
      {held + QStringLiteral("/a ve ") + held + QStringLiteral("/b"), shown + QStringLiteral("/a ve ") + shown + QStringLiteral("/b")},
      // Not a path through a held folder.
      {held + QStringLiteral("7/x"), held + QStringLiteral("7/x")},
      {QStringLiteral("/proc/self/fd/x"), QStringLiteral("/proc/self/fd/x")},
      {QStringLiteral("/proc/self/fd/"), QStringLiteral("/proc/self/fd/")},
      {QStringLiteral("/home/ada/notlar.html"), QStringLiteral("/home/ada/notlar.html")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(UserFolders::shownPath(c.text), c.expected);
  }
  // A notice about one of its files says which file it is.
  EXPECT_EQ(fileFailureText(ENOENT, held + QStringLiteral("/yok.json")),
            QStringLiteral("dosya bulunamadı (") + shown + QStringLiteral("/yok.json)"));
  EXPECT_EQ(fileFailureText(ENOENT, native + "/yok\xe9.json"),
            QStringLiteral("dosya bulunamadı (") + shown + QStringLiteral("/yok\uFFFD.json)"));
}

}  // namespace
