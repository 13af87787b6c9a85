// The program entry: the command line, the platform choice, the application
// object, then the start-up dispatch over the command line's plan. Suites
// that need no window run on a worker thread (the smoke and home suites on
// the main thread) and end the process with their result line.
#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/error_line.h"
#include "chrome/app_delegate.h"
#include "chrome/browser_workspace.h"
#include "chrome/start_hand_over.h"
#include "chrome/start_plan.h"
#include "platform/child_process.h"
#include "platform/display_platform.h"
#include "platform/qt_translations.h"
#include "platform/quit_signals.h"
#include "platform/user_folders.h"
#include "platform/owned_work.h"
#include "network/network_error.h"
#include "network/network_transport.h"
#include "profile/browsing_profile.h"
#include "selftests/home_feature_tests.h"
#include "selftests/interaction_tests.h"
#include "selftests/network_tests.h"
#include "selftests/quit_tests.h"
#include "selftests/self_tests.h"
#include "selftests/tab_interaction_tests.h"
#include "selftests/window_interaction_tests.h"
#include "support/kivo_version.h"

namespace {

// Ends the process at once with the suite's failure line; the ordinary quit
// path does not run, so a check's worker thread cannot hold the exit up.
[[noreturn]] void failRun(const char* prefix, const std::string& description) {
  const std::string line = std::string(prefix) + description + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

// The worker of a windowless suite. It is joined before main returns, so
// nothing it still owns is destroyed after the application object is gone.
std::thread suiteWorker;

// Runs the event loop, then waits for the suite's worker to end.
int runUntilQuit(QApplication& application) {
  const int status = application.exec();
  if (suiteWorker.joinable()) suiteWorker.join();
  return status;
}

// Runs a windowless suite on a worker thread and reports on the main thread:
// the success line and an ordinary quit, or the failure line and status 1.
void startWindowlessSuite(std::function<void()> suite, const char* successLine, const char* failurePrefix) {
  QTimer::singleShot(0, qApp, [suite = std::move(suite), successLine, failurePrefix] {
    suiteWorker = std::thread([suite, successLine, failurePrefix]() mutable {
      std::exception_ptr failure;
      try {
        suite();
      } catch (...) {
        failure = std::current_exception();
      }
      // Whatever the suite holds goes on this thread, before the main
      // thread is told to quit.
      suite = nullptr;
      QMetaObject::invokeMethod(
          qApp,
          [failure, successLine, failurePrefix] {
            if (failure) failRun(failurePrefix, diagnosticMessage(failure).toStdString());
            if (successLine) std::printf("%s\n", successLine);
            std::fflush(stdout);
            QCoreApplication::quit();
          },
          Qt::QueuedConnection);
    });
  });
}

// The normal start: the first window, then an in-window suite or the route
// and the snapshot; returns the event loop's status once the delegate has
// gone. A start that keeps its session in the profile takes, while it owns
// the profile, the starts for its `display` that later ones hand over at
// `handOverPath`, first those that came while it started (`arrival`).
int runNormalStart(QApplication& application, const StartPlan& plan, const QByteArray& handOverPath,
                   const DisplayPlatform::Display& display, StartHandOver::Arrival arrival) {
  AppDelegate delegate(plan, std::move(arrival.lock));
  delegate.startNormal();
  if (StartHandOver::mayHandOver(plan)) {
    delegate.listenForHandOvers(handOverPath, display, std::move(arrival.listening));
  }
  // From here a session signal, also one that came during the start, quits
  // as Ctrl+Q does.
  delegate.quitOnSessionSignals();
  // An in-window suite drives the first window; its end ends the process.
  const auto runSuite = [&delegate](SuiteTask suite, const char* successLine, const char* failurePrefix) {
    SuiteTask::start(std::move(suite), [&delegate, successLine, failurePrefix](std::exception_ptr failure) {
      if (failure) {
        delegate.removeSuiteSettings();
        failRun(failurePrefix, diagnosticMessage(failure).toStdString());
      }
      std::printf("%s\n", successLine);
      std::fflush(stdout);
      QCoreApplication::quit();
    });
  };
  BrowserWindowController* first = delegate.firstController();
  switch (plan.suite) {
    case InWindowSuite::WindowInteraction:
      runSuite(runWindowInteractionTests(delegate.workspace()),
               "Kivo macOS: window detachment, merging, focus and transfer checks passed.",
               "Kivo window interaction test failed: ");
      return application.exec();
    case InWindowSuite::TabInteraction:
      runSuite(runTabInteractionTests(first->model(), first->browserWindow()),
               "Kivo macOS: tab dragging, overflow and full-screen checks passed.",
               "Kivo tab interaction test failed: ");
      return application.exec();
    case InWindowSuite::Interaction:
      runSuite(runInteractionTests(first->model(), first->browserWindow()),
               "Kivo macOS: native shortcuts and custom menu interaction checks passed.",
               "Kivo interaction test failed: ");
      return application.exec();
    case InWindowSuite::QuitDuringRender:
      runSuite(runQuitTests(first->model(), first->browserWindow(), plan.quitPage, plan.quitByClosing),
               "Kivo macOS: quitting while a page renders checks passed.", "Kivo quit test failed: ");
      return application.exec();
    case InWindowSuite::None:
      break;
  }
  delegate.startRouteAndSnapshot();
  return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
  // The command line is read before anything starts: --help and --version
  // answer, and a line that cannot be followed is reported, with no display
  // needed, no window opened and no profile folder made.
  QList<QByteArray> arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QByteArray(argv[i]));
  if (const std::optional<QString> text = StartPlans::informationText(arguments)) {
    std::fputs(text->toLocal8Bit().constData(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  const StartPlan plan = StartPlans::decide(arguments);
  if (plan.usageError) {
    const QByteArray line = "Kivo: " + plan.usageError->toLocal8Bit() + "\n";
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    return 2;
  }
  // The suites read their own flags from the whole command line.
  QStringList commandLine;
  for (const QByteArray& argument : arguments) commandLine.append(QString::fromUtf8(argument));
  StartPlans::keepCommandLine(commandLine);
  // Qt is handed only its own options, so that an address, a flag's value
  // or what follows "--" is never read as one of them. The application
  // object keeps this list for its whole life.
  std::vector<char*> qtArgv{argv[0]};
  for (const qsizetype at : plan.qtArguments) qtArgv.push_back(argv[at]);
  int qtArgc = static_cast<int>(qtArgv.size());
  qtArgv.push_back(nullptr);
  // The user's folders are settled before anything reads them: without a
  // home folder there is nowhere to keep the profile.
  if (const std::optional<std::string> problem = UserFolders::settleEnvironment()) {
    const std::string line = "Kivo: " + *problem + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 1;
  }
  // A start on a profile that a running Kivo owns goes to that Kivo, which
  // opens a window for it on the same display; where none takes it, the
  // start goes on by itself. The Kivo that listens already is tried first,
  // before anything is opened or made, and before the signals are caught, so
  // that an interrupt ends a start that waits.
  const std::vector<std::string> qtOptions(qtArgv.begin() + 1, qtArgv.end() - 1);
  const DisplayPlatform::Display display = DisplayPlatform::displayOf(DisplayPlatform::Environment::current(qtOptions));
  const bool mayHandOver = StartHandOver::mayHandOver(plan);
  // The socket's path is read from the session's runtime folder, before the
  // display's start may give Qt one of its own.
  const QByteArray handOverPath = mayHandOver ? StartHandOver::socketPath() : QByteArray();
  const HandOverSocket::Request handOverRequest = StartHandOver::requestOf(arguments, display);
  StartHandOver::FirstTry firstTry;
  if (mayHandOver) {
    firstTry = StartHandOver::handOverAtOnce(handOverRequest, handOverPath);
    if (firstTry.handedOver) return 0;
    if (firstTry.problem) ErrorLine::write(*firstTry.problem);
  }
  // A renderer that dies mid-answer must never take the application with it.
  ChildProcess::ignoreBrokenPipe();
  // A log-out, `kill` or a closed terminal quits as Ctrl+Q does, also when it
  // comes while the display, the application or the profile is still being
  // opened: the request waits until the first window can quit. The suites
  // without a window keep the signals' default action.
  if (!plan.windowless()) QuitSignals::installHandlers();
  // A windowless suite needs no display; any other start does. A display
  // that is missing or does not answer ends the start with one line.
  const DisplayPlatform::Need need =
      plan.windowless() ? DisplayPlatform::Need::DisplayOrOffscreen : DisplayPlatform::Need::Display;
  DisplayPlatform::Start start("Kivo", need, "offscreen", qtOptions);
  if (!start) return 1;
  QApplication application(qtArgc, qtArgv.data());
  start.end();
  QtTranslations::installTurkish();
  QApplication::setApplicationName(QStringLiteral("Kivo"));
  QApplication::setApplicationVersion(QStringLiteral(KIVO_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral(KIVO_APP_ID));

  switch (plan.mode) {
    // The home feature suite runs on the main thread and prints its own
    // success line.
    case StartMode::HomeTest:
      try {
        runHomeFeatureTests();
      } catch (...) {
        failRun("Kivo home test failed: ", diagnosticMessage(std::current_exception()).toStdString());
      }
      std::fflush(stdout);
      return 0;
    // The smoke suite runs synchronously on the main thread, before any
    // window exists.
    case StartMode::SelfTest:
      try {
        runSelfTests();
      } catch (...) {
        failRun("Kivo self-test failed: ", diagnosticMessage(std::current_exception()).toStdString());
      }
      std::printf("%s\n", "Kivo macOS: all smoke checks passed.");
      std::fflush(stdout);
      return 0;
    case StartMode::NetworkTest: {
      const QUrl base = plan.networkBase;
      const bool tlsFixture = plan.tlsFixture;
      startWindowlessSuite([base, tlsFixture] { runNetworkTests(base, tlsFixture); }, nullptr,
                           "Kivo network test failed: ");
      return runUntilQuit(application);
    }
    case StartMode::IntegrationTest:
      startWindowlessSuite(runAsyncTests, "Kivo macOS: async navigation and resize checks passed.",
                           "Kivo integration test failed: ");
      return runUntilQuit(application);
    case StartMode::Normal:
      break;
  }
  // The normal start takes the profile, and listens for the later starts
  // from then on, before its first window; where a Kivo that holds the
  // profile starts or quits meanwhile, it hands its line over after all or
  // goes on by itself.
  StartHandOver::Arrival arrival;
  if (mayHandOver) {
    arrival = StartHandOver::arrive(handOverRequest, BrowsingProfile::directory(), handOverPath, firstTry.tryAgain);
    if (arrival.problem) ErrorLine::write(*arrival.problem);
    if (const std::optional<QString> problem = StartHandOver::socketProblem(); handOverPath.isEmpty() && problem) {
      ErrorLine::write(*problem);
    }
    if (arrival.handedOver) return 0;
  }
  // What the quit gave up on (a save or a read on a disk that hangs) may
  // still run once the delegate and its profiles are gone: the process then
  // ends without the destructors of statics such work may still use.
  return OwnedWork::endProcess(runNormalStart(application, plan, handOverPath, display, std::move(arrival)));
}
