// A Kivo session for the tests of the quit: the normal start's delegate on
// the profile of the test-mode folders under $HOME, with the session's
// signals handled from the start of main as the program does. It records one
// visit whose save waits until "g" arrives on standard input (a slowed disk),
// and starts two downloads into the folder given as its first argument, one
// in the normal profile ("file.bin") and one in a private window
// ("private.bin"); each receives 450,000 bytes and then waits until it is
// stopped.
//
// The second argument, when given, chooses how the session starts:
// - "slow-start": it prints "starting" before the profile opens and waits
//   there for "s" on standard input (a slow start, for a signal to come
//   during it);
// - "held-settings": another holder keeps the preferences' lock and
//   "Koyu" is chosen, so that a quit waits for the lock with its sheet;
// - "slow-settings": the same, and once the lock goes the preferences' save
//   waits until "S" arrives on standard input (a slowed disk), printing
//   "settings saving" once it waits.
//
// Standard input also carries: "q" quits as Ctrl+Q does, "w" closes every
// window (the private one first), "c" presses Escape
// on the quit's sheet, "u" lets the preferences' lock go, "p" prints "pong"
// from the main thread (whose event loop must turn for it). It prints
// "saving" once the save waits, "downloading NAME" once a download's bytes
// have arrived, "signalled N" when signal N has started a quit, "quitting"
// when a quit has begun its ending (the application's aboutToQuit, before
// the delegate waits for the profiles), "stayed" when a quit was cancelled
// and "unlocked" once the lock went. Test code only.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QUrl>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "chrome/app_delegate.h"
#include "chrome/browser_workspace.h"
#include "frame/browser_window.h"
#include "kit/kivo_dialog.h"
#include "model/browser_model.h"
#include "model/browser_preferences.h"
#include "model/settings_store.h"
#include "network/network_error.h"
#include "platform/event_wait.h"
#include "platform/file_lock.h"
#include "platform/quit_signals.h"
#include "profile/browsing_profile.h"
#include "profile/profile_files.h"

namespace {

// How long the child waits for its own set-up before it gives up: far beyond
// what it needs on a loaded machine.
constexpr std::chrono::milliseconds kPatience{120'000};

void announce(const std::string& line) {
  std::fputs((line + '\n').c_str(), stdout);
  std::fflush(stdout);
}

// The next byte of standard input; nothing at its end.
std::optional<char> readCommand() {
  char byte = 0;
  for (;;) {
    const ssize_t count = ::read(STDIN_FILENO, &byte, 1);
    if (count == 1) return byte;
    if (count == 0 || errno != EINTR) return std::nullopt;
  }
}

// The held save's permission to go on.
struct SaveGate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;

  void let() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    opened.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    opened.wait(lock, [this] { return open; });
  }
};

// A download that receives 450,000 bytes and then waits for its stop.
DownloadStore::Transfer waitingTransfer(const std::string& name) {
  return [name](const QUrl&, const QString& staging, const std::optional<QString>&, const std::optional<qint64>&,
                const DownloadStore::ProgressFunction& progress, std::stop_token stop) -> QUrl {
    constexpr qint64 kArrived = 450'000;
    // Written into the file it names, as the transport writes: a private
    // window's may be a file held open without a name.
    QFile file(staging);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(QByteArray(kArrived, 'k'));
    file.close();
    progress(kArrived, -1);
    announce("downloading " + name);
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    stopped.wait(lock, stop, [] { return false; });
    throw NetworkError::cancellation();
  };
}

// Presses Escape on the quit's sheet, wherever it shows.
void cancelQuitSheet() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    for (KivoDialogCard* card : window->findChildren<KivoDialogCard*>()) {
      if (card->title() != QStringLiteral("Ayarlar kaydedilmeyi bekliyor")) continue;
      announce("sheet " + card->headerSymbol().toStdString());
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::sendEvent(card, &escape);
      return;
    }
  }
  announce("no sheet");
}

}  // namespace

int main(int argc, char** argv) {
  // As the program's main does, before anything else.
  QuitSignals::installHandlers();
  QStandardPaths::setTestModeEnabled(true);
  QApplication application(argc, argv);
  if (argc < 2 || argc > 3) {
    std::fputs("usage: kivo-quit-signal-child FOLDER [slow-start|held-settings|slow-settings]\n", stderr);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const std::string mode = argc == 3 ? argv[2] : "";
  if (mode == "slow-start") {
    announce("starting");
    if (readCommand() != 's') return 2;
  }
  // Said before the delegate's own ending runs, which waits for the held
  // save: connected first, it is heard first.
  QObject::connect(&application, &QCoreApplication::aboutToQuit, [] { announce("quitting"); });
  AppDelegate delegate{StartPlan{}};
  delegate.startNormal();
  delegate.quitOnSessionSignals();
  QObject::connect(QuitSignals::install(), &QuitSignals::quitRequested,
                   [](int signal) { announce("signalled " + std::to_string(signal)); });
  QObject::connect(&delegate, &AppDelegate::quitCancelled, [] { announce("stayed"); });

  // Another holder of the preferences' lock (a lock of its own open file),
  // and a choice that waits for it.
  FileLock heldSettings;
  SaveGate settingsSave;
  if (mode == "held-settings" || mode == "slow-settings") {
    const std::shared_ptr<BrowserPreferences>& preferences = delegate.workspace().preferences();
    if (mode == "slow-settings") {
      preferences->storage()->setWriter([&settingsSave](const QByteArray& bytes, const QString& path) {
        announce("settings saving");
        settingsSave.wait();
        ProfileFiles::write(bytes, path);
      });
    }
    const QString lockFile = preferences->storage()->lockFile();
    QDir().mkpath(QFileInfo(lockFile).absolutePath());
    heldSettings = FileLock::take(lockFile);
    if (!heldSettings.held()) {
      std::fputs("kivo-quit-signal-child: the preferences' lock cannot be held\n", stderr);
      return 2;
    }
    preferences->setAppearance(BrowserAppearance::Dark);
    // The save that finds the lock held may report back later.
    if (!runEventsUntil([&] { return preferences->storage()->waitsForLock(); }, kPatience)) {
      std::fputs("kivo-quit-signal-child: the choice does not wait for the lock\n", stderr);
      return 2;
    }
  }

  SaveGate save;
  BrowsingProfile& profile = *delegate.workspace().profile();
  profile.history().setFileWriter([&save](const QByteArray& bytes, const QString& path) {
    announce("saving");
    save.wait();
    ProfileFiles::write(bytes, path);
  });
  profile.downloads().setTransfer(waitingTransfer("file.bin"));
  profile.downloads().start(QUrl(QStringLiteral("https://example.com/file.bin")),
                            QUrl::fromLocalFile(folder + QStringLiteral("/file.bin")));
  profile.history().record(QStringLiteral("https://example.com/visited"), QStringLiteral("Ziyaret"),
                           profile.history().revision());
  BrowserWindowController* privateWindow = delegate.workspace().newWindow(nullptr, std::nullopt, true);
  DownloadStore& privateDownloads = privateWindow->model().profile()->downloads();
  privateDownloads.setTransfer(waitingTransfer("private.bin"));
  privateDownloads.start(QUrl(QStringLiteral("https://example.com/private.bin")),
                         QUrl::fromLocalFile(folder + QStringLiteral("/private.bin")));

  // The commands, read on a thread of their own: the held save waits for
  // one while the main thread may be waiting for that save.
  std::thread([&] {
    while (const std::optional<char> command = readCommand()) {
      if (*command == 'g') save.let();
      if (*command == 'S') settingsSave.let();
      const auto onMainThread = [&](std::function<void()> action) {
        QMetaObject::invokeMethod(&application, std::move(action), Qt::QueuedConnection);
      };
      if (*command == 'q') onMainThread([&] { delegate.quitApplication(); });
      if (*command == 'w') {
        onMainThread([&] {
          for (BrowserWindowController* window : delegate.workspace().windowsFrontToBack()) {
            window->browserWindow().close();
          }
        });
      }
      if (*command == 'c') onMainThread(cancelQuitSheet);
      if (*command == 'p') onMainThread([] { announce("pong"); });
      if (*command == 'u') {
        onMainThread([&] {
          heldSettings = FileLock();
          announce("unlocked");
        });
      }
    }
  }).detach();
  return application.exec();
}
