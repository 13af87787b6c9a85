#include "chrome/app_delegate.h"

#include <QDir>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "chrome/browser_workspace.h"
#include "chrome/start_hand_over.h"
#include "frame/browser_window.h"
#include "kit/kivo_dialog.h"
#include "model/browser_model.h"
#include "model/browser_preferences.h"
#include "model/settings_store.h"
#include "model/web_address.h"
#include "platform/event_wait.h"
#include "platform/file_lock.h"
#include "platform/file_failure_text.h"
#include "platform/hand_over_socket.h"
#include "platform/owned_work.h"
#include "platform/quit_signals.h"
#include "platform/testing/socket_folder.h"
#include "platform/temporary_folder.h"
#include "platform/testing/disk_gate.h"
#include "platform/testing/scoped_variable.h"
#include "platform/user_folders.h"
#include "profile/browsing_profile.h"
#include "profile/list_file.h"
#include "profile/profile_files.h"
#include "profile/profile_lock.h"
#include "network/network_error.h"
#include "panels/file_panel_state.h"
#include "panels/save_panel.h"

void PrintTo(const UnmadeSave& save, std::ostream* out) {
  *out << save.file.toStdString() << " / " << (save.failure ? save.failure->toStdString() : std::string("late"));
}

namespace {

constexpr std::chrono::milliseconds kWatchdog{120'000};

QByteArray contents(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// A quit whose preferences' save and history save are both held by the disk
// ends at its one deadline for every store, and names both on one line of
// standard error. The profile's lock stays held while those saves can still
// write, so that another Kivo cannot take the profile over and then have its
// file replaced by a late save; it goes once they have ended.

// Makes `memory` keep that the panels last showed `folder`, with its write
// held at `gate` until the test opens it.
void keepWithTheDiskHeld(FilePanelMemory& memory, const QString& folder, const std::shared_ptr<DiskGate>& gate) {
  memory.finishWork();
  memory.setBeforeDisk([gate] { gate->pass(); });
  FilePanelState::Shown shown;
  shown.lastVisited = QUrl::fromLocalFile(folder);
  memory.keep(shown);
}

TEST(QuitSavesTest, EndAtTheOneDeadlineNamingEveryLateSaveAndKeepTheProfileLocked) {
  const TemporaryFolder folder(QStringLiteral("kivo-quit-saves-"));
  const QString directory = folder.filePath(QStringLiteral("Profile"));
  const auto gate = std::make_shared<DiskGate>();
  const auto slowDisk = [gate](const QByteArray& bytes, const QString& path) {
    gate->pass();
    ProfileFiles::write(bytes, path);
  };
  auto preferences = std::make_shared<BrowserPreferences>(
      SettingsStore::openIn(folder.filePath(QStringLiteral("config")), QStringLiteral("preferences")));
  const QString settingsFile = preferences->storage()->file();
  preferences->storage()->setWriter(slowDisk);
  auto profile = std::make_shared<BrowsingProfile>(false, directory);
  profile->history().finishReading();
  profile->downloads().finishReading();
  const QString historyFile = profile->history().file();
  profile->history().setFileWriter(slowDisk);
  preferences->setAppearance(BrowserAppearance::Dark);
  profile->history().record(QStringLiteral("https://example.com/late"), QStringLiteral("Late"),
                            profile->history().revision());
  ASSERT_TRUE(gate->entered(2));

  // The deadline has come already: nothing of the quit waits for the disk.
  testing::internal::CaptureStderr();
  const QList<UnmadeSave> unmade = AppDelegate::finishSavesBeforeQuit(preferences.get(), {profile}, kWatchdog,
                                                                       std::chrono::steady_clock::now());
  const std::string said = testing::internal::GetCapturedStderr();
  const QStringList named = {UserFolders::shownPath(historyFile),
                             UserFolders::shownPath(settingsFile) + QStringLiteral(" (Görünüm)")};
  EXPECT_EQ(unmade, (QList<UnmadeSave>{{named[0], std::nullopt}, {named[1], std::nullopt}}));
  EXPECT_EQ(said, (QStringLiteral("Kivo: şu dosyaların son kaydı beklenenden uzun sürdü: ") +
                   named.join(QStringLiteral(", ")) + QStringLiteral("; Kivo onları beklemeden kapanıyor.\n"))
                      .toStdString());

  // The stores go without waiting; the folder stays locked meanwhile.
  profile.reset();
  preferences.reset();
  EXPECT_FALSE(ProfileLock::takeIfFree(directory));
  gate->open();
  std::unique_ptr<ProfileLock> next;
  ASSERT_TRUE(runEventsUntil([&] { return (next = ProfileLock::takeIfFree(directory)) != nullptr; }, kWatchdog));
  // Both saves ended whole before the lock went.
  EXPECT_TRUE(contents(historyFile).contains("late")) << contents(historyFile).constData();
  EXPECT_TRUE(contents(settingsFile).contains(R"("kivo.appearance":"dark")")) << contents(settingsFile).constData();
}

// How a store's disk answers the quit's last save.
enum class Disk {
  Writes,    // it saves
  ReadOnly,  // every write fails with EROFS
  Full,      // every write fails with ENOSPC
  Hangs,     // every write waits until the test's end
};

// The quit's one line names every save it did not make: a failed one with
// its reason, lists and settings alike, beside the late ones. Settings whose
// lock another process holds are named with the lock as their reason, also
// when a disk that hangs has used up the quit's deadline.
struct UnmadeCase {
  const char* name;
  Disk history;
  Disk downloads;
  Disk settings;
  bool settingsLockedElsewhere = false;
  // The quit's line behind "Kivo: ", empty for none; {d}, {h} and {s} stand
  // for the download list, the history and the settings file as shown.
  const char* line = "";
};

void PrintTo(const UnmadeCase& c, std::ostream* out) {
  *out << c.name;
}

class QuitNamesUnmadeSaves : public testing::TestWithParam<UnmadeCase> {};

TEST_P(QuitNamesUnmadeSaves, OnItsOneLineWithTheirReasons) {
  const UnmadeCase& c = GetParam();
  const TemporaryFolder folder(QStringLiteral("kivo-quit-unmade-"));
  const auto gate = std::make_shared<DiskGate>();
  int hanging = 0;
  const auto disk = [gate, &hanging](Disk kind) -> ListFile::Writer {
    switch (kind) {
      case Disk::Writes:
        return &ProfileFiles::write;
      case Disk::ReadOnly:
        return [](const QByteArray&, const QString&) { throw SystemError(EROFS, "write"); };
      case Disk::Full:
        return [](const QByteArray&, const QString&) { throw SystemError(ENOSPC, "write"); };
      case Disk::Hangs:
        ++hanging;
        return [gate](const QByteArray& bytes, const QString& path) {
          gate->pass();
          ProfileFiles::write(bytes, path);
        };
    }
    return {};
  };
  auto preferences = std::make_shared<BrowserPreferences>(
      SettingsStore::openIn(folder.filePath(QStringLiteral("config")), QStringLiteral("preferences")));
  const std::shared_ptr<SettingsStore> storage = preferences->storage();
  storage->setWriter(disk(c.settings));
  if (c.settingsLockedElsewhere) {
    storage->setLockCall([](int) { return EWOULDBLOCK; });
    // Its saves never reach the disk.
    if (c.settings == Disk::Hangs) --hanging;
  }
  auto profile = std::make_shared<BrowsingProfile>(false, folder.filePath(QStringLiteral("Profile")));
  profile->history().finishReading();
  profile->downloads().finishReading();
  profile->history().setFileWriter(disk(c.history));
  profile->downloads().setFileWriter(disk(c.downloads));

  testing::internal::CaptureStderr();
  preferences->setAppearance(BrowserAppearance::Dark);
  profile->history().record(QStringLiteral("https://example.com/last"), QStringLiteral("Last"),
                            profile->history().revision());
  profile->downloads().clearFinished();
  const bool entered = gate->entered(hanging);
  // What the saves found before the quit is known, as the event loop would
  // have brought it: a lock held elsewhere among it.
  if (c.settings != Disk::Hangs || c.settingsLockedElsewhere) storage->finishSaves();
  if (c.history != Disk::Hangs) profile->history().flush();
  if (c.downloads != Disk::Hangs) profile->downloads().flush();
  const QStringList told = QString::fromStdString(testing::internal::GetCapturedStderr()).split(u'\n');
  ASSERT_TRUE(entered);
  // A save that fails says so as it fails, with the system's own account.
  const auto fails = [](Disk kind) { return kind == Disk::ReadOnly || kind == Disk::Full; };
  EXPECT_EQ(told.filter(QRegularExpression(QStringLiteral("^Kivo profile file: "))).size(),
            int(fails(c.history)) + int(fails(c.downloads)));
  EXPECT_EQ(told.filter(QRegularExpression(QStringLiteral("^Kivo preferences: "))).size(),
            int(fails(c.settings) && !c.settingsLockedElsewhere));

  // Whatever hangs has used up the quit's deadline.
  const std::chrono::steady_clock::time_point deadline =
      hanging > 0 ? std::chrono::steady_clock::now() : std::chrono::steady_clock::now() + kWatchdog;
  testing::internal::CaptureStderr();
  const QList<UnmadeSave> unmade =
      AppDelegate::finishSavesBeforeQuit(preferences.get(), {profile}, std::chrono::milliseconds(0), deadline);
  const std::string said = testing::internal::GetCapturedStderr();

  const auto expected = [](Disk kind, const QString& file, const QString& what, int lockedElsewhere) {
    const QString shown = UserFolders::shownPath(file);
    const QString named = what.isEmpty() ? shown : shown + QStringLiteral(" (") + what + u')';
    const QString place = what.isEmpty() ? shown : shown + QStringLiteral(": ") + what;
    if (lockedElsewhere) return std::optional<UnmadeSave>({named, QStringLiteral("dosya başka bir süreçte kilitli (") + place + u')'});
    switch (kind) {
      case Disk::Writes:
        return std::optional<UnmadeSave>();
      case Disk::Hangs:
        return std::optional<UnmadeSave>({named, std::nullopt});
      case Disk::ReadOnly:
      case Disk::Full:
        break;
    }
    const int code = kind == Disk::ReadOnly ? EROFS : ENOSPC;
    return std::optional<UnmadeSave>({named, fileFailureReason(code, file) + QStringLiteral(" (") + place + u')'});
  };
  QList<UnmadeSave> wanted;
  for (const std::optional<UnmadeSave>& save :
       {expected(c.downloads, profile->downloads().file(), {}, false),
        expected(c.history, profile->history().file(), {}, false),
        expected(c.settings, storage->file(), QStringLiteral("Görünüm"), c.settingsLockedElsewhere)}) {
    if (save) wanted << *save;
  }
  EXPECT_EQ(unmade, wanted);
  QString line = QString::fromUtf8(c.line);
  line.replace(QStringLiteral("{d}"), UserFolders::shownPath(profile->downloads().file()));
  line.replace(QStringLiteral("{h}"), UserFolders::shownPath(profile->history().file()));
  line.replace(QStringLiteral("{s}"), UserFolders::shownPath(storage->file()));
  // The quit's one line and nothing else: its own tries of the saves that
  // failed before say nothing of their own.
  EXPECT_EQ(QString::fromStdString(said), line.isEmpty() ? QString() : QStringLiteral("Kivo: ") + line + u'\n');

  // The stores go; the saves held by the disk end by themselves, before
  // their folder goes.
  profile.reset();
  preferences.reset();
  gate->open();
  ASSERT_TRUE(runEventsUntil([] { return OwnedWork::stillRunning() == 0; }, kWatchdog));
}

INSTANTIATE_TEST_SUITE_P(
    Disks, QuitNamesUnmadeSaves,
    testing::Values(
        UnmadeCase{"EverySaveMade", Disk::Writes, Disk::Writes, Disk::Writes},
        UnmadeCase{"ReadOnlyHistory", Disk::ReadOnly, Disk::Writes, Disk::Writes, false,
                   "şu dosyaların son kaydı yapılamadı: klasör salt okunur ({h})."},
        UnmadeCase{"FullDiskForEveryFile", Disk::Full, Disk::Full, Disk::Full, false,
                   "şu dosyaların son kaydı yapılamadı: diskte yer kalmadı ({d}); diskte yer kalmadı ({h}); diskte "
                   "yer kalmadı ({s}: Görünüm)."},
        UnmadeCase{"ReadOnlyHistoryAndSettingsBesideALateList", Disk::ReadOnly, Disk::Hangs, Disk::ReadOnly, false,
                   "şu dosyaların son kaydı yapılamadı: klasör salt okunur ({h}); klasör salt okunur ({s}: Görünüm). "
                   "Şu dosyaların son kaydı beklenenden uzun sürdü: {d}; Kivo onları beklemeden kapanıyor."},
        UnmadeCase{"SettingsLockedElsewhereOnAHungDisk", Disk::Hangs, Disk::Writes, Disk::Hangs, true,
                   "şu dosyaların son kaydı yapılamadı: dosya başka bir süreçte kilitli ({s}: Görünüm). Şu "
                   "dosyaların son kaydı beklenenden uzun sürdü: {h}; Kivo onları beklemeden kapanıyor."},
        UnmadeCase{"SettingsLockedElsewhere", Disk::Writes, Disk::Writes, Disk::Writes, true,
                   "şu dosyaların son kaydı yapılamadı: dosya başka bir süreçte kilitli ({s}: Görünüm)."}),
    [](const testing::TestParamInfo<UnmadeCase>& info) { return std::string(info.param.name); });

// A Kivo that never came to own its profile says on the quit's one line,
// after the saves it did not make, that its session was not kept and that
// its clear will not reach the file.
TEST(QuitSavesTest, ASecondKivoSaysOnTheSameLineThatItsSessionAndItsClearAreNotKept) {
  const TemporaryFolder folder(QStringLiteral("kivo-quit-second-"));
  const QString directory = folder.filePath(QStringLiteral("Profile"));
  auto preferences = std::make_shared<BrowserPreferences>(
      SettingsStore::openIn(folder.filePath(QStringLiteral("config")), QStringLiteral("preferences")));
  const std::shared_ptr<SettingsStore> storage = preferences->storage();
  storage->setWriter([](const QByteArray&, const QString&) { throw SystemError(EROFS, "write"); });
  preferences->setAppearance(BrowserAppearance::Dark);
  storage->finishSaves();
  auto owner = std::make_shared<BrowsingProfile>(false, directory);
  auto second = std::make_shared<BrowsingProfile>(false, directory);
  second->history().finishReading();
  second->history().clear();

  testing::internal::CaptureStderr();
  AppDelegate::finishSavesBeforeQuit(preferences.get(), {second}, std::chrono::milliseconds(0),
                                     std::chrono::steady_clock::now() + kWatchdog);
  const std::string said = testing::internal::GetCapturedStderr();
  const QString file = UserFolders::shownPath(storage->file());
  const std::string line =
      (QStringLiteral("Kivo: şu dosyaların son kaydı yapılamadı: ") + fileFailureReason(EROFS, storage->file()) +
       QStringLiteral(" (") + file +
       QStringLiteral(": Görünüm). Bu oturumun geçmişi ve indirmeleri kaydedilmeden kapanıyor; profil başka bir "
                      "Kivo sürecinde açık. Bu oturumda yapılan geçmiş temizliği profilin geçmiş dosyasına "
                      "uygulanmayacak.\n"))
          .toStdString();
  // One line of the quit, beside the developers' line of the failed write.
  QStringList lines;
  for (const QString& written : QString::fromStdString(said).split(u'\n', Qt::SkipEmptyParts)) {
    if (written.startsWith(QStringLiteral("Kivo: "))) lines << written + u'\n';
  }
  EXPECT_EQ(lines, QStringList{QString::fromStdString(line)});
}

// Work a closed window left running (a private window's download whose
// last flush a slow disk holds) is waited for within the quit's bound, and
// named on the quit's one line when it still runs at the deadline, without
// the file or the address of a private window's download; its staging file
// is gone without waiting for the flush.
TEST(QuitSavesTest, NamesTheWorkAClosedWindowLeftRunningAtTheDeadline) {
  ASSERT_EQ(OwnedWork::stillRunning(), 0);
  const TemporaryFolder folder(QStringLiteral("kivo-quit-private-download-"));
  auto gate = std::make_shared<DiskGate>();
  {
    BrowsingProfile profile(true);
    profile.downloads().finishReading();
    profile.downloads().setTransfer([gate](const QUrl&, const QString& file, const std::optional<QString>&,
                                           const std::optional<qint64>&, const DownloadStore::ProgressFunction&,
                                           std::stop_token) -> QUrl {
      QFile made(file);
      if (made.open(QIODevice::WriteOnly)) made.write("bytes");
      made.close();
      // The last flush, which hears no stop.
      gate->pass();
      throw NetworkError::cancellation();
    });
    profile.downloads().start(QUrl(QStringLiteral("https://example.com/a.bin")),
                              QUrl::fromLocalFile(folder.filePath(QStringLiteral("a.bin"))));
    ASSERT_TRUE(gate->entered());
    // The private window closes.
  }
  ASSERT_EQ(OwnedWork::stillRunning(), 1);
  testing::internal::CaptureStderr();
  AppDelegate::finishSavesBeforeQuit(nullptr, {}, std::chrono::milliseconds(0), std::chrono::steady_clock::now());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(said.starts_with("Kivo: şunlar beklenenden uzun sürdü: gizli bir pencerenin indirmesi")) << said;
  EXPECT_EQ(said.find("a.bin"), std::string::npos) << said;
  EXPECT_EQ(said.find("example.com"), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  const auto left = [&] { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); };
  EXPECT_TRUE(runEventsUntil([&] { return left().isEmpty(); }, kWatchdog))
      << "the staging file stays while the flush holds it: " << left().join(u' ').toStdString();
  gate->open();
  ASSERT_TRUE(runEventsUntil([] { return OwnedWork::stillRunning() == 0; }, kWatchdog));
  EXPECT_TRUE(left().isEmpty());
}

// A write of what the file panels showed that the disk holds past the
// deadline (Qt's own file on a slow disk) is named on the quit's one line
// with the lists' late saves.
TEST(QuitSavesTest, NamesTheFilePanelsLateWrite) {
  const TemporaryFolder folder(QStringLiteral("kivo-quit-panels-"));
  const QString file = folder.filePath(QStringLiteral("QtProject.conf"));
  auto gate = std::make_shared<DiskGate>();
  {
    FilePanelMemory memory(file);
    keepWithTheDiskHeld(memory, folder.path(), gate);
    ASSERT_TRUE(gate->entered(1));
    testing::internal::CaptureStderr();
    AppDelegate::finishSavesBeforeQuit(nullptr, {}, std::chrono::milliseconds(0), std::chrono::steady_clock::now(),
                                       &memory);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, (QStringLiteral("Kivo: şu dosyaların son kaydı beklenenden uzun sürdü: ") + UserFolders::shownPath(file) +
                     QStringLiteral("; Kivo onları beklemeden kapanıyor.\n"))
                        .toStdString());
    gate->open();
  }
  // The write given up ends by itself.
  ASSERT_TRUE(runEventsUntil([] { return OwnedWork::stillRunning() == 0; }, kWatchdog));
}

// A quit closes a file panel open on a window as cancelled: the download
// that waits for its answer learns that no destination was chosen.
TEST(QuitTest, ClosesAnOpenFilePanelAsCancelled) {
  const TemporaryFolder folder(QStringLiteral("kivo-quit-panel-"));
  StartPlan plan;
  plan.fileLessProfile = true;
  AppDelegate delegate{plan};
  BrowserWindow& window = delegate.workspace().newWindow()->browserWindow();
  std::optional<std::optional<QUrl>> answer;
  FileDialogSavePanel(SessionKind::Normal)
      .begin({QStringLiteral("Dosyayı indir"), QString(), QStringLiteral("a.zip"), folder.path(), true}, &window,
             [&](const std::optional<QUrl>& chosen) { answer = chosen; });
  const QPointer<QFileDialog> panel = window.findChild<QFileDialog*>();
  ASSERT_TRUE(panel && panel->isVisible());
  delegate.quitApplication();
  ASSERT_TRUE(answer.has_value()) << "the panel answered";
  EXPECT_FALSE(answer->has_value());
  EXPECT_FALSE(panel && panel->isVisible());
}

// A quit that waits for the preferences' lock and that the user calls off
// ("Vazgeç" on its notice, shown over the save panel that holds the window)
// leaves that panel open, its question unanswered.
TEST(QuitTest, ACancelledQuitLeavesAnOpenFilePanelOpen) {
  const TemporaryFolder home(QStringLiteral("kivo-quit-cancel-"));
  const ScopedVariable homeVariable("HOME", QFile::encodeName(home.path()));
  StartPlan plan;
  plan.fileLessProfile = true;
  AppDelegate delegate{plan};
  BrowserWindow& window = delegate.workspace().newWindow()->browserWindow();
  // Another holder of the preferences' lock, and a choice that waits for it.
  const std::shared_ptr<SettingsStore> storage = delegate.workspace().preferences()->storage();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(storage->lockFile()).absolutePath()));
  FileLock held = FileLock::take(storage->lockFile());
  ASSERT_TRUE(held.held());
  delegate.workspace().preferences()->setAppearance(BrowserAppearance::Dark);
  ASSERT_TRUE(runEventsUntil([&] { return storage->waitsForLock(); }, kWatchdog));

  std::optional<std::optional<QUrl>> answer;
  FileDialogSavePanel(SessionKind::Normal)
      .begin({QStringLiteral("Dosyayı indir"), QString(), QStringLiteral("a.zip"), home.path(), true}, &window,
             [&](const std::optional<QUrl>& chosen) { answer = chosen; });
  const QPointer<QFileDialog> panel = window.findChild<QFileDialog*>();
  ASSERT_TRUE(panel && panel->isVisible());
  bool stayed = false;
  QObject::connect(&delegate, &AppDelegate::quitCancelled, [&] { stayed = true; });
  delegate.quitApplication();
  KivoDialogCard* notice = nullptr;
  for (QWidget* shown : QApplication::topLevelWidgets()) {
    for (KivoDialogCard* card : shown->findChildren<KivoDialogCard*>()) {
      if (card->title() == QStringLiteral("Ayarlar kaydedilmeyi bekliyor") && card->isVisible()) notice = card;
    }
  }
  ASSERT_NE(notice, nullptr) << "the quit says what it waits for";
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(notice, &escape);
  ASSERT_TRUE(runEventsUntil([&] { return stayed; }, kWatchdog));
  EXPECT_FALSE(answer.has_value()) << "the panel has not answered";
  EXPECT_TRUE(panel && panel->isVisible());
  if (panel) panel->reject();
  // The lock goes, and the choice that waited for it is saved now: a store
  // that the window's widgets keep past the delegate would otherwise try
  // again later, and write into the home after it has gone.
  held = FileLock();
  storage->reload();
  storage->finishReading();
  storage->finishSaves();
  EXPECT_FALSE(storage->waitsForLock());
  EXPECT_TRUE(storage->unsavedKeys().isEmpty());
}

// The quit's one bound is counted from the moment the quit begins: a quit
// that first waits in the window for the preferences' lock holds its ending
// to that same deadline, not to one counted afresh once the wait is over.
// The quit's clock puts its start one bound in the past, and the window's
// wait an hour long: an ending held to the start's deadline gives up at once
// on a write the disk holds and names it, where one counted afresh would
// still be waiting when the disk lets the write through.
TEST(QuitTest, EndsByTheDeadlineCountedFromItsStartAfterWaitingForTheSettingsLock) {
  const TemporaryFolder home(QStringLiteral("kivo-quit-bound-"));
  const ScopedVariable homeVariable("HOME", QFile::encodeName(home.path()));
  auto gate = std::make_shared<DiskGate>();
  std::string said;
  QString panelsFile;
  {
    StartPlan plan;
    plan.fileLessProfile = true;
    AppDelegate delegate{plan};
    delegate.workspace().newWindow();
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now() - BackgroundWriter::kQuitPatience;
    delegate.setQuitClock([&now] { return now; });
    // A write the disk holds: what the file panels showed.
    FilePanelMemory& memory = delegate.workspace().filePanelMemory();
    panelsFile = memory.file();
    keepWithTheDiskHeld(memory, home.path(), gate);
    ASSERT_TRUE(gate->entered(1));
    // Another holder of the preferences' lock, and a choice that waits for it.
    const std::shared_ptr<SettingsStore> storage = delegate.workspace().preferences()->storage();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(storage->lockFile()).absolutePath()));
    FileLock held = FileLock::take(storage->lockFile());
    ASSERT_TRUE(held.held());
    delegate.workspace().preferences()->setAppearance(BrowserAppearance::Dark);
    ASSERT_TRUE(runEventsUntil([&] { return storage->waitsForLock(); }, kWatchdog));

    bool waited = false;
    QTimer::singleShot(0, &delegate, [&] {
      delegate.quitApplication();
      // The quit waits in the window; by the quit's clock its wait takes an
      // hour before the lock goes and the quit goes on to its ending.
      waited = storage->waitsForLock();
      now += std::chrono::hours(1);
      held = FileLock();
    });
    QTimer::singleShot(kWatchdog, &delegate, [] { QCoreApplication::exit(1); });
    testing::internal::CaptureStderr();
    const int status = QCoreApplication::exec();
    said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, 0) << "the quit went on once the lock went";
    EXPECT_TRUE(waited) << "the quit waited for the lock first";
  }
  // The write given up ends by itself, before the folder goes.
  gate->open();
  ASSERT_TRUE(OwnedWork::allEndedBy(std::chrono::steady_clock::now() + kWatchdog));
  // Qt's own warnings may stand beside the quit's one line. The line names
  // the held write among the saves it gave up on (the preferences' own save,
  // queued behind the lock, may be one of them), and may go on to name
  // background work that was still running.
  QStringList lines;
  for (const QString& written : QString::fromStdString(said).split(u'\n', Qt::SkipEmptyParts)) {
    if (written.startsWith(QStringLiteral("Kivo: "))) lines << written;
  }
  ASSERT_EQ(lines.size(), 1) << said;
  const QString line = lines.first();
  const QString late = QStringLiteral("Kivo: şu dosyaların son kaydı beklenenden uzun sürdü: ");
  const QString ending = QStringLiteral("; Kivo onları beklemeden kapanıyor.");
  ASSERT_TRUE(line.startsWith(late)) << said;
  const qsizetype end = line.indexOf(ending);
  ASSERT_GT(end, 0) << said;
  const QStringList named = line.mid(late.size(), end - late.size()).split(QStringLiteral(", "));
  EXPECT_TRUE(named.contains(UserFolders::shownPath(panelsFile))) << said;
}

// How the session runs up to the quit.
enum class Before {
  Running,          // it runs, with a save held open and two downloads
  Starting,         // the signal comes before the profile has opened
  ACancelledQuit,   // a quit waited for the preferences' lock and the user stayed
  ASlowSettingsSave,  // the quit itself waits for the preferences' lock, which
                      // goes, and then for their save on a slowed disk
};

// The quits of a session: each signal, Ctrl+Q and the last window's close
// start the orderly quit while a save is held open by a slowed writer and a
// download runs in the normal profile and one in a private window; a second
// signal during that quit ends the process at once.
struct SignalCase {
  const char* name;
  // The signal sent; 0 sends `command` instead: "q" quits as Ctrl+Q does,
  // "w" closes every window.
  int signal;
  bool twice = false;
  // A signal the child starts with ignored (nohup), sent first: it must stay
  // ignored, so that `signal` alone starts the quit.
  int ignoredAtStart = 0;
  Before before = Before::Running;
  const char* command = "q";
};

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << c.name;
}

class QuitOnSignals : public testing::TestWithParam<SignalCase> {};

TEST_P(QuitOnSignals, EndTheSessionInOrderOrAtOnceWhenRepeated) {
  const SignalCase& c = GetParam();
  const TemporaryFolder home(QStringLiteral("kivo-signal-home-"));
  const TemporaryFolder downloads(QStringLiteral("kivo-signal-downloads-"));
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home.path());
  // The child's window (and the quit's sheet) on the platform this run has:
  // a real X server in the X11 entry, offscreen otherwise.
  if (environment.value(QStringLiteral("QT_QPA_PLATFORM")) != QStringLiteral("xcb"))
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  // The child starts with the signals' default actions whatever this run
  // inherited (a shell starts a background command with SIGINT ignored),
  // but for the one a case ignores as nohup does.
  const int ignored = c.ignoredAtStart;
  child.setChildProcessModifier([ignored] {
    for (const int signal : QuitSignals::kSignals) ::signal(signal, SIG_DFL);
    if (ignored) ::signal(ignored, SIG_IGN);
  });
  QStringList arguments = {downloads.path()};
  if (c.before == Before::Starting) arguments.append(QStringLiteral("slow-start"));
  if (c.before == Before::ACancelledQuit) arguments.append(QStringLiteral("held-settings"));
  if (c.before == Before::ASlowSettingsSave) arguments.append(QStringLiteral("slow-settings"));
  child.start(QStringLiteral(KIVO_QUIT_SIGNAL_CHILD), arguments);
  ASSERT_TRUE(child.waitForStarted());
  const auto pid = static_cast<pid_t>(child.processId());

  // Reads the child's lines until `wanted` is among them.
  QByteArray said;
  const auto waitFor = [&](const QByteArray& wanted) {
    runEventsUntil(
        [&] {
          said += child.readAllStandardOutput();
          return said.contains(wanted + '\n') || child.state() != QProcess::Running;
        },
        kWatchdog);
    return said.contains(wanted + '\n');
  };
  const auto errors = [&] { return said + child.readAllStandardError(); };
  const QByteArray signalled = "signalled " + QByteArray::number(c.signal);

  if (c.before == Before::Starting) {
    ASSERT_TRUE(waitFor("starting")) << errors().constData();
    ASSERT_EQ(::kill(pid, c.signal), 0);
    // The start goes on.
    child.write("s");
  } else {
    ASSERT_TRUE(waitFor("saving") && waitFor("downloading file.bin") && waitFor("downloading private.bin"))
        << errors().constData();
  }
  if (c.before == Before::ACancelledQuit) {
    // The quit waits for the lock with its sheet, and the user stays.
    ASSERT_EQ(::kill(pid, c.signal), 0);
    ASSERT_TRUE(waitFor(signalled)) << errors().constData();
    child.write("c");
    ASSERT_TRUE(waitFor("sheet clock")) << errors().constData();
    ASSERT_TRUE(waitFor("stayed")) << errors().constData();
    child.write("u");
    ASSERT_TRUE(waitFor("unlocked")) << errors().constData();
  }
  if (c.before == Before::ASlowSettingsSave) {
    // The quit waits for the lock with its sheet; the lock goes, and the
    // save it waits for is held by the disk while the window still serves.
    child.write(c.command);
    child.write("u");
    ASSERT_TRUE(waitFor("unlocked") && waitFor("settings saving")) << errors().constData();
    child.write("p");
    ASSERT_TRUE(waitFor("pong")) << errors().constData();
    EXPECT_FALSE(said.contains("quitting\n")) << said.constData();
    child.write("S");
  } else if (c.before != Before::Starting) {
    if (c.ignoredAtStart) {
      ASSERT_EQ(::kill(pid, c.ignoredAtStart), 0);
    }
    if (c.signal) {
      ASSERT_EQ(::kill(pid, c.signal), 0);
    } else {
      child.write(c.command);
    }
  }
  // The quit has begun its ending while the save is held: the child waits
  // for that save instead of ending without it.
  ASSERT_TRUE(waitFor("quitting") && waitFor("saving")) << errors().constData();
  if (c.twice) {
    // A second signal while the quit waits ends the process at once.
    ASSERT_EQ(::kill(pid, c.signal), 0);
  } else {
    ASSERT_EQ(child.state(), QProcess::Running) << "the quit waits for the held save\n" << errors().constData();
    // The slowed save may end now.
    child.write("g");
  }
  ASSERT_TRUE(child.waitForFinished(static_cast<int>(kWatchdog.count())));
  said += child.readAllStandardOutput();
  const QByteArray errorText = child.readAllStandardError();
  if (c.twice) {
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << errorText.constData();
    return;
  }
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << errorText.constData();
  EXPECT_EQ(child.exitCode(), 0) << errorText.constData();
  // Every quit a signal started said so: the cancelled one and the last;
  // only the last began the ending.
  EXPECT_EQ(said.count(signalled + '\n'), !c.signal ? 0 : c.before == Before::ACancelledQuit ? 2 : 1)
      << said.constData();
  EXPECT_EQ(said.count("quitting\n"), 1) << said.constData();

  const QDir profile(home.filePath(QStringLiteral(".qttest/share/Kivo/Profile")));
  EXPECT_TRUE(contents(profile.filePath(QStringLiteral("history.json"))).contains(R"(https:\/\/example.com\/visited)"));
  const QByteArray list = contents(profile.filePath(QStringLiteral("downloads.json")));
  EXPECT_TRUE(list.contains("\"state\":\"interrupted\"")) << list.constData();
  // A quit during the start may come before any byte.
  if (c.before != Before::Starting) {
    EXPECT_TRUE(list.contains("\"received\":450000")) << list.constData();
  }
  // Neither a staging file, the private window's included, nor a save's
  // temporary file stays.
  const auto names = [](const QStringList& entries) { return entries.join(QLatin1Char(' ')).toStdString(); };
  EXPECT_EQ(names(QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden)), "");
  EXPECT_EQ(names(profile.entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden)), "");
  // The choice that waited for the lock was saved once the lock went.
  if (c.before == Before::ACancelledQuit || c.before == Before::ASlowSettingsSave) {
    EXPECT_FALSE(errorText.contains("Kivo: ")) << errorText.constData();
    QDirIterator settings(home.path(), {QStringLiteral("preferences.json")}, QDir::Files | QDir::Hidden,
                          QDirIterator::Subdirectories);
    ASSERT_TRUE(settings.hasNext());
    EXPECT_TRUE(contents(settings.next()).contains(R"("kivo.appearance":"dark")"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, QuitOnSignals,
    testing::Values(SignalCase{"Term", SIGTERM}, SignalCase{"Interrupt", SIGINT}, SignalCase{"HangUp", SIGHUP},
                    SignalCase{"ControlQ", 0}, SignalCase{"LastWindowClosed", 0, false, 0, Before::Running, "w"},
                    SignalCase{"TermTwice", SIGTERM, true},
                    SignalCase{"TermAfterAnIgnoredHangUp", SIGTERM, false, SIGHUP},
                    SignalCase{"TermDuringTheStart", SIGTERM, false, 0, Before::Starting},
                    SignalCase{"TermAfterACancelledQuit", SIGTERM, false, 0, Before::ACancelledQuit},
                    SignalCase{"ControlQWhileTheSettingsSaveIsSlow", 0, false, 0, Before::ASlowSettingsSave}),
    [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// A line another start handed over opens a new normal window that does what
// it asks and takes the keyboard, also when a private window is the active
// one; a line a start does not hand over opens nothing.
TEST(HandOverTest, OpensANewNormalWindowThatTakesTheKeyboard) {
  StartPlan plan;
  plan.fileLessProfile = true;
  AppDelegate delegate{plan};
  delegate.startNormal();
  BrowserWorkspace& workspace = delegate.workspace();
  BrowserWindowController* privateWindow = workspace.newWindow(nullptr, std::nullopt, true);
  ASSERT_TRUE(runEventsUntil([&] { return QGuiApplication::focusWindow() == privateWindow->browserWindow().windowHandle(); },
                             kWatchdog));
  const qsizetype before = workspace.controllers().size();

  EXPECT_FALSE(delegate.openHandedOver({"kivo", "--snapshot", "a.png", "kivo://settings"}));
  EXPECT_FALSE(delegate.openHandedOver({"kivo", "--bogus"}));
  EXPECT_EQ(workspace.controllers().size(), before);

  ASSERT_TRUE(delegate.openHandedOver({"kivo", "--devtools", "kivo://settings"}));
  ASSERT_EQ(workspace.controllers().size(), before + 1);
  BrowserWindowController* opened = workspace.controllers().last();
  EXPECT_FALSE(opened->model().isPrivate());
  EXPECT_EQ(opened->model().profile(), workspace.profile());
  EXPECT_TRUE(opened->model().devToolsVisible());
  EXPECT_EQ(opened->model().current().address(), QStringLiteral("kivo://settings"));
  EXPECT_EQ(privateWindow->model().tabs().size(), 1);
  EXPECT_EQ(workspace.activeController(), opened);
  EXPECT_TRUE(runEventsUntil([&] { return QGuiApplication::focusWindow() == opened->browserWindow().windowHandle(); },
                             kWatchdog))
      << "the new window has the keyboard";
}

// Paths handed over one after the other (a file manager's files, a folder)
// open a window each at once, in the order they came; each window's address
// lands once the look at the disk, made off the main thread, has told a
// folder from a file.
TEST(HandOverTest, PathsOpenTheirWindowsInOrderAndTheirAddressesLand) {
  const TemporaryFolder folder(QStringLiteral("kivo-hand-over-paths-"));
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("alt")));
  QFile page(folder.filePath(QStringLiteral("a.html")));
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.close();
  StartPlan plan;
  plan.fileLessProfile = true;
  AppDelegate delegate{plan};
  delegate.startNormal();
  BrowserWorkspace& workspace = delegate.workspace();
  const qsizetype before = workspace.controllers().size();
  const QStringList paths = {folder.filePath(QStringLiteral("alt")), folder.filePath(QStringLiteral("a.html")),
                             folder.filePath(QStringLiteral("yok.html"))};
  for (const QString& path : paths) ASSERT_TRUE(delegate.openHandedOver({"kivo", QFile::encodeName(path)}));
  ASSERT_EQ(workspace.controllers().size(), before + paths.size());
  const QString base = WebAddress::fromLocalPath(folder.path()).text();
  const QStringList addresses = {base + QStringLiteral("/alt/"), base + QStringLiteral("/a.html"),
                                 base + QStringLiteral("/yok.html")};
  for (qsizetype i = 0; i < paths.size(); ++i) {
    BrowserWindowController* opened = workspace.controllers().at(before + i);
    EXPECT_TRUE(runEventsUntil([&] { return opened->model().current().address() == addresses[i]; }, kWatchdog))
        << opened->model().current().address().toStdString();
    EXPECT_EQ(opened->model().current().history.size(), 2);
  }
}

// The Kivo that owns its profile listens for later starts for its own
// display; once a quit begins it does not, and a start learns so at once.
TEST(HandOverTest, ListensForItsDisplayWhileItOwnsTheProfileAndNotOnceAQuitBegins) {
  const TemporaryFolder home(QStringLiteral("kivo-hand-over-"));
  const ScopedVariable homeVariable("HOME", QFile::encodeName(home.path()));
  const SocketFolder runtime;
  const QByteArray socket = HandOverSocket::pathFor(runtime.nativePath(), "/profile");
  const DisplayPlatform::Display display{"xcb", "x11 :5.0"};
  {
    StartPlan plan;
    plan.fileLessProfile = true;
    AppDelegate fileLess{plan};
    fileLess.startNormal();
    fileLess.listenForHandOvers(socket, display);
    EXPECT_FALSE(fileLess.listensForHandOvers()) << "a profile without files is nobody's to hand over to";
  }
  auto delegate = std::make_unique<AppDelegate>(StartPlan{});
  delegate->startNormal();
  ASSERT_TRUE(delegate->workspace().profile()->ownsFolder());
  delegate->listenForHandOvers(socket, display);
  EXPECT_TRUE(delegate->listensForHandOvers());
  BrowserWorkspace& workspace = delegate->workspace();
  const qsizetype before = workspace.controllers().size();
  // Handed over on a thread of its own while the main thread serves.
  const auto handOver = [&](const DisplayPlatform::Display& from, const QByteArray& page) {
    std::atomic<bool> ended{false};
    HandOverSocket::Outcome outcome = HandOverSocket::Outcome::Failed;
    std::thread start([&] {
      outcome = HandOverSocket::handOver(socket, StartHandOver::requestOf({"kivo", page}, from)).outcome;
      ended = true;
    });
    EXPECT_TRUE(runEventsUntil([&] { return ended.load(); }, kWatchdog));
    start.join();
    return outcome;
  };
  EXPECT_EQ(handOver({"xcb", "x11 :6.0"}, "kivo://settings"), HandOverSocket::Outcome::NotTaken);
  EXPECT_EQ(handOver({"offscreen", ""}, "kivo://settings"), HandOverSocket::Outcome::NotTaken);
  EXPECT_EQ(workspace.controllers().size(), before) << "a start for another display opens nothing here";
  EXPECT_EQ(handOver(display, "kivo://settings"), HandOverSocket::Outcome::Taken);
  ASSERT_EQ(workspace.controllers().size(), before + 1);
  EXPECT_EQ(workspace.controllers().last()->model().current().address(), QStringLiteral("kivo://settings"));

  delegate->quitApplication();
  EXPECT_FALSE(delegate->listensForHandOvers());
  const QByteArray own = HandOverSocket::ownPathOf(socket, ::getpid());
  for (const QByteArray& name : {socket, own}) {
    EXPECT_EQ(HandOverSocket::handOver(name, StartHandOver::requestOf({"kivo", "page"}, display)).outcome,
              HandOverSocket::Outcome::Gone);
  }
  delegate.reset();
  EXPECT_FALSE(QFile::exists(QFile::decodeName(socket))) << "the socket goes with the Kivo";
  EXPECT_FALSE(QFile::exists(QFile::decodeName(own))) << "its own name too";
}

// A Kivo that found its profile held has its own socket ready, unheard and
// not under the profile's name, before it can take the profile over: a
// start that finds it holding the lock before it listens waits in that
// socket's queue and is heard once it does, and the profile's name is its
// from then on.
TEST(HandOverTest, AKivoThatTakesTheProfileOverHearsTheStartsThatFoundItHoldingIt) {
  const TemporaryFolder home(QStringLiteral("kivo-hand-over-"));
  const ScopedVariable homeVariable("HOME", QFile::encodeName(home.path()));
  const SocketFolder runtime;
  const QByteArray socket = HandOverSocket::pathFor(runtime.nativePath(), "/profile");
  const QByteArray own = HandOverSocket::ownPathOf(socket, ::getpid());
  const DisplayPlatform::Display display{"xcb", "x11 :5.0"};
  auto held = std::make_unique<ProfileLock>(BrowsingProfile::directory());
  ASSERT_EQ(held->state(), ProfileLock::State::Owner);
  AppDelegate delegate{StartPlan{}};
  delegate.startNormal();
  ASSERT_FALSE(delegate.workspace().profile()->ownsFolder());
  delegate.listenForHandOvers(socket, display);
  EXPECT_FALSE(delegate.listensForHandOvers());
  EXPECT_TRUE(QFile::exists(QFile::decodeName(own)));
  EXPECT_FALSE(QFile::exists(QFile::decodeName(socket))) << "the profile's name is its owner's";
  const qsizetype before = delegate.workspace().controllers().size();

  // The other Kivo lets the profile go; a start reaches this one's own
  // socket before its take-over has run on the main thread.
  held.reset();
  std::atomic<bool> ended{false};
  HandOverSocket::Outcome outcome = HandOverSocket::Outcome::Failed;
  std::thread start([&] {
    outcome = HandOverSocket::handOver(own, StartHandOver::requestOf({"kivo", "kivo://settings"}, display)).outcome;
    ended = true;
  });
  EXPECT_TRUE(runEventsUntil([&] { return ended.load(); }, kWatchdog));
  start.join();
  EXPECT_EQ(outcome, HandOverSocket::Outcome::Taken);
  EXPECT_TRUE(delegate.workspace().profile()->ownsFolder());
  EXPECT_TRUE(delegate.listensForHandOvers());
  ASSERT_EQ(delegate.workspace().controllers().size(), before + 1);
  EXPECT_EQ(delegate.workspace().controllers().last()->model().current().address(), QStringLiteral("kivo://settings"));
  EXPECT_TRUE(QFile::exists(QFile::decodeName(socket)));
}

}  // namespace
