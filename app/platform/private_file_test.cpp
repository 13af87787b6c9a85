#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include "platform/file_failure_text.h"
#include "platform/file_mode.h"
#include "platform/regular_file.h"
#include "platform/temporary_folder.h"
#include "platform/umask_scope.h"

namespace {

TEST(PrivateFileTest, NewFileIsOwnerOnlyWhateverTheUmask) {
  TemporaryFolder folder(QStringLiteral("kivo-private-file-test-"));
  // 0277 would leave the owner unable to write the file again.
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
    const QString path = folder.filePath(QStringLiteral("file-%1").arg(mask, 0, 8));
    UmaskScope scope(mask);
    FileDescriptor file = createPrivateFile(path);
    ASSERT_TRUE(file.isOpen()) << mask;
    EXPECT_EQ(file.writeAll(QByteArrayView("x")), 0);
    EXPECT_EQ(permissionBits(path), 0600u) << mask;
  }
}

// On a file system without permission bits the new file, and a whole
// replacement, keep what the file system gives them; any other failure of
// the mode change fails them and leaves nothing behind.
TEST(PrivateFileTest, AModeTheFileSystemCannotSetIsNoFailure) {
  TemporaryFolder folder(QStringLiteral("kivo-private-file-test-"));
  const struct {
    int answer;
    bool made;
  } cases[] = {{ENOSYS, true}, {EOPNOTSUPP, true}, {EPERM, true}, {EIO, false}, {EACCES, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.answer));
    // The umask leaves what the file system would give such a file.
    UmaskScope scope(022);
    const FileModeCallScope refusing([answer = c.answer](int, mode_t) {
      errno = answer;
      return -1;
    });
    const QString path = folder.filePath(QStringLiteral("new-%1").arg(c.answer));
    FileDescriptor file = createPrivateFile(path);
    const int code = errno;
    EXPECT_EQ(file.isOpen(), c.made);
    EXPECT_EQ(QFileInfo::exists(path), c.made);
    if (c.made) {
      EXPECT_EQ(permissionBits(path), 0600u & ~022u);
    } else {
      EXPECT_EQ(code, c.answer);
    }

    const QString replaced = folder.filePath(QStringLiteral("replaced-%1").arg(c.answer));
    if (c.made) {
      replaceFileAtomically(replaced, "new");
      EXPECT_EQ(readRegularFile(replaced, 16), QByteArray("new"));
    } else {
      EXPECT_THROW(replaceFileAtomically(replaced, "new"), SystemError);
      EXPECT_FALSE(QFileInfo::exists(replaced));
    }
  }
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".tmp")), QStringList());
}

// Whatever holds the name stays as it was, and a link is never followed to
// create or open its target.
TEST(PrivateFileTest, SomethingAtThePathIsNeverOpenedNorFollowed) {
  TemporaryFolder folder(QStringLiteral("kivo-private-file-test-"));
  const QString existing = folder.filePath(QStringLiteral("existing"));
  writeNewFile(existing, "kept");
  const QString linkToExisting = folder.filePath(QStringLiteral("link"));
  const QString dangling = folder.filePath(QStringLiteral("dangling"));
  const QString nowhere = folder.filePath(QStringLiteral("nowhere"));
  ASSERT_TRUE(QFile::link(existing, linkToExisting));
  ASSERT_TRUE(QFile::link(nowhere, dangling));

  for (const QString& path : {existing, linkToExisting, dangling}) {
    errno = 0;
    const FileDescriptor file = createPrivateFile(path);
    EXPECT_FALSE(file.isOpen()) << path.toStdString();
    EXPECT_EQ(errno, EEXIST) << path.toStdString();
  }
  EXPECT_EQ(readRegularFile(existing, 100), QByteArray("kept"));
  EXPECT_EQ(permissionBits(existing), 0600u);
  EXPECT_FALSE(QFileInfo::exists(nowhere));
}

QStringList namesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A file kept elsewhere behind a link (as dotfile set-ups do) stays behind its
// link: the link is kept and the file it leads to is replaced in its own
// folder, with no temporary file left in either folder.
struct LinkCase {
  const char* name;
  const char* link;               // what settings.json points to
  const char* second;             // a second link "elsewhere/second" and its target, or null
  const char* target;             // the file that must end up holding the bytes, or null
  int error;                      // the errno of the failure, or 0
  mode_t mode;                    // the target's permissions afterwards
};

class ReplacingThroughLinks : public testing::TestWithParam<LinkCase> {};

TEST_P(ReplacingThroughLinks, TheLinkStaysAndItsFileIsReplaced) {
  const LinkCase& c = GetParam();
  TemporaryFolder folder(QStringLiteral("kivo-private-file-test-"));
  const QString profile = folder.filePath(QStringLiteral("profile"));
  const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
  ASSERT_TRUE(QDir().mkpath(profile));
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  writeNewFile(elsewhere + QStringLiteral("/existing"), "theirs");
  // The user's own file, readable by others as the user chose.
  ASSERT_EQ(::chmod(QFile::encodeName(elsewhere + QStringLiteral("/existing")).constData(), 0644), 0);
  const QString link = profile + QStringLiteral("/settings.json");
  const QString linkText = QString::fromUtf8(c.link).replace(QStringLiteral("@"), folder.path());
  ASSERT_EQ(::symlink(QFile::encodeName(linkText).constData(), QFile::encodeName(link).constData()), 0);
  if (c.second) {
    ASSERT_EQ(::symlink(c.second, QFile::encodeName(elsewhere + QStringLiteral("/second")).constData()), 0);
  }

  if (c.error != 0) {
    try {
      replaceFileAtomically(link, "{}");
      ADD_FAILURE() << "no failure";
    } catch (const SystemError& error) {
      EXPECT_EQ(error.code(), c.error);
    }
  } else {
    replaceFileAtomically(link, "{}");
  }

  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(linkText.startsWith(QLatin1Char('/')) ? linkText : profile + QLatin1Char('/') + linkText).absoluteFilePath());
  EXPECT_EQ(namesIn(profile), QStringList{QStringLiteral("settings.json")});
  if (c.target) {
    const QString target = elsewhere + QLatin1Char('/') + QString::fromUtf8(c.target);
    EXPECT_EQ(readRegularFile(target, 100), QByteArray("{}"));
    EXPECT_EQ(readRegularFile(link, 100), QByteArray("{}"));
    EXPECT_EQ(permissionBits(target), c.mode);
  } else {
    EXPECT_EQ(readRegularFile(elsewhere + QStringLiteral("/existing"), 100), QByteArray("theirs"));
  }
  for (const QString& name : namesIn(elsewhere)) EXPECT_FALSE(name.endsWith(QStringLiteral(".tmp"))) << name.toStdString();
}

const LinkCase kLinkCases[] = {
    {"RelativeLinkToAFile", "../elsewhere/existing", nullptr, "existing", 0, 0644},
    {"AbsoluteLinkToAFile", "@/elsewhere/existing", nullptr, "existing", 0, 0644},
    {"ChainOfLinks", "../elsewhere/second", "existing", "existing", 0, 0644},
    {"DanglingLinkGetsItsFile", "../elsewhere/new.json", nullptr, "new.json", 0, 0600},
    {"LinkIntoAMissingFolderFails", "../missing/file.json", nullptr, nullptr, ENOENT, 0},
    {"LinkToAFolderFails", "../elsewhere", nullptr, nullptr, EISDIR, 0},
    {"LoopOfLinksFails", "../elsewhere/second", "second", nullptr, ELOOP, 0},
};

INSTANTIATE_TEST_SUITE_P(Links, ReplacingThroughLinks, testing::ValuesIn(kLinkCases),
                         [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// A link's target is its bytes, which need not be UTF-8: the file it leads to
// is replaced there, never in the look-alike named by the text Qt makes of
// those bytes (U+FFFD in UTF-8), which sits beside it as a decoy. A file
// whose own name Qt cannot carry is not written at all.
TEST(PrivateFileTest, ALinkWhoseTargetIsNotUtf8LeadsToThatFile) {
  struct Case {
    const char* name;
    const char* link;    // "@" stands for the test's folder
    const char* target;  // the file that ends up holding the bytes, or null
    int error;
  };
  const Case cases[] = {
      {"absolute", "@/dot\xe9/prefs.json", "dot\xe9/prefs.json", 0},
      {"relative", "../dot\xe9/prefs.json", "dot\xe9/prefs.json", 0},
      {"new file", "../dot\xe9/new.json", "dot\xe9/new.json", 0},
      {"missing folder", "../gone\xe9/prefs.json", nullptr, ENOENT},
      {"file name", "../dot\xe9/pr\xe9" "fs.json", nullptr, EILSEQ},
  };
  const QByteArray decoy = "\xef\xbf\xbd";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder(QStringLiteral("kivo-private-file-test-"));
    const QByteArray root = QFile::encodeName(folder.path());
    const auto put = [&](const QByteArray& name, const QByteArray& content) {
      const int file = ::open((root + '/' + name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ASSERT_GE(file, 0);
      ASSERT_EQ(::write(file, content.constData(), static_cast<size_t>(content.size())), content.size());
      ASSERT_EQ(::close(file), 0);
    };
    for (const QByteArray& made : QByteArrayList{"profile", "dot\xe9", "dot" + decoy, "gone" + decoy}) {
      ASSERT_EQ(::mkdir((root + '/' + made).constData(), 0700), 0);
    }
    put("dot\xe9/prefs.json", "theirs");
    put("dot\xe9/pr\xe9" "fs.json", "theirs");
    for (const QByteArray& name : QByteArrayList{"prefs.json", "new.json", "pr" + decoy + "fs.json"}) {
      put("dot" + decoy + '/' + name, "decoy");
      put("gone" + decoy + '/' + name, "decoy");
    }
    const QString link = folder.filePath(QStringLiteral("profile/settings.json"));
    const QByteArray linkText = QByteArray(c.link).replace("@", root);
    ASSERT_EQ(::symlink(linkText.constData(), QFile::encodeName(link).constData()), 0);

    try {
      replaceFileAtomically(link, "{}");
      EXPECT_EQ(c.error, 0);
    } catch (const SystemError& error) {
      EXPECT_EQ(error.code(), c.error) << error.what();
    }
    if (c.target) {
      const QByteArray target = root + '/' + c.target;
      EXPECT_EQ(readRegularNativeFile(target, 100), QByteArray("{}"));
      // The file the replace reaches, as Qt's file classes name it.
      struct stat reached {};
      struct stat written {};
      ASSERT_EQ(::stat(QFile::encodeName(replacedFile(link)).constData(), &reached), 0);
      ASSERT_EQ(::stat(target.constData(), &written), 0);
      EXPECT_EQ(reached.st_ino, written.st_ino);
    } else {
      EXPECT_EQ(readRegularNativeFile(root + "/dot\xe9/pr\xe9" "fs.json", 100), QByteArray("theirs"));
      EXPECT_NE(::access((root + "/gone\xe9").constData(), F_OK), 0);
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readRegularNativeFile(root + "/dot\xe9/prefs.json", 100),
              QByteArray(c.target && QByteArray(c.target).endsWith("prefs.json") ? "{}" : "theirs"));
    for (const QByteArray& name : QByteArrayList{"prefs.json", "new.json", "pr" + decoy + "fs.json"}) {
      EXPECT_EQ(readRegularNativeFile(root + "/dot" + decoy + '/' + name, 100), QByteArray("decoy"));
      EXPECT_EQ(readRegularNativeFile(root + "/gone" + decoy + '/' + name, 100), QByteArray("decoy"));
    }
    EXPECT_EQ(namesIn(folder.filePath(QStringLiteral("dot") + QString::fromUtf8(decoy))).size(), 3);
  }
}

// What a replace leaves when its process ends before the rename is removed by
// name, and nothing else is: not another file's temporary files, not a name
// the writer never makes, not a link or a folder with such a name.
TEST(PrivateFileTest, OnlyTheFilesOwnLeftoverTemporariesAreRemoved) {
  TemporaryFolder folder(QStringLiteral("kivo-private-file-test-"));
  const QString file = folder.filePath(QStringLiteral("history.json"));
  writeNewFile(file, "[]");
  const QStringList leftovers = {
      QStringLiteral(".history.json.1a2b.tmp"),
      QStringLiteral(".history.json.0.tmp"),
      QStringLiteral(".history.json.ffffffffffffffff.tmp"),
  };
  const QStringList kept = {
      QStringLiteral("history.json"),
      QStringLiteral(".downloads.json.1a2b.tmp"),           // another file's
      QStringLiteral(".history.json.1A2B.tmp"),             // never in capitals
      QStringLiteral(".history.json.01a.tmp"),              // never a leading zero
      QStringLiteral(".history.json.1ffffffffffffffff.tmp"),  // more than 64 bits
      QStringLiteral(".history.json..tmp"),
      QStringLiteral(".history.json.1a2b.tmp.bak"),
      QStringLiteral("history.json.1a2b.tmp"),
      QStringLiteral(".history.json.ab.tmp"),  // a link, made below
      QStringLiteral(".history.json.cd.tmp"),  // a folder, made below
  };
  for (const QString& name : leftovers) writeNewFile(folder.filePath(name), "[{\"address\":\"https://a.example/\"}]");
  for (const QString& name : kept) {
    if (name == QStringLiteral("history.json")) continue;
    if (name.contains(QStringLiteral(".ab."))) {
      ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("history.json")), folder.filePath(name)));
    } else if (name.contains(QStringLiteral(".cd."))) {
      ASSERT_TRUE(QDir().mkpath(folder.filePath(name)));
    } else {
      writeNewFile(folder.filePath(name), "x");
    }
  }

  removeLeftoverTemporaries(file);

  QStringList expected = kept;
  expected.sort();
  QStringList found = namesIn(folder.path());
  found.sort();
  EXPECT_EQ(found, expected);
}

}  // namespace
