#include "platform/display_platform.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#ifdef KIVO_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "platform/child_process.h"
#include "platform/testing/scoped_variable.h"

namespace {

using DisplayPlatform::Need;

// Far beyond what a child needs; only a fault of the case reaches it.
constexpr std::chrono::milliseconds kWatchdog{120'000};

// Probes that answer for ":0" and "wayland-0" in /run/user/1000 only, and
// remember what they were asked.
struct FakeProbes {
  std::vector<std::string> asked;

  DisplayPlatform::Probes probes() {
    return {[this](const std::string& display) -> std::optional<std::string> {
              asked.push_back("x11 " + display);
              if (display == ":0") return std::nullopt;
              return "nobody there";
            },
            [this](const std::string& path) -> std::optional<std::string> {
              asked.push_back("wayland " + path);
              if (path == "/run/user/1000/wayland-0") return std::nullopt;
              return "nobody there";
            }};
  }
};

TEST(DisplayPlatformDecide, ChoosesThePlatformOrSaysWhyNone) {
  struct Case {
    const char* name;
    DisplayPlatform::Environment environment;
    Need need;
    std::string platform;
    std::string failure;
  };
  const std::string run = "/run/user/1000";
  const std::vector<Case> cases = {
      {"X display", {"", ":0", "", run}, Need::Display, "xcb", ""},
      {"X preferred over Wayland", {"", ":0", "wayland-0", run}, Need::Display, "xcb", ""},
      {"Wayland alone is no X display", {"", "", "wayland-0", run}, Need::Display, "",
       "no X display (set DISPLAY to XWayland's, or QT_QPA_PLATFORM=offscreen)"},
      {"Wayland alone, offscreen will do", {"", "", "wayland-0", run}, Need::DisplayOrOffscreen, "offscreen:test",
       ""},
      {"X display where nothing answers", {"", ":99", "", run}, Need::Display, "",
       "cannot open display :99 (nobody there)"},
      {"a dead display is no reason for offscreen", {"", ":99", "", run}, Need::DisplayOrOffscreen, "",
       "cannot open display :99 (nobody there)"},
      {"no display at all", {"", "", "", run}, Need::Display, "",
       "no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen)"},
      {"no display, offscreen will do", {"", "", "", run}, Need::DisplayOrOffscreen, "offscreen:test", ""},
      {"an offscreen program ignores the display", {"", ":99", "", run}, Need::Offscreen, "offscreen:test", ""},
      {"the user's offscreen stays", {"offscreen", ":99", "", run}, Need::Display, "", ""},
      {"the user's xcb is checked", {"xcb", ":99", "", run}, Need::Offscreen, "",
       "cannot open display :99 (nobody there)"},
      {"the user's xcb without DISPLAY", {"xcb", "", "", run}, Need::Display, "",
       "cannot open display (DISPLAY is not set)"},
      {"the user's xcb with options", {"xcb:nomitshm", ":0", "", run}, Need::Display, "", ""},
      {"the user's wayland defaults to wayland-0", {"wayland", "", "", run}, Need::Display, "", ""},
      {"the user's wayland without a runtime folder", {"wayland", "", "wayland-0", ""}, Need::Display, "",
       "cannot open display wayland-0 (XDG_RUNTIME_DIR is not set)"},
      {"the user's wayland on an absolute socket", {"wayland", "", "/run/user/1000/wayland-0", ""}, Need::Display,
       "", ""},
      {"the user's wayland-egl is checked", {"wayland-egl", "", "wayland-1", run}, Need::Display, "",
       "cannot open display wayland-1 (nobody there)"},
      {"a list is Qt's to try", {"wayland;xcb", ":99", "wayland-9", run}, Need::Display, "", ""},
  };
  for (const Case& c : cases) {
    FakeProbes fake;
    const DisplayPlatform::Choice choice =
        DisplayPlatform::decide(c.environment, c.need, "offscreen:test", fake.probes());
    EXPECT_EQ(choice.platform, c.platform) << c.name;
    EXPECT_EQ(choice.failure, c.failure) << c.name;
  }
}

// Two programs show their windows on the same screen exactly when their
// Displays are equal: every spelling of one X display is one, and the
// platform and its options, the screen, the host and the Wayland socket
// each make another.
TEST(DisplayPlatformDisplayOf, OneDisplayForEverySpellingAndAnotherForEveryOtherScreen) {
  const std::string run = "/run/user/1000";
  struct Case {
    const char* name;
    DisplayPlatform::Environment environment;
    std::string platform;
    std::string display;
  };
  const Case cases[] = {
      {"X chosen for a DISPLAY", {"", ":0", "wayland-0", run}, "xcb", "x11 :0.0"},
      {"the first screen written out", {"xcb", ":0.0", "", run}, "xcb", "x11 :0.0"},
      {"the local socket by its name", {"", "unix:0", "", run}, "xcb", "x11 :0.0"},
      {"another screen", {"", ":0.1", "", run}, "xcb", "x11 :0.1"},
      {"another server", {"", ":1", "", run}, "xcb", "x11 :1.0"},
      {"a remote server (ssh -X)", {"", "localhost:10.0", "", run}, "xcb", "x11 localhost:10.0"},
      {"a name that is none of these", {"", "nonsense", "", run}, "xcb", "x11 nonsense"},
      {"platform options count", {"xcb:nomitshm", ":0", "", run}, "xcb:nomitshm", "x11 :0.0"},
      {"offscreen has no display", {"offscreen", ":0", "", run}, "offscreen", ""},
      {"Wayland's default socket", {"wayland", ":0", "", run}, "wayland", "wayland wayland-0"},
      {"another Wayland socket", {"wayland", "", "wayland-1", run}, "wayland", "wayland wayland-1"},
      {"a list names each display", {"wayland;xcb", ":2", "", run}, "wayland;xcb", "wayland wayland-0;x11 :2.0"},
      {"nothing at all", {"", "", "", run}, "", ""},
  };
  for (const Case& c : cases) {
    const DisplayPlatform::Display display = DisplayPlatform::displayOf(c.environment);
    EXPECT_EQ(display.platform, c.platform) << c.name;
    EXPECT_EQ(display.name, c.display) << c.name;
  }
}

// The texts of the messages that reach Qt's handler while it is in place:
// the handler a start finds, and gives the held messages to when it ends.
class CapturedMessages {
public:
  CapturedMessages() {
    s_current = this;
    m_previous = qInstallMessageHandler(capture);
  }
  ~CapturedMessages() {
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
  }
  std::vector<std::string> texts() {
    const std::lock_guard lock(m_lock);
    return m_texts;
  }

private:
  static void capture(QtMsgType, const QMessageLogContext&, const QString& message) {
    const std::lock_guard lock(s_current->m_lock);
    s_current->m_texts.push_back(message.toStdString());
  }

  static inline CapturedMessages* s_current = nullptr;
  QtMessageHandler m_previous = nullptr;
  std::mutex m_lock;
  std::vector<std::string> m_texts;
};

// Qt's own -platform and -display options stand over the variables, as Qt
// itself reads them: one dash or two, wherever they stand, the last counts.
TEST(DisplayPlatformEnvironment, QtsOwnOptionsStandOverTheVariables) {
  const ScopedVariable platform("QT_QPA_PLATFORM", std::nullopt);
  const ScopedVariable display("DISPLAY", QByteArray(":7"));
  struct Case {
    std::vector<std::string> arguments;
    std::string platform;
    std::string display;
  };
  const Case cases[] = {
      {{}, "", ":7"},
      {{"-platform", "offscreen"}, "offscreen", ":7"},
      {{"kivo://home", "--platform", "offscreen"}, "offscreen", ":7"},
      {{"-display", ":3", "-platform", "xcb", "--display", ":4"}, "xcb", ":4"},
      {{"--route", "x", "-platform"}, "", ":7"},  // no value: Qt reads nothing either
  };
  for (const Case& c : cases) {
    const DisplayPlatform::Environment environment = DisplayPlatform::Environment::current(c.arguments);
    EXPECT_EQ(environment.platform, c.platform) << c.arguments.size();
    EXPECT_EQ(environment.display, c.display) << c.arguments.size();
  }
  // Without a display, "-platform offscreen" is a platform the user named.
  const ScopedVariable noDisplay("DISPLAY", std::nullopt);
  const DisplayPlatform::Choice choice =
      DisplayPlatform::decide(DisplayPlatform::Environment::current({"-platform", "offscreen"}),
                              DisplayPlatform::Need::Display, "offscreen", DisplayPlatform::Probes{});
  EXPECT_EQ(choice.failure, "");
}

TEST(DisplayPlatformStart, HoldsQtsMessagesUntilItEnds) {
  // A program that never calls end() still gets its messages when the start
  // goes out of scope; one that does gets them then, and later ones at once.
  for (const bool ended : {true, false}) {
    SCOPED_TRACE(ended ? "ended by end()" : "ended by its scope");
    CapturedMessages captured;
    {
      DisplayPlatform::Start start("display_platform_test", Need::Offscreen);
      ASSERT_TRUE(start);
      qWarning("held back");
      EXPECT_EQ(captured.texts(), std::vector<std::string>());
      if (ended) {
        start.end();
        EXPECT_EQ(captured.texts(), std::vector<std::string>({"held back"}));
        qWarning("after the end");
        start.end();
      }
    }
    const std::vector<std::string> expected =
        ended ? std::vector<std::string>({"held back", "after the end"}) : std::vector<std::string>({"held back"});
    EXPECT_EQ(captured.texts(), expected);
  }
}

// Qt logs from threads of its own while the application object is made; every
// message of every thread is held and passed on once.
TEST(DisplayPlatformStart, HoldsMessagesFromSeveralThreadsAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kMessages = 2000;
  CapturedMessages captured;
  {
    DisplayPlatform::Start start("display_platform_test", Need::Offscreen);
    ASSERT_TRUE(start);
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        for (int m = 0; m < kMessages; ++m) qWarning("%d %d", t, m);
      });
    }
  }
  std::vector<std::string> texts = captured.texts();
  ASSERT_EQ(texts.size(), static_cast<std::size_t>(kThreads * kMessages));
  std::vector<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int m = 0; m < kMessages; ++m) expected.push_back(QString::asprintf("%d %d", t, m).toStdString());
  }
  std::sort(texts.begin(), texts.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(texts, expected);
}

// QT_QPA_PLATFORM as this process has it now, or none when unset.
std::optional<std::string> platformVariable() {
  const char* value = std::getenv("QT_QPA_PLATFORM");
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void setPlatformVariable(const std::optional<std::string>& value) {
  if (value) ::setenv("QT_QPA_PLATFORM", value->c_str(), 1);
  else ::unsetenv("QT_QPA_PLATFORM");
}

// QT_QPA_PLATFORM as a child started now sees it, "(unset)" when it has none.
std::string childsPlatform() {
  ChildProcess child("/bin/sh", {"-c", "printf %s \"${QT_QPA_PLATFORM-(unset)}\""}, ChildProcess::ErrorStream::Discard);
  std::string output;
  const ChildProcess::Exit exit =
      child.run(ChildProcess::Clock::now() + kWatchdog, [&output](std::string_view chunk) { output.append(chunk); });
  EXPECT_TRUE(exit.succeeded());
  return output;
}

// The platform a start chooses is for the application object only: a program
// started afterwards (the file manager that shows a download) must choose its
// own, as it would have without Kivo in between.
TEST(DisplayPlatformStart, ProgramsStartedLaterGetThePlatformVariableAsTheProgramGotIt) {
  struct Case {
    const char* name;
    std::optional<std::string> given;  // none: unset
    std::string child;
  };
  const std::vector<Case> cases = {
      {"unset", std::nullopt, "(unset)"},
      {"set but empty", std::string(), ""},
      {"the user's offscreen", std::string("offscreen"), "offscreen"},
  };
  const std::optional<std::string> own = platformVariable();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setPlatformVariable(c.given);
    for (const bool ended : {true, false}) {
      SCOPED_TRACE(ended ? "ended by end()" : "ended by its scope");
      {
        DisplayPlatform::Start start("display_platform_test", Need::Offscreen);
        ASSERT_TRUE(start);
        // What Qt reads in the application object's constructor.
        EXPECT_EQ(platformVariable(), std::optional<std::string>("offscreen"));
        if (ended) start.end();
      }
      EXPECT_EQ(platformVariable(), c.given);
      EXPECT_EQ(childsPlatform(), c.child);
    }
  }
  setPlatformVariable(own);
}

// The messages Qt logs while a test listens, from any thread.
class LoggedMessages {
public:
  LoggedMessages() {
    const std::lock_guard lock(mutex());
    texts().clear();
    m_previous = qInstallMessageHandler(record);
  }
  ~LoggedMessages() { qInstallMessageHandler(m_previous); }
  std::vector<std::string> take() {
    const std::lock_guard lock(mutex());
    return std::exchange(texts(), {});
  }

private:
  static std::mutex& mutex() {
    static std::mutex shared;
    return shared;
  }
  static std::vector<std::string>& texts() {
    static std::vector<std::string> logged;
    return logged;
  }
  static void record(QtMsgType, const QMessageLogContext&, const QString& message) {
    const std::lock_guard lock(mutex());
    texts().push_back(message.toStdString());
  }
  QtMessageHandler m_previous = nullptr;
};

// The calling process works in `folder` for the scope's life.
class WorkingFolder {
public:
  explicit WorkingFolder(const QString& folder) : m_before(QDir::currentPath()) {
    EXPECT_TRUE(QDir::setCurrent(folder));
  }
  ~WorkingFolder() { QDir::setCurrent(m_before); }

private:
  QString m_before;
};

// Every entry under `folder`, with its kind, as one text.
std::string contentsOf(const QString& folder) {
  std::string listing;
  QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
  QStringList names;
  while (entries.hasNext()) names << QDir(folder).relativeFilePath(entries.next());
  names.sort();
  return names.join(QLatin1Char(' ')).toStdString();
}

// Unless the session names a runtime folder that Qt takes as it is (of the
// user's own, open to nobody else, no link), the application object gets an
// empty private one under the temporary folder for its start: whatever Qt
// asks for meanwhile it finds there, without a word, and nothing is left in
// the temporary folder afterwards, nor where the variable points (Qt would
// make and keep "<temporary folder>/runtime-<user>" and warn, or make the
// folder named). The variable is given back as it was.
TEST(DisplayPlatformStart, GivesTheApplicationARuntimeFolderForItsStartUnlessQtTakesTheSessionsOwn) {
  QTemporaryDir places;
  ASSERT_TRUE(places.isValid());
  QTemporaryDir temporary;
  ASSERT_TRUE(temporary.isValid());
  const std::string temporaryPath = QFile::encodeName(temporary.path()).toStdString();
  const ScopedVariable named("TMPDIR", QFile::encodeName(temporary.path()));
  // A relative value would name a folder in the working folder.
  const WorkingFolder working(places.path());
  const QByteArray root = QFile::encodeName(places.path());
  const auto folder = [&root](const char* name, mode_t mode) {
    const QByteArray path = root + '/' + name;
    EXPECT_EQ(::mkdir(path.constData(), 0700), 0) << name;
    EXPECT_EQ(::chmod(path.constData(), mode), 0) << name;
    return path;
  };
  struct Case {
    const char* name;
    // The variable's value (none: unset); none made when the case cannot
    // be made here.
    std::function<std::optional<std::optional<QByteArray>>()> given;
    bool made;
  };
  using Given = std::optional<std::optional<QByteArray>>;
  const Case cases[] = {
      {"unset", [] { return Given(std::optional<QByteArray>()); }, true},
      {"set but empty", [] { return Given(QByteArray()); }, true},
      {"the session's own", [&] { return Given(folder("own", 0700)); }, false},
      {"open to others", [&] { return Given(folder("open", 0755)); }, true},
      {"relative", [&] {
         folder("relative", 0700);
         return Given(QByteArray("relative"));
       },
       true},
      {"missing", [&] { return Given(root + "/missing"); }, true},
      {"in a missing folder", [&] { return Given(root + "/missing/run"); }, true},
      {"a link to the user's own",
       [&] {
         const QByteArray target = folder("target", 0700);
         EXPECT_EQ(::symlink(target.constData(), (root + "/link").constData()), 0);
         return Given(root + "/link");
       },
       true},
      {"a file",
       [&] {
         QFile file(QFile::decodeName(root + "/file"));
         EXPECT_TRUE(file.open(QIODevice::WriteOnly));
         return Given(root + "/file");
       },
       true},
      {"another user's",
       [&]() -> Given {
         // Only root can give a folder to another user.
         if (::geteuid() != 0) return std::nullopt;
         const QByteArray theirs = folder("theirs", 0700);
         EXPECT_EQ(::chown(theirs.constData(), 65534, 65534), 0);
         return Given(theirs);
       },
       true},
  };
  LoggedMessages logged;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Given given = c.given();
    if (!given) continue;
    const ScopedVariable runtime("XDG_RUNTIME_DIR", *given);
    const std::string before = contentsOf(places.path());
    for (const bool ended : {true, false}) {
      SCOPED_TRACE(ended ? "ended by end()" : "ended by its scope");
      std::string during;
      QString asked;
      {
        DisplayPlatform::Start start("display_platform_test", Need::Offscreen);
        ASSERT_TRUE(start);
        const char* value = std::getenv("XDG_RUNTIME_DIR");
        ASSERT_NE(value, nullptr);
        during = value;
        // What Qt's own code asks while the application object is made.
        asked = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (c.made) {
          EXPECT_EQ(during.rfind(temporaryPath + "/", 0), 0u) << during;
          struct stat info {};
          ASSERT_EQ(::lstat(during.c_str(), &info), 0);
          EXPECT_TRUE(S_ISDIR(info.st_mode));
          EXPECT_EQ(info.st_mode & 0777, 0700u);
          EXPECT_EQ(info.st_uid, ::geteuid());
        } else {
          EXPECT_EQ(during, given->value().toStdString());
        }
        if (ended) start.end();
      }
      EXPECT_EQ(QFile::encodeName(asked).toStdString(), during);
      const char* after = std::getenv("XDG_RUNTIME_DIR");
      EXPECT_EQ(after ? std::optional<QByteArray>(after) : std::nullopt, *given);
      if (c.made) {
        EXPECT_NE(::access(during.c_str(), F_OK), 0);
      }
      EXPECT_EQ(contentsOf(temporary.path()), "");
      EXPECT_EQ(contentsOf(places.path()), before);
      const std::vector<std::string> messages = logged.take();
      EXPECT_TRUE(messages.empty()) << messages.front();
    }
  }
}

TEST(DisplayPlatformProbes, AWaylandSocketAnswersOnlyWhileSomethingListens) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string path = folder.filePath(QStringLiteral("wayland-test")).toStdString();
  EXPECT_EQ(DisplayPlatform::probeWayland(path), "no Wayland compositor answers there");

  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  EXPECT_EQ(DisplayPlatform::probeWayland(path), std::nullopt);
  ::close(listener);

  EXPECT_EQ(DisplayPlatform::probeWayland("/" + std::string(200, 'x')), "the socket path is too long");
}

#ifdef KIVO_HAVE_XCB
TEST(DisplayPlatformProbes, AnXDisplayWhereNothingListensOrABadNameDoesNotAnswer) {
  EXPECT_EQ(DisplayPlatform::probeX11(":65011"), "no X server answers there, or it refused the connection");
  EXPECT_EQ(DisplayPlatform::probeX11("no display"), "not a display name");
}

// A local X display of the test's own whose "server" takes connections and
// never answers, as a stopped X server does: a listening socket in the
// abstract namespace where libxcb looks first for display ":N", with a number
// no one else holds.
class SilentServer {
 public:
  SilentServer() {
    for (int number = 64100; number < 64200 && m_display.empty(); ++number) {
      const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (listener < 0) return;
      const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path + 1, name.data(), name.size());
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(listener, 4) == 0) {
        m_listener = listener;
        m_display = std::to_string(number).insert(0, 1, ':');
      } else {
        ::close(listener);
      }
    }
  }
  // The connections never taken end with the listener, and the probes that
  // gave up on them with them.
  ~SilentServer() {
    if (m_listener >= 0) ::close(m_listener);
  }
  const std::string& display() const { return m_display; }

 private:
  int m_listener = -1;
  std::string m_display;
};

// A server that never answers ends the start with one line once the bound
// has passed, as a missing one does at once; the bound here is short so that
// the case does not wait.
TEST(DisplayPlatformProbes, AnXServerThatNeverAnswersEndsTheStartWithOneLine) {
  SilentServer server;
  ASSERT_FALSE(server.display().empty()) << "no free display number for the silent server";
  const DisplayPlatform::Environment environment{"", server.display(), "", "/run/user/1000"};
  for (const Need need : {Need::Display, Need::DisplayOrOffscreen}) {
    const DisplayPlatform::Choice choice = DisplayPlatform::decide(
        environment, need, "offscreen", DisplayPlatform::systemProbes(std::chrono::milliseconds(50)));
    EXPECT_EQ(choice.platform, "");
    EXPECT_EQ(choice.failure, "cannot open display " + server.display() + " (the X server did not answer within 50 ms)");
  }
}

// An Xvfb of the test's own with the server's default behaviour: it resets
// (forgetting every atom clients made) whenever its last client leaves. It
// listens only on its abstract socket, where libxcb looks first, so that it
// makes no /tmp/.X11-unix where none was.
class ResettingServer {
 public:
  ResettingServer() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    char* const arguments[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>("3"),
                               const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),
                               const_cast<char*>("-nolisten"), const_cast<char*>("unix"),
                               const_cast<char*>("-screen"), const_cast<char*>("0"),
                               const_cast<char*>("64x64x24"), nullptr};
    const bool spawned = ::posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, arguments, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (!spawned) m_pid = -1;
    // The server writes its number once it accepts connections; end of file
    // means it ended (or never started).
    std::string number;
    char c = 0;
    while (spawned && ::read(ends[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(ends[0]);
    if (!number.empty()) m_display = ":" + number;
  }
  ~ResettingServer() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  const std::string& display() const { return m_display; }

 private:
  pid_t m_pid = -1;
  std::string m_display;
};

// The atom `name` on `display` from a connection of its own, made when
// `create`; XCB_ATOM_NONE when it does not exist or the server did not answer.
xcb_atom_t atomOn(const std::string& display, const char* name, bool create) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  xcb_atom_t atom = XCB_ATOM_NONE;
  if (xcb_connection_has_error(connection) == 0) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, create ? 0 : 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr)) {
      atom = reply->atom;
      std::free(reply);
    }
  }
  xcb_disconnect(connection);
  return atom;
}

// The probe must not leave the server without clients: a server that resets
// then turns away the connection Qt opens next. A client that marks the
// server and leaves shows it: were the probe's connection gone, the server
// would reset as the marker leaves and forget the mark.
TEST(DisplayPlatformProbes, AServerThatAnsweredTheProbeDoesNotResetBeforeTheApplicationConnects) {
  ResettingServer server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb did not start (scripts/setup installs it)";
  ASSERT_EQ(DisplayPlatform::probeX11(server.display()), std::nullopt);
  ASSERT_NE(atomOn(server.display(), "KIVO_PROBE_MARK", true), static_cast<xcb_atom_t>(XCB_ATOM_NONE));
  EXPECT_NE(atomOn(server.display(), "KIVO_PROBE_MARK", false), static_cast<xcb_atom_t>(XCB_ATOM_NONE));
  DisplayPlatform::closeProbeConnection();
}
#endif

}  // namespace
