// The main of every application unit test: a widget application on the
// offscreen platform, because font metrics and the kit's widgets need one, in
// a home folder of the run's own (made here and removed at the end), so that
// no test reads or writes the user's settings, profile or caches.
#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include "platform/display_platform.h"
#include "platform/owned_work.h"
#include "support/kivo_version.h"
#include "support/test_listener.h"
#include "support/throwaway_home.h"

namespace {

// No work a test let go runs on into the next test (or past the folders the
// test made): the end of each test waits for it. Work that a fault keeps
// running fails the test once the watchdog ends the wait, naming it.
class LetGoWorkCheck : public testing::EmptyTestEventListener {
public:
  static constexpr std::chrono::minutes kWatchdog{2};

  void OnTestEnd(const testing::TestInfo&) override {
    if (OwnedWork::allEndedBy(std::chrono::steady_clock::now() + kWatchdog)) return;
    const QStringList names = OwnedWork::giveUpAfter(std::chrono::steady_clock::now());
    ADD_FAILURE() << "work the test let go still runs: " << names.join(QStringLiteral(", ")).toStdString();
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Before anything can read the home folder or write into it; it outlives
  // the application object and whatever that leaves to be written at its end.
  const kivo_testing::ThrowawayHome home;
  if (!home) {
    std::fprintf(stderr, "%s: %s\n", argv[0], home.problem().c_str());
    return 1;
  }
  // Offscreen unless the run names a platform (the X11 entries do); a display
  // that does not answer fails the run with one line instead of Qt's abort.
  DisplayPlatform::Start start(argv[0], DisplayPlatform::Need::Offscreen);
  if (!start) return 1;
  // A renderer that dies must never take the test process with it.
  std::signal(SIGPIPE, SIG_IGN);
  // Qt's and Kivo's own files go to the test-mode folders, inside that home.
  QStandardPaths::setTestModeEnabled(true);
  QApplication application(argc, argv);
  start.end();
  // Qt finds the folder of its settings (where the file panels keep their
  // recent folders) once per process: found here, it is the throwaway
  // home's, whatever home a test names for a while.
  { const QSettings settings(QSettings::UserScope, QStringLiteral("QtProject")); }
  QApplication::setApplicationVersion(QStringLiteral(KIVO_VERSION));
  testing::InitGoogleTest(&argc, argv);
  kivo_testing::installSkippedRunMarker();
  testing::UnitTest::GetInstance()->listeners().Append(new LetGoWorkCheck);
  return RUN_ALL_TESTS();
}
