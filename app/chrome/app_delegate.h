// The application's normal start and its ending: the one workspace, the first
// window with its options, the route, the PNG snapshot of the active window,
// and the orderly quit (from the menu, the last window's close, or a signal
// of the session): the preferences saved, waiting a bounded time for another
// process's lock and saying what stayed unsaved, every profile's downloads
// recorded and its history's last save made, all within one bounded wait.
// The start-up dispatch over the suites is the program entry's; it hands the
// normal start here. Main thread.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "chrome/application_menus.h"
#include "chrome/start_plan.h"
#include "platform/display_platform.h"
#include "platform/hand_over_socket.h"
#include "profile/background_writer.h"
#include "profile/quit_saves.h"

class BrowserPreferences;
class BrowserWindowController;
class BrowsingProfile;
class FilePanelMemory;
class KivoPanel;
class ProfileLock;
class SettingsStore;
class BrowserWorkspace;
class QTemporaryDir;
class QWidget;

class AppDelegate : public QObject, public MenuTarget {
  Q_OBJECT

public:
  // The least the snapshot waits, and how long it waits at most for the
  // page to load and be laid out at the window's width: a bound that only a
  // page that never finishes reaches.
  static constexpr std::chrono::milliseconds kSnapshotDelay{2000};
  static constexpr std::chrono::milliseconds kSnapshotSettle{200};
  static constexpr std::chrono::milliseconds kShownLimit{60000};
  // How long a quit waits for another process to let go of the preferences'
  // lock when choices are still unsaved.
  static constexpr std::chrono::milliseconds kSettingsPatience{5000};

  // `profileLock`: the profile's lock when the start took it already
  // (StartHandOver::arrive), which the normal profile then holds.
  explicit AppDelegate(StartPlan plan, std::shared_ptr<ProfileLock> profileLock = nullptr, QObject* parent = nullptr);
  ~AppDelegate() override;

  // Opens the first window as the plan says: the profile (one that writes no
  // files for snapshots and suites), the preview appearance, the developer
  // tools, the menus, the window itself.
  void startNormal();
  // Navigates the first window to the route and schedules the snapshot, when
  // the plan has them.
  void startRouteAndSnapshot();

  BrowserWorkspace& workspace() const { return *m_workspace; }

  // Takes the starts handed over at `socketPath` (StartHandOver) for the
  // display its windows show on, `display`, while this Kivo owns its
  // profile: from now on, or once it has taken the folder over from the
  // Kivo that had it; first through `early`, the socket the start made
  // before it tried to take the profile, when it made one, whose queue
  // holds the starts that came meanwhile. A quit stops listening when it
  // begins (a start then goes on by itself), and one called off listens
  // again.
  void listenForHandOvers(const QByteArray& socketPath, DisplayPlatform::Display display,
                          HandOverSocket::Listening early = {});
  bool listensForHandOvers() const;
  // Does what a handed-over command line asks of a normal start in a new
  // normal window, which takes the keyboard; false, doing nothing, for a
  // line a start does not hand over or while a quit is under way.
  bool openHandedOver(const QList<QByteArray>& arguments);

  // Removes the settings store a suite ran with, if any; the suites' own
  // failure path ends the process without destructors.
  void removeSuiteSettings();
  BrowserWindowController* firstController() const { return m_first; }

  // Writes a PNG of `window` to `path` through a temporary file beside it;
  // the error's description when that fails.
  static std::optional<QString> writeSnapshot(QWidget& window, const QString& path);

  // MenuTarget: the menus of every window act through the workspace.
  BrowserModel* activeModel() const override;
  void openNewWindow(bool privateMode) override;
  QWidget* aboutDialogParent() const override;
  void hideApplication() override;
  // Starts the orderly quit. With choices waiting for the preferences' lock
  // the window says which, and the quit follows once they are saved, after
  // kSettingsPatience, or at once when the user asks (or cancels it).
  void quitApplication() override;

  // Makes SIGTERM, SIGINT and SIGHUP start the orderly quit, also one that
  // came during the start; a second one while the quit is under way ends the
  // process at once. Call once the first window can quit.
  void quitOnSessionSignals();

  // The clock the quit counts its bound by: the steady clock unless a test
  // sets its own.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  void setQuitClock(Clock clock) { m_clock = std::move(clock); }

  // The quit's last saves, all bounded by `deadline` together: every
  // profile's (BrowsingProfile::finishSaves) and, last, the preferences'
  // (BrowserPreferences::finishSavesBeforeQuit, waiting up to `patience` for
  // another process's lock; null `preferences` has none), the writes of
  // what the file panels showed (`panels`, when given), then the end of the
  // work that left the main thread and that no owner waits for any more: the
  // background work is let go (BackgroundWork::letGo) and all of it waited
  // for at once (OwnedWork::giveUpAfter). A disk that hangs
  // does not keep the quit from ending. Writes one line on standard error
  // that names every file whose last save failed, with why, every one
  // still running at the deadline and every background job given up, and
  // says for a profile that never came to own its folder that its session
  // was not kept; returns the files not saved, in the order they were
  // waited for.
  static QList<UnmadeSave> finishSavesBeforeQuit(BrowserPreferences* preferences,
                                                 const QList<std::shared_ptr<BrowsingProfile>>& profiles,
                                                 std::chrono::milliseconds patience,
                                                 BackgroundWriter::Deadline deadline,
                                                 FilePanelMemory* panels = nullptr);

Q_SIGNALS:
  // The quit that waited for the preferences' lock was cancelled: the user
  // stays, and the next quit, by a signal too, starts over.
  void quitCancelled();

private:
  void snapshotAfterDelay();
  void takeSnapshot();
  void finishSnapshot(const std::optional<QString>& failure);
  // Runs `then` once the active window shows its page finished and laid out
  // at the window's width (SnapshotMoment), or after kShownLimit.
  void whenShown(std::function<void()> then);
  void pollShown(QElapsedTimer clock, bool settledBefore, std::function<void()> then);
  // At quit: ends every profile's downloads and waits for its history's
  // last save.
  void shutDownProfiles();
  // Tries the waiting save again until it is made or the quit's patience is
  // spent, then quits.
  void pollSettingsBeforeQuit();
  // The patience left to the quit's wait for the preferences' lock.
  std::chrono::milliseconds settingsPatienceLeft() const;
  // Starts or stops the listener of listenForHandOvers().
  void resumeHandOvers();
  void stopHandOvers();

  StartPlan m_plan;
  // A suite's settings store and the temporary folder that holds it.
  std::unique_ptr<QTemporaryDir> m_suiteFolder;
  std::shared_ptr<SettingsStore> m_suiteSettings;
  std::unique_ptr<BrowserWorkspace> m_workspace;
  BrowserWindowController* m_first = nullptr;
  // The quit that waits for the preferences' lock: since when (invalid while
  // no quit waits), and its notice in the window.
  QElapsedTimer m_quitWaits;
  // The end of the quit's wait for every save, from the moment the quit
  // began; nothing while no quit is under way.
  std::optional<BackgroundWriter::Deadline> m_quitDeadline;
  Clock m_clock = [] { return std::chrono::steady_clock::now(); };
  bool m_quitWithoutWaiting = false;
  QPointer<KivoPanel> m_quitNotice;
  bool m_quitNoticeShown = false;
  // Where starts are handed over (empty: nowhere), and the listener while
  // it listens.
  QByteArray m_handOverPath;
  DisplayPlatform::Display m_display;
  HandOverSocket::Listening m_earlyHandOvers;
  std::unique_ptr<HandOverListener> m_handOvers;
};
