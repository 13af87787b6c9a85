#include "profile/history_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <ostream>

#include "base/decoding_error.h"
#include "platform/file_failure_text.h"
#include "platform/folder_entries.h"
#include "platform/private_file.h"
#include "platform/temporary_folder.h"
#include "platform/umask_scope.h"
#include "profile/profile_files.h"
#include "profile/profile_test_support.h"
#include "platform/testing/file_contents.h"

namespace {

using TestFiles::contents;
using TestFiles::namesIn;

const QString kIdText = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");

// A file of `count` valid visits, newest first, ids counting up.
QByteArray visitsText(int count) {
  QList<HistoryEntry> entries;
  for (int i = 0; i < count; ++i) {
    entries.append(HistoryEntry{QUuid::createUuid(), QStringLiteral("https://e.com/%1").arg(i), QStringLiteral("T%1").arg(i),
                                1000.0 - i});
  }
  return HistoryStore::encode(entries);
}

// The files that loads have kept aside beside `path`, oldest first.
QStringList keptAside(const QString& path) {
  const QFileInfo info(path);
  return QDir(info.absolutePath())
      .entryList({info.fileName() + QStringLiteral(".bad*")}, QDir::AllEntries | QDir::Hidden, QDir::Name);
}

const QString kUnreadable = QStringLiteral("Geçmiş dosyası okunamadı: ");

// Every name in `folder`, hidden ones too, sorted.

class HistoryStoreTest : public testing::Test {
protected:
  TemporaryFolder m_folder{QStringLiteral("kivo-history-test-")};
  QString m_path = m_folder.filePath(QStringLiteral("Profile/history.json"));

  void writeFile(const QByteArray& text) { ProfileFiles::write(text, m_path); }
};

TEST_F(HistoryStoreTest, FileFormatIsExact) {
  const HistoryEntry entry{QUuid::fromString(kIdText), QStringLiteral("https://a.com/x?q=1"), QStringLiteral("Başlık \"1\""),
                           786000000.5};
  EXPECT_EQ(HistoryStore::encode({entry}),
            R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","address":"https:\/\/a.com\/x?q=1",)"
            R"("title":"Ba)" "\xC5\x9F" R"(l)" "\xC4\xB1" R"(k \"1\"","visitedAt":786000000.5}])");
  EXPECT_EQ(HistoryStore::encode({}), "[]");
}

TEST_F(HistoryStoreTest, SavedVisitsReadBackInOrder) {
  HistoryStore store(m_path);
  store.record(QStringLiteral("https://a.com/"), QStringLiteral("A"), 0);
  store.record(QStringLiteral("HTTPS://B.COM/"), QStringLiteral("B"), 0);
  store.flush();
  HistoryStore reopened(m_path);
  ASSERT_EQ(reopened.entries().size(), 2);
  EXPECT_EQ(reopened.entries()[0].address, QStringLiteral("HTTPS://B.COM/"));
  EXPECT_EQ(reopened.entries()[1].address, QStringLiteral("https://a.com/"));
  EXPECT_EQ(reopened.entries()[0].id, store.entries()[0].id);
  EXPECT_EQ(reopened.entries()[0].visitedAt, store.entries()[0].visitedAt);
  EXPECT_NE(reopened.entries()[0].id, reopened.entries()[1].id);
  EXPECT_FALSE(reopened.persistenceError());
}

struct HostileFile {
  const char* name;
  QByteArray text;
  int loaded;  // visits expected; 0 for a refused file, which is kept aside
};

// Names the case wherever the framework shows it, instead of its bytes.
void PrintTo(const HostileFile& c, std::ostream* out) {
  *out << c.name;
}

const QByteArray kGoodVisit =
    R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","address":"https://a","title":"t","visitedAt":5})";

// One visit whose date is the given JSON number text.
QByteArray visitDated(const char* date) {
  return QByteArray(R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","address":"a","title":"","visitedAt":)") + date + "}]";
}

// One visit with the given address and title.
QByteArray visitWith(const QByteArray& address, const QByteArray& title) {
  return R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","address":")" + address + R"(","title":")" + title +
         R"(","visitedAt":1}])";
}

// An address of `bytes` UTF-8 bytes, ending in two-byte letters where it can.
QByteArray addressOf(qsizetype bytes) {
  const QByteArray head = "https://a.com/";
  const qsizetype rest = bytes - head.size();
  return head + QByteArray(rest % 2, 'a') + QByteArray(rest / 2 * 2, '\0').replace(QByteArray(2, '\0'), "\xC3\xA7");
}

const HostileFile kHostileFiles[] = {
    {"lower_case_id_and_extra_member", "[" + kGoodVisit.chopped(1) + R"(,"extra":[1,{"x":2}]})" + "]", 1},
    {"integer_date", "[" + kGoodVisit + "]", 1},
    {"first_moment_of_1970", visitDated("-978307200"), 1},
    {"last_moment_of_9999", visitDated("252423993599.999"), 1},
    {"not_json", "not json", 0},
    {"truncated", "[" + kGoodVisit.left(30), 0},
    {"missing_title", R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","address":"a","visitedAt":1}])", 0},
    {"braced_id", R"([{"id":"{0F8FAD5B-D9CB-469F-A165-70867728950E}","address":"a","title":"","visitedAt":1}])", 0},
    {"date_as_text", R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","address":"a","title":"","visitedAt":"1"}])", 0},
    {"title_as_number", R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","address":"a","title":1,"visitedAt":1}])", 0},
    {"invalid_utf8", "[{\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\",\"address\":\"\xFF\",\"title\":\"\",\"visitedAt\":1}]", 0},
    {"object_at_top", R"({"entries":[]})", 0},
    {"date_beyond_double", visitDated("1e999"), 0},
    {"date_1e300", visitDated("1e300"), 0},
    {"date_in_the_year_10000", visitDated("252423993600"), 0},
    {"date_before_1970", visitDated("-978307200.001"), 0},
    {"date_minus_1e300", visitDated("-1e300"), 0},
    {"address_of_8192_bytes", visitWith(addressOf(8'192), "t"), 1},
    {"address_of_8193_bytes", visitWith(addressOf(8'193), "t"), 0},
    {"address_of_three_mebibytes", visitWith(addressOf(3 << 20), "t"), 0},
    {"title_of_seven_mebibytes", visitWith("https://a.com/", QByteArray(7 << 20, 'b')), 1},
};

class HostileHistoryFile : public HistoryStoreTest, public testing::WithParamInterface<HostileFile> {};

TEST_P(HostileHistoryFile, LoadsWhatIsValidAndKeepsTheRestAside) {
  const HostileFile& c = GetParam();
  writeFile(c.text);
  HistoryStore store(m_path);
  EXPECT_EQ(store.entries().size(), c.loaded);
  EXPECT_FALSE(store.persistenceError());
  if (c.loaded > 0) {
    EXPECT_TRUE(keptAside(m_path).isEmpty());
    EXPECT_FALSE(store.keptAside());
    EXPECT_EQ(contents(m_path), c.text);
    // A title is held to what a recorded visit may have.
    EXPECT_LE(store.entries()[0].title.size(), HistoryStore::kTitleLimit);
  } else {
    ASSERT_EQ(keptAside(m_path).size(), 1);
    const QString kept = QFileInfo(m_path).absolutePath() + QLatin1Char('/') + keptAside(m_path).first();
    EXPECT_EQ(contents(kept), c.text);
    EXPECT_EQ(store.keptAside(), kept);
    EXPECT_FALSE(QFile::exists(m_path));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileHistoryFile, testing::ValuesIn(kHostileFiles),
                         [](const testing::TestParamInfo<HostileFile>& info) { return std::string(info.param.name); });

TEST_F(HistoryStoreTest, EveryRefusedFileIsKeptUpToThreeGenerations) {
  const QByteArray texts[] = {"first", "second", "third", "fourth"};
  for (const QByteArray& text : texts) {
    writeFile(text);
    HistoryStore store(m_path);
    EXPECT_TRUE(store.entries().isEmpty());
  }
  const QStringList kept = keptAside(m_path);
  ASSERT_EQ(kept.size(), 3);
  QList<QByteArray> keptTexts;
  for (const QString& name : kept) keptTexts.append(contents(QFileInfo(m_path).absolutePath() + QLatin1Char('/') + name));
  EXPECT_EQ(keptTexts, (QList<QByteArray>{"second", "third", "fourth"}));
}

// Something is at the file's place that cannot be read. It may hold the
// user's whole history, so the store must never replace it.
TEST_F(HistoryStoreTest, AFileThatCannotBeReadIsNeverReplaced) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
    std::function<bool(const QString&)> unchanged;
  };
  const auto symlinkTarget = [](const QString& path) { return QFileInfo(path).symLinkTarget(); };
  const std::vector<Case> cases = {
      {"folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside"))); },
       [](const QString& path) { return QFileInfo(path).isDir() && QFileInfo::exists(path + QStringLiteral("/inside")); }},
      {"fifo", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
       [](const QString& path) {
         struct stat info {};
         return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
       }},
      {"symbolic link loop",
       [](const QString& path) { ASSERT_EQ(::symlink("history.json", QFile::encodeName(path).constData()), 0); },
       [&](const QString& path) { return QFileInfo(path).isSymLink() && symlinkTarget(path) == path; }},
  };
  for (const Case& c : cases) {
    TemporaryFolder folder(QStringLiteral("kivo-history-test-"));
    const QString path = folder.filePath(QStringLiteral("history.json"));
    c.make(path);
    HistoryStore store(path);
    EXPECT_TRUE(store.entries().isEmpty()) << c.name;
    ASSERT_TRUE(store.persistenceError()) << c.name;
    EXPECT_TRUE(store.persistenceError()->startsWith(kUnreadable)) << c.name;
    EXPECT_FALSE(store.savesToFile()) << c.name;
    // New visits still show; nothing reaches the file, and the reason stays.
    store.record(QStringLiteral("https://a.com/"), QStringLiteral("A"), store.revision());
    store.clear();
    store.record(QStringLiteral("https://b.com/"), QStringLiteral("B"), store.revision());
    EXPECT_EQ(store.entries().size(), 1) << c.name;
    EXPECT_TRUE(c.unchanged(path)) << c.name;
    EXPECT_TRUE(store.persistenceError()->startsWith(kUnreadable)) << c.name;
    EXPECT_TRUE(keptAside(path).isEmpty()) << c.name;
  }
}

TEST_F(HistoryStoreTest, AReadOnlyStoreReadsAndNeverWrites) {
  const QByteArray text = visitsText(2);
  writeFile(text);
  HistoryStore store(m_path, ProfileFiles::Access::ReadOnly);
  EXPECT_EQ(store.entries().size(), 2);
  EXPECT_FALSE(store.savesToFile());
  EXPECT_EQ(store.persistenceError(),
            QStringLiteral("Geçmiş bu oturumda kaydedilmiyor: profil başka bir Kivo sürecinde açık."));
  store.record(QStringLiteral("https://a.com/"), QStringLiteral("A"), store.revision());
  store.remove(store.entries().last().id);
  store.flush();
  EXPECT_EQ(store.entries().size(), 2);
  EXPECT_EQ(contents(m_path), text);
  // A file it refuses is left where it is for its owner.
  writeFile("not json");
  HistoryStore refusing(m_path, ProfileFiles::Access::ReadOnly);
  EXPECT_TRUE(refusing.entries().isEmpty());
  EXPECT_EQ(contents(m_path), "not json");
  EXPECT_TRUE(keptAside(m_path).isEmpty());
}

TEST_F(HistoryStoreTest, RecordingAfterARefusedFileWritesOneVisit) {
  writeFile("[{\"id\":1}]");
  HistoryStore store(m_path);
  store.record(QStringLiteral("https://a.com/"), QStringLiteral("A"), store.revision());
  store.flush();
  HistoryStore reopened(m_path);
  EXPECT_EQ(reopened.entries().size(), 1);
}

TEST_F(HistoryStoreTest, SizeLimitIsEightMebibytesInclusive) {
  QByteArray text = visitsText(1);
  text.append(QByteArray(HistoryStore::kFileLimit - text.size(), ' '));
  writeFile(text);
  EXPECT_EQ(HistoryStore(m_path).entries().size(), 1);
  text.append(' ');
  writeFile(text);
  EXPECT_TRUE(HistoryStore(m_path).entries().isEmpty());
  EXPECT_EQ(keptAside(m_path).size(), 1);
}

TEST_F(HistoryStoreTest, LoadKeepsTheNewest5000WithoutRewritingTheFile) {
  const QByteArray text = visitsText(5001);
  writeFile(text);
  HistoryStore store(m_path);
  ASSERT_EQ(store.entries().size(), 5000);
  EXPECT_EQ(store.entries().first().address, QStringLiteral("https://e.com/0"));
  EXPECT_EQ(store.entries().last().address, QStringLiteral("https://e.com/4999"));
  EXPECT_EQ(contents(m_path), text);
  store.record(QStringLiteral("https://new.com/"), QString(), 0);
  store.flush();
  HistoryStore reopened(m_path);
  ASSERT_EQ(reopened.entries().size(), 5000);
  EXPECT_EQ(reopened.entries().first().address, QStringLiteral("https://new.com/"));
  EXPECT_EQ(reopened.entries().last().address, QStringLiteral("https://e.com/4998"));
}

TEST_F(HistoryStoreTest, RecordingRules) {
  const QString longAddress = QStringLiteral("https://a.com/") + QString(8192 - 14, QLatin1Char('x'));
  // "ş" takes two UTF-8 bytes: 8,191 characters here make 8,192 bytes.
  const QString multiByte = QStringLiteral("https://a.com/ş") + QString(8192 - 16, QLatin1Char('x'));
  const std::vector<std::pair<QString, bool>> cases = {
      {QStringLiteral("https://a.com/page"), true},
      {QStringLiteral("HTTP://A.COM/"), true},
      {QStringLiteral("ftp://a.com/"), false},
      {QStringLiteral("https://user@a.com/"), false},
      {QStringLiteral("https://user:pw@a.com/"), false},
      {QStringLiteral("https:///path"), false},
      {QStringLiteral("not a url"), false},
      {QStringLiteral("kivo://home"), false},
      {QString(), false},
      {longAddress, true},
      {longAddress + QLatin1Char('x'), false},
      {multiByte, true},
      {multiByte + QLatin1Char('x'), false},
  };
  for (const auto& [address, recorded] : cases) {
    HistoryStore store;
    store.record(address, QStringLiteral("t"), 0);
    ASSERT_EQ(store.entries().size(), recorded ? 1 : 0) << address.left(40).toStdString();
    if (recorded) {
      EXPECT_EQ(store.entries()[0].address, address);
    }
  }
}

TEST_F(HistoryStoreTest, StaleRevisionChangesNothingAndTouchesNoFile) {
  HistoryStore store(m_path);
  const qint64 atLoadStart = store.revision();
  store.clear();
  store.flush();
  QFile::remove(m_path);
  QSignalSpy changes(&store, &HistoryStore::entriesChanged);
  store.record(QStringLiteral("https://a.com/"), QStringLiteral("A"), atLoadStart);
  store.flush();
  EXPECT_TRUE(store.entries().isEmpty());
  EXPECT_EQ(changes.count(), 0);
  EXPECT_FALSE(QFile::exists(m_path));
}

TEST_F(HistoryStoreTest, TitlesAreCutToUserPerceivedCharacters) {
  const QString family = QStringLiteral("👨‍👩‍👧");  // several code points, one character
  const QString accented = QLatin1Char('a') + QString(20, QChar(0x0301));
  const std::vector<std::pair<QString, QString>> cases = {
      {QString(251, QLatin1Char('a')), QString(250, QLatin1Char('a'))},
      {QString(250, QLatin1Char('a')), QString(250, QLatin1Char('a'))},
      {QString(), QString()},
      {family.repeated(251), family.repeated(250)},
      {QString(249, QLatin1Char('a')) + QStringLiteral("é") + QStringLiteral("bc"),
       QString(249, QLatin1Char('a')) + QStringLiteral("é")},
      // Characters of many code points each, far longer than usual ones.
      {accented.repeated(300), accented.repeated(250)},
      {QString(3'000'000, QLatin1Char('a')), QString(250, QLatin1Char('a'))},
  };
  for (const auto& [title, stored] : cases) {
    HistoryStore store;
    store.record(QStringLiteral("https://a.com/"), title, 0);
    ASSERT_EQ(store.entries().size(), 1);
    EXPECT_EQ(store.entries()[0].title, stored);
    // A file's title is cut in the same way when it is read.
    writeFile(HistoryStore::encode({HistoryEntry{QUuid::createUuid(), QStringLiteral("https://a.com/"), title, 1}}));
    HistoryStore reader(m_path);
    ASSERT_EQ(reader.entries().size(), 1);
    EXPECT_EQ(reader.entries()[0].title, stored);
  }
}

TEST_F(HistoryStoreTest, RecordingIntoAFullListDropsTheOldest) {
  writeFile(visitsText(5000));
  HistoryStore store(m_path);
  store.record(QStringLiteral("https://a.com/"), QStringLiteral("A"), 0);
  store.record(QStringLiteral("https://a.com/"), QStringLiteral("A"), 0);
  ASSERT_EQ(store.entries().size(), 5000);
  EXPECT_EQ(store.entries()[0].address, store.entries()[1].address);
  EXPECT_NE(store.entries()[0].id, store.entries()[1].id);
  EXPECT_GE(store.entries()[0].visitedAt, store.entries()[1].visitedAt);
  EXPECT_EQ(store.entries().last().address, QStringLiteral("https://e.com/4997"));
}

TEST_F(HistoryStoreTest, RemoveAdvancesRevisionAndRewritesEvenWithoutMatch) {
  HistoryStore store(m_path);
  store.record(QStringLiteral("https://a.com/"), QStringLiteral("A"), 0);
  store.record(QStringLiteral("https://b.com/"), QStringLiteral("B"), 0);
  store.flush();
  QFile::remove(m_path);
  store.remove(QUuid::createUuid());
  EXPECT_EQ(store.revision(), 1);
  store.flush();
  EXPECT_EQ(HistoryStore(m_path).entries().size(), 2);
  store.remove(store.entries()[0].id);
  store.flush();
  EXPECT_EQ(store.revision(), 2);
  ASSERT_EQ(store.entries().size(), 1);
  EXPECT_EQ(store.entries()[0].address, QStringLiteral("https://a.com/"));
  EXPECT_EQ(HistoryStore(m_path).entries().size(), 1);
}

TEST_F(HistoryStoreTest, ClearRemovesVisitsAtOrAfterTheCutOff) {
  writeFile(HistoryStore::encode({
      HistoryEntry{QUuid::createUuid(), QStringLiteral("https://c/"), QString(), 300},
      HistoryEntry{QUuid::createUuid(), QStringLiteral("https://b/"), QString(), 200},
      HistoryEntry{QUuid::createUuid(), QStringLiteral("https://a/"), QString(), ProfileValues::kEarliestDate},
  }));
  HistoryStore store(m_path);
  store.clear(1e12);
  EXPECT_EQ(store.entries().size(), 3);
  EXPECT_EQ(store.revision(), 1);
  store.clear(200);
  ASSERT_EQ(store.entries().size(), 1);
  EXPECT_EQ(store.entries()[0].address, QStringLiteral("https://a/"));
  store.clear();
  EXPECT_TRUE(store.entries().isEmpty());
  EXPECT_EQ(store.revision(), 3);
  store.flush();
  EXPECT_TRUE(HistoryStore(m_path).entries().isEmpty());
  EXPECT_TRUE(QFile::exists(m_path));
}

// Clearing everything leaves no copy of the cleared visits in the profile
// folder: not the file kept aside when this store started, not one an earlier
// start kept, not a temporary file of a save that never finished. A clear of
// the last visits removes the temporary file, which holds nothing the list
// does not, and leaves the copies whose visits' dates cannot be read. A store
// that does not own the profile touches none of them.
TEST_F(HistoryStoreTest, ClearingLeavesNoCopyOfTheVisitsBeside) {
  struct Case {
    const char* name;
    ProfileFiles::Access access;
    double since;
    bool copiesGo;
  };
  const Case cases[] = {
      {"everything", ProfileFiles::Access::Owner, ProfileValues::kDistantPast, true},
      {"the last visits", ProfileFiles::Access::Owner, 1000, false},
      {"another process's", ProfileFiles::Access::ReadOnly, ProfileValues::kDistantPast, false},
  };
  const QByteArray secret = "gizli.example";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder(QStringLiteral("kivo-history-test-"));
    const QString path = folder.filePath(QStringLiteral("history.json"));
    // A file the store refuses and keeps aside, one an earlier start kept
    // aside, and a temporary file left after the store started.
    ProfileFiles::write("[{\"address\":\"https://" + secret + "/damaged\"", path);
    ProfileFiles::write("[\"https://" + secret + "/earlier\"]",
                        path + QStringLiteral(".bad-20261210T234501Z"));
    HistoryStore store(path, c.access);
    if (c.access == ProfileFiles::Access::Owner) {
      ASSERT_TRUE(store.keptAside());
    }
    ProfileFiles::write("[{\"address\":\"https://" + secret + "/unfinished\"}]",
                        folder.filePath(QStringLiteral(".history.json.5eed.tmp")));
    store.record(QStringLiteral("https://") + QString::fromLatin1(secret) + QStringLiteral("/now"), QString(), 0);
    const QStringList before = namesIn(folder.path());

    store.clear(c.since);
    store.flush();

    EXPECT_TRUE(store.entries().isEmpty());
    if (c.access == ProfileFiles::Access::ReadOnly) {
      EXPECT_EQ(namesIn(folder.path()), before);
      continue;
    }
    EXPECT_EQ(store.keptAside().has_value(), !c.copiesGo);
    QStringList expected = QStringList{QStringLiteral("history.json")};
    if (!c.copiesGo) expected += keptAside(path);
    EXPECT_EQ(namesIn(folder.path()), expected);
    EXPECT_EQ(contents(path), QByteArray("[]"));
    EXPECT_FALSE(store.clearFailure());
  }
}

// The moment 2026-12-10 23:45:<second> UTC, in the store's time.
double moment(double second) {
  return ProfileValues::fromDateTime(QDateTime(QDate(2026, 12, 10), QTime(23, 45, 0), Qt::UTC)) + second;
}

// Makes something at `path` that the store cannot read: a FIFO.
void makeUnreadable(const QString& path) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

// A file of one visit for each of `dates`, in that order.
QByteArray visitsOn(std::initializer_list<double> dates) {
  QList<HistoryEntry> entries;
  for (const double date : dates) {
    entries.append(HistoryEntry{QUuid::createUuid(), QStringLiteral("https://gizli.example/"), QString(), date});
  }
  return HistoryStore::encode(entries);
}

// A clear of the last hours removes a file kept aside beside the history only
// when every visit that can be read from it lies within those hours and
// nothing else is in it: a copy made today can hold visits of any age, so the
// time in its name proves nothing. A copy cut short is judged by the whole
// visits before the cut, and one cut within a visit (whose date is then
// unknown) stays unless those already hold an older visit. Every leftover
// temporary file goes; names the store never gives, a link with a temporary
// file's name and another list's copies stay. An owner whose file cannot be
// read removes them the same way and leaves the file as it is.
TEST_F(HistoryStoreTest, APeriodsClearRemovesOnlyTheCopiesWhoseVisitsAllLieWithinIt) {
  const double since = moment(0);
  const QByteArray newer = visitsOn({since + 20, since + 10, since});
  const QByteArray older = visitsOn({since - 10, since - 3600, since - 7200});
  using Kept = std::optional<HistoryStore::CopyKept>;
  struct Case {
    const char* name;
    QByteArray text;
    Kept kept;  // why the clear leaves the copy; nothing: it goes
  };
  const Case cases[] = {
      {"only newer visits", newer, std::nullopt},
      {"an empty list", "[]", std::nullopt},
      {"newer visits cut after a whole one", newer.left(newer.indexOf("},{") + 2), std::nullopt},
      {"newer visits cut at the array's start", "[", std::nullopt},
      {"only older visits", older, HistoryStore::CopyKept::OtherVisits},
      {"older visits cut within one", older.chopped(30), HistoryStore::CopyKept::OtherVisits},
      {"newer and older visits", visitsOn({since + 5, since - 5}), HistoryStore::CopyKept::OtherVisits},
      {"newer visits cut within one", newer.chopped(30), HistoryStore::CopyKept::Unknown},
      {"newer visits and damage after them", newer.chopped(1) + ",x]", HistoryStore::CopyKept::Unknown},
      {"a visit without a date", "[{\"address\":\"https://gizli.example/\"}]", HistoryStore::CopyKept::Unknown},
      {"no JSON", "not json", HistoryStore::CopyKept::Unknown},
      {"newer visits past the size limit", newer + QByteArray(HistoryStore::kFileLimit, ' '),
       HistoryStore::CopyKept::Unknown},
  };
  const QStringList others = {
      QStringLiteral("history.json.bad-20261210T2345Z"),      // no such stamp
      QStringLiteral("history.json.bad-20261210T234501Z-1"),  // never numbered 1
      QStringLiteral(".history.json.1A2B.tmp"),               // never in capitals
      QStringLiteral(".history.json.ab.tmp"),                 // a link, made below
      QStringLiteral("downloads.json.bad-20261210T234502Z"),  // another list's
  };
  for (const bool readable : {true, false}) {
    SCOPED_TRACE(readable ? "saved file" : "unreadable file");
    TemporaryFolder folder(QStringLiteral("kivo-history-test-"));
    const QString path = folder.filePath(QStringLiteral("history.json"));
    if (readable) {
      ProfileFiles::write(visitsText(1), path);
    } else {
      makeUnreadable(path);
    }
    HistoryStore store(path);
    // Made after the store started, whose start removes leftovers itself;
    // each copy is named as if made today.
    QStringList names;
    for (const Case& c : cases) {
      names.append(QStringLiteral("history.json.bad-20991231T0000%1Z").arg(names.size(), 2, 10, QLatin1Char('0')));
      ProfileFiles::write(c.text, folder.filePath(names.last()));
    }
    for (const QString& name : {QStringLiteral(".history.json.5eed.tmp"), QStringLiteral(".history.json.0.tmp")}) {
      ProfileFiles::write("[]", folder.filePath(name));
    }
    for (const QString& name : others) {
      if (name.contains(QStringLiteral(".ab."))) {
        ASSERT_TRUE(QFile::link(path, folder.filePath(name)));
      } else {
        ProfileFiles::write("x", folder.filePath(name));
      }
    }
    // What the question before the clear is told: the copies left, and why.
    QList<HistoryStore::KeptCopy> expectedLeft;
    for (qsizetype i = 0; i < names.size(); ++i) {
      const Case& c = cases[i];
      EXPECT_EQ(HistoryStore::leftBy(folder.filePath(names[i]), since), c.kept) << c.name;
      if (c.kept) expectedLeft.append({names[i], *c.kept});
    }
    const QList<HistoryStore::KeptCopy> left = store.copiesLeftBy(since);
    ASSERT_EQ(left.size(), expectedLeft.size());
    for (qsizetype i = 0; i < left.size(); ++i) {
      EXPECT_EQ(left[i].fileName, expectedLeft[i].fileName);
      EXPECT_EQ(left[i].why, expectedLeft[i].why) << left[i].fileName.toStdString();
    }
    EXPECT_TRUE(store.copiesLeftBy(ProfileValues::kDistantPast).isEmpty());

    store.clear(since);
    store.flush();

    for (qsizetype i = 0; i < names.size(); ++i) {
      EXPECT_EQ(QFileInfo::exists(folder.filePath(names[i])), cases[i].kept.has_value()) << cases[i].name;
    }
    QStringList expected = others + QStringList{QStringLiteral("history.json")};
    for (const HistoryStore::KeptCopy& copy : expectedLeft) expected.append(copy.fileName);
    expected.sort();
    EXPECT_EQ(namesIn(folder.path()), expected);
    EXPECT_FALSE(store.clearFailure());
    if (!readable) {
      struct stat info {};
      EXPECT_TRUE(::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
      EXPECT_TRUE(store.persistenceError()->startsWith(kUnreadable));
    }
    // A clear of everything removes every copy.
    store.clear();
    store.flush();
    expected = others + QStringList{QStringLiteral("history.json")};
    expected.sort();
    EXPECT_EQ(namesIn(folder.path()), expected);
  }
}

// Sets when the file at `path` last changed, as a visit date.
void setChanged(const QString& path, double date) {
  const double seconds = date + ProfileValues::kReferenceEpochOffset;
  const timespec when{static_cast<time_t>(seconds), 0};
  const timespec times[2] = {when, when};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// A clear made while another process owns the file removes nothing there at
// once. When the store takes the file over, the clear reaches the copies
// beside it as the owner's clear would have, once, less what was made after
// the clear: a copy holding a later visit stays, and so does one whose
// visits cannot all be read that changed after the clear.
TEST_F(HistoryStoreTest, AClearMadeElsewhereReachesTheCopiesOnceTheStoreTakesTheFileOver) {
  const double now = ProfileValues::now();
  const double later = now + 600;  // after the clear
  const QByteArray cut = visitsOn({now - 1200, now - 1300}).chopped(30);
  struct Copy {
    const char* name;
    QByteArray text;
    std::optional<double> changed;  // nothing: as written, before the clear
    bool goesWithAllTime;
    bool goesWithLastHour;
  };
  const Copy copies[] = {
      {"a visit of 20 minutes ago", visitsOn({now - 1200}), std::nullopt, true, true},
      {"a visit of two hours ago", visitsOn({now - 7200}), std::nullopt, true, false},
      {"a visit made after the clear", visitsOn({later, now - 1200}), later, false, false},
      {"cut short, unchanged since before the clear", cut, std::nullopt, true, false},
      {"cut short, changed after the clear", cut, later, false, false},
  };
  for (const bool allTime : {true, false}) {
    SCOPED_TRACE(allTime ? "Tüm zamanlar" : "Son saat");
    TemporaryFolder folder(QStringLiteral("kivo-history-test-"));
    const QString path = folder.filePath(QStringLiteral("history.json"));
    ProfileFiles::write(visitsOn({now - 1200}), path);
    QStringList names;
    for (const Copy& copy : copies) {
      names.append(QStringLiteral("history.json.bad-20991231T0000%1Z").arg(names.size(), 2, 10, QLatin1Char('0')));
      ProfileFiles::write(copy.text, folder.filePath(names.last()));
    }
    const QString leftover = folder.filePath(QStringLiteral(".history.json.5eed.tmp"));
    ProfileFiles::write("[]", leftover);

    HistoryStore store(path, ProfileFiles::Access::ReadOnly);
    // The question names what a clear of the period leaves of the copies.
    if (!allTime) {
      QStringList left;
      for (const HistoryStore::KeptCopy& copy : store.copiesLeftBy(now - 3600)) left.append(copy.fileName);
      EXPECT_EQ(left, QStringList({names[1], names[3], names[4]}));
    }
    store.clear(allTime ? ProfileValues::kDistantPast : now - 3600);
    for (qsizetype i = 0; i < names.size(); ++i) {
      if (copies[i].changed) setChanged(folder.filePath(names[i]), *copies[i].changed);
    }
    store.flush();
    for (const QString& name : names) EXPECT_TRUE(QFileInfo::exists(folder.filePath(name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(leftover));

    store.takeOver(HistoryStore::readTakenFile(path));
    store.flush();
    EXPECT_EQ(contents(path), "[]");
    for (qsizetype i = 0; i < names.size(); ++i) {
      const bool goes = allTime ? copies[i].goesWithAllTime : copies[i].goesWithLastHour;
      EXPECT_EQ(QFileInfo::exists(folder.filePath(names[i])), !goes) << copies[i].name;
    }
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_FALSE(store.clearFailure());

    // Once: a copy made afterwards stays until the next clear.
    const QString afterwards = folder.filePath(QStringLiteral("history.json.bad-20991231T235959Z"));
    ProfileFiles::write(visitsOn({now - 1200}), afterwards);
    store.record(QStringLiteral("https://sonra.example/"), QString(), store.revision());
    store.flush();
    EXPECT_TRUE(QFileInfo::exists(afterwards));
  }
}

// The page names the file kept aside at the start until a clear removes it,
// and only once the copy is gone.
TEST_F(HistoryStoreTest, AClearForgetsTheFileKeptAsideOnlyWhenItRemovesIt) {
  // Refused for its last visit's address, which is too long; every date in
  // it can be read.
  const QByteArray text = visitsOn({2000, 1000}).chopped(1) + "," +
                          visitWith(addressOf(HistoryStore::kAddressLimit + 1), "t").mid(1);
  writeFile(text);
  HistoryStore store(m_path);
  ASSERT_TRUE(store.keptAside());
  const QString kept = *store.keptAside();
  QSignalSpy changes(&store, &HistoryStore::keptAsideChanged);
  store.clear(1500);
  store.flush();
  EXPECT_EQ(store.keptAside(), kept);
  EXPECT_EQ(contents(kept), text);
  EXPECT_EQ(changes.count(), 0);
  store.clear(1);
  store.flush();
  EXPECT_FALSE(store.keptAside());
  EXPECT_FALSE(QFileInfo::exists(kept));
  EXPECT_EQ(changes.count(), 1);
}

// What a clear can reach of the saved history, which the question before it
// tells the user.
TEST_F(HistoryStoreTest, AStoreSaysWhatAClearCanReach) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
    ProfileFiles::Access access;
    QString readOnlyReason;
    HistoryStore::ClearReach reach;
    QString reason;
  };
  const auto visits = [](const QString& path) { ProfileFiles::write(visitsText(2), path); };
  const auto nothing = [](const QString&) {};
  std::vector<Case> cases = {
      {"a saved file", visits, ProfileFiles::Access::Owner, {}, HistoryStore::ClearReach::SavedFile, {}},
      {"no file yet", nothing, ProfileFiles::Access::Owner, {}, HistoryStore::ClearReach::SavedFile, {}},
      {"a FIFO", makeUnreadable, ProfileFiles::Access::Owner, {}, HistoryStore::ClearReach::UnreadableFile, {}},
      {"a folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }, ProfileFiles::Access::Owner, {},
       HistoryStore::ClearReach::UnreadableFile, {}},
      {"another process's", visits, ProfileFiles::Access::ReadOnly, {}, HistoryStore::ClearReach::OtherProcess,
       ProfileFiles::heldElsewhereReason()},
      {"a folder that cannot be locked", visits, ProfileFiles::Access::ReadOnly,
       QStringLiteral("profil klasörü kilitlenemedi, kilit yok"), HistoryStore::ClearReach::OtherProcess,
       QStringLiteral("profil klasörü kilitlenemedi, kilit yok")},
  };
  // The superuser reads every file, so a file without permissions tells only
  // for other users.
  if (::geteuid() != 0) {
    cases.push_back({"a file without permissions",
                     [&](const QString& path) {
                       visits(path);
                       ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
                     },
                     ProfileFiles::Access::Owner, {}, HistoryStore::ClearReach::UnreadableFile, {}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder(QStringLiteral("kivo-history-test-"));
    const QString path = folder.filePath(QStringLiteral("history.json"));
    c.make(path);
    const HistoryStore store(path, c.access, c.readOnlyReason);
    EXPECT_EQ(store.clearReach(), c.reach);
    EXPECT_EQ(store.readOnlyReason(), c.reason);
  }
  const HistoryStore memory;
  EXPECT_EQ(memory.clearReach(), HistoryStore::ClearReach::MemoryOnly);
  EXPECT_EQ(memory.readOnlyReason(), QString());
}

TEST_F(HistoryStoreTest, FailedSavesShowAnErrorUntilTheNextSuccess) {
  const QString blocked = m_folder.filePath(QStringLiteral("blocker/history.json"));
  QFile blocker(m_folder.filePath(QStringLiteral("blocker")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  HistoryStore store(blocked);
  QSignalSpy errors(&store, &HistoryStore::persistenceErrorChanged);
  store.record(QStringLiteral("https://a.com/"), QStringLiteral("A"), 0);
  store.flush();
  ASSERT_TRUE(store.persistenceError());
  EXPECT_EQ(store.persistenceError(), QStringLiteral("Geçmiş dosyası güncellenemedi: yoldaki bir klasörün yerinde "
                                                    "dosya var (") + blocked + QStringLiteral(")."));
  EXPECT_EQ(store.entries().size(), 1);
  store.record(QStringLiteral("https://b.com/"), QStringLiteral("B"), 0);
  store.flush();
  EXPECT_EQ(store.entries().size(), 2);
  ASSERT_TRUE(blocker.remove());
  store.clear();
  store.flush();
  EXPECT_FALSE(store.persistenceError());
  EXPECT_EQ(errors.count(), 2);
}

// A writer the test steers: the first write waits at a gate; every write is
// noted with the addresses it held, and the given failure is thrown instead.
class SteeredWriter {
public:
  HistoryStore::FileWriter function() {
    return [this](const QByteArray& bytes, const QString& path) {
      if (!m_entered.raised()) {
        m_entered.raise();
        EXPECT_TRUE(m_gate.wait());
      }
      QStringList addresses;
      for (const HistoryEntry& entry : HistoryStore::decode(bytes)) addresses.append(entry.address);
      {
        std::lock_guard lock(m_mutex);
        m_written.append(addresses.join(QLatin1Char(' ')));
        if (m_failure) throw SystemError(*m_failure, "write " + path.toStdString());
      }
      ProfileFiles::write(bytes, path);
    };
  }
  ProfileTestSupport::Signal& entered() { return m_entered; }
  void open() { m_gate.raise(); }
  void fail(std::optional<int> code) {
    std::lock_guard lock(m_mutex);
    m_failure = code;
  }
  QStringList written() {
    std::lock_guard lock(m_mutex);
    return m_written;
  }

private:
  std::mutex m_mutex;
  QStringList m_written;
  std::optional<int> m_failure;
  ProfileTestSupport::Signal m_entered;
  ProfileTestSupport::Signal m_gate;
};

TEST_F(HistoryStoreTest, VisitsRecordedWhileASaveRunsAreWrittenTogetherByTheNext) {
  HistoryStore store(m_path);
  SteeredWriter writer;
  store.setFileWriter(writer.function());
  store.record(QStringLiteral("https://a/"), QString(), 0);
  // The main thread goes on while the first save is held.
  ASSERT_TRUE(writer.entered().wait());
  store.record(QStringLiteral("https://b/"), QString(), 0);
  store.record(QStringLiteral("https://c/"), QString(), 0);
  store.clear(1e12);
  EXPECT_EQ(store.entries().size(), 3);
  writer.open();
  store.flush();
  EXPECT_EQ(writer.written(), (QStringList{QStringLiteral("https://a/"), QStringLiteral("https://c/ https://b/ https://a/")}));
  EXPECT_EQ(HistoryStore(m_path).entries().size(), 3);
  EXPECT_FALSE(store.persistenceError());
}

TEST_F(HistoryStoreTest, AFailedSaveReachesTheMainThreadAndTheNextSuccessClearsIt) {
  HistoryStore store(m_path);
  SteeredWriter writer;
  writer.open();
  writer.fail(ENOSPC);
  store.setFileWriter(writer.function());
  bool onMainThread = true;
  QObject::connect(&store, &HistoryStore::persistenceErrorChanged, [&] {
    onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
  });
  store.record(QStringLiteral("https://a/"), QString(), 0);
  ASSERT_TRUE(ProfileTestSupport::runEventsUntil([&] { return store.persistenceError().has_value(); }));
  EXPECT_EQ(store.persistenceError(),
            QStringLiteral("Geçmiş dosyası güncellenemedi: diskte yer kalmadı (") + m_path + QStringLiteral(")."));
  EXPECT_EQ(store.entries().size(), 1);
  writer.fail(std::nullopt);
  store.record(QStringLiteral("https://b/"), QString(), 0);
  ASSERT_TRUE(ProfileTestSupport::runEventsUntil([&] { return !store.persistenceError(); }));
  EXPECT_TRUE(onMainThread);
  EXPECT_EQ(HistoryStore(m_path).entries().size(), 2);
}

// A quit saves once more a list whose last save failed, although nothing
// changed since.
TEST_F(HistoryStoreTest, AQuitSavesAgainAListWhoseLastSaveFailed) {
  HistoryStore store(m_path);
  SteeredWriter writer;
  writer.open();
  writer.fail(ENOSPC);
  store.setFileWriter(writer.function());
  store.record(QStringLiteral("https://a/"), QString(), 0);
  store.flush();
  ASSERT_TRUE(store.persistenceError());
  writer.fail(std::nullopt);
  EXPECT_TRUE(store.finishSaves(BackgroundWriter::quitDeadline()).made());
  EXPECT_EQ(HistoryStore(m_path).entries().size(), 1);
}

TEST_F(HistoryStoreTest, AStoreThatGoesFinishesItsWaitingSaveFirst) {
  SteeredWriter writer;
  {
    HistoryStore store(m_path);
    store.setFileWriter(writer.function());
    store.record(QStringLiteral("https://a/"), QString(), 0);
    ASSERT_TRUE(writer.entered().wait());
    store.record(QStringLiteral("https://b/"), QString(), 0);
    writer.open();
  }
  const HistoryStore reopened(m_path);
  ASSERT_EQ(reopened.entries().size(), 2);
  EXPECT_EQ(reopened.entries().first().address, QStringLiteral("https://b/"));
}

// A history file kept elsewhere behind a link (a dotfiles set-up) stays
// there: saves reach the file the link leads to, and the link stays.
TEST_F(HistoryStoreTest, AHistoryFileBehindALinkIsUpdatedWhereItIs) {
  struct Case {
    const char* name;
    const char* target;  // relative to the test folder
    bool saved;
  };
  const Case cases[] = {
      {"link to a file", "dotfiles/history.json", true},
      {"dangling link", "dotfiles/new.json", true},
      {"link into a missing folder", "missing/history.json", false},
  };
  const QString dotfiles = m_folder.filePath(QStringLiteral("dotfiles"));
  ASSERT_TRUE(QDir().mkpath(dotfiles));
  ProfileFiles::write(visitsText(1), dotfiles + QStringLiteral("/history.json"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(m_path).absolutePath()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString target = m_folder.filePath(QString::fromUtf8(c.target));
    QFile::remove(m_path);
    ASSERT_TRUE(QFile::link(target, m_path));
    HistoryStore store(m_path);
    const qsizetype before = store.entries().size();
    store.record(QStringLiteral("https://a/"), QString(), 0);
    store.flush();
    EXPECT_TRUE(QFileInfo(m_path).isSymLink());
    EXPECT_EQ(QFileInfo(m_path).symLinkTarget(), target);
    if (c.saved) {
      EXPECT_FALSE(store.persistenceError());
      EXPECT_EQ(HistoryStore(target).entries().size(), before + 1);
    } else {
      EXPECT_EQ(store.persistenceError(), QStringLiteral("Geçmiş dosyası güncellenemedi: bağlantı var olmayan bir "
                                                         "yeri gösteriyor (") + m_path + QStringLiteral(")."));
      EXPECT_FALSE(QFileInfo::exists(QFileInfo(target).absolutePath()));
    }
    EXPECT_EQ(QDir(QFileInfo(m_path).absolutePath())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("history.json")});
  }
}

// A history kept elsewhere behind a link is saved in the folder of the file
// it leads to, so the temporary files of saves that never finished are left
// there: the owner's next start and every clear remove them, by the same
// strict names as beside the link, and nothing else there.
TEST_F(HistoryStoreTest, ALinkedHistorysLeftoversGoFromBesideItsFile) {
  struct Case {
    const char* name;
    const char* link;    // what history.json holds, "@" for the test folder
    const char* target;  // the file it leads to, in dotfiles
    bool atClear;        // the leftovers are made after the start, before a clear
  };
  const Case cases[] = {
      {"at the start, relative link", "../dotfiles/history.json", "history.json", false},
      {"at the start, file of another name", "@/dotfiles/kivo-history", "kivo-history", false},
      {"at a clear, relative link", "../dotfiles/history.json", "history.json", true},
      {"at a clear, file of another name", "@/dotfiles/kivo-history", "kivo-history", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder(QStringLiteral("kivo-history-test-"));
    const QString profile = folder.filePath(QStringLiteral("Profile"));
    const QString dotfiles = folder.filePath(QStringLiteral("dotfiles"));
    const QString name = QString::fromUtf8(c.target);
    const QString target = dotfiles + QLatin1Char('/') + name;
    ASSERT_TRUE(QDir().mkpath(profile));
    ProfileFiles::write(visitsText(1), target);
    const QString path = profile + QStringLiteral("/history.json");
    const QString linkText = QString::fromUtf8(c.link).replace(QStringLiteral("@"), folder.path());
    ASSERT_EQ(::symlink(QFile::encodeName(linkText).constData(), QFile::encodeName(path).constData()), 0);
    const QStringList kept = {
        name,
        QStringLiteral(".") + name + QStringLiteral(".1A2B.tmp"),  // never in capitals
        QStringLiteral(".") + name + QStringLiteral(".ab.tmp"),    // a link, made below
        QStringLiteral(".notes.json.1a2b.tmp"),                    // another file's
    };
    const auto leaveLeftovers = [&] {
      ProfileFiles::write("[]", dotfiles + QStringLiteral("/.") + name + QStringLiteral(".1a2b.tmp"));
      ProfileFiles::write("[]", profile + QStringLiteral("/.history.json.77.tmp"));
      ProfileFiles::write("x", dotfiles + QLatin1Char('/') + kept[1]);
      ASSERT_TRUE(QFile::link(target, dotfiles + QLatin1Char('/') + kept[2]));
      ProfileFiles::write("x", dotfiles + QLatin1Char('/') + kept[3]);
    };
    if (!c.atClear) leaveLeftovers();
    HistoryStore store(path);
    EXPECT_EQ(store.entries().size(), 1);
    if (c.atClear) {
      leaveLeftovers();
      store.clear();
      store.flush();
    }
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(namesIn(dotfiles), expected);
    EXPECT_EQ(namesIn(profile), QStringList{QStringLiteral("history.json")});
    EXPECT_TRUE(QFileInfo(path).isSymLink());
  }
}

// A damaged history behind a link is copied aside into the profile folder,
// and the link stays, leading to the same file, which starts over as an
// empty list with the permissions the user gave it; the next visit reaches
// it there.
TEST_F(HistoryStoreTest, ADamagedLinkedHistoryIsCopiedAsideAndItsLinkStays) {
  struct Case {
    const char* name;
    QByteArray text;
  };
  const Case cases[] = {
      {"undecodable", "[{\"address\":\"https://gizli.example/\""},
      {"undecodable, as large as the limit", QByteArray(HistoryStore::kFileLimit, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder(QStringLiteral("kivo-history-test-"));
    const QString profile = folder.filePath(QStringLiteral("Profile"));
    const QString target = folder.filePath(QStringLiteral("dotfiles/history.json"));
    ProfileFiles::write(c.text, target);
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    const QString path = profile + QStringLiteral("/history.json");
    // Three copies of earlier starts: the oldest one makes room.
    for (const char* stamp : {"20200101T000000Z", "20200101T000001Z", "20200101T000002Z"}) {
      ProfileFiles::write("earlier", path + QStringLiteral(".bad-") + QString::fromLatin1(stamp));
    }
    ASSERT_TRUE(QFile::link(target, path));

    HistoryStore store(path);

    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_FALSE(store.persistenceError());
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), target);
    EXPECT_EQ(contents(target), "[]");
    EXPECT_EQ(permissionBits(target), 0640u);
    ASSERT_TRUE(store.keptAside());
    const QString copy = *store.keptAside();
    EXPECT_EQ(QFileInfo(copy).absolutePath(), profile);
    EXPECT_FALSE(QFileInfo(copy).isSymLink());
    EXPECT_EQ(permissionBits(copy), 0600u);
    EXPECT_EQ(contents(copy), c.text);
    EXPECT_EQ(keptAside(path), (QStringList{QStringLiteral("history.json.bad-20200101T000001Z"),
                                            QStringLiteral("history.json.bad-20200101T000002Z"),
                                            QFileInfo(copy).fileName()}));
    EXPECT_EQ(namesIn(QFileInfo(target).absolutePath()), QStringList{QStringLiteral("history.json")});

    store.record(QStringLiteral("https://a.example/"), QString(), store.revision());
    store.flush();
    EXPECT_FALSE(store.persistenceError());
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    const HistoryStore reopened(target);
    ASSERT_EQ(reopened.entries().size(), 1);
    EXPECT_EQ(reopened.entries().first().address, QStringLiteral("https://a.example/"));
    EXPECT_EQ(permissionBits(target), 0640u);
  }
}

// A history file past the size limit is never read past it. A regular one in
// the profile folder is moved aside, which costs nothing and keeps it whole;
// one behind a link is neither copied nor ever replaced: the store keeps this
// session's visits in memory and says why.
TEST_F(HistoryStoreTest, AHistoryFilePastTheLimitIsNeitherCopiedNorWritten) {
  struct Case {
    const char* name;
    qint64 size;
    bool linked;
  };
  const Case cases[] = {
      {"just past the limit, behind a link", HistoryStore::kFileLimit + 1, true},
      {"far past the limit, behind a link", qint64(256) << 20, true},
      {"far past the limit, in the profile folder", qint64(256) << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder(QStringLiteral("kivo-history-test-"));
    const QString profile = folder.filePath(QStringLiteral("Profile"));
    ASSERT_TRUE(QDir().mkpath(profile));
    const QString path = profile + QStringLiteral("/history.json");
    const QString file = c.linked ? folder.filePath(QStringLiteral("big.img")) : path;
    // A sparse file: its size costs no room until something copies it.
    ProfileFiles::write("[", file);
    ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), c.size), 0);
    if (c.linked) {
      ASSERT_TRUE(QFile::link(file, path));
    }
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);

    HistoryStore store(path);
    store.record(QStringLiteral("https://a.example/"), QString(), store.revision());
    store.flush();

    ASSERT_EQ(store.entries().size(), 1);
    if (c.linked) {
      EXPECT_EQ(store.persistenceError(),
                QStringLiteral("Geçmiş dosyası kullanılamadı ve kenara alınamadı: dosya boyut sınırını aşıyor; olduğu "
                               "gibi bırakıldı ve bu oturumdaki değişiklikler ona yazılmıyor (") +
                    path + QStringLiteral(")."));
      EXPECT_FALSE(store.savesToFile());
      EXPECT_EQ(store.clearReach(), HistoryStore::ClearReach::UnreadableFile);
      EXPECT_FALSE(store.keptAside());
      EXPECT_EQ(namesIn(profile), QStringList{QStringLiteral("history.json")});
      EXPECT_EQ(QFileInfo(path).symLinkTarget(), file);
      struct stat after {};
      ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_size, before.st_size);
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
      // A clear removes the visits from memory, and the file still stays.
      store.clear();
      store.flush();
      EXPECT_TRUE(store.entries().isEmpty());
      EXPECT_EQ(QFileInfo(file).size(), c.size);
    } else {
      EXPECT_FALSE(store.persistenceError());
      ASSERT_TRUE(store.keptAside());
      struct stat kept {};
      ASSERT_EQ(::stat(QFile::encodeName(*store.keptAside()).constData(), &kept), 0);
      EXPECT_EQ(kept.st_ino, before.st_ino);
      EXPECT_EQ(HistoryStore(path).entries().size(), 1);
    }
  }
}

// A copy of a history behind a link gets its final name only once it is
// whole: a copy that the end of its process cuts short is left under a
// temporary name, which the next start removes before it copies again.
TEST_F(HistoryStoreTest, ACopyCutShortGetsNoFinalNameAndGoesAtTheNextStart) {
  TemporaryFolder folder(QStringLiteral("kivo-history-test-"));
  const QString profile = folder.filePath(QStringLiteral("Profile"));
  const QString target = folder.filePath(QStringLiteral("dotfiles/history.json"));
  const QString path = profile + QStringLiteral("/history.json");
  const QByteArray damaged = "[{\"address\":\"https://gizli.example/" + QByteArray(256 << 10, 'a');
  ProfileFiles::write(damaged, target);
  ASSERT_TRUE(QDir().mkpath(profile));
  ASSERT_TRUE(QFile::link(target, path));

  // The copy's process ends once the copy holds 4 KiB: the file-size limit
  // stops it with SIGXFSZ, as a kill would.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        struct rlimit small {};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::signal(SIGXFSZ, SIG_DFL);
        const HistoryStore store(path);
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGXFSZ), "");
  GTEST_FLAG_SET(death_test_style, style);

  const QStringList left = namesIn(profile);
  ASSERT_EQ(left.size(), 2);
  EXPECT_EQ(left[1], QStringLiteral("history.json"));
  EXPECT_TRUE(isTemporaryNameOf(left[0], QStringLiteral("history.json"))) << left[0].toStdString();
  EXPECT_EQ(contents(target), damaged);

  const HistoryStore store(path);
  ASSERT_TRUE(store.keptAside());
  EXPECT_EQ(contents(*store.keptAside()), damaged);
  EXPECT_EQ(namesIn(profile), (QStringList{QStringLiteral("history.json"), QFileInfo(*store.keptAside()).fileName()}));
  EXPECT_TRUE(QFileInfo(path).isSymLink());
  EXPECT_EQ(contents(target), "[]");
}

// A clear that cannot remove a copy holding cleared visits (a read-only
// folder, a copy another user owns) does not pass for done: the copy stays
// named as kept aside, and the store names it, for the page and on standard
// error, until a clear removes it.
TEST_F(HistoryStoreTest, ACopyThatAClearCannotRemoveStaysNamed) {
  const QString earlier = QStringLiteral("history.json.bad-20200101T000000Z");
  struct Case {
    const char* name;
    bool readable;  // the history file; an unreadable one is never saved
    double since;
    bool failsAtStartsCopy;  // else the earlier start's copy fails
    int code;
    const char* reason;
  };
  const Case cases[] = {
      {"everything, this start's copy", true, ProfileValues::kDistantPast, true, EROFS, "klasör salt okunur"},
      {"a period, this start's copy", true, 1, true, EPERM, "erişim izni yok"},
      {"everything, an earlier start's copy", true, ProfileValues::kDistantPast, false, EROFS, "klasör salt okunur"},
      {"everything, an earlier copy beside an unreadable file", false, ProfileValues::kDistantPast, false, EACCES,
       "erişim izni yok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder(QStringLiteral("kivo-history-test-"));
    const QString path = folder.filePath(QStringLiteral("history.json"));
    ProfileFiles::write(visitsOn({500}), folder.filePath(earlier));
    if (c.readable) {
      // Cut short after its first visit: refused, and every date in it read.
      const QByteArray visits = visitsOn({1000, 900});
      ProfileFiles::write(visits.left(visits.indexOf("},{") + 2), path);
    } else {
      makeUnreadable(path);
    }
    HistoryStore store(path);
    ASSERT_EQ(store.keptAside().has_value(), c.readable);
    const std::optional<QString> startsCopy = store.keptAside();
    const QString failing = c.failsAtStartsCopy ? *startsCopy : folder.filePath(earlier);
    const QString removable = c.failsAtStartsCopy ? folder.filePath(earlier) : startsCopy.value_or(QString());
    store.setFileRemover([&](const QString& file) { return file == failing ? c.code : removeFile(file); });
    QSignalSpy failures(&store, &HistoryStore::clearFailureChanged);

    testing::internal::CaptureStderr();
    store.clear(c.since);
    store.flush();
    const QString printed = QString::fromStdString(testing::internal::GetCapturedStderr());

    const QString sentence = QStringLiteral("Geçmiş silindi; ancak silinen ziyaretleri içerebilen bir kopyası "
                                            "kaldırılamadı: ") +
                             QString::fromUtf8(c.reason) + QStringLiteral(" (") + failing + QStringLiteral(").");
    EXPECT_EQ(store.clearFailure(), sentence);
    EXPECT_EQ(failures.count(), 1);
    const QStringList lines = printed.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^Kivo: ")));
    EXPECT_EQ(lines, QStringList{QStringLiteral("Kivo: ") + sentence});
    EXPECT_TRUE(QFileInfo::exists(failing));
    if (!removable.isEmpty()) {
      EXPECT_FALSE(QFileInfo::exists(removable));
    }
    // The copy kept aside at the start is named until it is gone.
    EXPECT_EQ(store.keptAside(), c.failsAtStartsCopy ? startsCopy : std::nullopt);

    // The next clear removes it, and nothing is named any longer.
    store.setFileRemover(&removeFile);
    testing::internal::CaptureStderr();
    store.clear(c.since);
    store.flush();
    EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStderr()).indexOf(QStringLiteral("Kivo: ")), -1);
    EXPECT_FALSE(store.clearFailure());
    EXPECT_EQ(failures.count(), 2);
    EXPECT_FALSE(QFileInfo::exists(failing));
    EXPECT_FALSE(store.keptAside());
  }
}

TEST_F(HistoryStoreTest, MemoryStoreNeverReportsPersistenceErrors) {
  HistoryStore store;
  store.record(QStringLiteral("https://a.com/"), QStringLiteral("A"), 0);
  store.remove(store.entries()[0].id);
  store.clear();
  EXPECT_FALSE(store.persistenceError());
  EXPECT_TRUE(QDir(m_folder.path()).isEmpty());
}

TEST_F(HistoryStoreTest, WrittenFileNeverExceedsTheReadLimit) {
  QList<HistoryEntry> entries;
  const QString title = QString(250, QChar(0x01));  // six bytes each when escaped
  for (int i = 0; i < 5000; ++i) {
    entries.append(HistoryEntry{QUuid::createUuid(), QStringLiteral("https://a.com/") + QString(8000, QLatin1Char('/')), title, 1});
  }
  qsizetype leftOut = -1;
  const QByteArray text = HistoryStore::encode(entries, HistoryStore::kFileLimit, &leftOut);
  EXPECT_LE(text.size(), HistoryStore::kFileLimit);
  const QList<HistoryEntry> readBack = HistoryStore::decode(text);
  ASSERT_FALSE(readBack.isEmpty());
  EXPECT_LT(readBack.size(), 5000);
  EXPECT_EQ(readBack.size() + leftOut, 5000);
  EXPECT_EQ(readBack.first().id, entries.first().id);
}

TEST_F(HistoryStoreTest, AListCutToFitItsFileSaysHowManyVisitsWereLeftOut) {
  // A list that fills the file but for 4,000 bytes: long visits behind one
  // whose address takes up the rest.
  const auto visit = [](qsizetype length) {
    return HistoryEntry{QUuid::createUuid(), QStringLiteral("https://a.com/") + QString(length, QLatin1Char('a')), QString(), 1};
  };
  constexpr qint64 kRoom = 4'000;
  const qint64 large = HistoryStore::encode({visit(8'000)}).size() - 2;
  const qint64 bare = HistoryStore::encode({visit(0)}).size() - 2;
  const qsizetype count = static_cast<qsizetype>((HistoryStore::kFileLimit - kRoom - 2 - bare) / (large + 1));
  const qint64 filler = HistoryStore::kFileLimit - kRoom - 2 - count * (large + 1);
  QList<HistoryEntry> entries = {visit(filler - bare)};
  for (qsizetype i = 0; i < count; ++i) entries.append(visit(8'000));
  const QByteArray text = HistoryStore::encode(entries);
  ASSERT_EQ(text.size(), HistoryStore::kFileLimit - kRoom);
  writeFile(text);
  HistoryStore store(m_path);
  ASSERT_EQ(store.entries().size(), count + 1);

  // A visit larger than the room left: the oldest one no longer fits.
  store.record(QStringLiteral("https://a.com/") + QString(8'000, QLatin1Char('b')), QString(), store.revision());
  EXPECT_EQ(store.entries().size(), count + 2);
  store.flush();
  EXPECT_EQ(store.persistenceError(),
            QStringLiteral("Geçmiş dosyası boyut sınırına ulaştı; en eski 1 kayıt dosyaya yazılmadı."));
  const HistoryStore reopened(m_path);
  ASSERT_EQ(reopened.entries().size(), count + 1);
  EXPECT_EQ(reopened.entries().first().id, store.entries().first().id);

  // Once the list fits again, the message goes.
  store.remove(store.entries().last().id);
  store.flush();
  EXPECT_FALSE(store.persistenceError());
}

TEST_F(HistoryStoreTest, TheWriterLeavesOutWhatTheReaderWouldRefuse) {
  const QList<HistoryEntry> entries = {
      HistoryEntry{QUuid::createUuid(), QStringLiteral("https://a/"), QString(), 1e300},
      HistoryEntry{QUuid::createUuid(), QStringLiteral("https://b/"), QString(), 100},
      HistoryEntry{QUuid::createUuid(), QStringLiteral("https://c/"), QString(), -1e15},
  };
  qsizetype leftOut = -1;
  const QList<HistoryEntry> readBack = HistoryStore::decode(HistoryStore::encode(entries, HistoryStore::kFileLimit, &leftOut));
  ASSERT_EQ(readBack.size(), 1);
  EXPECT_EQ(readBack.first().address, QStringLiteral("https://b/"));
  EXPECT_EQ(leftOut, 0);
}

// A store read on a worker starts empty while the event loop turns; the
// visits recorded meanwhile are kept when the file's land, nothing is saved
// before, and the saved file then holds both. A clear made meanwhile reaches
// the file's visits too. A quit before the read lands writes nothing.
TEST_F(HistoryStoreTest, AFileReadOnAWorkerLandsJoinedWithWhatWasRecordedMeanwhile) {
  const HistoryEntry older{QUuid::createUuid(), QStringLiteral("https://older.example/"), QStringLiteral("O"), 100};
  const HistoryEntry newer{QUuid::createUuid(), QStringLiteral("https://newer.example/"), QStringLiteral("N"), 300};
  enum class Then { Lands, Clears, Quits };
  const struct {
    const char* name;
    Then then;
  } cases[] = {{"the read lands", Then::Lands}, {"a clear of a period meanwhile", Then::Clears},
               {"a quit before it lands", Then::Quits}};
  // The read lands when the loop turns, then one save holds the list.
  const auto expectLanded = [&](HistoryStore& store, const QList<QUuid>& expected) {
    QSignalSpy changed(&store, &HistoryStore::entriesChanged);
    ASSERT_TRUE(ProfileTestSupport::runEventsUntil([&] { return !store.reading(); }));
    EXPECT_EQ(changed.size(), 1);
    QList<QUuid> ids;
    for (const HistoryEntry& entry : store.entries()) ids << entry.id;
    EXPECT_EQ(ids, expected);
    store.flush();
    EXPECT_EQ(contents(m_path), HistoryStore::encode(store.entries()));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(HistoryStore::encode({newer, older}));
    const QByteArray before = contents(m_path);
    // The read's worker shares its signals: after a quit it ends on its own.
    struct Hold {
      ProfileTestSupport::Signal entered;
      ProfileTestSupport::Signal release;
    };
    const auto hold = std::make_shared<Hold>();
    ProfileTestSupport::Signal& entered = hold->entered;
    ProfileTestSupport::Signal& release = hold->release;
    QStringList written;
    {
      HistoryStore store(m_path, ProfileFiles::Access::Owner, {}, StartRead::worker([hold] {
                           hold->entered.raise();
                           hold->release.wait();
                         }));
      store.setFileWriter([&](const QByteArray& bytes, const QString& path) {
        written << QString::number(HistoryStore::decode(bytes).size());
        ProfileFiles::write(bytes, path);
      });
      ASSERT_TRUE(entered.wait());
      int turns = 0;
      QTimer::singleShot(0, [&] { ++turns; });
      ASSERT_TRUE(ProfileTestSupport::runEventsUntil([&] { return turns == 1; }));
      EXPECT_TRUE(store.reading());
      EXPECT_TRUE(store.entries().isEmpty());
      store.record(QStringLiteral("https://own.example/"), QStringLiteral("Own"), store.revision());
      ASSERT_EQ(store.entries().size(), 1);
      const HistoryEntry own = store.entries().first();
      if (c.then == Then::Clears) store.clear(200);
      if (c.then == Then::Quits) {
        EXPECT_TRUE(store.finishSaves(std::chrono::steady_clock::now()).late);
        release.raise();
      } else {
        release.raise();
        expectLanded(store, c.then == Then::Clears ? QList<QUuid>{older.id} : QList<QUuid>{own.id, newer.id, older.id});
      }
    }
    EXPECT_EQ(written.size(), c.then == Then::Quits ? 0 : 1) << "one save, after the read";
    if (c.then == Then::Quits) {
      EXPECT_EQ(contents(m_path), before);
    }
    QFile::remove(m_path);
  }
}

// A store that does not own its file says so, and why, while its file is
// still read on a worker.
TEST_F(HistoryStoreTest, AReadOnlyStoreNamesItsReasonWhileItsFileIsRead) {
  writeFile(visitsText(1));
  const auto release = std::make_shared<ProfileTestSupport::Signal>();
  HistoryStore store(m_path, ProfileFiles::Access::ReadOnly, QStringLiteral("neden"),
                     StartRead::worker([release] { release->wait(); }));
  EXPECT_TRUE(store.reading());
  EXPECT_EQ(store.clearReach(), HistoryStore::ClearReach::OtherProcess);
  EXPECT_EQ(store.readOnlyReason(), QStringLiteral("neden"));
  release->raise();
  store.finishReading();
  EXPECT_EQ(store.entries().size(), 1);
  EXPECT_EQ(store.readOnlyReason(), QStringLiteral("neden"));
  EXPECT_EQ(store.persistenceError(), QStringLiteral("Geçmiş bu oturumda kaydedilmiyor: neden."));
}

}  // namespace
