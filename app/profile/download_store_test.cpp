#include "profile/download_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "base/bridge_error.h"
#include "network/network_error.h"
#include "network/network_transport.h"
#include "network/test_http_server.h"
#include "platform/file_descriptor.h"
#include "platform/file_failure_text.h"
#include "platform/file_mode.h"
#include "platform/file_rename.h"
#include "platform/folder_entries.h"
#include "platform/temporary_folder.h"
#include "platform/testing/disk_gate.h"
#include "platform/testing/scoped_variable.h"
#include "platform/user_folders.h"
#include "platform/owned_work.h"
#include "platform/unnamed_file.h"
#include "profile/profile_files.h"
#include "profile/profile_test_support.h"
#include "profile/profile_values.h"
#include "profile/quarantine.h"
#include "profile/session_kind.h"
#include "platform/testing/file_contents.h"

namespace {

using TestFiles::contents;
using TestFiles::moveTimeBy;
using TestFiles::writeBytes;

const QString kRefusal = QStringLiteral(
    "En fazla dört indirme aynı anda çalışabilir; yalnızca HTTP/HTTPS adresleri desteklenir.");
const QString kMismatch = QStringLiteral(
    "İndirilen güncellemenin boyutu veya SHA-256 özeti beklenen değerle eşleşmedi. Dosya kaydedilmedi.");

using State = DownloadEntry::State;

using ProfileTestSupport::runEventsUntil;

// The files that loads have kept aside beside `path`.
QStringList keptAside(const QString& path) {
  const QFileInfo info(path);
  return QDir(info.absolutePath()).entryList({info.fileName() + QStringLiteral(".bad*")}, QDir::AllEntries | QDir::Hidden);
}

DownloadEntry entry(State state, const QString& name = QStringLiteral("f.bin")) {
  DownloadEntry made;
  made.id = QUuid::createUuid();
  made.address = QStringLiteral("https://example.com/") + name;
  made.destination = QUrl::fromLocalFile(QStringLiteral("/tmp/") + name);
  made.startedAt = 700000000.5;
  made.state = state;
  return made;
}

// Raises its signal when the thread that made it ends: after a job's worker
// has handed the job's end to the main thread.
struct ThreadEnd {
  std::shared_ptr<ProfileTestSupport::Signal> signal;
  ~ThreadEnd() { signal->raise(); }
};

// A transfer the test steers: it writes `body` to the staging file, reports
// progress, and then either returns, throws, or waits for its stop request or
// its release.
struct FakeTransfer {
  QByteArray body = "downloaded bytes";
  QUrl finalUrl = QUrl(QStringLiteral("https://cdn.example.com/final.bin"));
  std::optional<QString> error;  // thrown as BridgeError after the body is written
  std::optional<int> systemError;  // thrown as writing the staging file failed, after the body
  bool waitForStop = false;
  // The answer comes only once the job is stopped (a head that arrives
  // late): the transfer waits for the stop and its release, then makes the
  // staging file.
  bool answerAfterStop = false;
  std::atomic<int> started{0};
  ProfileTestSupport::Signal waiting;      // raised once a late answer waits for the stop
  ProfileTestSupport::Signal answeredLate;  // raised once the late answer made the staging file
  // Raised when the worker of the last transfer has ended; shared with the
  // workers, which a store that goes no longer waits for.
  std::shared_ptr<ProfileTestSupport::Signal> workerEnded = std::make_shared<ProfileTestSupport::Signal>();
  ProfileTestSupport::Signal reported;     // raised once a transfer has told its progress

  // The stores go first and stop their jobs, without waiting for them: the
  // transfers still inside leave before what they use goes.
  ~FakeTransfer() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_inside == 0; });
  }

  // Lets every waiting transfer, and every later one, return.
  void release() {
    {
      std::lock_guard lock(m_mutex);
      m_released = true;
    }
    m_changed.notify_all();
  }

  DownloadStore::Transfer function() {
    return [this](const QUrl&, const QString& staging, const std::optional<QString>&, const std::optional<qint64>&,
                  const DownloadStore::ProgressFunction& progress, std::stop_token stop) -> QUrl {
      ++started;
      thread_local ThreadEnd end{workerEnded};
      const auto leaving = qScopeGuard([this] {
        const std::lock_guard lock(m_mutex);
        --m_inside;
        m_changed.notify_all();
      });
      {
        const std::lock_guard lock(m_mutex);
        ++m_inside;
      }
      if (answerAfterStop) {
        std::unique_lock lock(m_mutex);
        waiting.raise();
        m_changed.wait(lock, stop, [] { return false; });
        m_changed.wait(lock, [this] { return m_released; });
        writeBytes(staging, body);
        answeredLate.raise();
        throw NetworkError::cancellation();
      }
      // Made as the transport makes it: a file held open without a name is
      // written where it is, a named one is made anew, private to the user
      // (without a mode change of its own, which tests refuse to publishing).
      FileDescriptor file;
      if (UnnamedFile::isOpenFilePath(staging)) {
        file = FileDescriptor::open(staging, O_WRONLY | O_TRUNC | O_CLOEXEC);
      } else {
        removeFile(staging);
        file = FileDescriptor::open(staging, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      }
      if (!file.isOpen() || file.writeAll(body) != 0 || file.close() != 0) {
        throw BridgeError(QStringLiteral("İndirme geçici dosyası oluşturulamadı."));
      }
      progress(body.size(), -1);
      reported.raise();
      if (waitForStop) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, stop, [this] { return m_released; });
        if (stop.stop_requested()) throw NetworkError::cancellation();
      }
      if (error) throw BridgeError(*error);
      if (systemError) throw SystemError(*systemError, "write " + staging.toStdString());
      return finalUrl;
    };
  }

private:
  std::mutex m_mutex;
  std::condition_variable_any m_changed;
  bool m_released = false;
  int m_inside = 0;  // transfers running now
};

class DownloadStoreTest : public testing::Test {
protected:
  TemporaryFolder m_folder{QStringLiteral("kivo-download-test-")};
  QString m_list = m_folder.filePath(QStringLiteral("Profile/downloads.json"));
  std::shared_ptr<NetworkTransport> m_network = std::make_shared<NetworkTransport>();

  QUrl destination(const QString& name) const { return QUrl::fromLocalFile(m_folder.filePath(name)); }
  QStringList stagingFiles() const {
    return QDir(m_folder.path()).entryList({QStringLiteral("*.download")}, QDir::Files | QDir::Hidden);
  }
  // Where private windows' downloads record their staging names, and the
  // records there.
  QString records() const { return m_folder.filePath(QStringLiteral("Profile")); }
  QStringList privateRecords() const {
    return QDir(records()).entryList({QStringLiteral(".private-download-*")}, QDir::Files | QDir::Hidden);
  }
  // The second names that published files keep until their ends are saved.
  QStringList secondNames() const {
    return QDir(m_folder.path()).entryList({QStringLiteral(".kivo-*.published")}, QDir::Files | QDir::Hidden);
  }
  const DownloadEntry* find(const DownloadStore& store, const QUuid& id) const {
    for (const DownloadEntry& candidate : store.entries()) {
      if (candidate.id == id) return &candidate;
    }
    return nullptr;
  }
  bool finished(const DownloadStore& store, const QUuid& id) const {
    const DownloadEntry* found = find(store, id);
    return found && found->isFinished();
  }
};

// How a published file keeps its second name: a hard link, or, on a file
// system without hard links (FAT and exFAT answer link() with EPERM), a mark.
enum class SecondName { Link, Mark };

DownloadStore::LinkMaker linkMaker(SecondName kind) {
  if (kind == SecondName::Link) return &linkFile;
  return [](const QString&, const QString&) { return EPERM; };
}

void PrintTo(SecondName kind, std::ostream* out) {
  *out << (kind == SecondName::Link ? "a hard link" : "a mark");
}

std::string secondNameKind(const testing::TestParamInfo<SecondName>& info) {
  return info.param == SecondName::Link ? "HardLinks" : "NoHardLinks";
}

class DownloadStoreSecondNameTest : public DownloadStoreTest, public testing::WithParamInterface<SecondName> {};

INSTANTIATE_TEST_SUITE_P(Both, DownloadStoreSecondNameTest, testing::Values(SecondName::Link, SecondName::Mark),
                         secondNameKind);

TEST_F(DownloadStoreTest, FileFormatIsExact) {
  DownloadEntry made;
  made.id = QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
  made.address = QStringLiteral("https://a.com/f.zip");
  made.destination = QUrl::fromLocalFile(QStringLiteral("/home/u/İndirilenler/a b.zip"));
  made.startedAt = 786000000.25;
  made.received = 10;
  made.expected = -1;
  made.state = State::Failed;
  made.detail = QStringLiteral("Sunucu \"hata\"");
  EXPECT_EQ(DownloadStore::encode({made}),
            R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","address":"https:\/\/a.com\/f.zip",)"
            R"("destination":"file:\/\/\/home\/u\/%C4%B0ndirilenler\/a%20b.zip","startedAt":786000000.25,)"
            R"("received":10,"expected":-1,"state":"failed","detail":"Sunucu \"hata\""}])");
}

TEST_F(DownloadStoreTest, StatusTextsFollowTheState) {
  const std::vector<std::pair<State, QString>> cases = {
      {State::Running, QStringLiteral("İndiriliyor")},
      {State::Complete, QStringLiteral("Tamamlandı")},
      {State::Cancelled, QStringLiteral("İptal edildi")},
      {State::Failed, QStringLiteral("İndirilemedi")},
      {State::Interrupted, QStringLiteral("Uygulama kapanırken kesildi")},
  };
  for (const auto& [state, text] : cases) EXPECT_EQ(entry(state).status(), text);
}

TEST_F(DownloadStoreTest, SavedListReadsBackWithRunningEntriesInterrupted) {
  QList<DownloadEntry> entries = {entry(State::Running, QStringLiteral("a")), entry(State::Complete, QStringLiteral("b")),
                                  entry(State::Failed, QStringLiteral("c"))};
  entries[0].destination = destination(QStringLiteral("a"));
  entries[0].received = 5;
  entries[0].expected = 9;
  entries[2].detail = QStringLiteral("neden");
  const QByteArray text = DownloadStore::encode(entries);
  ProfileFiles::write(text, m_list);
  const QString staging = DownloadStore::stagingPath(entries[0].destination, entries[0].id);
  writeBytes(staging, "partial");

  DownloadStore store(m_network, m_list);
  ASSERT_EQ(store.entries().size(), 3);
  EXPECT_EQ(store.entries()[0].state, State::Interrupted);
  EXPECT_EQ(store.entries()[0].status(), QStringLiteral("Uygulama kapanırken kesildi"));
  EXPECT_EQ(store.entries()[0].received, 5);
  EXPECT_EQ(store.entries()[0].expected, 9);
  EXPECT_EQ(store.entries()[1].state, State::Complete);
  EXPECT_EQ(store.entries()[2].detail, QStringLiteral("neden"));
  EXPECT_EQ(store.entries()[1].id, entries[1].id);
  EXPECT_EQ(store.entries()[1].destination, entries[1].destination);
  EXPECT_FALSE(QFile::exists(staging));
  // The file says "interrupted" as soon as the store is open, so that no
  // other reader shows the download as still running.
  store.flush();
  EXPECT_EQ(contents(m_list), DownloadStore::encode(store.entries()));
  EXPECT_FALSE(contents(m_list).contains("\"running\""));
  EXPECT_FALSE(store.persistenceError());
  // A list without running entries is not rewritten by opening it (a save
  // would drop the line feed).
  const QByteArray settled = QByteArray(text).replace("\"running\"", "\"cancelled\"") + "\n";
  ProfileFiles::write(settled, m_list);
  DownloadStore quiet(m_network, m_list);
  EXPECT_EQ(quiet.entries().size(), 3);
  EXPECT_EQ(contents(m_list), settled);
}

struct HostileList {
  const char* name;
  QByteArray element;
  bool accepted;
};

// Names the case wherever the framework shows it, instead of its bytes.
void PrintTo(const HostileList& c, std::ostream* out) {
  *out << c.name;
}

QByteArray listElement(const char* id, const char* destination, const char* received, const char* state,
                       bool detail = true, const char* startedAt = "1") {
  QByteArray text = QByteArray(R"({"id":")") + id + R"(","address":"https://a","destination":")" + destination +
                    R"(","startedAt":)" + startedAt + R"(,"received":)" + received + R"(,"expected":-1,"state":")" +
                    state + "\"";
  if (detail) text += R"(,"detail":"")";
  return text + "}";
}

const char* const kId = "0F8FAD5B-D9CB-469F-A165-70867728950E";

// A finished entry with the given address and destination texts.
QByteArray elementWith(const QByteArray& address, const QByteArray& destination) {
  return QByteArray(R"({"id":")") + kId + R"(","address":")" + address + R"(","destination":")" + destination +
         R"(","startedAt":1,"received":0,"expected":-1,"state":"failed","detail":""})";
}

// An address of `bytes` UTF-8 bytes.
QByteArray addressOf(qsizetype bytes) {
  const QByteArray head = "https://a.com/";
  return head + QByteArray(bytes - head.size(), 'a');
}

// A file URL of a path of `bytes` UTF-8 bytes whose last component takes
// `nameBytes` of them, two-byte letters included.
QByteArray destinationOf(qsizetype bytes, qsizetype nameBytes) {
  const QByteArray name = "\xC3\xA7" + QByteArray(nameBytes - 2, 'n');
  QByteArray path;
  while (path.size() + 1 + name.size() < bytes) path += "/" + QByteArray(std::min<qsizetype>(200, bytes - path.size() - name.size() - 2), 'd');
  path += "/" + name;
  return QUrl::fromLocalFile(QString::fromUtf8(path)).toString(QUrl::FullyEncoded).toUtf8();
}

const HostileList kHostileLists[] = {
    {"valid", listElement(kId, "file:\\/\\/\\/tmp\\/x", "0", "complete"), true},
    {"lower_case_id", listElement("0f8fad5b-d9cb-469f-a165-70867728950e", "file:///tmp/x", "0", "failed"), true},
    {"started_in_1970", listElement(kId, "file:///tmp/x", "0", "failed", true, "-978307200"), true},
    {"braced_id", listElement("{0F8FAD5B-D9CB-469F-A165-70867728950E}", "file:///tmp/x", "0", "failed"), false},
    {"unknown_state", listElement(kId, "file:///tmp/x", "0", "paused"), false},
    {"capitalised_state", listElement(kId, "file:///tmp/x", "0", "Complete"), false},
    {"missing_detail", listElement(kId, "file:///tmp/x", "0", "complete", false), false},
    {"fractional_count", listElement(kId, "file:///tmp/x", "1.5", "complete"), false},
    {"count_beyond_64_bits", listElement(kId, "file:///tmp/x", "9223372036854775808", "complete"), false},
    {"web_destination", listElement(kId, "https://a.com/x", "0", "complete"), false},
    {"relative_destination", listElement(kId, "file:x", "0", "complete"), false},
    {"bare_path_destination", listElement(kId, "/tmp/x", "0", "complete"), false},
    {"remote_file_host", listElement(kId, "file://server/x", "0", "complete"), false},
    {"destination_not_a_url", listElement(kId, "::", "0", "complete"), false},
    {"started_1e300", listElement(kId, "file:///tmp/x", "0", "complete", true, "1e300"), false},
    {"started_before_1970", listElement(kId, "file:///tmp/x", "0", "complete", true, "-978307201"), false},
    {"started_in_the_year_10000", listElement(kId, "file:///tmp/x", "0", "complete", true, "252423993600"), false},
    {"address_of_65536_bytes", elementWith(addressOf(65'536), "file:///tmp/x"), true},
    {"address_of_65537_bytes", elementWith(addressOf(65'537), "file:///tmp/x"), false},
    {"address_of_three_mebibytes", elementWith(addressOf(3 << 20), "file:///tmp/x"), false},
    {"path_of_4096_bytes", elementWith("https://a", destinationOf(4'096, 255)), true},
    {"path_of_4097_bytes", elementWith("https://a", destinationOf(4'097, 255)), false},
    {"name_of_256_bytes", elementWith("https://a", destinationOf(300, 256)), false},
};

class HostileDownloadList : public DownloadStoreTest, public testing::WithParamInterface<HostileList> {};

TEST_P(HostileDownloadList, LoadsWhatIsValidAndKeepsTheRestAside) {
  const HostileList& c = GetParam();
  const QByteArray text = "[" + c.element + "]";
  ProfileFiles::write(text, m_list);
  DownloadStore store(m_network, m_list);
  EXPECT_EQ(store.entries().size(), c.accepted ? 1 : 0);
  EXPECT_FALSE(store.persistenceError());
  EXPECT_EQ(keptAside(m_list).size(), c.accepted ? 0 : 1);
  EXPECT_EQ(QFile::exists(m_list), c.accepted);
  if (c.accepted) {
    EXPECT_FALSE(store.keptAside());
    EXPECT_EQ(contents(m_list), text);
  } else {
    ASSERT_TRUE(store.keptAside());
    EXPECT_EQ(QFileInfo(*store.keptAside()).fileName(), keptAside(m_list).value(0));
    EXPECT_EQ(contents(*store.keptAside()), text);
  }
}

TEST_F(DownloadStoreTest, ALongDetailIsCutWhenRead) {
  DownloadEntry failed = entry(State::Failed);
  failed.detail = QString(3'000'000, QLatin1Char('e'));
  ProfileFiles::write(DownloadStore::encode({failed}), m_list);
  DownloadStore store(m_network, m_list);
  ASSERT_EQ(store.entries().size(), 1);
  EXPECT_EQ(store.entries()[0].detail, QString(DownloadEntry::kDetailLimit, QLatin1Char('e')));
}

INSTANTIATE_TEST_SUITE_P(Lists, HostileDownloadList, testing::ValuesIn(kHostileLists),
                         [](const testing::TestParamInfo<HostileList>& info) { return std::string(info.param.name); });

// A start that the reader would refuse must not cost the user the rest of the
// list: before, the entry was saved, and the next start sent the whole file
// aside.
TEST_F(DownloadStoreTest, AStartTheReaderWouldRefuseFailsAndIsNeverSaved) {
  const QString kept = QStringLiteral("İndirme başlatılamadı: hedef, yerel bir dosyanın tam yolu değil.");
  FakeTransfer fake;
  DownloadStore store(m_network, m_list);
  store.setTransfer(fake.function());
  store.start(QUrl(QStringLiteral("ftp://a.com/first")), destination(QStringLiteral("first")));
  const QList<QUrl> refused = {QUrl(m_folder.filePath(QStringLiteral("bare"))), QUrl(QStringLiteral("https://a.com/x")),
                               QUrl(QStringLiteral("file:relative")), QUrl(QStringLiteral("file://server/x")),
                               QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("f"))).resolved(QUrl(QStringLiteral("#part")))};
  for (const QUrl& target : refused) {
    const QUuid id = store.start(QUrl(QStringLiteral("https://a.com/file")), target);
    ASSERT_NE(find(store, id), nullptr) << target.toString().toStdString();
    EXPECT_EQ(find(store, id)->state, State::Failed) << target.toString().toStdString();
    EXPECT_EQ(find(store, id)->detail, kept) << target.toString().toStdString();
  }
  const QUuid longName = store.start(QUrl(QStringLiteral("https://a.com/file")), destination(QString(256, QLatin1Char('n'))));
  EXPECT_EQ(find(store, longName)->detail, kept);
  const QUuid longAddress = store.start(QUrl(QString::fromLatin1(addressOf(65'537))), destination(QStringLiteral("long")));
  EXPECT_EQ(find(store, longAddress)->state, State::Failed);
  EXPECT_EQ(find(store, longAddress)->detail, QStringLiteral("İndirme başlatılamadı: adres çok uzun."));
  EXPECT_EQ(fake.started.load(), 0);
  EXPECT_FALSE(store.persistenceError());
  store.start(QUrl(QStringLiteral("ftp://a.com/last")), destination(QStringLiteral("last")));
  store.flush();
  DownloadStore next(m_network, m_list);
  ASSERT_EQ(next.entries().size(), 2);
  EXPECT_EQ(next.entries()[0].address, QStringLiteral("ftp://a.com/last"));
  EXPECT_EQ(next.entries()[1].address, QStringLiteral("ftp://a.com/first"));
  EXPECT_TRUE(keptAside(m_list).isEmpty());
}

// Something is at the list's place that cannot be read. It may hold the
// user's whole list, so the store must never replace it.
TEST_F(DownloadStoreTest, AListThatCannotBeReadIsNeverReplaced) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
    std::function<bool(const QString&)> unchanged;
  };
  const std::vector<Case> cases = {
      {"folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside"))); },
       [](const QString& path) { return QFileInfo::exists(path + QStringLiteral("/inside")); }},
      {"fifo", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
       [](const QString& path) {
         struct stat info {};
         return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
       }},
      {"symbolic link loop",
       [](const QString& path) { ASSERT_EQ(::symlink("downloads.json", QFile::encodeName(path).constData()), 0); },
       [](const QString& path) { return QFileInfo(path).symLinkTarget() == path; }},
  };
  for (const Case& c : cases) {
    TemporaryFolder folder(QStringLiteral("kivo-download-test-"));
    const QString path = folder.filePath(QStringLiteral("downloads.json"));
    c.make(path);
    DownloadStore store(m_network, path);
    EXPECT_TRUE(store.entries().isEmpty()) << c.name;
    ASSERT_TRUE(store.persistenceError()) << c.name;
    EXPECT_TRUE(store.persistenceError()->startsWith(QStringLiteral("İndirme listesi okunamadı: "))) << c.name;
    EXPECT_FALSE(store.savesToFile()) << c.name;
    store.start(QUrl(QStringLiteral("ftp://a.com/x")), destination(QStringLiteral("x")));
    store.clearFinished();
    store.start(QUrl(QStringLiteral("ftp://a.com/y")), destination(QStringLiteral("y")));
    EXPECT_EQ(store.entries().size(), 1) << c.name;
    EXPECT_TRUE(c.unchanged(path)) << c.name;
    EXPECT_TRUE(store.persistenceError()->startsWith(QStringLiteral("İndirme listesi okunamadı: "))) << c.name;
    EXPECT_TRUE(keptAside(path).isEmpty()) << c.name;
  }
}

// The list of another process: its running downloads are that process's jobs.
TEST_F(DownloadStoreTest, AReadOnlyStoreLeavesTheOwnersDownloadsAlone) {
  DownloadEntry theirs = entry(State::Running);
  theirs.destination = destination(QStringLiteral("theirs.bin"));
  const QByteArray text = DownloadStore::encode({theirs, entry(State::Complete)});
  ProfileFiles::write(text, m_list);
  const QString theirStaging = DownloadStore::stagingPath(theirs.destination, theirs.id);
  writeBytes(theirStaging, "partial");

  FakeTransfer fake;
  fake.waitForStop = true;
  {
    DownloadStore store(m_network, m_list, ProfileFiles::Access::ReadOnly);
    store.setTransfer(fake.function());
    ASSERT_EQ(store.entries().size(), 2);
    EXPECT_EQ(store.entries()[0].state, State::Running);
    EXPECT_TRUE(QFile::exists(theirStaging));
    EXPECT_EQ(store.persistenceError(),
              QStringLiteral("İndirme listesi bu oturumda kaydedilmiyor: profil başka bir Kivo sürecinde açık."));
    // Its own download runs, in memory only.
    const QUuid mine = store.start(QUrl(QStringLiteral("https://a.com/mine")), destination(QStringLiteral("mine.bin")));
    ASSERT_TRUE(runEventsUntil([&] { return find(store, mine)->received > 0; }));
    store.clearFinished();
    store.shutdown();
    // The quit's one wait: the job has ended, or its staging file is removed.
    EXPECT_EQ(OwnedWork::giveUpAfter(std::chrono::steady_clock::now() + ProfileTestSupport::kWatchdog), QStringList());
    EXPECT_FALSE(QFile::exists(DownloadStore::stagingPath(destination(QStringLiteral("mine.bin")), mine)));
    EXPECT_TRUE(QFile::exists(theirStaging));
    EXPECT_EQ(contents(m_list), text);
  }
  // A list it refuses stays where it is for its owner.
  ProfileFiles::write("not json", m_list);
  DownloadStore refusing(m_network, m_list, ProfileFiles::Access::ReadOnly);
  EXPECT_TRUE(refusing.entries().isEmpty());
  EXPECT_EQ(contents(m_list), "not json");
  EXPECT_TRUE(keptAside(m_list).isEmpty());
}

TEST_F(DownloadStoreTest, AListCutToFitItsFileSaysHowManyEntriesWereLeftOut) {
  // A list that fills the file but for 50,000 bytes: large entries behind one
  // whose address takes up the rest.
  const auto withAddress = [](qsizetype length) {
    DownloadEntry made = entry(State::Failed);
    made.address = QStringLiteral("https://a.com/") + QString(length, QLatin1Char('x'));
    return made;
  };
  constexpr qint64 kRoom = 50'000;
  const qint64 large = DownloadStore::encode({withAddress(60'000)}).size() - 2;
  const qint64 bare = DownloadStore::encode({withAddress(0)}).size() - 2;
  const qsizetype count = static_cast<qsizetype>((DownloadStore::kFileLimit - kRoom - 2 - bare) / (large + 1));
  const qint64 filler = DownloadStore::kFileLimit - kRoom - 2 - count * (large + 1);
  QList<DownloadEntry> entries = {withAddress(filler - bare)};
  for (qsizetype i = 0; i < count; ++i) entries.append(withAddress(60'000));
  const QByteArray text = DownloadStore::encode(entries);
  ASSERT_EQ(text.size(), DownloadStore::kFileLimit - kRoom);
  ProfileFiles::write(text, m_list);
  DownloadStore store(m_network, m_list);
  ASSERT_EQ(store.entries().size(), count + 1);

  // A new entry larger than the room left: the oldest one no longer fits.
  store.start(QUrl(QStringLiteral("ftp://a.com/") + QString(60'000, QLatin1Char('y'))), destination(QStringLiteral("y")));
  store.flush();
  EXPECT_EQ(store.entries().size(), count + 2);
  EXPECT_EQ(store.persistenceError(),
            QStringLiteral("İndirme listesi dosyası boyut sınırına ulaştı; en eski 1 kayıt dosyaya yazılmadı."));
  DownloadStore reopened(m_network, m_list);
  ASSERT_EQ(reopened.entries().size(), count + 1);
  EXPECT_EQ(reopened.entries().first().id, store.entries().first().id);

  // Once the list fits again, the message goes.
  store.remove(store.entries().last().id);
  store.flush();
  EXPECT_FALSE(store.persistenceError());
}

TEST_F(DownloadStoreTest, SizeLimitIsFourMebibytesInclusive) {
  QByteArray text = DownloadStore::encode({entry(State::Complete)});
  text.append(QByteArray(DownloadStore::kFileLimit - text.size(), '\n'));
  ProfileFiles::write(text, m_list);
  EXPECT_EQ(DownloadStore(m_network, m_list).entries().size(), 1);
  text.append('\n');
  ProfileFiles::write(text, m_list);
  EXPECT_TRUE(DownloadStore(m_network, m_list).entries().isEmpty());
}

TEST_F(DownloadStoreTest, LoadKeepsFirst500AndCleansStagingOfEveryRunningEntry) {
  QList<DownloadEntry> entries;
  for (int i = 0; i < 502; ++i) entries.append(entry(State::Complete, QStringLiteral("f%1").arg(i)));
  entries[501].state = State::Running;
  entries[501].destination = destination(QStringLiteral("late.bin"));
  const QString staging = DownloadStore::stagingPath(entries[501].destination, entries[501].id);
  writeBytes(staging, "partial");
  ProfileFiles::write(DownloadStore::encode(entries), m_list);
  DownloadStore store(m_network, m_list);
  ASSERT_EQ(store.entries().size(), 500);
  EXPECT_EQ(store.entries().last().id, entries[499].id);
  EXPECT_FALSE(QFile::exists(staging));
}

TEST_F(DownloadStoreTest, TrimDropsTheOldestFinishedEntriesOnly) {
  struct Case {
    const char* name;
    std::function<QList<DownloadEntry>()> make;
    qsizetype size;
    std::function<bool(const QList<DownloadEntry>&)> expected;
  };
  const auto list = [](State state) {
    QList<DownloadEntry> entries;
    for (int i = 0; i < 501; ++i) entries.append(entry(state));
    return entries;
  };
  QList<DownloadEntry> mixed = list(State::Complete);
  const QUuid oldest = mixed.last().id;
  QList<DownloadEntry> newestFinished = list(State::Running);
  newestFinished[0].state = State::Cancelled;
  const std::vector<Case> cases = {
      {"oldest finished", [&] { return mixed; }, 500,
       [&](const QList<DownloadEntry>& out) { return out.last().id != oldest; }},
      {"newest is the only finished", [&] { return newestFinished; }, 500,
       [](const QList<DownloadEntry>& out) { return out.first().state == State::Running; }},
      {"all running", [&] { return list(State::Running); }, 501,
       [](const QList<DownloadEntry>&) { return true; }},
  };
  for (const Case& c : cases) {
    QList<DownloadEntry> entries = c.make();
    DownloadStore::trim(entries);
    EXPECT_EQ(entries.size(), c.size) << c.name;
    EXPECT_TRUE(c.expected(entries)) << c.name;
  }
}

TEST_F(DownloadStoreTest, RemoveAndClearFinishedKeepRunningEntriesAndFiles) {
  DownloadEntry running = entry(State::Running);
  running.destination = destination(QStringLiteral("running.bin"));
  DownloadEntry done = entry(State::Complete);
  done.destination = destination(QStringLiteral("done.bin"));
  writeBytes(done.destination.toLocalFile(), "kept");
  FakeTransfer fake;
  fake.waitForStop = true;
  DownloadStore store(m_network, m_list);
  store.setTransfer(fake.function());
  const QUuid runningId = store.start(QUrl(QStringLiteral("https://a.com/r")), destination(QStringLiteral("r.bin")));
  ProfileFiles::write(DownloadStore::encode({done}), m_folder.filePath(QStringLiteral("other.json")));
  DownloadStore other(m_network, m_folder.filePath(QStringLiteral("other.json")));

  QFile::remove(m_list);
  store.remove(runningId);
  store.flush();
  EXPECT_EQ(store.entries().size(), 1);
  EXPECT_TRUE(QFile::exists(m_list)) << "a refused removal still saves";

  other.remove(done.id);
  EXPECT_TRUE(other.entries().isEmpty());
  EXPECT_EQ(contents(done.destination.toLocalFile()), "kept");

  store.cancel(runningId);
  ASSERT_TRUE(runEventsUntil([&] { return finished(store, runningId); }));
  store.start(QUrl(QStringLiteral("ftp://a.com/x")), destination(QStringLiteral("x")));
  fake.release();
  const QUuid third = store.start(QUrl(QStringLiteral("https://a.com/y")), destination(QStringLiteral("y")));
  store.clearFinished();
  ASSERT_EQ(store.entries().size(), 1);
  EXPECT_EQ(store.entries()[0].id, third);
  ASSERT_TRUE(runEventsUntil([&] { return store.runningJobs() == 0; }));
}

TEST_F(DownloadStoreTest, FailedSavesShowAnErrorUntilTheNextSuccess) {
  QFile blocker(m_folder.filePath(QStringLiteral("Profile")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  DownloadStore store(m_network, m_list);
  store.start(QUrl(QStringLiteral("ftp://a.com/x")), destination(QStringLiteral("x")));
  store.flush();
  ASSERT_TRUE(store.persistenceError());
  EXPECT_TRUE(store.persistenceError()->startsWith(QStringLiteral("İndirme listesi kaydedilemedi: ")));
  EXPECT_EQ(store.entries().size(), 1);
  ASSERT_TRUE(blocker.remove());
  store.clearFinished();
  store.flush();
  EXPECT_FALSE(store.persistenceError());

  DownloadStore memory(m_network);
  memory.start(QUrl(QStringLiteral("ftp://a.com/x")), destination(QStringLiteral("x")));
  memory.clearFinished();
  EXPECT_FALSE(memory.persistenceError());
}

TEST_F(DownloadStoreTest, CompletedDownloadIsMarkedAndPublished) {
  FakeTransfer fake;
  DownloadStore store(m_network, m_list);
  store.setTransfer(fake.function());
  const QUrl target = destination(QStringLiteral("file.bin"));
  writeBytes(target.toLocalFile(), "existing file");
  const QUuid id = store.start(QUrl(QStringLiteral("https://example.com/file")), target);
  ASSERT_EQ(store.entries()[0].state, State::Running);
  EXPECT_EQ(store.entries()[0].address, QStringLiteral("https://example.com/file"));
  // The running entry is in the file before any byte arrives.
  ASSERT_TRUE(fake.reported.wait());
  EXPECT_TRUE(contents(m_list).contains("\"state\":\"running\""));
  ASSERT_TRUE(runEventsUntil([&] { return finished(store, id); }));
  const DownloadEntry* done = find(store, id);
  EXPECT_EQ(done->state, State::Complete);
  EXPECT_EQ(done->detail, QString());
  EXPECT_EQ(done->received, fake.body.size());
  EXPECT_EQ(done->expected, -1);
  EXPECT_EQ(contents(target.toLocalFile()), fake.body);
  EXPECT_EQ(Quarantine::read(target.toLocalFile(), Quarantine::kOriginAttribute),
            QByteArray("https://cdn.example.com/final.bin"));
  const std::optional<QByteArray> mark = Quarantine::read(target.toLocalFile(), Quarantine::kQuarantineAttribute);
  ASSERT_TRUE(mark);
  EXPECT_TRUE(mark->startsWith(R"({"LSQuarantineAgentName":"Kivo","LSQuarantineType":"LSQuarantineTypeWebDownload",)"
                               R"("LSQuarantineDataURL":"https:\/\/cdn.example.com\/final.bin","LSQuarantineTimeStamp":)"));
  EXPECT_TRUE(stagingFiles().isEmpty());
  EXPECT_EQ(store.runningJobs(), 0);
  store.flush();
  EXPECT_TRUE(secondNames().isEmpty());
  DownloadStore reopened(m_network, m_list);
  ASSERT_FALSE(reopened.entries().isEmpty());
  EXPECT_EQ(reopened.entries()[0].state, State::Complete);
}

// A store that goes (a private session's end, a quit) while a job's last
// flush is held by a slow disk does not wait for it: the job is let go and
// counts until the flush returns, and then publishes nothing; a quit names
// it and removes its staging file at once. A quit's shutdown before that
// records every byte that had arrived.
TEST_F(DownloadStoreTest, GoesWithoutWaitingForAFlushTheDiskHolds) {
  for (const bool atQuit : {false, true}) {
    SCOPED_TRACE(atQuit ? "a quit" : "a private session's end");
    ASSERT_EQ(OwnedWork::stillRunning(), 0);
    const QByteArray body(100'000, 'b');
    auto flushing = std::make_shared<ProfileTestSupport::Signal>();
    auto disk = std::make_shared<ProfileTestSupport::Signal>();
    auto store = std::make_unique<DownloadStore>(m_network, m_list);
    store->finishReading();
    store->setTransfer([flushing, disk, body](const QUrl&, const QString& staging, const std::optional<QString>&,
                                              const std::optional<qint64>&,
                                              const DownloadStore::ProgressFunction& progress,
                                              std::stop_token stop) -> QUrl {
      writeBytes(staging, body);
      progress(body.size(), body.size());
      // A flush hears no stop.
      flushing->raise();
      disk->wait();
      if (stop.stop_requested()) throw NetworkError::cancellation();
      return QUrl(QStringLiteral("https://example.com/file.bin"));
    });
    const QUrl target = destination(QStringLiteral("file.bin"));
    const QUuid id = store->start(QUrl(QStringLiteral("https://example.com/file.bin")), target);
    ASSERT_TRUE(flushing->wait());
    if (atQuit) {
      EXPECT_TRUE(store->shutdown(std::chrono::steady_clock::now() + ProfileTestSupport::kWatchdog).made());
      const DownloadEntry* entry = find(*store, id);
      ASSERT_TRUE(entry);
      EXPECT_EQ(entry->state, State::Interrupted);
      EXPECT_EQ(entry->received, body.size());
      EXPECT_TRUE(contents(m_list).contains("\"received\":100000")) << contents(m_list).constData();
    } else {
      store->cancelAll();
    }
    // A quit's shutdown lets the job go at once: the quit's line names it.
    if (atQuit) {
      EXPECT_EQ(OwnedWork::stillRunning(), 1);
    }
    store.reset();
    EXPECT_EQ(OwnedWork::stillRunning(), 1);
    EXPECT_FALSE(disk->raised()) << "the store waited for the flush";
    // A quit names the job the disk holds, and its staging file goes
    // without waiting for the flush, whoever's the download was.
    EXPECT_EQ(OwnedWork::giveUpAfter(std::chrono::steady_clock::now()).value(0),
              QStringLiteral("file.bin indirmesinin diske yazılması"));
    ASSERT_TRUE(runEventsUntil([&] { return stagingFiles().isEmpty(); })) << stagingFiles().join(u' ').toStdString();
    EXPECT_FALSE(disk->raised());

    disk->raise();
    ASSERT_TRUE(runEventsUntil([] { return OwnedWork::stillRunning() == 0; }));
    ASSERT_TRUE(runEventsUntil([&] { return stagingFiles().isEmpty(); })) << stagingFiles().join(u' ').toStdString();
    EXPECT_FALSE(QFile::exists(target.toLocalFile()));
    QFile::remove(m_list);
  }
}

// Publishing a finished download (its marks, its second name, the mode, the
// rename) runs on the job's worker: a disk that holds any of them (a FUSE
// or network folder, a stick mounted sync) holds no window. The main thread
// goes on serving events meanwhile, and records the end once it is made.
TEST_F(DownloadStoreTest, PublishingThatTheDiskHoldsHoldsNoWindow) {
  for (const bool atTheLink : {false, true}) {
    SCOPED_TRACE(atTheLink ? "the second name held" : "the rename held");
    FakeTransfer fake;
    DownloadStore store(m_network, m_list);
    store.setTransfer(fake.function());
    auto gate = std::make_shared<DiskGate>();
    if (atTheLink) {
      store.setLinkMaker([gate](const QString& file, const QString& name) {
        gate->pass();
        return linkFile(file, name);
      });
    } else {
      store.setBeforePublish([gate] { gate->pass(); });
    }
    const QUrl target = destination(atTheLink ? QStringLiteral("linked.bin") : QStringLiteral("renamed.bin"));
    const QUuid id = store.start(QUrl(QStringLiteral("https://example.com/held")), target);
    ASSERT_TRUE(runEventsUntil([&] { return gate->thread() != std::thread::id(); }));
    EXPECT_NE(gate->thread(), std::this_thread::get_id());
    // The window answers: a call queued now runs while the disk holds the job.
    bool answered = false;
    QTimer::singleShot(0, [&answered] { answered = true; });
    ASSERT_TRUE(runEventsUntil([&] { return answered; }));
    EXPECT_EQ(find(store, id)->state, State::Running);
    EXPECT_FALSE(QFile::exists(target.toLocalFile()));
    gate->open();
    ASSERT_TRUE(runEventsUntil([&] { return finished(store, id); }));
    EXPECT_EQ(find(store, id)->state, State::Complete);
    EXPECT_EQ(contents(target.toLocalFile()), fake.body);
    EXPECT_TRUE(stagingFiles().isEmpty());
    store.flush();
  }
}

// A publishing under way is the job's own to finish, whatever stop comes
// while the disk holds it: a cancel, or a quit that gives the job up. The
// quit removes none of its names meanwhile (neither the staging name a file
// is moved into place by, nor a private window's record of it), and the
// download ends published whole, marked and listed complete (a normal
// window's, whose quit listed it interrupted, by the next start).
TEST_F(DownloadStoreTest, APublishingUnderWayFinishesWhateverStopComes) {
  const bool makesUnnamed = UnnamedFile::create(m_folder.path()).isOpen();
  enum class Stop { Cancel, Quit };
  struct Case {
    const char* name;
    Stop stop;
    SessionKind session;
    bool replaces;
    std::optional<int> refusal;  // the file system makes no file without a name
  };
  const Case cases[] = {
      {"a cancel", Stop::Cancel, SessionKind::Normal, false, std::nullopt},
      {"a quit", Stop::Quit, SessionKind::Normal, true, std::nullopt},
      {"a quit, private, replacing a file", Stop::Quit, SessionKind::Private, true, std::nullopt},
      {"a quit, private, without files without a name", Stop::Quit, SessionKind::Private, false, EOPNOTSUPP},
      {"a cancel, private, replacing a file", Stop::Cancel, SessionKind::Private, true, std::nullopt},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.session == SessionKind::Private && !c.refusal && !makesUnnamed) continue;
    std::optional<UnnamedFileRefusal> refused;
    if (c.refusal) refused.emplace(*c.refusal);
    FakeTransfer fake;
    const QUrl target = destination(QStringLiteral("held-%1.bin").arg(++number));
    if (c.replaces) writeBytes(target.toLocalFile(), "an older file");
    auto gate = std::make_shared<DiskGate>();
    const RenameHookScope hook([gate](const QString& from, const QString&) {
      if (from.endsWith(QStringLiteral(".download"))) gate->pass();
    });
    QUuid id;
    {
      std::optional<DownloadStore> store;
      if (c.session == SessionKind::Private) {
        store.emplace(m_network);
        store->setSession(SessionKind::Private);
        store->setPrivateRecords(records());
      } else {
        store.emplace(m_network, m_list);
      }
      store->setTransfer(fake.function());
      id = store->start(QUrl(QStringLiteral("https://example.com/held")), target);
      // The disk holds the rename that moves the finished file into place.
      ASSERT_TRUE(runEventsUntil([&] { return gate->thread() != std::thread::id(); }));
      ASSERT_EQ(stagingFiles().size(), 1);
      if (c.stop == Stop::Cancel) {
        store->cancel(id);
        gate->open();
        ASSERT_TRUE(runEventsUntil([&] { return finished(*store, id); }));
        EXPECT_EQ(find(*store, id)->state, State::Complete) << find(*store, id)->detail.toStdString();
      } else {
        store->shutdown();
        const QStringList running = OwnedWork::giveUpAfter(std::chrono::steady_clock::now());
        EXPECT_TRUE(running.contains(QStringLiteral("gizli bir pencerenin indirmesinin diske yazılması")) ||
                    running.contains(QStringLiteral("held-%1.bin indirmesinin diske yazılması").arg(number)))
            << running.join(u',').toStdString();
        // Whatever the quit removes at once is removed by now: only the
        // held job still runs.
        const auto watchdog = std::chrono::steady_clock::now() + ProfileTestSupport::kWatchdog;
        while (OwnedWork::stillRunning() > 1 && std::chrono::steady_clock::now() < watchdog) {
          std::this_thread::yield();
        }
        ASSERT_EQ(OwnedWork::stillRunning(), 1);
        EXPECT_EQ(stagingFiles().size(), 1) << "the quit leaves the name the file is moved into place by";
        if (c.session == SessionKind::Private) {
          EXPECT_EQ(privateRecords().size(), 1);
        }
        gate->open();
        ASSERT_TRUE(OwnedWork::allEndedBy(std::chrono::steady_clock::now() + ProfileTestSupport::kWatchdog));
      }
    }
    EXPECT_EQ(contents(target.toLocalFile()), fake.body);
    EXPECT_EQ(Quarantine::read(target.toLocalFile(), Quarantine::kOriginAttribute),
              QByteArray("https://cdn.example.com/final.bin"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target.toLocalFile()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, newFileMode());
    EXPECT_TRUE(stagingFiles().isEmpty());
    EXPECT_EQ(privateRecords(), QStringList());
    if (c.session == SessionKind::Normal) {
      DownloadStore next(m_network, m_list);
      next.flush();
      const DownloadEntry* listed = find(next, id);
      ASSERT_TRUE(listed);
      EXPECT_EQ(listed->state, State::Complete);
      EXPECT_TRUE(secondNames().isEmpty());
    }
  }
}

TEST_F(DownloadStoreTest, FailedTransferPublishesNothingAndKeepsTheOldFile) {
  FakeTransfer fake;
  fake.error = kMismatch;
  DownloadStore store(m_network, m_list);
  store.setTransfer(fake.function());
  const QUrl target = destination(QStringLiteral("file.bin"));
  writeBytes(target.toLocalFile(), "existing file");
  const QUuid id = store.start(QUrl(QStringLiteral("https://example.com/file")), target, QString(64, QLatin1Char('0')));
  ASSERT_TRUE(runEventsUntil([&] { return finished(store, id); }));
  EXPECT_EQ(find(store, id)->state, State::Failed);
  EXPECT_EQ(find(store, id)->detail, kMismatch);
  EXPECT_EQ(contents(target.toLocalFile()), "existing file");
  EXPECT_TRUE(stagingFiles().isEmpty());
}

// A list that could not be saved is saved again by the next change and by
// the quit, with every download in it. A download whose list could not be
// saved takes no byte: no staging file is ever left that no list names.
TEST_F(DownloadStoreTest, AFailedListSaveIsTriedAgainAndADownloadItWouldNotNameNeverStarts) {
  FakeTransfer fake;
  fake.waitForStop = true;
  std::atomic<bool> full = false;
  const auto writer = [&](const QByteArray& bytes, const QString& path) {
    if (full) throw SystemError(ENOSPC, "write " + path.toStdString());
    ProfileFiles::write(bytes, path);
  };
  const QUrl first = destination(QStringLiteral("first.bin"));
  {
    DownloadStore store(m_network, m_list);
    store.setTransfer(fake.function());
    store.setFileWriter(writer);
    const QUuid listed = store.start(QUrl(QStringLiteral("https://example.com/first")), first);
    ASSERT_TRUE(fake.reported.wait());
    // The disk fills while it runs: its end is not saved.
    full = true;
    fake.release();
    ASSERT_TRUE(runEventsUntil([&] { return finished(store, listed); }));
    store.flush();
    ASSERT_TRUE(store.persistenceError());
    EXPECT_TRUE(contents(m_list).contains("\"state\":\"running\""));

    // A download started now cannot be named by the list: it fails at once.
    const QUrl second = destination(QStringLiteral("second.bin"));
    const QUuid unlisted = store.start(QUrl(QStringLiteral("https://example.com/second")), second);
    ASSERT_TRUE(runEventsUntil([&] { return finished(store, unlisted); }));
    EXPECT_EQ(fake.started, 1);
    EXPECT_EQ(find(store, unlisted)->state, State::Failed);
    const QString list = m_folder.filePath(QStringLiteral("Profile/downloads.json"));
    EXPECT_EQ(find(store, unlisted)->detail,
              QStringLiteral("İndirme başlatılamadı: indirme listesi kaydedilemedi, diskte yer kalmadı (") + list +
                  QStringLiteral(")."));
    EXPECT_TRUE(stagingFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(second.toLocalFile()));

    // Room again, and no change: the quit saves the list.
    full = false;
    EXPECT_TRUE(store.shutdown().made());
  }
  DownloadStore next(m_network, m_list);
  ASSERT_EQ(next.entries().size(), 2);
  EXPECT_EQ(next.entries()[0].state, State::Failed);
  EXPECT_TRUE(next.entries()[0].detail.contains(QStringLiteral("diskte yer kalmadı")));
  EXPECT_EQ(next.entries()[1].state, State::Complete);
  EXPECT_EQ(contents(first.toLocalFile()), fake.body);

  // A save that failed is made again by the next change.
  full = true;
  next.setFileWriter(writer);
  next.remove(QUuid::createUuid());
  next.flush();
  ASSERT_TRUE(next.persistenceError());
  full = false;
  FakeTransfer later;
  next.setTransfer(later.function());
  const QUuid third = next.start(QUrl(QStringLiteral("https://example.com/third")), destination(QStringLiteral("third")));
  ASSERT_TRUE(runEventsUntil([&] { return finished(next, third); }));
  next.flush();
  EXPECT_FALSE(next.persistenceError());
  EXPECT_EQ(find(next, third)->state, State::Complete);
  ASSERT_EQ(next.entries().size(), 3);
  EXPECT_EQ(contents(m_list), DownloadStore::encode(next.entries()));
}

// A process that ends after a download's file was published and before its
// end was saved leaves the list saying "running": the next start finds the
// file whole in its place by the second name it kept, and lists it complete
// with every byte, not interrupted with none; on a file system without
// hard links, by the mark that stands for that name.
TEST_P(DownloadStoreSecondNameTest, ADownloadPublishedBeforeItsEndWasSavedIsCompleteAtTheNextStart) {
  FakeTransfer fake;
  std::atomic<bool> full = false;
  const auto writer = [&](const QByteArray& bytes, const QString& path) {
    if (full) throw SystemError(ENOSPC, "write " + path.toStdString());
    ProfileFiles::write(bytes, path);
  };
  const QUrl target = destination(QStringLiteral("file.bin"));
  {
    DownloadStore store(m_network, m_list);
    store.setTransfer(fake.function());
    store.setFileWriter(writer);
    store.setLinkMaker(linkMaker(GetParam()));
    const QUuid id = store.start(QUrl(QStringLiteral("https://example.com/file")), target);
    ASSERT_TRUE(fake.reported.wait());
    full = true;  // the end is never saved, as when the process is killed
    ASSERT_TRUE(runEventsUntil([&] { return finished(store, id); }));
    store.flush();
    ASSERT_TRUE(store.persistenceError());
    ASSERT_TRUE(contents(m_list).contains("\"state\":\"running\""));
    EXPECT_EQ(secondNames().size(), 1);
    // What a kill leaves: the list as it was saved last; nothing saves it
    // again (a shutdown would record the end).
    full = false;
    store.setFileWriter([](const QByteArray&, const QString& path) {
      throw SystemError(EIO, "write " + path.toStdString());
    });
  }
  ASSERT_TRUE(contents(m_list).contains("\"state\":\"running\""));
  DownloadStore next(m_network, m_list);
  ASSERT_EQ(next.entries().size(), 1);
  EXPECT_EQ(next.entries()[0].state, State::Complete);
  EXPECT_EQ(next.entries()[0].received, fake.body.size());
  EXPECT_EQ(contents(target.toLocalFile()), fake.body);
  next.flush();
  EXPECT_EQ(contents(m_list), DownloadStore::encode(next.entries()));
  EXPECT_TRUE(secondNames().isEmpty());
  EXPECT_TRUE(stagingFiles().isEmpty());
}

// A real kill at the worst moment: the process is killed as the save of a
// download's end begins, its whole file already in place. The next start
// lists the download complete with every byte, on a file system without
// hard links too.
// The folder a test that kills a child of its own works in: the child is
// told it by the variable `name`; the parent makes it, in `made`.
QString killedChildFolder(const char* name, std::optional<TemporaryFolder>& made) {
  const QString named = qEnvironmentVariable(name);
  if (!named.isEmpty()) return named;
  made.emplace(QStringLiteral("kivo-download-test-"));
  return made->path();
}

class DownloadStoreDeathTest : public testing::TestWithParam<SecondName> {};

INSTANTIATE_TEST_SUITE_P(Both, DownloadStoreDeathTest, testing::Values(SecondName::Link, SecondName::Mark),
                         secondNameKind);

TEST_P(DownloadStoreDeathTest, AProcessKilledAsItSavesADownloadsEndListsItCompleteAtTheNextStart) {
  // The child starts afresh (forking with Qt's threads running is not safe)
  // and is told the folder by name; its own home is made in that folder too,
  // since a killed process removes nothing.
  static constexpr char kFolder[] = "KIVO_TEST_KILLED_DOWNLOAD_FOLDER";
  std::optional<TemporaryFolder> made;
  const QString folder = killedChildFolder(kFolder, made);
  const QString list = folder + QStringLiteral("/Profile/downloads.json");
  const QUrl target = QUrl::fromLocalFile(folder + QStringLiteral("/killed.bin"));
  const auto network = std::make_shared<NetworkTransport>();
  const QByteArray body = FakeTransfer().body;
  {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ScopedVariable named(kFolder, QFile::encodeName(folder));
    const ScopedVariable temporary("TMPDIR", QFile::encodeName(folder));
    EXPECT_EXIT(
        {
          FakeTransfer fake;
          DownloadStore store(network, list);
          store.setTransfer(fake.function());
          store.setLinkMaker(linkMaker(GetParam()));
          store.setFileWriter([](const QByteArray& bytes, const QString& path) {
            if (bytes.contains("\"state\":\"complete\"")) ::kill(::getpid(), SIGKILL);
            ProfileFiles::write(bytes, path);
          });
          const QUuid id = store.start(QUrl(QStringLiteral("https://example.com/file")), target);
          (void)runEventsUntil([&] {
            for (const DownloadEntry& entry : store.entries()) {
              if (entry.id == id) return entry.isFinished();
            }
            return false;
          });
          store.flush();
          std::_Exit(0);
        },
        testing::KilledBySignal(SIGKILL), "");
    GTEST_FLAG_SET(death_test_style, style);
  }
  ASSERT_TRUE(contents(list).contains("\"state\":\"running\""));
  DownloadStore next(network, list);
  ASSERT_EQ(next.entries().size(), 1);
  EXPECT_EQ(next.entries()[0].state, State::Complete);
  EXPECT_EQ(next.entries()[0].received, body.size());
  EXPECT_EQ(contents(target.toLocalFile()), body);
  next.flush();
  EXPECT_EQ(contents(list), DownloadStore::encode(next.entries()));
  EXPECT_EQ(QDir(folder).entryList({QStringLiteral(".kivo-*")}, QDir::Files | QDir::Hidden), QStringList());
}

// Each step between a finished transfer and the save of its end, as a kill
// leaves it on disk: the next owner lists the download complete only when
// its whole file stands in its place, and interrupted otherwise, leaving the
// destination as it found it; no staging file or second name is left once
// the list says so. A second name goes only once the list saved says how its
// download ended.
TEST_P(DownloadStoreSecondNameTest, EveryStepAroundThePublishLeavesAnHonestListForTheNextStart) {
  const QByteArray body = "the whole downloaded file";
  enum class Step { Transferring, SecondNamed, Published, PublishedStamped, Replaced, ReplacedKeepingSize, EndSaved };
  struct Case {
    const char* name;
    Step step;
    bool oldFile;  // a file was at the destination before
    State state;
  };
  const Case cases[] = {
      {"the transfer still ran", Step::Transferring, true, State::Interrupted},
      {"second name made, the rename cut: the start moves it into place", Step::SecondNamed, true, State::Complete},
      {"second name made, the rename cut, in a free place", Step::SecondNamed, false, State::Complete},
      {"published over an old file", Step::Published, true, State::Complete},
      {"published in a free place", Step::Published, false, State::Complete},
      {"published, the rename stamped on its time as FAT does", Step::PublishedStamped, false, State::Complete},
      {"published, then another file put in its place", Step::Replaced, false, State::Interrupted},
      {"published, then an older file of its size put in its place", Step::ReplacedKeepingSize, false,
       State::Interrupted},
      {"end saved, second name not yet removed", Step::EndSaved, false, State::Complete},
  };
  const QByteArray usersFile = "the user's own file";
  const QByteArray usersFileOfItsSize(body.size(), 'u');
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadEntry download = entry(c.step == Step::EndSaved ? State::Complete : State::Running);
    download.destination = destination(QStringLiteral("file-%1.bin").arg(++number));
    if (c.step == Step::EndSaved) download.received = body.size();
    const QString path = download.destination.toLocalFile();
    const QString staging = DownloadStore::stagingPath(download.destination, download.id);
    const QString second = staging.chopped(QStringLiteral(".download").size()) + QStringLiteral(".published");
    if (c.oldFile) writeBytes(path, "old file");
    writeBytes(staging, c.step == Step::Transferring ? QByteArray("partial") : body);
    if (c.step != Step::Transferring) {
      ASSERT_TRUE(DownloadPublishing::giveSecondName(staging, second, linkMaker(GetParam())));
    }
    if (c.step >= Step::Published) {
      ASSERT_EQ(::rename(QFile::encodeName(staging).constData(), QFile::encodeName(path).constData()), 0);
    }
    if (c.step == Step::PublishedStamped) moveTimeBy(path, 3);
    if (c.step == Step::Replaced || c.step == Step::ReplacedKeepingSize) {
      ASSERT_TRUE(QFile::remove(path));
      writeBytes(path, c.step == Step::Replaced ? usersFile : usersFileOfItsSize);
      if (c.step == Step::ReplacedKeepingSize) moveTimeBy(path, -3600);
    }
    const QByteArray expectedContent = c.step == Step::Replaced              ? usersFile
                                       : c.step == Step::ReplacedKeepingSize ? usersFileOfItsSize
                                       : c.step >= Step::SecondNamed         ? body
                                       : c.oldFile                           ? QByteArray("old file")
                                                                             : QByteArray();
    ProfileFiles::write(DownloadStore::encode({download}), m_list);

    // A start whose saves fail keeps the second name: the list on disk does
    // not say yet how the download ended.
    {
      DownloadStore failing(m_network, m_list, ProfileFiles::Access::Owner, {}, StartRead::worker());
      failing.setFileWriter([](const QByteArray&, const QString& file) {
        throw SystemError(EIO, "write " + file.toStdString());
      });
      failing.finishReading();
      failing.flush();
      ASSERT_EQ(failing.entries().size(), 1);
      EXPECT_EQ(failing.entries()[0].state, c.state);
      EXPECT_EQ(QFile::exists(second), c.state == State::Complete && c.step != Step::EndSaved);
    }

    DownloadStore store(m_network, m_list);
    store.flush();
    ASSERT_EQ(store.entries().size(), 1);
    EXPECT_EQ(store.entries()[0].state, c.state);
    EXPECT_EQ(store.entries()[0].received, c.state == State::Complete ? body.size() : 0);
    EXPECT_EQ(contents(path), expectedContent);
    EXPECT_FALSE(QFile::exists(staging));
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_EQ(contents(m_list), DownloadStore::encode(store.entries()));
    QFile::remove(path);
  }
}

// A mark that an earlier Kivo left for a file published on a file system
// without hard links, holding the file's size and second of last change,
// still tells the next start whether that file stands in its place.
TEST_F(DownloadStoreTest, AMarkAnEarlierKivoLeftStillTells) {
  const QByteArray body = "the whole downloaded file";
  struct Case {
    const char* name;
    int changedBy;  // seconds the file's time moved since the mark was made
    State state;
  };
  const Case cases[] = {
      {"the file as it was published", 0, State::Complete},
      {"the file changed since", 3600, State::Interrupted},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadEntry download = entry(State::Running);
    download.destination = destination(QStringLiteral("earlier-%1.bin").arg(++number));
    const QString path = download.destination.toLocalFile();
    const QString staging = DownloadStore::stagingPath(download.destination, download.id);
    const QString second = staging.chopped(QStringLiteral(".download").size()) + QStringLiteral(".published");
    writeBytes(path, body);
    const QByteArray mark = "Kivo published file\nsize " + QByteArray::number(body.size()) + "\nmodified " +
                            QByteArray::number(QFileInfo(path).lastModified().toSecsSinceEpoch()) + "\n";
    writeBytes(second, mark);
    moveTimeBy(path, c.changedBy);
    ProfileFiles::write(DownloadStore::encode({download}), m_list);
    DownloadStore store(m_network, m_list);
    store.flush();
    ASSERT_EQ(store.entries().size(), 1);
    EXPECT_EQ(store.entries()[0].state, c.state);
    EXPECT_EQ(contents(path), body);
    EXPECT_FALSE(QFile::exists(second));
  }
}

// A download whose destination's folder cannot be reached at the next start
// (a stick taken out) is interrupted meanwhile, and its second name stays
// where it is. A later start that reaches the folder again lists it complete
// when its file stands published there, or removes the second name that
// stands for nothing, leaving the file at the destination alone; the list
// says so at once, and a start after that changes nothing.
TEST_P(DownloadStoreSecondNameTest, ADownloadWhoseFolderCannotBeReachedIsSettledOnceItCanBe) {
  const QByteArray body = "the whole downloaded file";
  const QByteArray usersFile = "the user's own file";
  struct Case {
    const char* name;
    bool replaced;  // another file was put in the published one's place
    State state;
  };
  const Case cases[] = {
      {"its file in place", false, State::Complete},
      {"another file put in its place", true, State::Interrupted},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString stick = m_folder.filePath(QStringLiteral("stick-%1").arg(++number));
    const QString away = stick + QStringLiteral("-out");
    ASSERT_TRUE(QDir().mkdir(stick));
    DownloadEntry download = entry(State::Running);
    download.destination = QUrl::fromLocalFile(stick + QStringLiteral("/file.bin"));
    const QString path = download.destination.toLocalFile();
    const QString staging = DownloadStore::stagingPath(download.destination, download.id);
    const QString second = staging.chopped(QStringLiteral(".download").size()) + QStringLiteral(".published");
    const QString secondAway = away + QLatin1Char('/') + QFileInfo(second).fileName();
    writeBytes(staging, body);
    ASSERT_TRUE(DownloadPublishing::giveSecondName(staging, second, linkMaker(GetParam())));
    ASSERT_EQ(::rename(QFile::encodeName(staging).constData(), QFile::encodeName(path).constData()), 0);
    if (c.replaced) {
      ASSERT_TRUE(QFile::remove(path));
      writeBytes(path, usersFile);
    }
    ProfileFiles::write(DownloadStore::encode({download}), m_list);

    ASSERT_TRUE(QDir().rename(stick, away));
    {
      DownloadStore store(m_network, m_list);
      store.flush();
      ASSERT_EQ(store.entries().size(), 1);
      EXPECT_EQ(store.entries()[0].state, State::Interrupted);
      EXPECT_EQ(contents(m_list), DownloadStore::encode(store.entries()));
    }
    EXPECT_TRUE(QFile::exists(secondAway));
    ASSERT_TRUE(QDir().rename(away, stick));

    for (const char* start : {"the folder back", "once more"}) {
      SCOPED_TRACE(start);
      DownloadStore store(m_network, m_list);
      store.flush();
      ASSERT_EQ(store.entries().size(), 1);
      EXPECT_EQ(store.entries()[0].state, c.state);
      EXPECT_EQ(store.entries()[0].received, c.state == State::Complete ? body.size() : 0);
      EXPECT_EQ(contents(path), c.replaced ? usersFile : body);
      EXPECT_FALSE(QFile::exists(second));
      EXPECT_FALSE(QFile::exists(staging));
      EXPECT_EQ(contents(m_list), DownloadStore::encode(store.entries()));
    }
  }
}

// A download that fills the disk frees the room its staging file took
// before its end is saved, so that the next start still says why it failed
// rather than that it was interrupted.
TEST_F(DownloadStoreTest, AFullDisksReasonSurvivesARestart) {
  FakeTransfer fake;
  fake.systemError = ENOSPC;
  const QUrl target = destination(QStringLiteral("large.bin"));
  {
    DownloadStore store(m_network, m_list);
    store.setTransfer(fake.function());
    // The disk has room for the list only while no staging file takes it.
    store.setFileWriter([this](const QByteArray& bytes, const QString& path) {
      if (!stagingFiles().isEmpty()) throw SystemError(ENOSPC, "write " + path.toStdString());
      ProfileFiles::write(bytes, path);
    });
    QUuid id;
    bool stagingAtTheEnd = false;
    QObject::connect(&store, &DownloadStore::entriesChanged, [&] {
      if (finished(store, id)) stagingAtTheEnd = stagingAtTheEnd || !stagingFiles().isEmpty();
    });
    id = store.start(QUrl(QStringLiteral("https://example.com/large")), target);
    ASSERT_TRUE(runEventsUntil([&] { return finished(store, id); }));
    EXPECT_FALSE(stagingAtTheEnd) << "the room is free before the end is saved";
    store.flush();
    EXPECT_FALSE(store.persistenceError());
  }
  DownloadStore next(m_network, m_list);
  ASSERT_EQ(next.entries().size(), 1);
  EXPECT_EQ(next.entries()[0].state, State::Failed);
  EXPECT_EQ(next.entries()[0].detail, QStringLiteral("İndirme tamamlanamadı: diskte yer kalmadı (") +
                                          target.toLocalFile() + QStringLiteral(")."));
}

// A download that fails on the disk says why in Turkish and names the file
// the user chose, never the hidden staging file beside it.
TEST_F(DownloadStoreTest, ADiskFailureNamesTheChosenFile) {
  struct Case {
    const char* name;
    std::optional<int> transferError;
    bool folderInPlace;
    const char* reason;
  };
  const Case cases[] = {
      {"full disk while receiving", ENOSPC, false, "diskte yer kalmadı"},
      {"folder where the file goes", std::nullopt, true, "dosyanın yerinde bir klasör var"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTransfer fake;
    fake.systemError = c.transferError;
    DownloadStore store(m_network, m_list);
    store.setTransfer(fake.function());
    const QUrl target = destination(QString::fromUtf8(c.name));
    if (c.folderInPlace) {
      ASSERT_TRUE(QDir().mkpath(target.toLocalFile() + QStringLiteral("/inside")));
    }
    const QUuid id = store.start(QUrl(QStringLiteral("https://example.com/file")), target);
    ASSERT_TRUE(runEventsUntil([&] { return finished(store, id); }));
    EXPECT_EQ(find(store, id)->state, State::Failed);
    EXPECT_EQ(find(store, id)->detail, QStringLiteral("İndirme tamamlanamadı: ") + QString::fromUtf8(c.reason) +
                                           QStringLiteral(" (") + target.toLocalFile() + QStringLiteral(")."));
    EXPECT_TRUE(stagingFiles().isEmpty());
  }
}

// A folder on a file system without permission bits (FAT through FUSE
// answers the mode change with ENOSYS, FAT in the kernel with EPERM) takes
// the download as it gives it; any other failure of the change fails it.
TEST_F(DownloadStoreTest, AModeTheFileSystemCannotSetFailsNoDownload) {
  struct Case {
    int code;
    State state;
  };
  const Case cases[] = {{ENOSYS, State::Complete}, {EOPNOTSUPP, State::Complete}, {EPERM, State::Complete},
                        {EIO, State::Failed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.code));
    // Only the staging files refuse: the list's own saves go on as ever.
    const FileModeCallScope refusing([code = c.code](int descriptor, mode_t mode) {
      const QString path = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(descriptor)).symLinkTarget();
      if (!path.endsWith(QStringLiteral(".download"))) return ::fchmod(descriptor, mode);
      errno = code;
      return -1;
    });
    FakeTransfer fake;
    DownloadStore store(m_network, m_list);
    store.setTransfer(fake.function());
    const QUrl target = destination(QStringLiteral("file-%1.bin").arg(c.code));
    writeBytes(target.toLocalFile(), "existing file");
    const QUuid id = store.start(QUrl(QStringLiteral("https://example.com/file")), target);
    ASSERT_TRUE(runEventsUntil([&] { return finished(store, id); }));
    EXPECT_EQ(find(store, id)->state, c.state);
    EXPECT_EQ(contents(target.toLocalFile()), c.state == State::Complete ? fake.body : QByteArray("existing file"));
    if (c.state == State::Failed) {
      EXPECT_TRUE(find(store, id)->detail.startsWith(QStringLiteral("İndirme tamamlanamadı: ")))
          << find(store, id)->detail.toStdString();
    }
    EXPECT_TRUE(stagingFiles().isEmpty());
    store.flush();
  }
}

TEST_F(DownloadStoreTest, CancellingARunningDownloadLeavesNoFiles) {
  FakeTransfer fake;
  fake.waitForStop = true;
  DownloadStore store(m_network, m_list);
  store.setTransfer(fake.function());
  const QUrl target = destination(QStringLiteral("file.bin"));
  const QUuid id = store.start(QUrl(QStringLiteral("https://example.com/file")), target);
  ASSERT_TRUE(runEventsUntil([&] { return store.entries()[0].received > 0; }));
  store.cancel(QUuid::createUuid());  // no such job: nothing happens
  EXPECT_EQ(store.entries()[0].state, State::Running);
  store.cancel(id);
  ASSERT_TRUE(runEventsUntil([&] { return finished(store, id); }));
  EXPECT_EQ(find(store, id)->state, State::Cancelled);
  EXPECT_EQ(find(store, id)->detail, QString());
  EXPECT_FALSE(QFile::exists(target.toLocalFile()));
  EXPECT_TRUE(stagingFiles().isEmpty());
}

TEST_F(DownloadStoreTest, CancellationAfterTheLastByteStillPublishesNothing) {
  FakeTransfer fake;
  DownloadStore store(m_network, m_list);
  auto arrived = std::make_shared<ProfileTestSupport::Signal>();
  store.setTransfer([inner = fake.function(), arrived](const QUrl& source, const QString& staging,
                                                       const std::optional<QString>& sha,
                                                       const std::optional<qint64>& bytes,
                                                       const DownloadStore::ProgressFunction& progress,
                                                       std::stop_token stop) {
    const QUrl final = inner(source, staging, sha, bytes, progress, stop);
    arrived->raise();
    return final;
  });
  const QUrl target = destination(QStringLiteral("file.bin"));
  const QUuid id = store.start(QUrl(QStringLiteral("https://example.com/file")), target);
  // The whole body arrives and the worker asks the main thread whether to
  // publish it; the main thread is busy here, and cancels the job first.
  ASSERT_TRUE(arrived->wait());
  store.cancel(id);
  ASSERT_TRUE(runEventsUntil([&] { return finished(store, id); }));
  EXPECT_EQ(find(store, id)->state, State::Cancelled);
  EXPECT_FALSE(QFile::exists(target.toLocalFile()));
  EXPECT_TRUE(stagingFiles().isEmpty());
}

TEST_F(DownloadStoreTest, AtMostFourJobsRunAndRefusedStartsFail) {
  FakeTransfer fake;
  fake.waitForStop = true;
  DownloadStore store(m_network, m_list);
  store.setTransfer(fake.function());
  QList<QUuid> ids;
  for (int i = 0; i < 5; ++i) {
    ids.append(store.start(QUrl(QStringLiteral("https://example.com/%1").arg(i)), destination(QStringLiteral("f%1").arg(i))));
  }
  EXPECT_EQ(store.runningJobs(), 4);
  EXPECT_EQ(find(store, ids[4])->state, State::Failed);
  EXPECT_EQ(find(store, ids[4])->detail, kRefusal);
  const QUuid ftp = store.start(QUrl(QStringLiteral("ftp://example.com/x")), destination(QStringLiteral("x")));
  EXPECT_EQ(find(store, ftp)->detail, kRefusal);
  store.cancel(ids[0]);
  ASSERT_TRUE(runEventsUntil([&] { return store.runningJobs() == 3; }));
  const QUuid next = store.start(QUrl(QStringLiteral("https://example.com/n")), destination(QStringLiteral("n")));
  EXPECT_EQ(find(store, next)->state, State::Running);
  EXPECT_EQ(store.runningJobs(), 4);
  store.cancelAll();
  ASSERT_TRUE(runEventsUntil([&] { return store.runningJobs() == 0; }));
  for (const QUuid& id : {ids[1], ids[2], ids[3], next}) EXPECT_EQ(find(store, id)->state, State::Cancelled);
  EXPECT_TRUE(stagingFiles().isEmpty());
}

// The quit records what it cut short: the entry is interrupted with the bytes
// that had arrived, on disk before the store goes, also when the worker's
// progress has not reached the main thread yet; and no staging file stays.
TEST_F(DownloadStoreTest, ShutdownRecordsTheInterruptionWithItsBytesAndRemovesStagingFiles) {
  FakeTransfer fake;
  fake.body = QByteArray(450'000, 'x');
  fake.waitForStop = true;
  {
    DownloadStore store(m_network, m_list);
    store.setTransfer(fake.function());
    store.start(QUrl(QStringLiteral("https://example.com/file")), destination(QStringLiteral("file.bin")));
    // No event runs: the progress stays queued for the main thread.
    ASSERT_TRUE(fake.reported.wait());
    ASSERT_FALSE(stagingFiles().isEmpty());
    store.shutdown();
    store.shutdown();
    // The quit's one wait: the stopped job ends, and its staging file goes
    // with it or with the wait, whichever comes first.
    EXPECT_EQ(OwnedWork::giveUpAfter(std::chrono::steady_clock::now() + ProfileTestSupport::kWatchdog), QStringList());
    EXPECT_TRUE(stagingFiles().isEmpty());
    EXPECT_EQ(store.entries()[0].state, State::Interrupted);
    EXPECT_EQ(store.entries()[0].received, 450'000);
    const QByteArray saved = contents(m_list);
    EXPECT_TRUE(saved.contains("\"state\":\"interrupted\"")) << saved.constData();
    EXPECT_TRUE(saved.contains("\"received\":450000")) << saved.constData();
    // The job's own end, arriving later, changes nothing.
    ASSERT_TRUE(fake.workerEnded->wait());
    QCoreApplication::processEvents();
    EXPECT_EQ(store.entries()[0].state, State::Interrupted);
  }
  DownloadStore next(m_network, m_list);
  ASSERT_EQ(next.entries().size(), 1);
  EXPECT_EQ(next.entries()[0].state, State::Interrupted);
  EXPECT_EQ(next.entries()[0].received, 450'000);
  EXPECT_FALSE(QFile::exists(m_folder.filePath(QStringLiteral("file.bin"))));
}

// A job whose transfer makes its staging file only after the shutdown (its
// head arrived late) leaves none once its worker has ended, although no
// event of the main thread runs after a quit to remove it.
TEST_F(DownloadStoreTest, AStagingFileMadeAfterTheShutdownDoesNotOutliveItsJob) {
  FakeTransfer fake;
  fake.answerAfterStop = true;
  {
    DownloadStore store(m_network, m_list);
    store.setTransfer(fake.function());
    store.start(QUrl(QStringLiteral("https://example.com/file")), destination(QStringLiteral("file.bin")));
    ASSERT_TRUE(fake.waiting.wait());
    store.shutdown();
    fake.release();
    ASSERT_TRUE(fake.workerEnded->wait());
    ASSERT_TRUE(fake.answeredLate.raised());
    EXPECT_TRUE(stagingFiles().isEmpty());
    EXPECT_EQ(store.entries()[0].state, State::Interrupted);
  }
  EXPECT_TRUE(stagingFiles().isEmpty());
}

// The staging file of an interrupted entry, left by a job that ended after
// its process recorded the interruption, goes at the next start of the
// profile's owner; a list of another process keeps it.
TEST_F(DownloadStoreTest, OpeningRemovesTheStagingFilesOfInterruptedEntriesItOwns) {
  struct Case {
    const char* name;
    ProfileFiles::Access access;
    bool removed;
  };
  const Case cases[] = {
      {"owner", ProfileFiles::Access::Owner, true},
      {"another process's list", ProfileFiles::Access::ReadOnly, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadEntry interrupted = entry(State::Interrupted);
    interrupted.destination = destination(QStringLiteral("interrupted.bin"));
    interrupted.received = 7;
    const QByteArray text = DownloadStore::encode({interrupted, entry(State::Complete)});
    ProfileFiles::write(text, m_list);
    const QString staging = DownloadStore::stagingPath(interrupted.destination, interrupted.id);
    writeBytes(staging, "partial");
    DownloadStore store(m_network, m_list, c.access);
    EXPECT_EQ(QFile::exists(staging), !c.removed);
    ASSERT_EQ(store.entries().size(), 2);
    EXPECT_EQ(store.entries()[0].state, State::Interrupted);
    // Nothing in the list changed, so the file is not rewritten.
    EXPECT_EQ(contents(m_list), text);
    QFile::remove(staging);
  }
}

struct RecordingPanel : SavePanel {
  std::optional<Request> request;
  QWidget* window = nullptr;
  Completion done;
  void begin(const Request& shown, QWidget* parent, Completion completion) override {
    request = shown;
    window = parent;
    done = std::move(completion);
  }
};

TEST_F(DownloadStoreTest, ChooseDestinationAsksThenStarts) {
  auto panel = std::make_shared<RecordingPanel>();
  FakeTransfer fake;
  DownloadStore store(m_network);
  store.setTransfer(fake.function());
  // A store has no panel of its own: until it is given one, nothing asks.
  EXPECT_FALSE(store.hasSavePanel());
  store.chooseDestination(QUrl(QStringLiteral("https://files.example.com/a")), QStringLiteral("a"), nullptr);
  EXPECT_TRUE(store.entries().isEmpty());
  store.setSavePanel(panel);

  for (const char* refused : {"ftp://example.com/x", "https://user@example.com/x", "file:///etc/hosts"}) {
    store.chooseDestination(QUrl(QString::fromLatin1(refused)), QStringLiteral("x"), nullptr);
    EXPECT_FALSE(panel->request) << refused;
  }

  store.chooseDestination(QUrl(QStringLiteral("https://files.example.com/a")), QStringLiteral("a/b\\c:d\te.zip"), nullptr);
  ASSERT_TRUE(panel->request);
  EXPECT_EQ(panel->request->title, QStringLiteral("Dosyayı indir"));
  EXPECT_EQ(panel->request->message,
            QStringLiteral("files.example.com kaynağından indirilecek. Dosya otomatik açılmaz."));
  EXPECT_EQ(panel->request->fileName, QStringLiteral("a_b_c_d_e.zip"));
  EXPECT_TRUE(panel->request->canCreateDirectories);
  EXPECT_TRUE(store.entries().isEmpty());
  panel->done(std::nullopt);
  EXPECT_TRUE(store.entries().isEmpty());

  store.chooseDestination(QUrl(QStringLiteral("https://files.example.com/a")), QStringLiteral("../evil.zip"), nullptr);
  EXPECT_EQ(panel->request->fileName, QStringLiteral("indirme"));
  panel->done(destination(QStringLiteral("chosen.zip")));
  ASSERT_EQ(store.entries().size(), 1);
  const QUuid id = store.entries()[0].id;
  ASSERT_TRUE(runEventsUntil([&] { return finished(store, id); }));
  EXPECT_EQ(contents(m_folder.filePath(QStringLiteral("chosen.zip"))), fake.body);
}

// The panel is offered the desktop's download folder when there is one and
// no folder otherwise (the panel then starts in the home folder).
TEST_F(DownloadStoreTest, ChooseDestinationOffersTheDownloadFolderWhenThereIsOne) {
  TemporaryFolder home(QStringLiteral("kivo-download-home-"));
  const ScopedVariable homeVariable("HOME", QFile::encodeName(home.path()));
  const ScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
  auto panel = std::make_shared<RecordingPanel>();
  DownloadStore store(m_network);
  store.setSavePanel(panel);
  const QUrl source(QStringLiteral("https://files.example.com/a.zip"));
  store.chooseDestination(source, QStringLiteral("a.zip"), nullptr);
  ASSERT_TRUE(panel->request);
  EXPECT_EQ(panel->request->directory, QString());
  ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Downloads")));
  store.chooseDestination(source, QStringLiteral("a.zip"), nullptr);
  EXPECT_EQ(panel->request->directory, home.filePath(QStringLiteral("Downloads")));
}

// The bytes of the file at the path `native`, read by those bytes; nothing
// when there is no such file.
std::optional<QByteArray> nativeContents(const QByteArray& native) {
  std::ifstream file(native.toStdString(), std::ios::binary);
  if (!file) return std::nullopt;
  return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(file), {}));
}

// A home named in bytes that are not UTF-8 is reached through a descriptor
// of it held open, so the save panel gives a place in it as
// "/proc/self/fd/N/...", a path that means another file in every other
// process. The list records the home's own path instead: the file is
// written there, a second store reads the same place back, and the staging
// file and a failure's sentence are found and named by it.
TEST_F(DownloadStoreTest, APlaceInAHomeHeldOpenIsRecordedByTheHomesOwnPath) {
  for (const QByteArray& name : {QByteArray("home"), QByteArray("h\xe9ome")}) {
    SCOPED_TRACE(name.toStdString());
    const QByteArray home = QFile::encodeName(m_folder.path()) + '/' + name;
    ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
    const QString panelHome = UserFolders::qtPath(home);
    ASSERT_EQ(panelHome.startsWith(QStringLiteral("/proc/self/fd/")), name != "home");
    const QString homeAddress = QStringLiteral("file://") + QString::fromLatin1(home.toPercentEncoding("/"));

    auto panel = std::make_shared<RecordingPanel>();
    FakeTransfer fake;
    {
      DownloadStore store(m_network, m_list);
      store.setSavePanel(panel);
      store.setTransfer(fake.function());
      store.chooseDestination(QUrl(QStringLiteral("https://files.example.com/a")), QStringLiteral("dosya ç.zip"), nullptr);
      ASSERT_TRUE(panel->done);
      panel->done(QUrl::fromLocalFile(panelHome + QStringLiteral("/dosya ç.zip")));
      ASSERT_EQ(store.entries().size(), 1);
      const QUuid id = store.entries()[0].id;
      EXPECT_EQ(store.entries()[0].destination.toString(QUrl::FullyEncoded), homeAddress + QStringLiteral("/dosya%20%C3%A7.zip"));
      EXPECT_EQ(store.entries()[0].destinationPath(), home + "/dosya ç.zip");
      EXPECT_EQ(UserFolders::nativePath(DownloadStore::stagingPath(store.entries()[0].destination, id)),
                home + "/.kivo-" + ProfileValues::uuidText(id).toUtf8() + ".download");
      ASSERT_TRUE(runEventsUntil([&] { return finished(store, id); }));
      EXPECT_EQ(find(store, id)->state, State::Complete) << find(store, id)->detail.toStdString();
      EXPECT_EQ(nativeContents(home + "/dosya ç.zip"), fake.body);

      // A failure on the disk names the file by the home's path as the
      // user's file manager shows it.
      fake.systemError = ENOSPC;
      const QUuid failed = store.start(QUrl(QStringLiteral("https://files.example.com/b")),
                                       QUrl::fromLocalFile(panelHome + QStringLiteral("/b.zip")));
      ASSERT_TRUE(runEventsUntil([&] { return finished(store, failed); }));
      EXPECT_EQ(find(store, failed)->detail, QStringLiteral("İndirme tamamlanamadı: diskte yer kalmadı (") +
                                                 UserFolders::shownName(home + "/b.zip") + QStringLiteral(")."));
      EXPECT_FALSE(nativeContents(home + "/b.zip"));
      store.flush();
    }
    // The list's writer escapes every slash.
    const QByteArray saved = contents(m_list).replace("\\/", "/");
    EXPECT_TRUE(saved.contains(homeAddress.toUtf8() + "/dosya%20%C3%A7.zip\"")) << saved.toStdString();
    EXPECT_FALSE(saved.contains("/proc/self/fd/"));

    // A second store reads the same place back; the page shows its name.
    DownloadStore reopened(m_network, m_list);
    ASSERT_EQ(reopened.entries().size(), 2);
    const DownloadEntry& done = reopened.entries()[1];
    EXPECT_EQ(done.destinationPath(), home + "/dosya ç.zip");
    EXPECT_EQ(done.shownName(), QStringLiteral("dosya ç.zip"));

    // An interrupted download's staging file in that home goes at the next
    // start.
    DownloadEntry interrupted = entry(State::Interrupted);
    interrupted.destination = done.destination;
    ProfileFiles::write(DownloadStore::encode({interrupted}), m_list);
    const QByteArray staging = home + "/.kivo-" + ProfileValues::uuidText(interrupted.id).toUtf8() + ".download";
    {
      std::ofstream(staging.toStdString()) << "partial";
    }
    ASSERT_TRUE(nativeContents(staging));
    DownloadStore restarted(m_network, m_list);
    EXPECT_FALSE(nativeContents(staging));
    QFile::remove(m_list);
  }
}

TEST_F(DownloadStoreTest, RevealPassesOnlyLocalDestinations) {
  DownloadStore store(m_network);
  QList<QUrl> shown;
  store.setRevealHandler([&](const QUrl& url, const std::function<void()>&) { shown.append(url); });
  DownloadEntry local = entry(State::Complete);
  store.reveal(local);
  DownloadEntry remote = entry(State::Complete);
  remote.destination = QUrl(QStringLiteral("https://example.com/x"));
  store.reveal(remote);
  EXPECT_EQ(shown, QList<QUrl>{local.destination});
}

// A destination that nothing could show is reported with its address, also
// when the handler finds that out later; a store that is gone by then
// reports nothing.
TEST_F(DownloadStoreTest, RevealReportsADestinationNothingCouldShow) {
  auto store = std::make_unique<DownloadStore>(m_network);
  std::function<void()> notShown;
  store->setRevealHandler([&](const QUrl&, std::function<void()> failed) { notShown = std::move(failed); });
  QSignalSpy failures(store.get(), &DownloadStore::revealFailed);
  const DownloadEntry local = entry(State::Complete);
  store->reveal(local);
  ASSERT_TRUE(notShown);
  EXPECT_EQ(failures.count(), 0);
  notShown();
  ASSERT_EQ(failures.count(), 1);
  EXPECT_EQ(failures.at(0).at(0).toUrl(), local.destination);
  // A report that comes after the store has ended reaches nothing.
  notShown = nullptr;
  store->reveal(local);
  ASSERT_TRUE(notShown);
  store.reset();
  notShown();
  EXPECT_EQ(failures.count(), 1);
}

// A writer that the test steers: the first save waits at a gate, and every
// save notes the states of the list it writes and the thread it runs on. It
// is shared with the saves, which may outlive the store.
class HeldWriter {
public:
  DownloadStore::FileWriter function() {
    return [self = m_self, mainThread = QCoreApplication::instance()->thread()](const QByteArray& bytes,
                                                                               const QString& path) {
      // Held on the main thread, the save would wait for the test that runs
      // there: that is noted instead.
      const bool onMain = QThread::currentThread() == mainThread;
      if (!onMain && !self->entered.raised()) {
        self->entered.raise();
        EXPECT_TRUE(self->gate.wait());
      }
      QStringList states;
      ProfileFiles::decodeObjectArray(bytes, [&](const nlohmann::json& entry) {
        states.append(QString::fromStdString(entry.value("state", std::string())));
      });
      ProfileFiles::write(bytes, path);
      // Noted once the file holds it.
      std::lock_guard lock(self->mutex);
      self->onMainThread = self->onMainThread || onMain;
      self->written.append(states.join(QLatin1Char(' ')));
    };
  }
  ProfileTestSupport::Signal& entered() { return m_self->entered; }
  void open() { m_self->gate.raise(); }
  QStringList written() {
    std::lock_guard lock(m_self->mutex);
    return m_self->written;
  }
  bool ranOnMainThread() {
    std::lock_guard lock(m_self->mutex);
    return m_self->onMainThread;
  }

private:
  struct State {
    std::mutex mutex;
    QStringList written;
    bool onMainThread = false;
    ProfileTestSupport::Signal entered;
    ProfileTestSupport::Signal gate;
  };
  std::shared_ptr<State> m_self = std::make_shared<State>();
};

// The list is saved on a worker: a save held open by a slow disk leaves the
// window's event loop running, changes made meanwhile are written together
// by the next save, in order, and the outcome reaches the main thread. A job
// starts its transfer only once the list names it.
TEST_F(DownloadStoreTest, ASaveHeldOpenLeavesTheEventLoopRunningAndSavesStayInOrder) {
  FakeTransfer fake;
  fake.waitForStop = true;
  DownloadStore store(m_network, m_list);
  store.setTransfer(fake.function());
  HeldWriter writer;
  store.setFileWriter(writer.function());
  const QUuid running = store.start(QUrl(QStringLiteral("https://a.com/slow.bin")), destination(QStringLiteral("slow.bin")));
  ASSERT_TRUE(runEventsUntil([&] { return writer.entered().raised() || writer.ranOnMainThread(); }));
  EXPECT_FALSE(writer.ranOnMainThread());
  // The loop turns while the save is held, and a refused start fails and is
  // recorded; the job takes no byte before the list names its download.
  int turns = 0;
  QTimer::singleShot(0, [&] { ++turns; });
  ASSERT_TRUE(runEventsUntil([&] { return turns == 1; }));
  EXPECT_EQ(fake.started.load(), 0);
  const QUuid refused = store.start(QUrl(QStringLiteral("ftp://a.com/x")), destination(QStringLiteral("x")));
  EXPECT_EQ(find(store, refused)->state, State::Failed);
  store.cancel(running);
  ASSERT_TRUE(runEventsUntil([&] { return finished(store, running); }));
  EXPECT_EQ(writer.written(), QStringList());
  writer.open();
  store.flush();
  // The held save, then the latest state once: the saves asked for meanwhile
  // collapse into it.
  EXPECT_EQ(writer.written(), (QStringList{QStringLiteral("running"), QStringLiteral("failed cancelled")}));
  EXPECT_FALSE(writer.ranOnMainThread());
  EXPECT_EQ(contents(m_list), DownloadStore::encode(store.entries()));
  EXPECT_FALSE(store.persistenceError());
}

// A quit waits for the list's last save only until its deadline: a disk that
// hangs does not keep the application from ending. The staging files go all
// the same, and the store goes without waiting for the save, which finishes
// by itself.
TEST_F(DownloadStoreTest, AQuitWaitsForTheLastSaveOnlyUntilItsDeadline) {
  FakeTransfer fake;
  fake.waitForStop = true;
  HeldWriter writer;
  QUuid id;
  {
    DownloadStore store(m_network, m_list);
    store.setTransfer(fake.function());
    store.setFileWriter(writer.function());
    id = store.start(QUrl(QStringLiteral("https://a.com/slow.bin")), destination(QStringLiteral("slow.bin")));
    ASSERT_TRUE(writer.entered().wait());
    EXPECT_TRUE(store.shutdown(std::chrono::steady_clock::now()).late);
    EXPECT_TRUE(stagingFiles().isEmpty());
    EXPECT_EQ(store.entries().first().state, State::Interrupted);
  }
  // The store has gone; its last save is still held, and runs once let go.
  EXPECT_EQ(writer.written(), QStringList());
  writer.open();
  ASSERT_TRUE(runEventsUntil([&] { return writer.written().size() == 2; }));
  EXPECT_EQ(writer.written(), (QStringList{QStringLiteral("running"), QStringLiteral("interrupted")}));
  const DownloadStore next(m_network, m_list);
  ASSERT_EQ(next.entries().size(), 1);
  EXPECT_EQ(next.entries().first().id, id);
  EXPECT_EQ(next.entries().first().state, State::Interrupted);
}

// A list read on a worker starts empty while the event loop turns; the
// downloads started meanwhile are kept when the file's entries land, a job
// takes no byte before the save that lists it, nothing is saved before the
// read lands, and the file's running entry lands interrupted. A clear made
// meanwhile reaches the file's finished entries too. A quit before the read
// lands writes nothing.
TEST_F(DownloadStoreTest, AListReadOnAWorkerLandsJoinedWithTheDownloadsStartedMeanwhile) {
  enum class Then { Lands, Clears, Quits };
  const struct {
    const char* name;
    Then then;
  } cases[] = {{"the read lands", Then::Lands}, {"a clear meanwhile", Then::Clears},
               {"a quit before it lands", Then::Quits}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadEntry running = entry(State::Running, QStringLiteral("running.bin"));
    running.destination = destination(QStringLiteral("running.bin"));
    const DownloadEntry done = entry(State::Complete, QStringLiteral("done.bin"));
    ProfileFiles::write(DownloadStore::encode({running, done}), m_list);
    writeBytes(DownloadStore::stagingPath(running.destination, running.id), "partial");
    const QByteArray before = contents(m_list);
    // The read's worker shares its signals: after a quit it ends on its own.
    struct Hold {
      ProfileTestSupport::Signal entered;
      ProfileTestSupport::Signal release;
    };
    const auto hold = std::make_shared<Hold>();
    FakeTransfer fake;
    QStringList written;
    {
      DownloadStore store(m_network, m_list, ProfileFiles::Access::Owner, {}, StartRead::worker([hold] {
                            hold->entered.raise();
                            hold->release.wait();
                          }));
      store.setTransfer(fake.function());
      store.setFileWriter([&](const QByteArray& bytes, const QString& path) {
        written << QString::number(
            ListFile::decode<DownloadEntry>(bytes, DownloadStore::kEntryLimit, &DownloadEntry::decode).size());
        ProfileFiles::write(bytes, path);
      });
      ASSERT_TRUE(hold->entered.wait());
      int turns = 0;
      QTimer::singleShot(0, [&] { ++turns; });
      ASSERT_TRUE(runEventsUntil([&] { return turns == 1; }));
      EXPECT_TRUE(store.reading());
      EXPECT_TRUE(store.entries().isEmpty());
      const QUuid refused = store.start(QUrl(QStringLiteral("ftp://a.com/x")), destination(QStringLiteral("x")));
      if (c.then == Then::Clears) store.clearFinished();
      const QUuid own = store.start(QUrl(QStringLiteral("https://a.com/own.bin")), destination(QStringLiteral("own.bin")));
      QTimer::singleShot(0, [&] { ++turns; });
      ASSERT_TRUE(runEventsUntil([&] { return turns == 2; }));
      EXPECT_EQ(fake.started.load(), 0);
      EXPECT_EQ(written, QStringList());
      if (c.then == Then::Quits) {
        EXPECT_TRUE(store.shutdown(std::chrono::steady_clock::now()).late);
        hold->release.raise();
      } else {
        hold->release.raise();
        ASSERT_TRUE(runEventsUntil([&] { return !store.reading(); }));
        ASSERT_TRUE(runEventsUntil([&] { return finished(store, own); }));
        QList<QUuid> ids;
        for (const DownloadEntry& listed : store.entries()) ids << listed.id;
        if (c.then == Then::Clears) {
          // The file's entries land finished (the running one interrupted),
          // as a read before the clear would have found them.
          EXPECT_EQ(ids, QList<QUuid>{own});
        } else {
          EXPECT_EQ(ids, (QList<QUuid>{own, refused, running.id, done.id}));
        }
        if (c.then == Then::Lands) {
          EXPECT_EQ(find(store, running.id)->state, State::Interrupted);
        }
        EXPECT_EQ(find(store, own)->state, State::Complete);
        EXPECT_EQ(fake.started.load(), 1);
        EXPECT_FALSE(QFile::exists(DownloadStore::stagingPath(running.destination, running.id)));
        // The first save lists the own download while it still runs.
        ASSERT_FALSE(written.isEmpty());
        EXPECT_EQ(written.first(), QString::number(c.then == Then::Clears ? 1 : 4));
        store.flush();
        EXPECT_EQ(contents(m_list), DownloadStore::encode(store.entries()));
      }
    }
    if (c.then == Then::Quits) {
      EXPECT_EQ(written, QStringList());
      EXPECT_EQ(contents(m_list), before);
    }
    QFile::remove(m_list);
    QFile::remove(destination(QStringLiteral("own.bin")).toLocalFile());
  }
}

// A private window's download fills a file without a name in the folder it
// goes to: while its bytes arrive, nothing of it is in that folder; once
// complete it stands at its destination as a normal window's download does,
// marked, with the mode of a new file, replacing a file there, also in a
// folder reached through a descriptor held open for its name. Where the
// file system makes no such file, it fills the staging file instead, and
// publishes the same. A name it has before it is published (the staging
// name by which it replaces a file, or that staging file) is recorded where
// the next start looks for as long as it stands, and holds the file private
// to the user and unmarked until the rename that publishes it.
TEST_F(DownloadStoreTest, APrivateWindowsDownloadHasNoNameInItsFolderUntilItIsPublished) {
  const bool makesUnnamed = UnnamedFile::create(m_folder.path()).isOpen();
  struct Case {
    const char* name;
    bool replaces;
    std::optional<int> refusal;  // the file system makes no file without a name
    const char* home = nullptr;  // a folder named in bytes that are not UTF-8
  };
  const Case cases[] = {
      {"new", false, std::nullopt},
      {"replaced", true, std::nullopt},
      {"held-open", true, std::nullopt, "ev-\xE9"},
      {"fat", false, EOPNOTSUPP},
      {"old-kernel", true, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.refusal && !makesUnnamed) continue;
    std::optional<UnnamedFileRefusal> refused;
    if (c.refusal) refused.emplace(*c.refusal);
    FakeTransfer fake;
    fake.waitForStop = true;
    DownloadStore store(m_network);
    store.setSession(SessionKind::Private);
    store.setTransfer(fake.function());
    store.setPrivateRecords(records());
    // What stands under the staging name as the rename that publishes it
    // begins.
    struct AtRename {
      mode_t mode = 0;
      std::optional<QByteArray> origin;
      QStringList records;
    };
    std::optional<AtRename> atRename;
    const RenameHookScope hook([&](const QString& from, const QString&) {
      if (!from.endsWith(QStringLiteral(".download"))) return;
      struct stat info {};
      ASSERT_EQ(::stat(QFile::encodeName(from).constData(), &info), 0);
      atRename = AtRename{info.st_mode & 07777, Quarantine::read(from, Quarantine::kOriginAttribute), privateRecords()};
    });
    QString folder = m_folder.path();
    if (c.home) {
      const QByteArray home = QFile::encodeName(m_folder.path()) + '/' + c.home;
      ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
      folder = UserFolders::qtPath(home);
      ASSERT_TRUE(folder.startsWith(QStringLiteral("/proc/self/fd/"))) << folder.toStdString();
    }
    const QString target = folder + QLatin1Char('/') + QString::fromUtf8(c.name) + QStringLiteral(".bin");
    if (c.replaces) writeBytes(target, "an older file of a longer length");
    const auto inFolder = [&] {
      return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const QStringList before = inFolder();
    const QUuid id = store.start(QUrl(QStringLiteral("https://example.com/file")), QUrl::fromLocalFile(target));
    ASSERT_TRUE(fake.reported.wait());
    // The bytes have arrived, and wait for the rest.
    if (c.refusal) {
      // Named while they arrive: private to the user, and without the
      // address.
      ASSERT_EQ(stagingFiles().size(), 1);
      const QString staging = QDir(m_folder.path()).filePath(stagingFiles().first());
      struct stat filling {};
      ASSERT_EQ(::stat(QFile::encodeName(staging).constData(), &filling), 0);
      EXPECT_EQ(filling.st_mode & 07777, 0600u);
      EXPECT_EQ(Quarantine::read(staging, Quarantine::kOriginAttribute), std::nullopt);
      EXPECT_EQ(privateRecords().size(), 1);
    } else {
      EXPECT_EQ(inFolder(), before);
      EXPECT_EQ(privateRecords(), QStringList());
    }
    fake.release();
    ASSERT_TRUE(runEventsUntil([&] { return finished(store, id); }));
    EXPECT_EQ(find(store, id)->state, State::Complete) << find(store, id)->detail.toStdString();
    EXPECT_EQ(contents(target), fake.body);
    EXPECT_EQ(Quarantine::read(target, Quarantine::kOriginAttribute), QByteArray("https://cdn.example.com/final.bin"));
    EXPECT_TRUE(Quarantine::read(target, Quarantine::kQuarantineAttribute));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, newFileMode());
    EXPECT_EQ(info.st_nlink, 1u);
    EXPECT_TRUE(stagingFiles().isEmpty());
    EXPECT_TRUE(secondNames().isEmpty());
    // A file without a name that goes to a free place never has another.
    ASSERT_EQ(atRename.has_value(), c.replaces || c.refusal.has_value());
    // The rename that publishes it carries its marks and mode: a process
    // ended right after it leaves the file as the user should find it.
    if (atRename) {
      EXPECT_EQ(atRename->mode, newFileMode());
      EXPECT_EQ(atRename->origin, QByteArray("https://cdn.example.com/final.bin"));
      EXPECT_EQ(atRename->records.size(), 1);
    }
    EXPECT_EQ(privateRecords(), QStringList());
  }
}

// A private window's download that fails tells no one on standard error,
// neither its file (the system's account of a disk's failure names it) nor
// its address (the transfer library's account names the host); a normal
// window's tells developers there. The list shows the same sentence for
// both.
TEST_F(DownloadStoreTest, APrivateWindowsFailureNamesNothingOnStandardError) {
  struct Case {
    const char* name;
    std::function<void(const QString& staging)> fail;
    const char* detail;
  };
  const Case cases[] = {
      {"full-disk",
       [](const QString& staging) { throw SystemError(ENOSPC, "write " + staging.toStdString()); },
       "İndirme tamamlanamadı: diskte yer kalmadı ("},
      {"unknown-host",
       [](const QString&) {
         throw NetworkError(NetworkError::Kind::cannotFindHost, "Could not resolve host: gizli.example");
       },
       "Sunucu adı çözümlenemedi."},
  };
  for (const Case& c : cases) {
    for (const SessionKind session : {SessionKind::Normal, SessionKind::Private}) {
      SCOPED_TRACE(std::string(c.name) + (session == SessionKind::Private ? " in a private window" : ""));
      DownloadStore store(m_network);
      store.setSession(session);
      store.setPrivateRecords(records());
      store.setTransfer([&c](const QUrl&, const QString& staging, const std::optional<QString>&,
                             const std::optional<qint64>&, const DownloadStore::ProgressFunction&,
                             std::stop_token) -> QUrl {
        c.fail(staging);
        return {};
      });
      const QString target = m_folder.filePath(QStringLiteral("gizli-%1.bin").arg(QString::fromUtf8(c.name)));
      testing::internal::CaptureStderr();
      const QUuid id = store.start(QUrl(QStringLiteral("https://gizli.example/file")), QUrl::fromLocalFile(target));
      const bool ended = runEventsUntil([&] { return finished(store, id); });
      const std::string said = testing::internal::GetCapturedStderr();
      ASSERT_TRUE(ended);
      EXPECT_EQ(find(store, id)->state, State::Failed);
      EXPECT_TRUE(find(store, id)->detail.startsWith(QString::fromUtf8(c.detail))) << find(store, id)->detail.toStdString();
      if (session == SessionKind::Private) {
        EXPECT_EQ(said, "");
      } else {
        EXPECT_TRUE(said.starts_with("Kivo download failed: ")) << said;
      }
      EXPECT_TRUE(stagingFiles().isEmpty());
    }
  }
}

// A private window's download that needs a name before it is published (to
// replace a file, or on a file system without files without a name) and
// cannot record it where the next start looks gets no such name: it fails,
// saying why in the window only, and leaves the file it would have replaced
// as it was. One that needs no such name is published.
TEST_F(DownloadStoreTest, APrivateDownloadWhoseNameCannotBeRecordedFailsSayingWhy) {
  const bool makesUnnamed = UnnamedFile::create(m_folder.path()).isOpen();
  const QString blocked = m_folder.filePath(QStringLiteral("blocked"));
  writeBytes(blocked, "a file where the profile's folder would be");
  const QString notRecorded = QStringLiteral("gizli indirmenin geçici adı profil klasörüne yazılamadı, ");
  struct Case {
    const char* name;
    QString records;
    bool replaces;
    bool unnamed;  // the file system makes files without a name
    std::optional<QString> detail;  // how the detail begins; nothing: complete
  };
  const Case cases[] = {
      {"replacing, no profile folder", {}, true, true,
       QStringLiteral("İndirme tamamlanamadı: ") + notRecorded + QStringLiteral("profil klasörü yok.")},
      {"replacing, a file in the folder's place", blocked + QStringLiteral("/Profile"), true, true,
       QStringLiteral("İndirme tamamlanamadı: ") + notRecorded},
      {"without unnamed files, no profile folder", {}, false, false,
       QStringLiteral("İndirme başlatılamadı: ") + notRecorded + QStringLiteral("profil klasörü yok.")},
      {"a free place, no profile folder", {}, false, true, std::nullopt},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.unnamed && !makesUnnamed) continue;
    std::optional<UnnamedFileRefusal> refused;
    if (!c.unnamed) refused.emplace(EOPNOTSUPP);
    FakeTransfer fake;
    DownloadStore store(m_network);
    store.setSession(SessionKind::Private);
    store.setTransfer(fake.function());
    store.setPrivateRecords(c.records);
    const QString target = m_folder.filePath(QStringLiteral("unrecorded-%1.bin").arg(++number));
    const QByteArray old = "the user's own file";
    if (c.replaces) writeBytes(target, old);
    testing::internal::CaptureStderr();
    const QUuid id = store.start(QUrl(QStringLiteral("https://gizli.example/file")), QUrl::fromLocalFile(target));
    const bool ended = runEventsUntil([&] { return finished(store, id); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(ended);
    const DownloadEntry& ending = *find(store, id);
    if (c.detail) {
      EXPECT_EQ(ending.state, State::Failed);
      EXPECT_TRUE(ending.detail.startsWith(*c.detail)) << ending.detail.toStdString();
      EXPECT_TRUE(ending.detail.endsWith(QLatin1Char('.')));
      EXPECT_EQ(contents(target), c.replaces ? old : QByteArray());
    } else {
      EXPECT_EQ(ending.state, State::Complete) << ending.detail.toStdString();
      EXPECT_EQ(contents(target), fake.body);
    }
    EXPECT_TRUE(stagingFiles().isEmpty());
  }
}

// A download whose worker has published its file, and whose end is still
// on its way to the main thread when the quit's shutdown comes, is listed
// as it ended, complete, also when the file could keep no second name to
// tell the next start so; the save removes the second name it has. A
// failure told the same way is listed with its reason.
TEST_F(DownloadStoreTest, AShutdownListsTheEndAWorkerHadReachedAsItEnded) {
  struct Case {
    const char* name;
    DownloadStore::LinkMaker secondName;
    std::optional<QString> error;
    State state;
  };
  const Case cases[] = {
      {"a hard link", &linkFile, std::nullopt, State::Complete},
      {"no second name at all", [](const QString&, const QString&) { return EIO; }, std::nullopt, State::Complete},
      {"a mismatch", &linkFile, kMismatch, State::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString target = m_folder.filePath(QString::fromUtf8(c.name));
    QUuid id;
    {
      FakeTransfer fake;
      fake.error = c.error;
      DownloadStore store(m_network, m_list);
      store.finishReading();
      store.setTransfer(fake.function());
      store.setLinkMaker(c.secondName);
      // The worker reports its end only once the main thread has stopped
      // turning its events.
      auto publishing = std::make_shared<ProfileTestSupport::Signal>();
      auto gate = std::make_shared<DiskGate>();
      store.setBeforePublish([publishing, gate] {
        publishing->raise();
        gate->pass();
      });
      id = store.start(QUrl(QStringLiteral("https://example.com/file")), QUrl::fromLocalFile(target));
      if (c.error) {
        ASSERT_TRUE(fake.workerEnded->wait());
      } else {
        ASSERT_TRUE(runEventsUntil([&] { return publishing->raised(); }));
        gate->open();
        ASSERT_TRUE(fake.workerEnded->wait());
      }
      EXPECT_EQ(find(store, id)->state, State::Running) << "the end has not landed";
      EXPECT_TRUE(store.shutdown(std::chrono::steady_clock::now() + ProfileTestSupport::kWatchdog).made());
      EXPECT_EQ(find(store, id)->state, c.state);
      EXPECT_EQ(find(store, id)->received, fake.body.size());
      EXPECT_EQ(find(store, id)->detail, c.error.value_or(QString()));
      // The end the worker sent afterwards changes nothing.
      QCoreApplication::processEvents();
      EXPECT_EQ(find(store, id)->state, c.state);
      EXPECT_TRUE(secondNames().isEmpty());
    }
    DownloadStore next(m_network, m_list);
    ASSERT_TRUE(find(next, id));
    EXPECT_EQ(find(next, id)->state, c.state);
    EXPECT_EQ(contents(target), c.state == State::Complete ? FakeTransfer().body : QByteArray());
    next.flush();
    QFile::remove(m_list);
  }
}

// A real kill while a download's bytes arrive: a private window's leaves
// nothing in the folder it went to, where the file system makes files
// without a name; a normal window's leaves its staging file, which its
// list names for the next start to remove.
class KilledDownloadTest : public testing::TestWithParam<SessionKind> {};

INSTANTIATE_TEST_SUITE_P(Both, KilledDownloadTest, testing::Values(SessionKind::Normal, SessionKind::Private),
                         [](const testing::TestParamInfo<SessionKind>& info) {
                           return info.param == SessionKind::Private ? "Private" : "Normal";
                         });

TEST_P(KilledDownloadTest, AKillWhileTheBytesArriveLeavesOnlyWhatTheListNames) {
  // The child starts afresh and is told the folder by name, as in the test
  // above.
  static constexpr char kFolder[] = "KIVO_TEST_KILLED_TRANSFER_FOLDER";
  std::optional<TemporaryFolder> made;
  const QString folder = killedChildFolder(kFolder, made);
  const QString downloads = folder + QStringLiteral("/Downloads");
  const bool isPrivate = GetParam() == SessionKind::Private;
  ASSERT_TRUE(QDir().mkpath(downloads));
  if (isPrivate && !UnnamedFile::create(downloads).isOpen()) {
    GTEST_SKIP() << "the folder's file system makes no file without a name";
  }
  {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ScopedVariable named(kFolder, QFile::encodeName(folder));
    const ScopedVariable temporary("TMPDIR", QFile::encodeName(folder));
    EXPECT_EXIT(
        {
          // A big file whose first blocks come at once, and the rest never.
          TestHttpServer server;
          server.route("/big", [](TestHttpServer& self, int fd, const TestHttpServer::Request&) {
            TestHttpServer::send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 10485760\r\n\r\n");
            TestHttpServer::send(fd, QByteArray(3 * 65'536, 'k'));
            self.holdUntilClosed(fd);
          });
          BrowsingProfile profile(isPrivate, isPrivate ? QString() : folder + QStringLiteral("/Profile"));
          ProfileTestSupport::finishReading(profile);
          DownloadStore& store = profile.downloads();
          store.start(server.url(QStringLiteral("big")), QUrl::fromLocalFile(downloads + QStringLiteral("/big.iso")));
          (void)runEventsUntil([&] { return store.entries().value(0).received >= 65'536; });
          ::kill(::getpid(), SIGKILL);
          std::_Exit(0);
        },
        testing::KilledBySignal(SIGKILL), "");
    GTEST_FLAG_SET(death_test_style, style);
  }
  const QDir left(downloads);
  const QStringList names = left.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  if (isPrivate) {
    EXPECT_EQ(names, QStringList());
  } else {
    ASSERT_EQ(names.size(), 1) << names.join(u' ').toStdString();
    EXPECT_TRUE(names[0].startsWith(QStringLiteral(".kivo-")) && names[0].endsWith(QStringLiteral(".download")));
    EXPECT_GE(QFileInfo(left.filePath(names[0])).size(), 65'536);
    // The next start lists the download interrupted and removes the file.
    BrowsingProfile next(false, folder + QStringLiteral("/Profile"));
    ProfileTestSupport::finishReading(next);
    ASSERT_EQ(next.downloads().entries().size(), 1);
    EXPECT_EQ(next.downloads().entries()[0].state, State::Interrupted);
    next.downloads().flush();
    EXPECT_EQ(left.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());
  }
}

// A real kill while a private window's download has a name in its folder:
// at the rename by which it replaces a file, or, on a file system that makes
// no file without a name, while its bytes arrive or as it is published. The
// name left holds the bytes private to the user and unmarked while they
// arrive, marked once they are about to be published; the next start of a
// store on the profile removes it and its record, leaving the user's own
// file as it was. A kill right after the replacing rename leaves the new
// file in place, marked and with the mode of a new file, and its record,
// which the next start removes.
enum class PrivateKill {
  AtTheReplacingRename,
  RightAfterTheReplacingRename,
  WithoutUnnamedFilesWhileTheBytesArrive,
  WithoutUnnamedFilesAtTheRename
};

std::string privateKillName(PrivateKill kill) {
  switch (kill) {
    case PrivateKill::AtTheReplacingRename: return "AtTheReplacingRename";
    case PrivateKill::RightAfterTheReplacingRename: return "RightAfterTheReplacingRename";
    case PrivateKill::WithoutUnnamedFilesWhileTheBytesArrive: return "WithoutUnnamedFilesWhileTheBytesArrive";
    case PrivateKill::WithoutUnnamedFilesAtTheRename: return "WithoutUnnamedFilesAtTheRename";
  }
  return "";
}

void PrintTo(PrivateKill kill, std::ostream* out) {
  *out << privateKillName(kill);
}

class KilledPrivateDownloadTest : public testing::TestWithParam<PrivateKill> {};

INSTANTIATE_TEST_SUITE_P(Each, KilledPrivateDownloadTest,
                         testing::Values(PrivateKill::AtTheReplacingRename, PrivateKill::RightAfterTheReplacingRename,
                                         PrivateKill::WithoutUnnamedFilesWhileTheBytesArrive,
                                         PrivateKill::WithoutUnnamedFilesAtTheRename),
                         [](const testing::TestParamInfo<PrivateKill>& info) { return privateKillName(info.param); });

TEST_P(KilledPrivateDownloadTest, TheNextStartRemovesTheNameAKillLeft) {
  // The child starts afresh and is told the folder by name, as above.
  static constexpr char kFolder[] = "KIVO_TEST_KILLED_PRIVATE_FOLDER";
  std::optional<TemporaryFolder> made;
  const QString folder = killedChildFolder(kFolder, made);
  const PrivateKill kill = GetParam();
  const bool unnamed = kill == PrivateKill::AtTheReplacingRename || kill == PrivateKill::RightAfterTheReplacingRename;
  const bool afterRename = kill == PrivateKill::RightAfterTheReplacingRename;
  const QString downloads = folder + QStringLiteral("/Downloads");
  const QString profile = folder + QStringLiteral("/Profile");
  ASSERT_TRUE(QDir().mkpath(downloads));
  if (unnamed && !UnnamedFile::create(downloads).isOpen()) {
    GTEST_SKIP() << "the folder's file system makes no file without a name";
  }
  const QString target = downloads + QStringLiteral("/private.bin");
  const QByteArray old = "the user's own file";
  if (unnamed) writeBytes(target, old);
  const auto network = std::make_shared<NetworkTransport>();
  {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ScopedVariable named(kFolder, QFile::encodeName(folder));
    const ScopedVariable temporary("TMPDIR", QFile::encodeName(folder));
    EXPECT_EXIT(
        {
          std::optional<UnnamedFileRefusal> refused;
          if (!unnamed) refused.emplace(EOPNOTSUPP);
          FakeTransfer fake;
          fake.waitForStop = kill == PrivateKill::WithoutUnnamedFilesWhileTheBytesArrive;
          DownloadStore store(network);
          store.setSession(SessionKind::Private);
          store.setTransfer(fake.function());
          store.setPrivateRecords(profile);
          const auto killAtStaging = [](const QString& from, const QString&) {
            if (from.endsWith(QStringLiteral(".download"))) ::kill(::getpid(), SIGKILL);
          };
          const RenameHookScope hook(afterRename ? RenameHookScope::Hook() : RenameHookScope::Hook(killAtStaging),
                                     afterRename ? RenameHookScope::Hook(killAtStaging) : RenameHookScope::Hook());
          store.start(QUrl(QStringLiteral("https://gizli.example/file")), QUrl::fromLocalFile(target));
          if (fake.waitForStop) {
            (void)fake.reported.wait();
            ::kill(::getpid(), SIGKILL);
          }
          (void)runEventsUntil([&] { return store.entries().value(0).isFinished(); });
          std::_Exit(0);
        },
        testing::KilledBySignal(SIGKILL), "");
    GTEST_FLAG_SET(death_test_style, style);
  }
  const QDir left(downloads);
  const auto namesLeft = [&] {
    return left.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  };
  const QStringList names = namesLeft();
  const bool arriving = kill == PrivateKill::WithoutUnnamedFilesWhileTheBytesArrive;
  struct stat info {};
  if (afterRename) {
    ASSERT_EQ(names, QStringList{QStringLiteral("private.bin")});
    EXPECT_EQ(contents(target), FakeTransfer().body);
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, newFileMode());
    EXPECT_EQ(Quarantine::read(target, Quarantine::kOriginAttribute), QByteArray("https://cdn.example.com/final.bin"));
    EXPECT_TRUE(Quarantine::read(target, Quarantine::kQuarantineAttribute));
  } else {
    ASSERT_EQ(names.size(), unnamed ? 2 : 1) << names.join(u' ').toStdString();
    const QString staging = left.filePath(names.first());
    EXPECT_TRUE(names.first().startsWith(QStringLiteral(".kivo-")));
    EXPECT_TRUE(names.first().endsWith(QStringLiteral(".download")));
    ASSERT_EQ(::stat(QFile::encodeName(staging).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, arriving ? 0600u : newFileMode());
    EXPECT_EQ(Quarantine::read(staging, Quarantine::kOriginAttribute).has_value(), !arriving);
  }
  EXPECT_EQ(QDir(profile).entryList({QStringLiteral(".private-download-*")}, QDir::Files | QDir::Hidden).size(), 1);

  // The next start, of whichever store reads the profile's list.
  DownloadStore next(network, profile + QStringLiteral("/downloads.json"));
  EXPECT_EQ(namesLeft(), unnamed ? QStringList{QStringLiteral("private.bin")} : QStringList());
  if (unnamed) {
    EXPECT_EQ(contents(target), afterRename ? FakeTransfer().body : old);
  }
  EXPECT_EQ(QDir(profile).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

}  // namespace
