/*
 * Tests ProfileFiles against real files in a fresh TemporaryFolder per test, so no test sees
 * another's files. They cover writing with private permissions and whole-file replacement, reading
 * with an exact size limit and the split between Missing and Unreadable, keeping files aside with
 * pruning, copying aside through a symbolic link, and the two JSON list decoders. The helpers
 * permissions(), contents() and folderEntries() check results through the file system itself, not
 * through ProfileFiles. Two tests change process-wide state: the umask, which stays changed, and
 * the file-size limit and SIGXFSZ handler, which are put back before their checks.
 */
#include "profile/profile_files.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "base/decoding_error.h"
#include "platform/file_failure_text.h"
#include "platform/temporary_folder.h"
#include "platform/testing/file_access_watch.h"

namespace {

// Masks st_mode with 07777, which drops the file-type bits and keeps permission, setuid, setgid
// and sticky bits, so results compare directly with 0600 or 0700. A failed stat records a test
// failure and yields the bits of the zeroed struct.
mode_t permissions(const QString& path) {
  struct stat info {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
  return info.st_mode & 07777;
}

// A file that cannot be opened is recorded as a test failure, so a missing result never passes
// silently as some content.
QByteArray contents(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

TEST(ProfileFilesTest, WriteCreatesPrivateFoldersAndFile) {
  TemporaryFolder folder(QStringLiteral("kivo-profile-files-"));
  const QString path = folder.filePath(QStringLiteral("Kivo/Profile/history.json"));
  ::umask(022);
  // The umask was just set to 022, under which default creation modes would give 0644 files and
  // 0755 folders. Expecting 0600 and 0700 shows that write() sets these modes itself, on the file
  // and on each folder it creates.
  ProfileFiles::write("[1]", path);
  EXPECT_EQ(contents(path), "[1]");
  EXPECT_EQ(permissions(path), 0600u);
  EXPECT_EQ(permissions(folder.filePath(QStringLiteral("Kivo"))), 0700u);
  EXPECT_EQ(permissions(folder.filePath(QStringLiteral("Kivo/Profile"))), 0700u);
  // Replacing leaves exactly one file behind: no temporary file stays.
  ProfileFiles::write("[2]", path);
  EXPECT_EQ(contents(path), "[2]");
  // The listing includes hidden names, so a leftover ".history.json.<hex>.tmp" from either write
  // would show up here. Only the final name may remain.
  EXPECT_EQ(QDir(folder.filePath(QStringLiteral("Kivo/Profile"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("history.json")});
}

TEST(ProfileFilesTest, ExistingFolderKeepsItsPermissions) {
  TemporaryFolder folder(QStringLiteral("kivo-profile-files-"));
  const QString profile = folder.filePath(QStringLiteral("Profile"));
  // mkdir's mode is narrowed by the umask, so the chmod that follows makes the folder 0755 for
  // certain. write() must then leave an existing folder's permissions alone and only tighten
  // folders it creates itself.
  ASSERT_EQ(::mkdir(QFile::encodeName(profile).constData(), 0755), 0);
  ::chmod(QFile::encodeName(profile).constData(), 0755);
  ProfileFiles::write("[]", profile + QStringLiteral("/history.json"));
  EXPECT_EQ(permissions(profile), 0755u);
}

// A regular file named "Profile" stands where a folder is needed, so creating
// "Profile/history.json" fails with ENOTDIR. what() must carry the system's description of that
// error, not just a step name.
TEST(ProfileFilesTest, FolderBlockedByAFileFailsWithTheSystemDescription) {
  TemporaryFolder folder(QStringLiteral("kivo-profile-files-"));
  const QString blocker = folder.filePath(QStringLiteral("Profile"));
  QFile file(blocker);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  try {
    ProfileFiles::write("[]", blocker + QStringLiteral("/history.json"));
    FAIL() << "the write must fail";
  } catch (const SystemError& error) {
    EXPECT_NE(std::string(error.what()).find("Not a directory"), std::string::npos) << error.what();
  }
}

// A full disk is stood in for by the file-size limit: the write fails midway,
// and the old file must survive whole, with no temporary file left.
TEST(ProfileFilesTest, FailedWriteLeavesTheOldFileIntact) {
  TemporaryFolder folder(QStringLiteral("kivo-profile-files-"));
  const QString path = folder.filePath(QStringLiteral("downloads.json"));
  ProfileFiles::write("[\"old\"]", path);

  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Limiting RLIMIT_FSIZE to 16 bytes makes the 4096-byte write fail partway. Writing past the
  // limit raises SIGXFSZ, whose default action ends the process. Ignoring it turns the overflow
  // into an ordinary write error that write() reports as SystemError.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool threw = false;
  try {
    ProfileFiles::write(QByteArray(4096, 'x'), path);
  } catch (const SystemError&) {
    threw = true;
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  // The limit and handler were restored before any check, so the rest of the run writes files
  // normally whatever these checks find.
  EXPECT_TRUE(threw);
  EXPECT_EQ(contents(path), "[\"old\"]");
  // Only the old file remains, so the temporary file from the failed write was removed after the
  // failure.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("downloads.json")});
}

// The limit is inclusive. A 100-byte file is Read whole at limit 100 and Oversized at limit 99.
TEST(ProfileFilesTest, ReadHonoursTheLimitExactly) {
  TemporaryFolder folder(QStringLiteral("kivo-profile-files-"));
  const QString path = folder.filePath(QStringLiteral("f.json"));
  ProfileFiles::write(QByteArray(100, 'a'), path);
  EXPECT_EQ(ProfileFiles::read(path, 100).kind, ProfileFiles::ReadResult::Kind::Read);
  EXPECT_EQ(ProfileFiles::read(path, 100).bytes.size(), 100);
  EXPECT_EQ(ProfileFiles::read(path, 99).kind, ProfileFiles::ReadResult::Kind::Oversized);
  EXPECT_EQ(ProfileFiles::read(folder.filePath(QStringLiteral("none.json")), 100).kind,
            ProfileFiles::ReadResult::Kind::Missing);
}

// Three ways of naming nothing: an absent file, a file under an absent folder, and a file under a
// regular file. The last fails with ENOTDIR, yet it is still Missing, because no folder exists
// that could hold the file.
TEST(ProfileFilesTest, OnlyAPathThatNamesNothingIsMissing) {
  TemporaryFolder folder(QStringLiteral("kivo-profile-files-"));
  ProfileFiles::write("x", folder.filePath(QStringLiteral("plain")));
  for (const QString& name : {QStringLiteral("none.json"), QStringLiteral("none/list.json"), QStringLiteral("plain/list.json")}) {
    const ProfileFiles::ReadResult read = ProfileFiles::read(folder.filePath(name), 1024);
    EXPECT_EQ(read.kind, ProfileFiles::ReadResult::Kind::Missing) << name.toStdString();
  }
}

// Something is at the path but cannot be read: the store must know, so that it
// never replaces it. None of these may block.
TEST(ProfileFilesTest, WhatCannotBeReadIsUnreadableWithItsCause) {
  TemporaryFolder folder(QStringLiteral("kivo-profile-files-"));
  struct Case {
    QString path;
    int code;
  };
  std::vector<Case> cases;
  // The cases are a FIFO (opening it to read could wait for a writer), a link to /dev/zero (a
  // device that never ends), a folder (EISDIR) and a link to itself (ELOOP). For a non-root user
  // there is also a file with no permissions (EACCES). Each case must come back Unreadable with
  // exactly its code.
  const QString fifo = folder.filePath(QStringLiteral("fifo.json"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  cases.push_back({fifo, kNotARegularFile});
  const QString zero = folder.filePath(QStringLiteral("zero.json"));
  ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
  cases.push_back({zero, kNotARegularFile});
  const QString directory = folder.filePath(QStringLiteral("dir.json"));
  ASSERT_TRUE(QDir().mkdir(directory));
  cases.push_back({directory, EISDIR});
  const QString loop = folder.filePath(QStringLiteral("loop.json"));
  ASSERT_EQ(::symlink("loop.json", QFile::encodeName(loop).constData()), 0);
  cases.push_back({loop, ELOOP});
  // The superuser reads every file, so a file without permissions tells only
  // for other users.
  if (::geteuid() != 0) {
    const QString closed = folder.filePath(QStringLiteral("closed.json"));
    ProfileFiles::write("[]", closed);
    ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0), 0);
    cases.push_back({closed, EACCES});
  }
  for (const Case& c : cases) {
    const ProfileFiles::ReadResult read = ProfileFiles::read(c.path, 1024);
    EXPECT_EQ(read.kind, ProfileFiles::ReadResult::Kind::Unreadable) << c.path.toStdString();
    EXPECT_EQ(read.code, c.code) << c.path.toStdString();
  }
}

// Hidden entries are listed, so leftover temporary files are caught. Sorting by name makes
// whole-list comparisons stable.
QStringList folderEntries(const QString& path) {
  return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(ProfileFilesTest, KeptAsideFilesKeepTheirThreeNewestGenerations) {
  TemporaryFolder folder(QStringLiteral("kivo-profile-files-"));
  const QString path = folder.filePath(QStringLiteral("history.json"));
  // Files of other names, an older form of name and a foreign suffix stay.
  ProfileFiles::write("older form", path + QStringLiteral(".bad"));
  // ".bad" alone, ".bad-notes", and a time-named file of another list do not match the time-named
  // form of history.json. Neither counting nor pruning may touch them.
  ProfileFiles::write("not ours", path + QStringLiteral(".bad-notes"));
  ProfileFiles::write("other list", folder.filePath(QStringLiteral("downloads.json.bad-20260101T000000Z")));
  // Trace: the first two calls share one second and get that second's name and its "-2" form. The
  // next two share the following second and do the same. Four files exceed the three generations
  // kept, so the oldest, holding "first", is pruned.
  const QDateTime second(QDate(2026, 12, 10), QTime(23, 45, 1), Qt::UTC);
  const QList<std::pair<QByteArray, QDateTime>> generations = {
      {"first", second}, {"second", second}, {"third", second.addSecs(1)}, {"fourth", second.addSecs(1)}};
  for (const auto& [text, moment] : generations) {
    ProfileFiles::write(text, path);
    ProfileFiles::keepAside(path, moment);
    // keepAside moves rather than copies, so nothing stays at the original path.
    EXPECT_FALSE(QFile::exists(path));
  }
  EXPECT_EQ(folderEntries(folder.path()),
            (QStringList{QStringLiteral("downloads.json.bad-20260101T000000Z"), QStringLiteral("history.json.bad"),
                         QStringLiteral("history.json.bad-20261210T234501Z-2"),
                         QStringLiteral("history.json.bad-20261210T234502Z"),
                         QStringLiteral("history.json.bad-20261210T234502Z-2"),
                         QStringLiteral("history.json.bad-notes")}));
  EXPECT_EQ(contents(path + QStringLiteral(".bad-20261210T234501Z-2")), "second");
  EXPECT_EQ(contents(path + QStringLiteral(".bad-20261210T234502Z")), "third");
  EXPECT_EQ(contents(path + QStringLiteral(".bad-20261210T234502Z-2")), "fourth");
  EXPECT_EQ(contents(path + QStringLiteral(".bad")), "older form");

  // A clock that went back still keeps the file just set aside.
  ProfileFiles::write("fifth", path);
  // A clock set back by a year gives a name that sorts before all others. It is still kept because
  // it was just made, and the oldest of the rest (the first second's "-2", holding "second") is
  // removed instead.
  const QString made = ProfileFiles::keepAside(path, second.addYears(-1));
  EXPECT_EQ(made, path + QStringLiteral(".bad-20251210T234501Z"));
  EXPECT_EQ(contents(made), "fifth");
  EXPECT_FALSE(QFile::exists(path + QStringLiteral(".bad-20261210T234501Z-2")));
  EXPECT_TRUE(QFile::exists(path + QStringLiteral(".bad-20261210T234502Z-2")));
}

// A path that names nothing cannot be moved. The call throws and leaves the folder empty, with no
// half-made kept-aside name.
TEST(ProfileFilesTest, KeepingAsideAFileThatCannotMoveThrowsAndKeepsIt) {
  TemporaryFolder folder(QStringLiteral("kivo-profile-files-"));
  EXPECT_THROW(ProfileFiles::keepAside(folder.filePath(QStringLiteral("none.json"))), SystemError);
  EXPECT_TRUE(folderEntries(folder.path()).isEmpty());
}

// elements is the count of objects handed to the callback for accepted text. A value of -1 marks
// text that must be refused.
struct DecodeCase {
  const char* name;
  QByteArray text;
  int elements;  // -1: the text must be refused
};

TEST(ProfileFilesTest, DecodeObjectArrayRefusesEverythingButAnArrayOfObjects) {
  const std::vector<DecodeCase> cases = {
      {"empty array", "[]", 0},
      {"two objects", R"([{"a":1},{"b":{"c":[1,2]}}])", 2},
      {"byte order mark", "\xEF\xBB\xBF[{}]", 1},
      {"empty text", "", -1},
      {"truncated", R"([{"a":1},{"b":)", -1},
      {"top-level object", R"({"a":1})", -1},
      {"top-level number", "5", -1},
      {"number element", "[{},5]", -1},
      {"array element", "[{},[]]", -1},
      {"null element", "[null]", -1},
      {"trailing text", "[{}] x", -1},
      {"invalid UTF-8", "[{\"a\":\"\xC3\x28\"}]", -1},
      {"lone surrogate escape", R"([{"a":"\ud800"}])", -1},
      {"deep nesting", "[{\"a\":" + QByteArray(40, '[') + QByteArray(40, ']') + "}]", -1},
  };
  for (const DecodeCase& c : cases) {
    int seen = 0;
    bool refused = false;
    // Refused text may still hand over elements before the throw; "[{},5]" first hands over {}. So
    // seen is compared only for accepted text.
    try {
      ProfileFiles::decodeObjectArray(c.text, [&](const nlohmann::json& value) {
        EXPECT_TRUE(value.is_object());
        ++seen;
      });
    } catch (const DecodingError&) {
      refused = true;
    }
    if (c.elements < 0) {
      EXPECT_TRUE(refused) << c.name;
    } else {
      EXPECT_FALSE(refused) << c.name;
      EXPECT_EQ(seen, c.elements) << c.name;
    }
  }
}

// A damaged list is read as far as it can be: the whole objects before the
// first thing that cannot be read. The text holds nothing more only when it
// ends between elements; an element cut short, damage before the end and
// anything but an array of objects leave something unread.
TEST(ProfileFilesTest, DecodeReadableObjectsReadsUpToTheDamageAndSaysWhetherAnythingIsLeft) {
  struct Case {
    const char* name;
    QByteArray text;
    int elements;
    bool whole;
  };
  // whole is true only when the text ends between elements, after an element, a comma or the
  // opening bracket. "cut within a number" ends at "12", which could have continued, so that
  // element's content is unknown and whole is false. In "deep nesting", the first {} is handed
  // over, and then the second element exceeds the depth limit.
  const Case cases[] = {
      {"whole array", R"([{"a":1},{"b":{"c":[1,2]}}])", 2, true},
      {"empty array", "[]", 0, true},
      {"cut after an element", R"([{"a":1},{"b":2})", 2, true},
      {"cut after a comma", "[{\"a\":1},\n", 1, true},
      {"cut at the start", "[", 0, true},
      {"cut within an element", R"([{"a":1},{"b":2,"c)", 1, false},
      {"cut within a number", R"([{"a":1},{"b":12)", 1, false},
      {"cut within a nested object", R"([{"a":1},{"b":{"c":1})", 1, false},
      {"damage between elements", R"([{"a":1} x {"b":2}])", 1, false},
      {"damage within an element", R"([{"a":1},{"b":x},{"c":3}])", 1, false},
      {"text after the array", "[{}] x", 1, false},
      {"a number element", "[{},5,{}]", 1, false},
      {"an array element", "[{},[],{}]", 1, false},
      {"top-level object", R"({"a":1})", 0, false},
      {"empty text", "", 0, false},
      {"deep nesting", "[{},{\"a\":" + QByteArray(40, '[') + QByteArray(40, ']') + "}]", 1, false},
  };
  for (const Case& c : cases) {
    int seen = 0;
    const bool whole = ProfileFiles::decodeReadableObjects(c.text, [&](const nlohmann::json& value) {
      EXPECT_TRUE(value.is_object()) << c.name;
      ++seen;
    });
    EXPECT_EQ(seen, c.elements) << c.name;
    EXPECT_EQ(whole, c.whole) << c.name;
  }
}

// A copy with a limit reads no file past it: a sparse file far larger costs
// nothing and leaves nothing behind.
TEST(ProfileFilesTest, CopyingAsideWithALimitRefusesALargerFile) {
  // truncate gives sparse files, so 8 GiB takes no disk space. The refusal must come from the size
  // alone, because reading that much would take far longer than the test. A size equal to the
  // limit is still copied.
  constexpr qint64 kLimit = 1000;
  struct Case {
    const char* name;
    qint64 size;
    bool copied;
  };
  const Case cases[] = {
      {"as large as the limit", kLimit, true},
      {"one byte more", kLimit + 1, false},
      {"far larger, sparse", qint64(8) << 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder(QStringLiteral("kivo-profile-files-"));
    const QString target = folder.filePath(QStringLiteral("elsewhere/big.img"));
    ProfileFiles::write("x", target);
    ASSERT_EQ(::truncate(QFile::encodeName(target).constData(), c.size), 0);
    const QString profile = folder.filePath(QStringLiteral("Profile"));
    ASSERT_TRUE(QDir().mkpath(profile));
    const QString link = profile + QStringLiteral("/history.json");
    ASSERT_TRUE(QFile::link(target, link));
    if (c.copied) {
      const QString copy = ProfileFiles::copyAside(link, kLimit);
      EXPECT_EQ(QFileInfo(copy).size(), c.size);
      // The profile folder holds only the link and the finished copy, so the temporary name the
      // copy was written under is gone.
      EXPECT_EQ(folderEntries(profile), (QStringList{QStringLiteral("history.json"), QFileInfo(copy).fileName()}));
    } else {
      try {
        ProfileFiles::copyAside(link, kLimit);
        ADD_FAILURE() << "the copy must be refused";
      } catch (const SystemError& error) {
        EXPECT_EQ(error.code(), kFileOverLimit);
      }
      // A refusal leaves no copy and no temporary file beside the link.
      EXPECT_EQ(folderEntries(profile), QStringList{QStringLiteral("history.json")});
    }
    // The target keeps its size in every case: copying aside never changes the file the link leads
    // to.
    EXPECT_EQ(QFileInfo(target).size(), c.size);
  }
}

// A file whose size is past the limit is opened, looked at and left: none
// of it is read, however large it is. One at the limit is read whole.
TEST(ProfileFilesTest, AFilePastTheLimitIsNotReadAtAll) {
  // The watch is on the link's target, so it sees what read() does through the link. Past the
  // limit the file is opened, so its size can be checked, but no byte is read.
  constexpr qint64 kLimit = 1000;
  struct Case {
    const char* name;
    qint64 size;
    ProfileFiles::ReadResult::Kind kind;
    bool read;
  };
  const Case cases[] = {
      {"as large as the limit", kLimit, ProfileFiles::ReadResult::Kind::Read, true},
      {"one byte more", kLimit + 1, ProfileFiles::ReadResult::Kind::Oversized, false},
      {"far larger, sparse", qint64(8) << 30, ProfileFiles::ReadResult::Kind::Oversized, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder(QStringLiteral("kivo-profile-files-"));
    const QString target = folder.filePath(QStringLiteral("elsewhere/history.json"));
    // truncate extends the one-byte "[" with zero bytes up to each case's size.
    ProfileFiles::write("[", target);
    ASSERT_EQ(::truncate(QFile::encodeName(target).constData(), c.size), 0);
    const QString link = folder.filePath(QStringLiteral("history.json"));
    ASSERT_TRUE(QFile::link(target, link));
    FileAccessWatch watch(target);
    ASSERT_TRUE(watch.watching());
    const ProfileFiles::ReadResult result = ProfileFiles::read(link, kLimit);
    const FileAccessWatch::Seen seen = watch.seen();
    EXPECT_EQ(result.kind, c.kind);
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ(seen.read, c.read);
  }
}

// Only a file of the user's is read and copied aside: a FIFO, a folder and
// the kernel's own files (which have no size, and may hold the process's
// secrets) are refused, and nothing is left in the profile folder.
TEST(ProfileFilesTest, OnlyARegularFileIsCopiedAside) {
  struct Case {
    const char* name;
    std::function<QString(const QString& folder)> make;  // returns what the link leads to
  };
  // /proc/self/environ reports a size of 0 yet holds data, which is the "more than its size says"
  // case. The FIFO and the folder are not regular files. Every case must be Unreadable for read()
  // and kNotARegularFile for copyAside().
  const Case cases[] = {
      {"the environment of the process", [](const QString&) { return QStringLiteral("/proc/self/environ"); }},
      {"a FIFO",
       [](const QString& folder) {
         const QString fifo = folder + QStringLiteral("/pipe");
         EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
         return fifo;
       }},
      {"a folder", [](const QString& folder) { return folder; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder(QStringLiteral("kivo-profile-files-"));
    const QString profile = folder.filePath(QStringLiteral("Profile"));
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(profile));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString link = profile + QStringLiteral("/preferences.json");
    ASSERT_TRUE(QFile::link(c.make(elsewhere), link));
    const ProfileFiles::ReadResult read = ProfileFiles::read(link, 1'048'576);
    EXPECT_EQ(read.kind, ProfileFiles::ReadResult::Kind::Unreadable);
    try {
      ProfileFiles::copyAside(link, 1'048'576);
      ADD_FAILURE() << "the copy must be refused";
    } catch (const SystemError& error) {
      EXPECT_EQ(error.code(), kNotARegularFile);
    }
    // The profile folder must hold only the link afterwards, with no copy and no temporary file.
    EXPECT_EQ(folderEntries(profile), QStringList{QStringLiteral("preferences.json")});
  }
}

// A linked file that cannot be started over is found damaged again and again.
// What the newest copy holds already is not copied again, so the copies of
// earlier damage stay; other damage is copied as before.
TEST(ProfileFilesTest, WhatTheNewestCopyHoldsIsNotCopiedAgain) {
  // Trace: an earlier kept-aside file with different content already exists. The first step copies
  // (2 files). Steps two and three find the newest copy identical and return its path (still 2).
  // Step four's new content is copied (3). Step five repeats it and is not copied. The earlier
  // file is never pushed out.
  TemporaryFolder folder(QStringLiteral("kivo-profile-files-"));
  const QString profile = folder.filePath(QStringLiteral("Profile"));
  const QString target = folder.filePath(QStringLiteral("dotfiles/kivo.json"));
  ASSERT_TRUE(QDir().mkpath(profile));
  const QString link = profile + QStringLiteral("/preferences.json");
  ProfileFiles::write("{\"kivo.accent\":", target);
  ASSERT_TRUE(QFile::link(target, link));
  const QString earlier = link + QStringLiteral(".bad-20250101T000000Z");
  ProfileFiles::write("{\"kivo.backdrop\":\"forest\"", earlier);
  const QDateTime start = QDateTime::currentDateTimeUtc();
  struct Step {
    QByteArray target;
    int copies;        // kept aside afterwards, the earlier one included
    bool newCopy;      // this step made one
  };
  const Step steps[] = {
      {"{\"kivo.accent\":", 2, true},
      {"{\"kivo.accent\":", 2, false},
      {"{\"kivo.accent\":", 2, false},
      {"{\"kivo.appearance\":", 3, true},
      {"{\"kivo.appearance\":", 3, false},
  };
  QString newest;
  int second = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.target.toStdString());
    ProfileFiles::write(step.target, target);
    // Each attempt at a later second, as saves and starts are.
    const QString copy = ProfileFiles::copyAside(link, 1'048'576, start.addSecs(++second));
    // An identical newest copy is returned unchanged, so an equal path means no new copy was made.
    EXPECT_EQ(copy != newest, step.newCopy);
    newest = copy;
    EXPECT_EQ(contents(copy), step.target);
    const QStringList kept = ProfileFiles::keptAsideFiles(link);
    EXPECT_EQ(kept.size(), step.copies);
    // The pre-made file carries the oldest time in its name, so keptAsideFiles(), oldest first,
    // lists it first after every step.
    EXPECT_EQ(kept.value(0), earlier);
    EXPECT_EQ(kept.last(), copy);
  }
  EXPECT_EQ(contents(earlier), "{\"kivo.backdrop\":\"forest\"");
}

}  // namespace
