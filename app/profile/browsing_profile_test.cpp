#include "profile/browsing_profile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <optional>
#include <ostream>

#include "network/network_error.h"
#include "network/test_http_server.h"
#include "platform/regular_file.h"
#include "platform/temporary_folder.h"
#include "platform/testing/folder_names.h"
#include "platform/testing/scoped_variable.h"
#include "platform/umask_scope.h"
#include "platform/user_folders.h"
#include "platform/owned_work.h"
#include "profile/profile_files.h"
#include "profile/profile_test_support.h"
#include "profile/quarantine.h"

void PrintTo(const UnmadeSave& save, std::ostream* out) {
  *out << save.file.toStdString() << " / " << (save.failure ? save.failure->toStdString() : std::string("late"));
}

namespace {

using State = DownloadEntry::State;
using ProfileTestSupport::runEventsUntil;

const QString kLockedOut =
    QStringLiteral("Bu profil başka bir Kivo sürecinde açık; geçmiş ve indirmeler bu oturumda kaydedilmeyecek.");

std::string referenceBody() {
  std::string body;
  body.reserve(1'048'576);
  for (int i = 0; i < 4096; ++i) {
    for (int b = 0; b < 256; ++b) body.push_back(static_cast<char>(b));
  }
  return body;
}

// Serves the reference body at /download, the same after a redirect at
// /redirect, and a body that trickles until the server stops at /slow.
class ProfileNetworkTest : public testing::Test {
protected:
  ProfileNetworkTest() {
    m_server.route("/download",
                   TestHttpServer::answer(200, "application/octet-stream", QByteArray::fromStdString(m_body),
                                          {"Content-Disposition: attachment; filename=\"kivo-test.bin\""}));
    m_server.route("/redirect", TestHttpServer::answer(302, "text/html", "", {"Location: /download"}));
    m_server.route("/slow", [](TestHttpServer& server, int socket, const TestHttpServer::Request&) {
      TestHttpServer::send(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                   "Content-Length: 10000000\r\nConnection: close\r\n\r\n");
      const std::string block(65'536, 'x');
      if (!TestHttpServer::send(socket, block)) return;
      while (!server.stopping()) {
        if (!TestHttpServer::send(socket, "x")) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }

  QUrl address(const char* path) const { return m_server.url(QString::fromUtf8(path)); }
  QUrl destination(const QString& name) const { return QUrl::fromLocalFile(m_folder.filePath(name)); }
  static const DownloadEntry* find(DownloadStore& store, const QUuid& id) {
    for (const DownloadEntry& entry : store.entries()) {
      if (entry.id == id) return &entry;
    }
    return nullptr;
  }
  static bool finished(DownloadStore& store, const QUuid& id) {
    const DownloadEntry* entry = find(store, id);
    return entry && entry->isFinished();
  }
  QStringList stagingFiles() const {
    return QDir(m_folder.path()).entryList({QStringLiteral("*.download")}, QDir::Files | QDir::Hidden);
  }

  const std::string m_body = referenceBody();
  TemporaryFolder m_folder{QStringLiteral("kivo-profile-test-")};
  TestHttpServer m_server;
};

TEST_F(ProfileNetworkTest, NormalProfileTakesItsFolderAndWritesTheListsOnTheFirstSave) {
  const QString directory = m_folder.filePath(QStringLiteral("normal/Profile"));
  {
    BrowsingProfile profile(false, directory);
    ProfileTestSupport::finishReading(profile);
    EXPECT_FALSE(profile.isPrivate());
    EXPECT_TRUE(profile.ownsFiles());
    EXPECT_FALSE(profile.takeNotice());
    // The folder holds the lock from the start, and no list before a save.
    EXPECT_EQ(QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("kivo.lock")});
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(directory).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    profile.history().record(QStringLiteral("https://a.com/"), QStringLiteral("A"), profile.history().revision());
    profile.history().flush();
    EXPECT_TRUE(QFile::exists(directory + QStringLiteral("/history.json")));
    EXPECT_FALSE(QFile::exists(directory + QStringLiteral("/downloads.json")));
    profile.downloads().start(QUrl(QStringLiteral("ftp://a.com/x")), destination(QStringLiteral("x")));
    profile.downloads().flush();
    EXPECT_TRUE(QFile::exists(directory + QStringLiteral("/downloads.json")));
  }

  BrowsingProfile reopened(false, directory);
  ProfileTestSupport::finishReading(reopened);
  EXPECT_TRUE(reopened.ownsFiles());
  EXPECT_EQ(reopened.history().entries().size(), 1);
  EXPECT_EQ(reopened.downloads().entries().size(), 1);
  reopened.endPrivateSession();
  EXPECT_EQ(reopened.history().entries().size(), 1);
  EXPECT_FALSE(reopened.privateSessionClosed());
}

// What the owner of a profile has on disk while one of its downloads runs:
// a visit, the running entry and its staging file.
struct OwnersFiles {
  QString directory;
  QByteArray history;
  QByteArray downloads;
  QString staging;

  OwnersFiles(const QString& folder, const QUrl& target) : directory(folder) {
    history = HistoryStore::encode({HistoryEntry{QUuid::createUuid(), QStringLiteral("https://a.com/"), QStringLiteral("A"), 1}});
    DownloadEntry running;
    running.id = QUuid::createUuid();
    running.address = QStringLiteral("https://a.com/file");
    running.destination = target;
    running.startedAt = 2;
    downloads = DownloadStore::encode({running});
    staging = DownloadStore::stagingPath(target, running.id);
    ProfileFiles::write(history, historyFile());
    ProfileFiles::write(downloads, downloadsFile());
    ProfileFiles::write("partial", staging);
  }
  QString historyFile() const { return directory + QStringLiteral("/history.json"); }
  QString downloadsFile() const { return directory + QStringLiteral("/downloads.json"); }
  static QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // True while every file is as the owner left it.
  bool untouched() const {
    return contents(historyFile()) == history && contents(downloadsFile()) == downloads && contents(staging) == "partial";
  }
};

// A profile on a folder that another holder owns shows the lists, but neither
// saves nor cleans up anything: it must not take the owner's running download
// for an interrupted one, nor its staging file for a leftover.
void expectWritesNothing(BrowsingProfile& profile, const OwnersFiles& owners, const QUrl& elsewhere,
                         const QString& notice = kLockedOut) {
  EXPECT_FALSE(profile.ownsFiles());
  EXPECT_EQ(profile.takeNotice(), notice);
  EXPECT_FALSE(profile.takeNotice()) << "the notice is given once";
  ASSERT_EQ(profile.history().entries().size(), 1);
  ASSERT_EQ(profile.downloads().entries().size(), 1);
  EXPECT_EQ(profile.downloads().entries()[0].state, State::Running);
  EXPECT_TRUE(profile.history().persistenceError());
  EXPECT_TRUE(profile.downloads().persistenceError());
  EXPECT_TRUE(owners.untouched());
  profile.history().record(QStringLiteral("https://b.com/"), QStringLiteral("B"), profile.history().revision());
  profile.history().remove(profile.history().entries().last().id);
  profile.downloads().start(QUrl(QStringLiteral("ftp://a.com/y")), elsewhere);
  profile.downloads().clearFinished();
  profile.downloads().shutdown();
  profile.history().flush();
  EXPECT_EQ(profile.history().entries().size(), 1);
  EXPECT_TRUE(owners.untouched());
}

TEST_F(ProfileNetworkTest, ASecondProfileOnTheSameFolderWritesNothingUntilTheFirstIsGone) {
  const QString directory = m_folder.filePath(QStringLiteral("Profile"));
  auto first = std::make_unique<BrowsingProfile>(false, directory);
  ProfileTestSupport::finishReading(*first);
  const OwnersFiles owners(directory, destination(QStringLiteral("running.bin")));
  {
    BrowsingProfile second(false, directory);
    ProfileTestSupport::finishReading(second);
    expectWritesNothing(second, owners, destination(QStringLiteral("y")));
    // Its quit says on standard error what it did not keep, and why.
    EXPECT_EQ(second.unsavedSession(),
              QStringLiteral("bu oturumun geçmişi ve indirmeleri kaydedilmeden kapanıyor; profil başka bir Kivo "
                             "sürecinde açık."));
    // A clear made here would have reached the file at a take-over; the
    // quit says that it will not.
    second.history().clear(ProfileValues::now() - 3600);
    EXPECT_EQ(second.unsavedSession(),
              QStringLiteral("bu oturumun geçmişi ve indirmeleri kaydedilmeden kapanıyor; profil başka bir Kivo "
                             "sürecinde açık. Bu oturumda yapılan geçmiş temizliği profilin geçmiş dosyasına "
                             "uygulanmayacak."));
    EXPECT_FALSE(first->unsavedSession());
  }
  // The lock goes with its profile: the next one owns the folder, and now the
  // running entry is a leftover of an ended process.
  first.reset();
  BrowsingProfile third(false, directory);
  ProfileTestSupport::finishReading(third);
  EXPECT_TRUE(third.ownsFiles());
  EXPECT_FALSE(third.takeNotice());
  ASSERT_EQ(third.downloads().entries().size(), 1);
  EXPECT_EQ(third.downloads().entries()[0].state, State::Interrupted);
  EXPECT_FALSE(QFile::exists(owners.staging));
  // The owner writes the interrupted state at once.
  third.downloads().flush();
  EXPECT_EQ(OwnersFiles::contents(owners.downloadsFile()), DownloadStore::encode(third.downloads().entries()));
  EXPECT_FALSE(third.history().persistenceError());
}

// A profile folder locked by another program than Kivo (here util-linux's
// flock) is only read, and its notice names that program, never Kivo. A
// program's name is its own choice: one with a line feed and a
// right-to-left override is named on one line, without the override.
struct LockingProgramCase {
  const char* name;    // the program file's name, which the kernel reports
  const char* shown;   // how the notice names it
};

TEST_F(ProfileNetworkTest, AFolderLockedByAnotherProgramNamesThatProgram) {
  const LockingProgramCase cases[] = {{"flock", "flock"}, {"\xE2\x80\xAE" "gnp\nflock", "gnp flock"}};
  for (const LockingProgramCase& c : cases) {
    SCOPED_TRACE(c.shown);
    const QString program = QString::fromUtf8(c.name);
    QString command = QStringLiteral("/usr/bin/flock");
    if (program != QLatin1String("flock")) {
      command = m_folder.filePath(program);
      ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/bin/flock"), command));
    }
    const QString directory = m_folder.filePath(QStringLiteral("held-by-") + QString::fromUtf8(c.shown).replace(' ', '-'));
    ASSERT_TRUE(QDir().mkpath(directory));
    QProcess flock;
    flock.start(command, {directory + QStringLiteral("/kivo.lock"), QStringLiteral("-c"),
                          QStringLiteral("echo held; exec cat")});
    ASSERT_TRUE(flock.waitForStarted());
    ASSERT_TRUE(flock.waitForReadyRead(static_cast<int>(ProfileTestSupport::kWatchdog.count())));
    ASSERT_EQ(flock.readLine(), QByteArray("held\n"));
    const OwnersFiles owners(directory, destination(QStringLiteral("running-%1.bin").arg(directory.section('/', -1))));
    {
      BrowsingProfile profile(false, directory);
      ProfileTestSupport::finishReading(profile);
      const QString reason = QStringLiteral("profil klasörü başka bir programda (%1, süreç %2) kilitli")
                                 .arg(QString::fromUtf8(c.shown))
                                 .arg(flock.processId());
      EXPECT_EQ(profile.history().persistenceError(), QStringLiteral("Geçmiş bu oturumda kaydedilmiyor: ") + reason + '.');
      expectWritesNothing(profile, owners, destination(QStringLiteral("y")),
                          QStringLiteral("Profil klasörü başka bir programda (%1, süreç %2) kilitli; geçmiş ve "
                                         "indirmeler bu oturumda kaydedilmeyecek.")
                              .arg(QString::fromUtf8(c.shown))
                              .arg(flock.processId()));
    }
    flock.closeWriteChannel();
    ASSERT_TRUE(flock.waitForFinished(static_cast<int>(ProfileTestSupport::kWatchdog.count())));
  }
}

// A lock that cannot be had says nothing about other processes, so the
// profile reads only, as beside another owner, and its notice says why.
struct UnlockableCase {
  const char* name;
  const char* reason;  // why, in the user's words, before the lock file's path
  std::function<void(const QString& directory)> prepare;
  ProfileLock::LockCall lock;
};

TEST_F(ProfileNetworkTest, AFolderThatCannotBeLockedIsOnlyRead) {
  const auto failingLock = [](int code) { return [code](int) { return code; }; };
  const auto linkTo = [](const char* target) {
    return [target](const QString& directory) {
      ASSERT_TRUE(QDir().mkpath(directory));
      ASSERT_TRUE(QFile::link(directory + QLatin1Char('/') + QString::fromUtf8(target),
                              directory + QStringLiteral("/kivo.lock")));
    };
  };
  const std::vector<UnlockableCase> cases = {
      {"folder in the lock file's place", "dosyanın yerinde bir klasör var",
       [](const QString& directory) { ASSERT_TRUE(QDir().mkpath(directory + QStringLiteral("/kivo.lock"))); }, {}},
      {"dangling link in the lock file's place", "bağlantı var olmayan bir yeri gösteriyor", linkTo("elsewhere.lock"),
       {}},
      {"link to a file in the lock file's place", "dosyanın yerinde sembolik bağlantı var", linkTo("history.json"), {}},
      {"loop of links in the lock file's place", "sembolik bağlantılar döngüye giriyor", linkTo("kivo.lock"), {}},
      {"file system without locks", "dosya sistemi kilitlemeyi desteklemiyor", {}, failingLock(ENOLCK)},
      {"file system refusing flock", "dosya sistemi kilitlemeyi desteklemiyor", {}, failingLock(EINVAL)},
  };
  int number = 0;
  for (const UnlockableCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString directory = m_folder.filePath(QStringLiteral("unlockable-%1").arg(++number));
    if (c.prepare) c.prepare(directory);
    const OwnersFiles owners(directory, destination(QStringLiteral("running-%1.bin").arg(number)));
    BrowsingProfile profile(false, directory, nullptr, c.lock);
    ProfileTestSupport::finishReading(profile);
    const QString why = QString::fromUtf8(c.reason) + QStringLiteral(" (") + directory + QStringLiteral("/kivo.lock)");
    const QString reason = QStringLiteral("profil klasörü kilitlenemedi, ") + why;
    EXPECT_EQ(profile.history().persistenceError(), QStringLiteral("Geçmiş bu oturumda kaydedilmiyor: ") + reason + '.');
    EXPECT_EQ(profile.downloads().persistenceError(),
              QStringLiteral("İndirme listesi bu oturumda kaydedilmiyor: ") + reason + '.');
    expectWritesNothing(profile, owners, destination(QStringLiteral("y")),
                        QStringLiteral("Profil klasörü kilitlenemedi, %1. Geçmiş ve indirmeler bu oturumda "
                                       "kaydedilmeyecek.")
                            .arg(why));
  }
}

// Another Kivo process that opens the profile in a folder and holds it until
// its input is closed.
class HolderProcess {
public:
  // `program`: the holder itself, or a link to it.
  explicit HolderProcess(const QString& folder, const QString& program = QStringLiteral(KIVO_PROFILE_HOLDER)) {
    m_process.setProgram(program);
    m_process.setArguments({folder});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
  }
  ~HolderProcess() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.kill();
    m_process.waitForFinished();
  }

  // Its first line, "owner" or "locked-out"; empty when it printed none.
  QString firstLine() {
    const int watchdog = static_cast<int>(ProfileTestSupport::kWatchdog.count());
    while (!m_process.canReadLine()) {
      if (!m_process.waitForReadyRead(watchdog)) return {};
    }
    return QString::fromUtf8(m_process.readLine()).trimmed();
  }
  // Kills it, as a crash would end it, and waits for its end.
  bool crash() {
    m_process.kill();
    return m_process.waitForFinished(static_cast<int>(ProfileTestSupport::kWatchdog.count()));
  }
  // Closes its input and waits for its end; true when it ended well.
  bool finish() {
    m_process.closeWriteChannel();
    const int watchdog = static_cast<int>(ProfileTestSupport::kWatchdog.count());
    return m_process.waitForFinished(watchdog) && m_process.exitStatus() == QProcess::NormalExit &&
           m_process.exitCode() == 0;
  }
  qint64 pid() const { return m_process.processId(); }

private:
  QProcess m_process;
};

TEST_F(ProfileNetworkTest, TwoProcessesOnOneProfileHaveOneOwner) {
  const QString directory = m_folder.filePath(QStringLiteral("Profile"));
  {
    // The other process owns the profile and has a download running.
    HolderProcess other(directory);
    ASSERT_EQ(other.firstLine(), QStringLiteral("owner"));
    const OwnersFiles owners(directory, destination(QStringLiteral("running.bin")));
    {
      BrowsingProfile profile(false, directory);
      ProfileTestSupport::finishReading(profile);
      expectWritesNothing(profile, owners, destination(QStringLiteral("y")));
    }
    // The process crashes: the kernel drops its lock, nothing stale remains.
    ASSERT_TRUE(other.crash());
  }
  BrowsingProfile profile(false, directory);
  ProfileTestSupport::finishReading(profile);
  EXPECT_TRUE(profile.ownsFiles());
  ASSERT_EQ(profile.downloads().entries().size(), 1);
  EXPECT_EQ(profile.downloads().entries()[0].state, State::Interrupted);
  profile.downloads().flush();

  // Now this process owns it, and a second process is the one locked out.
  const OwnersFiles owners(directory, destination(QStringLiteral("second.bin")));
  HolderProcess other(directory);
  EXPECT_EQ(other.firstLine(), QStringLiteral("locked-out"));
  ASSERT_TRUE(other.finish());
  EXPECT_TRUE(owners.untouched());
}

// A quit that gave up on the reads of the start (a disk that hangs) keeps the
// folder's lock until they have ended, as it does for the saves it gave up
// on: such a read still moves a refused file aside and removes the leftovers
// of saves. Another process takes the folder only then, and finds the
// refused file already aside.
TEST_F(ProfileNetworkTest, AQuitKeepsTheFolderLockedUntilTheStartReadsItGaveUpOnHaveEnded) {
  const QString directory = m_folder.filePath(QStringLiteral("Profile"));
  ASSERT_TRUE(QDir().mkpath(directory));
  const QString historyFile = QDir(directory).filePath(QStringLiteral("history.json"));
  {
    QFile refused(historyFile);
    ASSERT_TRUE(refused.open(QIODevice::WriteOnly));
    refused.write("not a list");
  }
  const auto disk = std::make_shared<ProfileTestSupport::Signal>();
  auto profile = std::make_unique<BrowsingProfile>(false, directory, nullptr, ProfileLock::LockCall(),
                                                   StartRead::worker([disk] { EXPECT_TRUE(disk->wait()); }));
  ASSERT_TRUE(profile->ownsFolder());
  // The quit's deadline has come while the disk still holds both reads.
  const QString downloadsFile = profile->downloads().file();
  EXPECT_EQ(profile->finishSaves(std::chrono::steady_clock::now()),
            (QList<UnmadeSave>{{UserFolders::shownPath(downloadsFile), std::nullopt},
                               {UserFolders::shownPath(historyFile), std::nullopt}}));
  profile.reset();
  {
    HolderProcess other(directory);
    EXPECT_EQ(other.firstLine(), QStringLiteral("locked-out"));
    ASSERT_TRUE(other.finish());
  }
  disk->raise();
  ASSERT_TRUE(runEventsUntil([] { return OwnedWork::stillRunning() == 0; }));
  HolderProcess next(directory);
  EXPECT_EQ(next.firstLine(), QStringLiteral("owner"));
  ASSERT_TRUE(next.finish());
  EXPECT_FALSE(QFile::exists(historyFile));
  EXPECT_EQ(QDir(directory).entryList({QStringLiteral("history.json.bad-*")}, QDir::Files).size(), 1);
}

// A quit while the take-over's try holds the folder and its read is held by
// the disk waits for it until the deadline only, and says that the session
// was not kept because of that read (not because another Kivo holds the
// folder: this one does). The profile goes without waiting; the folder stays
// locked until the try has ended.
TEST_F(ProfileNetworkTest, AQuitGivesUpATakeOverTheDiskHoldsAndSaysSo) {
  const QString directory = m_folder.filePath(QStringLiteral("Profile"));
  auto first = std::make_unique<BrowsingProfile>(false, directory);
  ProfileTestSupport::finishReading(*first);
  const auto armed = std::make_shared<std::atomic<bool>>(false);
  const auto entered = std::make_shared<ProfileTestSupport::Signal>();
  const auto disk = std::make_shared<ProfileTestSupport::Signal>();
  auto second = std::make_unique<BrowsingProfile>(
      false, directory, nullptr, [armed, entered, disk](int descriptor) {
        const int error = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        // The try has the folder, and the disk holds what follows.
        if (error == 0 && armed->load()) {
          entered->raise();
          disk->wait();
        }
        return error;
      });
  ProfileTestSupport::finishReading(*second);
  ASSERT_FALSE(second->ownsFiles());
  armed->store(true);
  first.reset();
  ASSERT_TRUE(runEventsUntil([&] { return entered->raised(); }));

  EXPECT_EQ(second->finishSaves(std::chrono::steady_clock::now()), QList<UnmadeSave>());
  EXPECT_EQ(second->unsavedSession(),
            QStringLiteral("bu oturumun geçmişi ve indirmeleri kaydedilmeden kapanıyor; profil devralınırken geçmiş ve "
                           "indirme listesinin okunması beklenenden uzun sürdü."));
  second.reset();
  EXPECT_EQ(OwnedWork::stillRunning(), 1);
  EXPECT_FALSE(disk->raised()) << "the profile waited for the try";
  {
    HolderProcess other(directory);
    EXPECT_EQ(other.firstLine(), QStringLiteral("locked-out"));
    ASSERT_TRUE(other.finish());
  }
  disk->raise();
  ASSERT_TRUE(runEventsUntil([] { return OwnedWork::stillRunning() == 0; }));
  HolderProcess next(directory);
  EXPECT_EQ(next.firstLine(), QStringLiteral("owner"));
  ASSERT_TRUE(next.finish());
}

// A profile that found its folder owned takes it over once the owner lets
// it go, however that happens: a profile of this process that goes, another
// process that ends, one that crashes. Its stores then read what the owner
// wrote last, merge their own session into it and save: the visits it
// recorded and the downloads it started are kept, a visit it removed stays
// removed, what the owner wrote after this profile started is there too,
// and a download the owner left running was interrupted. A clear made here
// before the take-over reaches the file as the owner's own clear would
// have: every visit of the period made up to the clear goes, also those the
// owner wrote after it, and the visits made after the clear stay.
TEST_F(ProfileNetworkTest, ASecondProfileTakesTheFolderOverOnceTheOwnerLetsItGo) {
  enum class Owner { ThisProcess, OtherProcessEnds, OtherProcessCrashes };
  enum class Clear { None, AllTime, LastHour };
  const struct {
    const char* name;
    Owner owner;
    Clear clear;
  } cases[] = {{"a profile of this process goes", Owner::ThisProcess, Clear::None},
               {"another process ends", Owner::OtherProcessEnds, Clear::None},
               {"another process crashes", Owner::OtherProcessCrashes, Clear::None},
               {"another process ends after a clear of all time here", Owner::OtherProcessEnds, Clear::AllTime},
               {"a profile of this process goes after a clear of the last hour here", Owner::ThisProcess,
                Clear::LastHour},
               {"another process ends after a clear of the last hour here", Owner::OtherProcessEnds,
                Clear::LastHour}};
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString directory = m_folder.filePath(QStringLiteral("takeover-%1/Profile").arg(++number));
    std::unique_ptr<BrowsingProfile> first;
    std::optional<HolderProcess> other;
    if (c.owner == Owner::ThisProcess) {
      first = std::make_unique<BrowsingProfile>(false, directory);
      ProfileTestSupport::finishReading(*first);
      ASSERT_TRUE(first->ownsFiles());
    } else {
      other.emplace(directory);
      ASSERT_EQ(other->firstLine(), QStringLiteral("owner"));
    }
    const QString historyFile = directory + QStringLiteral("/history.json");
    const QString downloadsFile = directory + QStringLiteral("/downloads.json");
    // What the owner has saved when the second profile starts.
    const HistoryEntry kept{QUuid::createUuid(), QStringLiteral("https://kept.example/"), QStringLiteral("K"), 1};
    const HistoryEntry removed{QUuid::createUuid(), QStringLiteral("https://removed.example/"), QStringLiteral("R"), 2};
    DownloadEntry running;
    running.id = QUuid::createUuid();
    running.address = QStringLiteral("https://a.example/running.bin");
    running.destination = destination(QStringLiteral("running-%1.bin").arg(number));
    running.startedAt = 2;
    const QString staging = DownloadStore::stagingPath(running.destination, running.id);
    ProfileFiles::write(HistoryStore::encode({removed, kept}), historyFile);
    ProfileFiles::write(DownloadStore::encode({running}), downloadsFile);
    ProfileFiles::write("partial", staging);
    // A copy the owner kept aside, holding a visit of 20 minutes ago.
    const QString copy = historyFile + QStringLiteral(".bad-20991231T000000Z");
    ProfileFiles::write(HistoryStore::encode({HistoryEntry{QUuid::createUuid(), QStringLiteral("https://copy.example/"),
                                                           QString(), ProfileValues::now() - 1200}}),
                        copy);

    BrowsingProfile second(false, directory);
    ProfileTestSupport::finishReading(second);
    ASSERT_FALSE(second.ownsFiles());
    ASSERT_TRUE(second.takeover());
    HistoryStore& history = second.history();
    history.remove(removed.id);
    double clearedAt = 0;
    if (c.clear != Clear::None) {
      history.record(QStringLiteral("https://cleared.example/"), QStringLiteral("C"), history.revision());
      history.clear(c.clear == Clear::AllTime ? ProfileValues::kDistantPast : ProfileValues::now() - 3600);
      clearedAt = ProfileValues::now();
    }
    history.record(QStringLiteral("https://own.example/"), QStringLiteral("O"), history.revision());
    const QUuid own = second.downloads().start(QUrl(QStringLiteral("ftp://a.example/own")), destination(QStringLiteral("own")));
    // The owner's last saves, as it quits: a visit and a finished download
    // this profile never saw; the running download stays as it was.
    const HistoryEntry late{QUuid::createUuid(), QStringLiteral("https://late.example/"), QStringLiteral("L"), 3};
    DownloadEntry finished = running;
    finished.id = QUuid::createUuid();
    finished.address = QStringLiteral("https://a.example/finished.bin");
    finished.startedAt = 3;
    finished.state = State::Complete;
    // After a clear here, the owner also writes a visit within the cleared
    // period and one made after the clear.
    const HistoryEntry inPeriod{QUuid::createUuid(), QStringLiteral("https://in-period.example/"), QStringLiteral("P"),
                                clearedAt - 1};
    const HistoryEntry afterClear{QUuid::createUuid(), QStringLiteral("https://after-clear.example/"),
                                  QStringLiteral("A"), clearedAt + 1};
    ProfileFiles::write(c.clear == Clear::None ? HistoryStore::encode({late, removed, kept})
                                               : HistoryStore::encode({afterClear, inPeriod, late, removed, kept}),
                        historyFile);
    ProfileFiles::write(DownloadStore::encode({finished, running}), downloadsFile);
    EXPECT_TRUE(history.persistenceError());
    EXPECT_TRUE(second.downloads().persistenceError());

    switch (c.owner) {
      case Owner::ThisProcess:
        first.reset();
        break;
      case Owner::OtherProcessEnds:
        ASSERT_TRUE(other->finish());
        break;
      case Owner::OtherProcessCrashes:
        ASSERT_TRUE(other->crash());
        break;
    }
    ASSERT_TRUE(runEventsUntil([&] { return second.ownsFiles(); }));
    EXPECT_TRUE(second.ownsFolder());
    EXPECT_FALSE(second.takeNotice()) << "nothing says any more that nothing is saved";
    EXPECT_FALSE(second.unsavedSession());
    history.flush();
    second.downloads().flush();
    EXPECT_FALSE(history.persistenceError());
    EXPECT_FALSE(second.downloads().persistenceError());
    EXPECT_EQ(history.clearReach(), HistoryStore::ClearReach::SavedFile);

    QStringList addresses;
    for (const HistoryEntry& entry : history.entries()) addresses << entry.address;
    const QString ownVisit = QStringLiteral("https://own.example/");
    switch (c.clear) {
      case Clear::None:
        EXPECT_EQ(addresses, QStringList({ownVisit, late.address, kept.address}));
        break;
      case Clear::AllTime:
        EXPECT_EQ(addresses, QStringList({afterClear.address, ownVisit}));
        break;
      case Clear::LastHour:
        EXPECT_EQ(addresses, QStringList({afterClear.address, ownVisit, late.address, kept.address}));
        break;
    }
    EXPECT_EQ(OwnersFiles::contents(historyFile), HistoryStore::encode(history.entries()));
    // The clear reaches the copy as the owner's clear would have.
    EXPECT_EQ(QFile::exists(copy), c.clear == Clear::None);
    const QList<DownloadEntry>& downloads = second.downloads().entries();
    ASSERT_EQ(downloads.size(), 3);
    EXPECT_EQ(downloads[0].id, own);
    EXPECT_EQ(downloads[0].state, State::Failed);
    EXPECT_EQ(downloads[1].id, finished.id);
    EXPECT_EQ(downloads[1].state, State::Complete);
    EXPECT_EQ(downloads[2].id, running.id);
    EXPECT_EQ(downloads[2].state, State::Interrupted);
    EXPECT_FALSE(QFile::exists(staging));
    EXPECT_EQ(OwnersFiles::contents(downloadsFile), DownloadStore::encode(downloads));

    // From now on every change is saved, and this profile keeps others out.
    history.record(QStringLiteral("https://after.example/"), QStringLiteral("A"), history.revision());
    history.flush();
    EXPECT_EQ(OwnersFiles::contents(historyFile), HistoryStore::encode(history.entries()));
    HolderProcess third(directory);
    EXPECT_EQ(third.firstLine(), QStringLiteral("locked-out"));
    ASSERT_TRUE(third.finish());
  }
}

// A process killed in the middle of a save leaves its temporary file. The
// next owner of the profile removes those of its lists when it starts; a
// process locked out leaves them, since the owner may be writing them.
TEST_F(ProfileNetworkTest, LeftoverTemporariesGoWhenTheNextOwnerStarts) {
  const QString directory = m_folder.filePath(QStringLiteral("Profile"));
  ASSERT_TRUE(QDir().mkpath(directory));
  const QStringList leftovers = {QStringLiteral(".history.json.3f2a.tmp"), QStringLiteral(".downloads.json.77.tmp")};
  const QString foreign = QStringLiteral(".notes.json.3f2a.tmp");
  const auto leave = [&] {
    for (const QString& name : leftovers + QStringList{foreign}) {
      ProfileFiles::write("[{\"address\":\"https://a.example/\"}]", directory + QLatin1Char('/') + name);
    }
  };
  const auto present = [&] {
    QStringList found;
    for (const QString& name : leftovers) {
      if (QFile::exists(directory + QLatin1Char('/') + name)) found << name;
    }
    return found;
  };
  leave();
  {
    HolderProcess other(directory);
    ASSERT_EQ(other.firstLine(), QStringLiteral("owner"));
    EXPECT_EQ(present(), QStringList());
    // While it owns the profile, what looks like a leftover may be its save.
    leave();
    {
      BrowsingProfile lockedOut(false, directory);
      ProfileTestSupport::finishReading(lockedOut);
      EXPECT_EQ(present(), leftovers);
    }
    ASSERT_TRUE(other.crash());
  }
  BrowsingProfile owner(false, directory);
  ProfileTestSupport::finishReading(owner);
  EXPECT_EQ(present(), QStringList());
  EXPECT_TRUE(QFile::exists(directory + QLatin1Char('/') + foreign));
}

TEST_F(ProfileNetworkTest, PrivateProfilesTakeNoLock) {
  const QString directory = m_folder.filePath(QStringLiteral("Profile"));
  BrowsingProfile privateProfile(true, directory);
  EXPECT_FALSE(QFile::exists(directory));
  BrowsingProfile normal(false, directory);
  EXPECT_TRUE(normal.ownsFiles());
  EXPECT_TRUE(privateProfile.ownsFiles());
  EXPECT_FALSE(privateProfile.takeNotice());
}

TEST_F(ProfileNetworkTest, ProfilesWithoutFilesStoreNothing) {
  const QString directory = m_folder.filePath(QStringLiteral("private"));
  BrowsingProfile privateProfile(true, directory);
  BrowsingProfile memoryProfile(false);
  for (BrowsingProfile* profile : {&privateProfile, &memoryProfile}) {
    profile->history().record(QStringLiteral("https://a.com/"), QStringLiteral("A"), 0);
    profile->downloads().start(QUrl(QStringLiteral("ftp://a.com/x")), destination(QStringLiteral("x")));
    EXPECT_EQ(profile->history().entries().size(), 1);
    EXPECT_FALSE(profile->history().persistenceError());
    EXPECT_FALSE(profile->downloads().persistenceError());
  }
  EXPECT_FALSE(QFile::exists(directory));
  EXPECT_TRUE(privateProfile.history().file().isEmpty());
  EXPECT_TRUE(privateProfile.downloads().file().isEmpty());
  EXPECT_NE(privateProfile.network(), memoryProfile.network());
  EXPECT_NE(privateProfile.cache(), memoryProfile.cache());
}

TEST_F(ProfileNetworkTest, SharedCacheIsKept) {
  auto cache = std::make_shared<DocumentCache>();
  BrowsingProfile first(false, {}, cache);
  BrowsingProfile second(false, {}, cache);
  EXPECT_EQ(first.cache(), cache);
  EXPECT_EQ(second.cache(), cache);
  EXPECT_NE(first.network(), second.network());
}

// The package starts Kivo through a link named `kivo`, which the kernel
// lists as the command's name: that process is still another Kivo.
TEST_F(ProfileNetworkTest, AnotherKivoIsNamedSoWhateverItsCommandIsCalled) {
  const QString directory = m_folder.filePath(QStringLiteral("Profile"));
  const QString link = m_folder.filePath(QStringLiteral("kivo"));
  ASSERT_TRUE(QFile::link(QStringLiteral(KIVO_PROFILE_HOLDER), link));
  HolderProcess other(directory, link);
  ASSERT_EQ(other.firstLine(), QStringLiteral("owner"));
  QFile command(QStringLiteral("/proc/%1/comm").arg(other.pid()));
  ASSERT_TRUE(command.open(QIODevice::ReadOnly));
  EXPECT_EQ(command.readAll(), QByteArray("kivo\n"));
  BrowsingProfile profile(false, directory);
  ProfileTestSupport::finishReading(profile);
  EXPECT_FALSE(profile.ownsFiles());
  EXPECT_EQ(profile.takeNotice(), kLockedOut);
  ASSERT_TRUE(other.finish());
}

// A home folder whose name is not UTF-8 holds the profile itself; no
// look-alike folder with U+FFFD in its name appears beside it.
TEST_F(ProfileNetworkTest, TheFolderIsInAHomeNamedInOtherBytes) {
  const TemporaryFolder root(QStringLiteral("kivo-home-"));
  const QByteArray home = QFile::encodeName(root.path()) + "/h\xff";
  ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
  const ScopedVariable variable("HOME", home);
  {
    BrowsingProfile profile(false, BrowsingProfile::directory());
    ProfileTestSupport::finishReading(profile);
    EXPECT_TRUE(profile.ownsFiles());
    profile.history().record(QStringLiteral("https://a.com/"), QStringLiteral("A"), 0);
    profile.history().flush();
    EXPECT_FALSE(profile.history().persistenceError());
  }
  struct stat info {};
  // Qt's test mode puts the user's data folder at ~/.qttest/share.
  const QByteArray profile = home + "/.qttest/share/Kivo/Profile";
  EXPECT_EQ(::stat((profile + "/kivo.lock").constData(), &info), 0);
  EXPECT_EQ(::stat((profile + "/history.json").constData(), &info), 0);
  EXPECT_EQ(folderNames(QFile::encodeName(root.path())), QList<QByteArray>{"h\xff"});
}

// Without HOME, the user's account entry names the home folder, never the
// root of the file system.
TEST_F(ProfileNetworkTest, WithoutHomeTheFolderIsInTheAccountsHome) {
  const passwd* account = ::getpwuid(::getuid());
  if (!account) GTEST_SKIP() << "this user has no account entry";
  const ScopedVariable variable("HOME", std::nullopt);
  const QString home = QFile::decodeName(account->pw_dir);
  EXPECT_EQ(BrowsingProfile::directory(), home + QStringLiteral("/.qttest/share/Kivo/Profile"));
}

TEST_F(ProfileNetworkTest, DirectoryIsUnderTheDataFolder) {
  EXPECT_TRUE(BrowsingProfile::directory().endsWith(QStringLiteral("/Kivo/Profile")));
  EXPECT_TRUE(BrowsingProfile::directory().startsWith(
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
}

TEST_F(ProfileNetworkTest, RealDownloadsAreVerifiedMarkedAndPublished) {
  BrowsingProfile profile(false, m_folder.filePath(QStringLiteral("normal")));
  DownloadStore& store = profile.downloads();
  const QString digest =
      QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(m_body), QCryptographicHash::Sha256).toHex());

  struct Case {
    const char* path;
    const char* name;
    std::optional<QString> digest;
    std::optional<qint64> bytes;
    State state;
  };
  const std::vector<Case> cases = {
      {"redirect", "plain.bin", std::nullopt, std::nullopt, State::Complete},
      {"download", "verified.bin", digest, 1'048'576, State::Complete},
      {"download", "wrong-digest.bin", QString(64, QLatin1Char('0')), std::nullopt, State::Failed},
      {"download", "upper-digest.bin", digest.toUpper(), std::nullopt, State::Failed},
      {"download", "wrong-length.bin", std::nullopt, 1'048'575, State::Failed},
      {"missing", "missing.bin", std::nullopt, std::nullopt, State::Failed},
  };
  for (const Case& c : cases) {
    const QUrl target = destination(QString::fromLatin1(c.name));
    const QUuid id = store.start(address(c.path), target, c.digest, c.bytes);
    ASSERT_TRUE(runEventsUntil([&] { return finished(store, id); })) << c.name;
    const DownloadEntry* entry = find(store, id);
    EXPECT_EQ(entry->state, c.state) << c.name << ": " << entry->detail.toStdString();
    EXPECT_EQ(entry->address, address(c.path).toString()) << c.name;
    if (c.state == State::Complete) {
      QFile file(target.toLocalFile());
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_TRUE(file.readAll() == QByteArray::fromStdString(m_body)) << c.name;
      EXPECT_EQ(entry->received, 1'048'576) << c.name;
      EXPECT_EQ(Quarantine::read(target.toLocalFile(), Quarantine::kOriginAttribute),
                address("download").toString().toUtf8())
          << c.name;
    } else {
      EXPECT_FALSE(QFile::exists(target.toLocalFile())) << c.name;
      EXPECT_FALSE(entry->detail.isEmpty()) << c.name;
    }
  }
  EXPECT_EQ(find(store, store.entries()[3].id)->detail,
            QStringLiteral("İndirilen güncellemenin boyutu veya SHA-256 özeti beklenen değerle eşleşmedi. "
                           "Dosya kaydedilmedi."));
  EXPECT_EQ(store.entries()[0].detail,
            QStringLiteral("Sunucu HTTP 404 yanıtı verdi. Yönlendirme veya sayfa yüklenemedi."));
  EXPECT_TRUE(stagingFiles().isEmpty());
}

mode_t permissions(const QString& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
  return info.st_mode & 07777;
}

// A download is private to the user while it fills its staging file; the
// published file gets what a new file of the user gets, also in place of an
// existing one.
TEST_F(ProfileNetworkTest, DownloadsArePrivateWhileRunningAndPublishedWithTheUsersMode) {
  BrowsingProfile profile(false, m_folder.filePath(QStringLiteral("normal")));
  DownloadStore& store = profile.downloads();
  struct Case {
    const char* name;
    mode_t umask;
    std::optional<mode_t> existing;  // the mode of a file already at the destination
    mode_t published;
  };
  const Case cases[] = {
      {"new-022.bin", 022, std::nullopt, 0644},
      {"new-077.bin", 077, std::nullopt, 0600},
      {"new-027.bin", 027, std::nullopt, 0640},
      {"replaces-0644.bin", 022, 0644, 0644},
      {"replaces-0600.bin", 022, 0600, 0644},
      {"replaces-0666.bin", 077, 0666, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UmaskScope scope(c.umask);
    const QUrl target = destination(QString::fromLatin1(c.name));
    if (c.existing) {
      writeNewFile(target.toLocalFile(), "old");
      ASSERT_EQ(::chmod(QFile::encodeName(target.toLocalFile()).constData(), *c.existing), 0);
    }
    const QUuid id = store.start(address("download"), target);
    ASSERT_TRUE(runEventsUntil([&] { return finished(store, id); }));
    ASSERT_EQ(find(store, id)->state, State::Complete) << find(store, id)->detail.toStdString();
    EXPECT_EQ(permissions(target.toLocalFile()), c.published);
  }

  UmaskScope scope(0);
  const QUrl target = destination(QStringLiteral("running.bin"));
  const QUuid id = store.start(address("slow"), target);
  ASSERT_TRUE(runEventsUntil([&] { return find(store, id)->received > 0; }));
  EXPECT_EQ(permissions(DownloadStore::stagingPath(target, id)), 0600u);
  store.cancel(id);
  ASSERT_TRUE(runEventsUntil([&] { return finished(store, id); }));
  EXPECT_TRUE(stagingFiles().isEmpty());
}

TEST_F(ProfileNetworkTest, EndingAPrivateSessionCancelsDownloadsAndClosesTheTransport) {
  BrowsingProfile profile(true, m_folder.filePath(QStringLiteral("private")));
  profile.history().record(QStringLiteral("https://a.com/"), QStringLiteral("A"), 0);
  const QUrl target = destination(QStringLiteral("private-cancel.bin"));
  const QUuid id = profile.downloads().start(address("slow"), target);
  ASSERT_TRUE(runEventsUntil([&] { return find(profile.downloads(), id)->received > 0; }));
  profile.endPrivateSession();
  EXPECT_TRUE(profile.history().entries().isEmpty());
  ASSERT_TRUE(runEventsUntil([&] { return finished(profile.downloads(), id); }));
  EXPECT_EQ(find(profile.downloads(), id)->state, State::Cancelled);
  EXPECT_EQ(find(profile.downloads(), id)->detail, QString());
  EXPECT_FALSE(QFile::exists(target.toLocalFile()));
  EXPECT_TRUE(stagingFiles().isEmpty());
  ASSERT_TRUE(runEventsUntil([&] { return profile.privateSessionClosed(); }));
  EXPECT_EQ(profile.cache()->statistics().count, 0);
  EXPECT_THROW(profile.network()->page(address("download")), NetworkError);
  profile.endPrivateSession();  // a second end finds nothing to do
  EXPECT_TRUE(runEventsUntil([&] { return profile.privateSessionClosed(); }));
}

}  // namespace
