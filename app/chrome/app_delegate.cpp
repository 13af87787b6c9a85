#include "chrome/app_delegate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "base/error_line.h"
#include "frame/browser_window.h"
#include "kit/kivo_dialog.h"
#include "kit/kivo_panel.h"
#include "kit/modal_children.h"
#include "kit/preferences_theme.h"
#include "panels/file_panel_state.h"
#include "platform/hand_over_socket.h"
#include "platform/quit_signals.h"
#include "chrome/browser_workspace.h"
#include "chrome/snapshot_moment.h"
#include "chrome/start_hand_over.h"
#include "loading/document_cache.h"
#include "model/background_work.h"
#include "model/browser_model.h"
#include "model/browser_preferences.h"
#include "model/settings_store.h"
#include "platform/user_folders.h"
#include "profile/browsing_profile.h"
#include "profile/download_store.h"
#include "profile/profile_takeover.h"
#include "platform/owned_work.h"

namespace {

void printLine(const QString& line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

}  // namespace

AppDelegate::AppDelegate(StartPlan plan, std::shared_ptr<ProfileLock> profileLock, QObject* parent)
    : QObject(parent), m_plan(std::move(plan)) {
  // Snapshots and suites never read or write the user's real profile: the
  // workspace's own profile then keeps everything in memory.
  std::shared_ptr<BrowsingProfile> profile;
  if (m_plan.fileLessProfile) {
    profile = std::make_shared<BrowsingProfile>(false, QString(), std::make_shared<DocumentCache>());
  } else if (profileLock) {
    profile = std::make_shared<BrowsingProfile>(BrowsingProfile::directory(), std::move(profileLock),
                                                std::make_shared<DocumentCache>());
  }
  // A suite changes preferences as a user would: it gets a settings store of
  // its own in a temporary folder, both removed when it ends, and never makes
  // or touches the user's settings folder.
  std::shared_ptr<BrowserPreferences> preferences;
  if (m_plan.suite != InWindowSuite::None) {
    m_suiteFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kivo-suite-XXXXXX"));
    if (m_suiteFolder->isValid()) {
      m_suiteSettings = SettingsStore::openIn(m_suiteFolder->path(), QStringLiteral("preferences"));
    }
    if (m_suiteSettings) preferences = std::make_shared<BrowserPreferences>(m_suiteSettings);
  }
  m_workspace = std::make_unique<BrowserWorkspace>(preferences, profile ? profile->cache() : nullptr, profile);
  connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::shutDownProfiles);
}

void AppDelegate::listenForHandOvers(const QByteArray& socketPath, DisplayPlatform::Display display,
                                     HandOverSocket::Listening early) {
  m_handOverPath = socketPath;
  m_display = std::move(display);
  m_earlyHandOvers = std::move(early);
  if (m_handOverPath.isEmpty()) return;
  const std::shared_ptr<BrowsingProfile>& profile = m_workspace->profile();
  if (profile && profile->takeover()) {
    connect(profile->takeover(), &ProfileTakeover::tookOver, this, [this] {
      if (!m_quitDeadline) resumeHandOvers();
    });
  }
  resumeHandOvers();
}

bool AppDelegate::listensForHandOvers() const {
  return m_handOvers && m_handOvers->listening();
}

void AppDelegate::resumeHandOvers() {
  const std::shared_ptr<BrowsingProfile>& profile = m_workspace->profile();
  if (m_handOverPath.isEmpty() || !profile || listensForHandOvers()) return;
  // Only the profile's owner is the one a start goes to. One that waits to
  // take the profile over has its own socket ready before its take-over
  // can take the lock: a start that then finds it holding the lock finds
  // its socket too, and waits in its queue until it listens here.
  if (!profile->ownsFolder()) {
    if (profile->takeover() && !m_earlyHandOvers.isOpen()) {
      m_earlyHandOvers =
          HandOverSocket::Listening(m_handOverPath, HandOverSocket::Listening::Publication::Later);
    }
    return;
  }
  // A start for another display goes on by itself there: its windows would
  // show where its user may not see them.
  const HandOverListener::Handler handler = [this](const HandOverSocket::Request& request) {
    return StartHandOver::isForDisplay(request, m_display) && openHandedOver(request.arguments);
  };
  // The socket made before the lock was taken keeps the starts that came
  // since in its queue; any later listening makes its own.
  HandOverSocket::Listening listening = m_earlyHandOvers.isOpen() ? std::exchange(m_earlyHandOvers, {})
                                                                  : HandOverSocket::Listening(m_handOverPath);
  listening.publish();
  auto listener = std::make_unique<HandOverListener>(std::move(listening), handler);
  if (listener->listening()) m_handOvers = std::move(listener);
}

void AppDelegate::stopHandOvers() {
  // The socket's names stay, with nobody behind them, until the delegate
  // goes: a start meanwhile learns at once that this Kivo quits.
  m_earlyHandOvers.stop();
  if (m_handOvers) m_handOvers->close();
}

bool AppDelegate::openHandedOver(const QList<QByteArray>& arguments) {
  const std::optional<StartPlan> plan = StartHandOver::planOfHandedOver(arguments);
  if (!plan || m_quitDeadline) return false;
  const std::shared_ptr<BrowserPreferences>& preferences = m_workspace->preferences();
  if (plan->previewAppearance) preferences->setPreviewAppearance(*plan->previewAppearance);
  // Always a window of its own on the normal profile: a private window is
  // never given what another program opens.
  auto model = std::make_shared<BrowserModel>(preferences, nullptr, std::nullopt, m_workspace->profile());
  if (plan->devtools) model->setDevToolsVisible(true);
  BrowserWindowController* controller = m_workspace->newWindow(model, std::nullopt, false);
  if (plan->route) controller->model().navigate(*plan->route);
  return true;
}

BrowserModel* AppDelegate::activeModel() const {
  return m_workspace->activeModel();
}

void AppDelegate::openNewWindow(bool privateMode) {
  m_workspace->newWindow(nullptr, std::nullopt, privateMode);
}

QWidget* AppDelegate::aboutDialogParent() const {
  BrowserWindowController* active = m_workspace->activeController();
  return active ? &active->browserWindow() : nullptr;
}

void AppDelegate::hideApplication() {
  for (BrowserWindowController* controller : m_workspace->controllers()) controller->browserWindow().showMinimized();
}

namespace {

// The quit goes ahead: a file panel (or any dialog of Qt's) open on a window
// closes as cancelled, so that what waits for its answer (a download's
// destination) learns that none was chosen. Not before: a quit the user
// calls off leaves them open.
void quitClosingDialogs() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) dialog->reject();
  }
  QCoreApplication::quit();
}

}  // namespace

void AppDelegate::quitApplication() {
  // A second quit while the first waits goes without waiting.
  if (m_quitWaits.isValid()) {
    m_quitWithoutWaiting = true;
    quitClosingDialogs();
    return;
  }
  // A start from now on goes on by itself.
  stopHandOvers();
  // The quit's one bound for every save begins now, the window's wait for
  // the preferences' lock included.
  m_quitDeadline = m_clock() + BackgroundWriter::kQuitPatience;
  const std::shared_ptr<BrowserPreferences>& preferences = m_workspace->preferences();
  const std::shared_ptr<SettingsStore> storage = preferences ? preferences->storage() : nullptr;
  if (!storage || !storage->waitsForLock()) {
    quitClosingDialogs();
    return;
  }
  // Choices wait for another process's lock: the window says which, and the
  // quit waits a little for the lock instead of losing them silently.
  m_quitWaits.start();
  if (BrowserWindowController* active = m_workspace->activeController()) {
    const QString notice = preferences->unsavedNotice(true).value_or(QString());
    // Over the window's save panel when one holds it (the quit's key answers
    // there too), which stays open unless the quit goes ahead.
    QWidget* parent = active->browserWindow().dialogParent();
    if (QWidget* held = ModalChildren::of(parent)) parent = held;
    m_quitNotice = KivoDialog::show(
        parent, PreferencesTheme::of(preferences),
        QStringLiteral("Ayarlar kaydedilmeyi bekliyor"), notice,
        QStringLiteral("Kilit %1 saniye içinde kalkarsa ayarlar kaydedilip Kivo kapanacak; kalkmazsa bu ayarlar "
                       "kaydedilmeden kapanacak.")
            .arg(kSettingsPatience.count() / 1000),
        QStringLiteral("Beklemeden kapat"), true, QStringLiteral("Vazgeç"), [this] {
          m_quitWithoutWaiting = true;
          quitClosingDialogs();
        });
    // A question that waits, not one that throws anything away.
    if (auto* card = m_quitNotice ? qobject_cast<KivoDialogCard*>(m_quitNotice->content()) : nullptr) {
      card->setHeaderSymbol(QStringLiteral("clock"));
    }
    m_quitNoticeShown = !m_quitNotice.isNull();
    // The notice's going is noticed at once, not at the next try.
    if (m_quitNotice) {
      connect(m_quitNotice, &QObject::destroyed, this, [this] { pollSettingsBeforeQuit(); }, Qt::QueuedConnection);
    }
  }
  pollSettingsBeforeQuit();
}

void AppDelegate::pollSettingsBeforeQuit() {
  if (!m_quitWaits.isValid() || m_quitWithoutWaiting) return;
  // The notice went without its confirmation: the user stays, and the store
  // goes on trying by itself.
  if (m_quitNoticeShown && m_quitNotice.isNull()) {
    m_quitWaits.invalidate();
    m_quitDeadline.reset();
    m_quitNoticeShown = false;
    // No quit is under way any more: the next session signal quits in
    // order again, as the first one would have.
    QuitSignals::quitCancelled();
    resumeHandOvers();
    Q_EMIT quitCancelled();
    return;
  }
  // The saves run on the store's worker; the window goes on serving while
  // one waits for the disk.
  const std::shared_ptr<SettingsStore> storage = m_workspace->preferences()->storage();
  if (storage->trySaveBeforeQuit() || settingsPatienceLeft().count() == 0) {
    // The notice goes because the quit goes on, not because the user stays.
    m_quitNoticeShown = false;
    if (m_quitNotice) m_quitNotice->close();
    quitClosingDialogs();
    return;
  }
  QTimer::singleShot(std::chrono::milliseconds(100), this, [this] { pollSettingsBeforeQuit(); });
}

std::chrono::milliseconds AppDelegate::settingsPatienceLeft() const {
  if (m_quitWithoutWaiting) return std::chrono::milliseconds(0);
  if (!m_quitWaits.isValid()) return kSettingsPatience;
  const qint64 left = kSettingsPatience.count() - m_quitWaits.elapsed();
  return std::chrono::milliseconds(std::max<qint64>(0, left));
}

void AppDelegate::quitOnSessionSignals() {
  // The handlers are usually in place since the start of main; a signal that
  // came meanwhile waits in their pipe and quits once the event loop runs.
  QuitSignals* signals = QuitSignals::install();
  if (!signals) {
    ErrorLine::write(QStringLiteral("oturum sinyalleri yakalanamadı; SIGTERM, SIGINT ve SIGHUP Kivo'yu hemen sonlandırır."));
    return;
  }
  connect(signals, &QuitSignals::quitRequested, this, [this] { quitApplication(); });
}

namespace {

// `sentence` with its first letter a capital, in Turkish ("i" becomes
// "İ"), as it stands after another sentence.
QString withTurkishCapital(const QString& sentence) {
  if (sentence.isEmpty()) return sentence;
  const QChar first = sentence.at(0);
  const QString capital = first == u'i' ? QStringLiteral("İ") : QString(first.toUpper());
  return capital + sentence.mid(1);
}

}  // namespace

QList<UnmadeSave> AppDelegate::finishSavesBeforeQuit(BrowserPreferences* preferences,
                                                     const QList<std::shared_ptr<BrowsingProfile>>& profiles,
                                                     std::chrono::milliseconds patience,
                                                     BackgroundWriter::Deadline deadline,
                                                     FilePanelMemory* panels) {
  // A preferences' save that failed before starts again now, beside the
  // lists' last saves; the preferences are waited for last, so that the
  // lists' saves that only the quit asks for get the most of the wait.
  // The background jobs (fetches, renders, a read of the history's copies
  // for the clear question) are asked to end and let go at once, so that
  // they end while the saves run.
  BackgroundWork::letGo();
  const std::shared_ptr<SettingsStore> storage = preferences ? preferences->storage() : nullptr;
  if (storage && std::chrono::steady_clock::now() < deadline) storage->trySaveBeforeQuit();
  QList<UnmadeSave> unmade;
  // Every profile, the private ones too: the quit closes their windows
  // before this runs, and the jobs their closing cancelled would otherwise
  // leave their staging files, with no event loop left to remove them.
  for (const std::shared_ptr<BrowsingProfile>& profile : profiles) unmade << profile->finishSaves(deadline);
  if (preferences) {
    if (std::optional<UnmadeSave> settings = preferences->finishSavesBeforeQuit(patience, deadline)) {
      unmade << std::move(*settings);
    }
  }
  // What the file panels showed last, within the same bound.
  if (panels && !panels->finishBy(deadline)) {
    UnmadeSave panelsLate;
    panelsLate.file = UserFolders::shownPath(panels->file());
    unmade << std::move(panelsLate);
  }
  // Everything that left the main thread and that no owner waits for any
  // more ends within the same bound, in one wait: the background jobs, the
  // downloads the shutdowns let go, and the work a closed window left
  // running (a private window's download whose last flush runs). What a
  // slow disk still holds then is named, and the staging files of the
  // downloads given up go at once.
  const QStringList givenUp = OwnedWork::giveUpAfter(deadline);
  // One line says it all: the saves that failed and why, those still
  // running, the work given up, and the sessions that never came to own
  // their profile.
  QStringList failed;
  QStringList late;
  for (const UnmadeSave& save : std::as_const(unmade)) {
    if (save.failure) {
      failed << *save.failure;
    } else {
      late << save.file;
    }
  }
  QStringList sentences;
  if (!failed.isEmpty()) {
    sentences << QStringLiteral("şu dosyaların son kaydı yapılamadı: %1.").arg(failed.join(QStringLiteral("; ")));
  }
  if (!late.isEmpty()) {
    sentences << QStringLiteral("şu dosyaların son kaydı beklenenden uzun sürdü: %1; Kivo onları beklemeden "
                                "kapanıyor.")
                     .arg(late.join(QStringLiteral(", ")));
  }
  if (!givenUp.isEmpty()) {
    sentences << QStringLiteral("şunlar beklenenden uzun sürdü: %1; Kivo onları beklemeden kapanıyor.")
                     .arg(givenUp.join(QStringLiteral(", ")));
  }
  for (const std::shared_ptr<BrowsingProfile>& profile : profiles) {
    if (const std::optional<QString> session = profile->unsavedSession()) sentences << *session;
  }
  if (!sentences.isEmpty()) {
    QString line = sentences.takeFirst();
    for (const QString& sentence : std::as_const(sentences)) line += QLatin1Char(' ') + withTurkishCapital(sentence);
    ErrorLine::write(line);
  }
  return unmade;
}

AppDelegate::~AppDelegate() {
  removeSuiteSettings();
}

void AppDelegate::removeSuiteSettings() {
  if (m_suiteSettings) m_suiteSettings->removeAll();
  m_suiteSettings = nullptr;
  m_suiteFolder = nullptr;
}

void AppDelegate::startNormal() {
  // Every window gets the menus, with its own bar and shortcuts.
  m_workspace->onWindowCreated = [this](BrowserWindowController& controller) {
    new ApplicationMenus(*this, &controller.browserWindow(), &controller.model());
  };
  auto model = std::make_shared<BrowserModel>(m_workspace->preferences(), nullptr, std::nullopt, m_workspace->profile());
  if (m_plan.previewAppearance) m_workspace->preferences()->setPreviewAppearance(*m_plan.previewAppearance);
  if (m_plan.devtools) model->setDevToolsVisible(true);
  m_first = m_workspace->newWindow(model, std::nullopt, false);
}

void AppDelegate::startRouteAndSnapshot() {
  if (m_plan.route && m_first) m_first->model().navigate(*m_plan.route);
  if (m_plan.snapshotPath) {
    // The delays are the least the picture waits; on a slow machine the
    // page may take longer to load and to be laid out at the window's width.
    QTimer::singleShot(kSnapshotDelay, this, [this] { whenShown([this] { snapshotAfterDelay(); }); });
  }
}

void AppDelegate::whenShown(std::function<void()> then) {
  QElapsedTimer clock;
  clock.start();
  pollShown(clock, false, std::move(then));
}

void AppDelegate::pollShown(QElapsedTimer clock, bool settledBefore, std::function<void()> then) {
  BrowserWindowController* active = m_workspace->activeController();
  const bool settled = active && SnapshotMoment::pageSettled(*active);
  // Settled on two looks a loop turn apart: what the first look found has
  // had its layout requests and updates handled by the second.
  if (!active || (settled && settledBefore) || clock.elapsed() >= kShownLimit.count()) {
    then();
    return;
  }
  QTimer::singleShot(settled ? std::chrono::milliseconds(0) : std::chrono::milliseconds(50), this,
                     [this, clock, settled, then = std::move(then)]() mutable {
                       pollShown(clock, settled, std::move(then));
                     });
}

void AppDelegate::snapshotAfterDelay() {
  // With the developer tools asked for, the first "h1" is inspected, so the
  // picture shows its box and its node.
  if (m_plan.devtools) {
    if (BrowserWindowController* active = m_workspace->activeController()) {
      BrowserModel& model = active->model();
      if (const std::optional<PageDocument> document = model.currentDocument(); document && document->nodes) {
        for (const InspectedNode& node : *document->nodes) {
          if (node.name == QLatin1String("h1")) {
            model.inspect(node.id);
            break;
          }
        }
      }
    }
  }
  QTimer::singleShot(kSnapshotSettle, this, [this] { whenShown([this] { takeSnapshot(); }); });
}

void AppDelegate::takeSnapshot() {
  BrowserWindowController* active = m_workspace->activeController();
  if (!active) {
    finishSnapshot(QStringLiteral("no browser window is open"));
    return;
  }
  finishSnapshot(writeSnapshot(active->browserWindow(), *m_plan.snapshotPath));
}

void AppDelegate::finishSnapshot(const std::optional<QString>& failure) {
  if (failure) {
    printLine(QStringLiteral("Snapshot failed: ") + *failure);
  } else {
    printLine(QStringLiteral("Snapshot saved: ") + *m_plan.snapshotPath);
  }
  if (m_plan.exitAfterSnapshot) QCoreApplication::exit(failure ? 1 : 0);
}

std::optional<QString> AppDelegate::writeSnapshot(QWidget& window, const QString& path) {
  const QPixmap picture = window.grab();
  if (picture.isNull()) return QStringLiteral("the window could not be drawn");
  // The picture appears under its name whole or not at all.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  QImageWriter writer(&file, "png");
  if (!writer.write(picture.toImage())) {
    file.cancelWriting();
    return writer.errorString();
  }
  if (!file.commit()) return file.errorString();
  return std::nullopt;
}

void AppDelegate::shutDownProfiles() {
  stopHandOvers();
  // One bounded wait for every store's last save: a disk that hangs must
  // not keep the application from ending. A quit from the last window's
  // close waits for the preferences' lock here, with no window left to tell.
  // The wait began with the quit, also one that waited for the
  // preferences' lock in the window first. A profile that never came to own
  // its folder (another Kivo kept it) saved nothing of its session: the
  // quit's line says so.
  const BackgroundWriter::Deadline deadline = m_quitDeadline.value_or(m_clock() + BackgroundWriter::kQuitPatience);
  finishSavesBeforeQuit(m_workspace->preferences().get(), m_workspace->profiles(), settingsPatienceLeft(), deadline,
                        &m_workspace->filePanelMemory());
}
