#include "chrome/app_delegate.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "platform/event_wait.h"
#include "platform/temporary_folder.h"

namespace {

constexpr std::chrono::milliseconds kWatchdog{120'000};

QByteArray contents(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// The session's signals: each starts the quit that Ctrl+Q starts, while a
// save is held open by a slowed writer and a download runs; a second one
// ends the process at once.
struct SignalCase {
  const char* name;
  int signal;
  bool twice;
  // A signal the child starts with ignored (nohup), sent first: it must stay
  // ignored, so that `signal` alone starts the quit.
  int ignoredAtStart = 0;
};

class QuitOnSignals : public testing::TestWithParam<SignalCase> {};

TEST_P(QuitOnSignals, EndTheSessionInOrderOrAtOnceWhenRepeated) {
  const SignalCase& c = GetParam();
  const TemporaryFolder home(QStringLiteral("kivo-signal-home-"));
  const TemporaryFolder downloads(QStringLiteral("kivo-signal-downloads-"));
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home.path());
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  if (c.ignoredAtStart) {
    const int ignored = c.ignoredAtStart;
    child.setChildProcessModifier([ignored] { ::signal(ignored, SIG_IGN); });
  }
  child.start(QStringLiteral(KIVO_QUIT_SIGNAL_CHILD), {downloads.path()});
  ASSERT_TRUE(child.waitForStarted());

  // Reads the child's lines until `wanted` is among them.
  QByteArray said;
  const auto waitFor = [&](const QByteArray& wanted) {
    return runEventsUntil(
        [&] {
          said += child.readAllStandardOutput();
          return said.contains(wanted + '\n') || child.state() != QProcess::Running;
        },
        kWatchdog);
  };
  ASSERT_TRUE(waitFor("saving") && waitFor("downloading")) << said.constData();
  ASSERT_TRUE(said.contains("saving\n") && said.contains("downloading\n"))
      << said.constData() << child.readAllStandardError().constData();

  const QByteArray signalled = "signalled " + QByteArray::number(c.signal);
  if (c.ignoredAtStart) {
    ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), c.ignoredAtStart), 0);
  }
  ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), c.signal), 0);
  if (c.twice) {
    ASSERT_TRUE(waitFor(signalled)) << said.constData();
    ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), c.signal), 0);
  } else {
    // The slowed save may end now.
    child.write("g");
  }
  ASSERT_TRUE(child.waitForFinished(static_cast<int>(kWatchdog.count())));
  const QByteArray errors = child.readAllStandardError();
  if (c.twice) {
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << errors.constData();
    return;
  }
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << errors.constData();
  EXPECT_EQ(child.exitCode(), 0) << errors.constData();
  said += child.readAllStandardOutput();
  EXPECT_TRUE(said.contains(signalled + '\n')) << said.constData();

  const QDir profile(home.filePath(QStringLiteral(".qttest/share/Kivo/Profile")));
  EXPECT_TRUE(contents(profile.filePath(QStringLiteral("history.json"))).contains(R"(https:\/\/example.com\/visited)"));
  const QByteArray list = contents(profile.filePath(QStringLiteral("downloads.json")));
  EXPECT_TRUE(list.contains("\"state\":\"interrupted\"")) << list.constData();
  EXPECT_TRUE(list.contains("\"received\":450000")) << list.constData();
  // Neither a staging file nor a save's temporary file stays.
  EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
  EXPECT_EQ(profile.entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitOnSignals,
                         testing::Values(SignalCase{"Term", SIGTERM, false}, SignalCase{"Interrupt", SIGINT, false},
                                         SignalCase{"HangUp", SIGHUP, false},
                                         SignalCase{"TermTwice", SIGTERM, true},
                                         SignalCase{"TermAfterAnIgnoredHangUp", SIGTERM, false, SIGHUP}),
                         [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}  // namespace
