#include "chrome/start_hand_over.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string_view>
#include <thread>

#include "platform/event_wait.h"
#include "platform/file_descriptor.h"
#include "platform/hand_over_socket.h"
#include "platform/process_state.h"
#include "platform/temporary_folder.h"
#include "platform/testing/held_to_permissions.h"
#include "platform/testing/socket_folder.h"
#include "platform/testing/scoped_variable.h"
#include "platform/user_folders.h"
#include "profile/browsing_profile.h"
#include "profile/profile_lock.h"

namespace {

constexpr std::chrono::milliseconds kWatchdog{60'000};

using HandOverSocket::Request;

struct HandedCase {
  const char* what;
  QList<QByteArray> arguments;
  bool followed;
  std::optional<QString> route = std::nullopt;
  bool devtools = false;
  std::optional<BrowserAppearance> appearance = std::nullopt;
};

// A line handed over is read by the command line's own rules, and followed
// only when a start would have handed it over.
TEST(StartHandOverTest, FollowsOnlyWhatAStartHandsOverByTheCommandLinesRules) {
  const HandedCase cases[] = {
      {"an address", {"kivo", "https://example.org/"}, true, QStringLiteral("https://example.org/")},
      {"a route over an address", {"kivo", "a", "--route", "b"}, true, QStringLiteral("b")},
      {"a route that looks like a flag", {"kivo", "--route", "--devtools"}, true, QStringLiteral("--devtools"), true},
      {"the options of a normal start",
       {"kivo", "--preview-appearance=dark", "--devtools", "kivo://settings"},
       true,
       QStringLiteral("kivo://settings"),
       true,
       BrowserAppearance::Dark},
      {"nothing but the program", {"kivo"}, true},
      {"after --", {"kivo", "--", "--self-test"}, true, QStringLiteral("--self-test")},
      {"a snapshot", {"kivo", "--snapshot", "a.png", "page"}, false},
      {"a snapshot's exit", {"kivo", "--exit-after-snapshot", "page"}, false},
      {"a windowless suite", {"kivo", "--self-test"}, false},
      {"a suite in a window", {"kivo", "--interaction-test"}, false},
      {"help", {"kivo", "--help"}, false},
      {"the version", {"kivo", "page", "--version"}, false},
      {"an unknown option", {"kivo", "--bogus", "page"}, false},
      {"two addresses", {"kivo", "a", "b"}, false},
      {"no program", {}, false},
  };
  for (const HandedCase& c : cases) {
    const std::optional<StartPlan> plan = StartHandOver::planOfHandedOver(c.arguments);
    ASSERT_EQ(plan.has_value(), c.followed) << c.what;
    if (!plan) continue;
    EXPECT_EQ(plan->route, c.route) << c.what;
    EXPECT_EQ(plan->devtools, c.devtools) << c.what;
    EXPECT_EQ(plan->previewAppearance, c.appearance) << c.what;
    EXPECT_TRUE(StartHandOver::mayHandOver(*plan)) << c.what;
  }
}

TEST(StartHandOverTest, TheSocketIsTheProfilesInTheSessionsRuntimeFolder) {
  const SocketFolder runtime;
  {
    const ScopedVariable variable("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    EXPECT_EQ(StartHandOver::socketPath(),
              HandOverSocket::pathFor(QFile::encodeName(runtime.path()),
                                      UserFolders::nativePath(BrowsingProfile::directory())));
    EXPECT_FALSE(StartHandOver::socketPath().isEmpty());
  }
  // Without a runtime folder there is nowhere to meet: no hand-over.
  const ScopedVariable unset("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_TRUE(StartHandOver::socketPath().isEmpty());
}

const DisplayPlatform::Display kDisplay{"xcb", "x11 :5.0"};

// A profile folder and a runtime folder of the test's own, and the profile's
// socket there.
struct Places {
  TemporaryFolder profile{QStringLiteral("kivo-arrive-")};
  SocketFolder runtime;
  QByteArray socket = HandOverSocket::pathFor(runtime.nativePath(), QFile::encodeName(profile.path()));
};

// Leaves a socket at `path` with nobody behind it, as a Kivo that was
// killed does.
void leaveSocketAt(const QByteArray& path) {
  ASSERT_EQ(HandOverSocket::prepareFolder(path), 0);
  FileDescriptor left = FileDescriptor::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  ASSERT_EQ(::bind(left.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
}

// Waits on the calling thread, without running its events, until
// `condition` holds.
bool holdsSoon(const std::function<bool()>& condition) {
  const auto watchdog = std::chrono::steady_clock::now() + kWatchdog;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= watchdog) return false;
    std::this_thread::yield();
  }
  return true;
}

// Another Kivo that holds the profile: a child process that holds the
// profile's lock (it runs this program, so it counts as a Kivo) until this
// goes. The test makes the socket that Kivo would listen at, under that
// process's own name, and decides when it hears its queue.
class OtherHolder {
public:
  explicit OtherHolder(const QString& profileFolder) {
    const QByteArray lockFile =
        QFile::encodeName(QDir(profileFolder).filePath(QString::fromLatin1(ProfileLock::kFileName)));
    int ready[2] = {-1, -1};
    int hold[2] = {-1, -1};
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      // Only calls that are safe after fork() in a process with threads.
      ::close(ready[0]);
      ::close(hold[1]);
      const int file = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      const char locked = file >= 0 && ::flock(file, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
      if (::write(ready[1], &locked, 1) != 1) ::_exit(1);
      // Until the test's end of the pipe closes.
      char byte = 0;
      while (::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    m_hold = hold[1];
    char locked = 0;
    m_holds = m_pid > 0 && ::read(ready[0], &locked, 1) == 1 && locked == '1';
    ::close(ready[0]);
  }
  ~OtherHolder() {
    if (m_hold >= 0) ::close(m_hold);
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGCONT);
    ::waitpid(m_pid, nullptr, 0);
  }
  OtherHolder(const OtherHolder&) = delete;
  OtherHolder& operator=(const OtherHolder&) = delete;

  bool holds() const { return m_holds; }
  pid_t pid() const { return m_pid; }
  // Stops it, as Ctrl+Z would; true once /proc shows it stopped.
  bool stop() const {
    return ::kill(m_pid, SIGSTOP) == 0 &&
           holdsSoon([this] { return ProcessState::status(m_pid) == ProcessState::Status::Stopped; });
  }
  // Its socket, listening under its own name (and the profile's with
  // `publication` Now).
  HandOverSocket::Listening listening(const Places& places,
                                      HandOverSocket::Listening::Publication publication =
                                          HandOverSocket::Listening::Publication::Later) const {
    return HandOverSocket::Listening(places.socket, publication, m_pid);
  }

private:
  pid_t m_pid = -1;
  int m_hold = -1;
  bool m_holds = false;
};

// The start's half run on a thread of its own while the main thread serves
// its events, as the running Kivo's process would.
struct Arriving {
  std::atomic<bool> ended{false};
  StartHandOver::Arrival arrival;
  std::thread thread;

  Arriving(const Places& places, const QList<QByteArray>& arguments, const HandOverSocket::Wait& wait) {
    thread = std::thread([this, &places, arguments, wait] {
      arrival = StartHandOver::arrive(StartHandOver::requestOf(arguments, kDisplay), places.profile.path(),
                                      places.socket, true, wait);
      ended = true;
    });
  }
  bool end() {
    const bool ended = runEventsUntil([this] { return this->ended.load(); }, kWatchdog);
    thread.join();
    return ended;
  }
};

// A wait that says when the start waits in the holder's queue.
HandOverSocket::Wait saying(std::atomic<bool>& waits) {
  HandOverSocket::Wait wait;
  wait.lateAfter = std::chrono::milliseconds(0);
  wait.late = [&waits](qint64) { waits = true; };
  return wait;
}

// A start on a profile nobody holds owns it, and listens for the next
// starts at once, under its own name and the profile's.
TEST(StartArrivalTest, AStartOnAFreeProfileOwnsItAndListensAtOnce) {
  const Places places;
  StartHandOver::Arrival arrival = StartHandOver::arrive(StartHandOver::requestOf({"kivo"}, kDisplay),
                                                         places.profile.path(), places.socket);
  EXPECT_FALSE(arrival.handedOver);
  ASSERT_TRUE(arrival.lock);
  EXPECT_EQ(arrival.lock->state(), ProfileLock::State::Owner);
  EXPECT_TRUE(arrival.listening.isOpen()) << arrival.listening.error();
  EXPECT_TRUE(arrival.listening.published());
  EXPECT_TRUE(QFile::exists(QFile::decodeName(HandOverSocket::ownPathOf(places.socket, ::getpid()))));
  EXPECT_FALSE(arrival.problem);
  // The next start's first try meanwhile waits in its queue; a listener
  // made later hears it.
  std::atomic<bool> waits{false};
  std::atomic<bool> ended{false};
  StartHandOver::FirstTry next;
  std::thread start([&] {
    next = StartHandOver::handOverAtOnce(StartHandOver::requestOf({"kivo", "sonraki"}, kDisplay), places.socket,
                                         saying(waits));
    ended = true;
  });
  ASSERT_TRUE(holdsSoon([&] { return waits.load(); }));
  QList<Request> heard;
  HandOverListener listener(std::move(arrival.listening), [&](const Request& request) {
    heard.append(request);
    return true;
  });
  EXPECT_TRUE(runEventsUntil([&] { return ended.load(); }, kWatchdog));
  start.join();
  EXPECT_TRUE(next.handedOver);
  EXPECT_EQ(heard, QList<Request>{StartHandOver::requestOf({"kivo", "sonraki"}, kDisplay)});
}

// A start beside a Kivo that holds the profile goes to that Kivo's own
// socket, past a socket that a killed Kivo left under the profile's name,
// and waits in its queue however long that Kivo takes to hear it: stopped
// for a while, or not publishing its socket at all yet.
TEST(StartArrivalTest, AStartWaitsForTheHolderHoweverSlowlyItStarts) {
  for (const bool stoppedAWhile : {false, true}) {
    const Places places;
    leaveSocketAt(places.socket);
    const OtherHolder holder(places.profile.path());
    ASSERT_TRUE(holder.holds());
    HandOverSocket::Listening early = holder.listening(places);
    ASSERT_TRUE(early.isOpen()) << early.error();
    if (stoppedAWhile) {
      ASSERT_TRUE(holder.stop());
    }
    std::atomic<bool> waits{false};
    std::atomic<bool> seenStopped{false};
    HandOverSocket::Wait wait = saying(waits);
    wait.stoppedBound = kWatchdog;
    wait.status = [&](qint64 pid) {
      const ProcessState::Status status = ProcessState::status(pid);
      if (pid == holder.pid() && status == ProcessState::Status::Stopped) seenStopped = true;
      return status;
    };
    Arriving start(places, {"kivo", "ikinci"}, wait);
    if (stoppedAWhile) {
      ASSERT_TRUE(holdsSoon([&] { return seenStopped.load(); }));
      ASSERT_EQ(::kill(holder.pid(), SIGCONT), 0);
    }
    // Says that it still waits once the holder runs; only then does the
    // holder hear its queue.
    ASSERT_TRUE(holdsSoon([&] { return waits.load(); })) << stoppedAWhile;
    QList<Request> heard;
    early.publish();
    HandOverListener listener(std::move(early), [&](const Request& request) {
      heard.append(request);
      return true;
    });
    EXPECT_TRUE(start.end());
    EXPECT_TRUE(start.arrival.handedOver) << stoppedAWhile;
    EXPECT_FALSE(start.arrival.lock);
    EXPECT_FALSE(start.arrival.listening.isOpen()) << "a start handed over keeps no socket";
    EXPECT_FALSE(start.arrival.problem);
    EXPECT_EQ(heard, QList<Request>{StartHandOver::requestOf({"kivo", "ikinci"}, kDisplay)});
  }
}

// Beside a Kivo that holds the profile, a start goes on by itself at once
// where that Kivo quits or refuses it, names it in one line where it does
// not listen in this session or stays stopped or never answers within the
// bounds, and says what is wrong with the socket's folder where that is to
// blame. It keeps its own socket, unpublished, for a take-over.
TEST(StartArrivalTest, AStartGoesOnByItselfWhereTheHolderWillNotTakeIt) {
  struct Case {
    const char* what;
    // Makes what the holder listens with, which lives as long as the case.
    std::function<std::unique_ptr<HandOverListener>(const Places&, const OtherHolder&)> holder;
    bool stopped;
    const char* problem;  // %1: the holder's pid, %2: the runtime folder
  };
  const auto listener = [](bool takes) {
    return [takes](const Places& places, const OtherHolder& holder) {
      return std::make_unique<HandOverListener>(holder.listening(places),
                                                [takes](const Request&) { return takes; });
    };
  };
  const auto none = [](const Places&, const OtherHolder&) { return std::unique_ptr<HandOverListener>(); };
  const Case cases[] = {
      {"it quits: its socket has nobody behind it",
       [&](const Places& places, const OtherHolder& holder) {
         auto closed = listener(true)(places, holder);
         closed->close();
         return closed;
       },
       false, nullptr},
      {"it refuses the line", listener(false), false, nullptr},
      {"it listens in no runtime folder of this session", none, false,
       "çalışan Kivo'ya (süreç %1) devredilemedi, o Kivo bu oturumun çalışma klasöründe (%2) açılışları "
       "dinlemiyor; bu Kivo kendi başına açılıyor."},
      {"it stays stopped", listener(true), true,
       "çalışan Kivo'ya (süreç %1) devredilemedi, o Kivo durdurulmuş; bu Kivo kendi başına açılıyor."},
      {"it runs and never answers", listener(true), false,
       "çalışan Kivo'ya (süreç %1) devredilemedi, o Kivo yanıt vermiyor; bu Kivo kendi başına açılıyor."},
      {"the socket's folder is a link",
       [](const Places& places, const OtherHolder&) {
         const QByteArray real = places.runtime.nativePath() + "/real";
         EXPECT_EQ(::mkdir(real.constData(), 0700), 0);
         EXPECT_EQ(::symlink(real.constData(), HandOverSocket::folderOf(places.socket).constData()), 0);
         return std::unique_ptr<HandOverListener>();
       },
       false,
       "çalışan Kivo'ya devredilemedi, klasörün yerinde sembolik bağlantı var (%3); bu Kivo kendi başına "
       "açılıyor."},
  };
  for (const Case& c : cases) {
    const Places places;
    const OtherHolder holder(places.profile.path());
    ASSERT_TRUE(holder.holds());
    const std::unique_ptr<HandOverListener> listening = c.holder(places, holder);
    if (c.stopped) {
      ASSERT_TRUE(holder.stop());
    }
    HandOverSocket::Wait wait;
    wait.stoppedBound = std::chrono::milliseconds(0);
    // "Never answers": the main thread, which would hear the queue, does
    // not run its events meanwhile.
    const bool unanswered = std::string_view(c.what) == "it runs and never answers";
    if (unanswered) wait.hangBound = std::chrono::milliseconds(0);
    StartHandOver::Arrival arrival;
    if (unanswered) {
      arrival = StartHandOver::arrive(StartHandOver::requestOf({"kivo", "sayfa"}, kDisplay), places.profile.path(),
                                      places.socket, true, wait);
    } else {
      Arriving start(places, {"kivo", "sayfa"}, wait);
      EXPECT_TRUE(start.end()) << c.what;
      arrival = std::move(start.arrival);
    }
    EXPECT_FALSE(arrival.handedOver) << c.what;
    EXPECT_FALSE(arrival.lock) << c.what;
    if (std::string_view(c.what) != "the socket's folder is a link") {
      EXPECT_TRUE(arrival.listening.isOpen()) << c.what;
      EXPECT_FALSE(arrival.listening.published()) << c.what;
    }
    if (c.problem) {
      ASSERT_TRUE(arrival.problem) << c.what;
      EXPECT_EQ(*arrival.problem,
                QString::fromUtf8(c.problem)
                    .replace(QStringLiteral("%1"), QString::number(holder.pid()))
                    .replace(QStringLiteral("%2"), UserFolders::shownName(places.runtime.nativePath()))
                    .replace(QStringLiteral("%3"), UserFolders::shownName(HandOverSocket::folderOf(places.socket))))
          << c.what;
    } else {
      EXPECT_FALSE(arrival.problem) << c.what << ": " << arrival.problem.value_or(QString()).toStdString();
    }
  }
}

// The first try, before anything is opened, hands over to a Kivo that
// listens, names one that stays stopped, and otherwise tells whether to try
// again once the profile's lock tells more (also whom to tell what is
// wrong with the socket's folder); it makes nothing, the profile's folder
// least of all.
TEST(StartArrivalTest, TheFirstTryMakesNothingAndTellsWhetherToTryAgain) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<HandOverListener>(const Places&)> listener;
    bool handedOver;
    bool tryAgain;
    bool stopped = false;
  };
  const auto listening = [](bool takes) {
    return [takes](const Places& places) {
      return std::make_unique<HandOverListener>(places.socket, [takes](const Request&) { return takes; });
    };
  };
  const Case cases[] = {
      {"a Kivo takes it", listening(true), true, false},
      {"a Kivo refuses it", listening(false), false, false},
      {"a Kivo stays stopped", listening(true), false, false, true},
      {"nobody listens yet", [](const Places&) { return std::unique_ptr<HandOverListener>(); }, false, true},
      {"a socket with nobody behind it",
       [&](const Places& places) {
         auto closed = listening(true)(places);
         closed->close();
         return closed;
       },
       false, true},
      {"a socket a killed Kivo left",
       [](const Places& places) {
         leaveSocketAt(places.socket);
         return std::unique_ptr<HandOverListener>();
       },
       false, true},
      {"the socket's folder is a link",
       [](const Places& places) {
         const QByteArray real = places.runtime.nativePath() + "/real";
         EXPECT_EQ(::mkdir(real.constData(), 0700), 0);
         EXPECT_EQ(::symlink(real.constData(), HandOverSocket::folderOf(places.socket).constData()), 0);
         return std::unique_ptr<HandOverListener>();
       },
       false, true},
  };
  for (const Case& c : cases) {
    const Places places;
    const QString profile = places.profile.path() + QStringLiteral("/Kivo/Profile");
    const std::unique_ptr<HandOverListener> listener = c.listener(places);
    HandOverSocket::Wait wait;
    wait.stoppedBound = std::chrono::milliseconds(0);
    if (c.stopped) wait.status = [](qint64) { return ProcessState::Status::Stopped; };
    std::atomic<bool> ended{false};
    StartHandOver::FirstTry first;
    std::thread start([&] {
      first = StartHandOver::handOverAtOnce(StartHandOver::requestOf({"kivo"}, kDisplay), places.socket, wait);
      ended = true;
    });
    EXPECT_TRUE(runEventsUntil([&] { return ended.load(); }, kWatchdog)) << c.what;
    start.join();
    EXPECT_EQ(first.handedOver, c.handedOver) << c.what;
    EXPECT_EQ(first.tryAgain, c.tryAgain) << c.what;
    if (c.stopped) {
      EXPECT_EQ(first.problem,
                QStringLiteral("çalışan Kivo'ya (süreç %1) devredilemedi, o Kivo durdurulmuş; bu Kivo kendi başına "
                               "açılıyor.")
                    .arg(::getpid()))
          << c.what;
    } else {
      EXPECT_FALSE(first.problem) << c.what;
    }
    EXPECT_FALSE(QFile::exists(profile)) << c.what;
  }
}

// The start that owns the profile but cannot listen says that later starts
// will not reach it, and keeps the profile.
TEST(StartArrivalTest, AnOwnerThatCannotListenSaysSo) {
  const Places places;
  const QByteArray folder = HandOverSocket::folderOf(places.socket);
  ASSERT_TRUE(QFile(QFile::decodeName(folder)).open(QIODevice::WriteOnly));
  const StartHandOver::Arrival arrival =
      StartHandOver::arrive(StartHandOver::requestOf({"kivo"}, kDisplay), places.profile.path(), places.socket);
  ASSERT_TRUE(arrival.lock);
  EXPECT_EQ(arrival.lock->state(), ProfileLock::State::Owner);
  EXPECT_FALSE(arrival.listening.isOpen());
  ASSERT_TRUE(arrival.problem);
  EXPECT_EQ(*arrival.problem, QStringLiteral("sonraki açılışlar bu Kivo'ya devredilemeyecek, klasörün yerinde klasör "
                                             "olmayan bir öğe var (%1).")
                                  .arg(UserFolders::shownName(folder)));
}

// Whatever the session's runtime folder is, the owner listens in it or
// says in one line why it cannot, and so does a start that finds the
// profile held, from its first try on, as main makes them: a folder open to
// others or reached through a link serves (the socket's own folder is
// closed to others), and so does another user's that lets the user make a
// folder in it; a missing one, a file, one closed to the user (the user's
// own or another's) and a socket's folder of another user are named.
// Without an absolute runtime folder there is no socket at all, which a
// start says too. Every case is met as a user who is not the superuser
// meets it.
TEST(StartArrivalTest, EveryRuntimeFolderServesOrTheStartSaysWhyNot) {
  struct Case {
    const char* what;
    // Makes the runtime folder in `root`; its path.
    std::function<QByteArray(const QByteArray& root)> make;
    // The reason in the lines, %1 the runtime folder, %2 the socket's
    // folder; none: it serves.
    const char* reason;
    // Whether the case needs a folder of another user, which only the
    // superuser can give.
    bool othersFolder = false;
  };
  const auto folder = [](const char* name, mode_t mode) {
    return [name, mode](const QByteArray& root) {
      const QByteArray path = root + '/' + name;
      EXPECT_EQ(::mkdir(path.constData(), 0700), 0);
      EXPECT_EQ(::chmod(path.constData(), mode), 0);
      return path;
    };
  };
  const auto othersFolder = [&](const char* name, mode_t mode) {
    return [=](const QByteArray& root) {
      const QByteArray theirs = folder(name, mode)(root);
      EXPECT_EQ(::chown(theirs.constData(), 65534, 65534), 0);
      return theirs;
    };
  };
  const Case cases[] = {
      {"the user's own", folder("run", 0700), nullptr},
      {"open to others", folder("run", 0755), nullptr},
      {"a link to the user's own",
       [&](const QByteArray& root) {
         const QByteArray target = folder("target", 0700)(root);
         EXPECT_EQ(::symlink(target.constData(), (root + "/run").constData()), 0);
         return root + "/run";
       },
       nullptr},
      {"another user's, open to all as /tmp is", othersFolder("run", 01777), nullptr, true},
      {"missing", [](const QByteArray& root) { return root + "/run"; },
       "çalışma klasörü (XDG_RUNTIME_DIR) bulunamadı (%1)"},
      {"a file",
       [](const QByteArray& root) {
         EXPECT_TRUE(FileDescriptor::open(QFile::decodeName(root + "/run"), O_CREAT | O_WRONLY, 0600).isOpen());
         return root + "/run";
       },
       "çalışma klasörünün (XDG_RUNTIME_DIR) yerinde klasör olmayan bir öğe var (%1)"},
      {"the user's own, closed to the user", folder("run", 0), "erişim izni yok (%2)"},
      {"another user's, closed to the user", othersFolder("run", 0700),
       "çalışma klasörü (XDG_RUNTIME_DIR) başka bir kullanıcıya ait (%1)", true},
      {"another user's, which the user may read but not write", othersFolder("run", 0755),
       "çalışma klasörü (XDG_RUNTIME_DIR) başka bir kullanıcıya ait (%1)", true},
      {"the user's own, with another user's socket folder in it",
       [&](const QByteArray& root) {
         const QByteArray runtime = folder("run", 0700)(root);
         othersFolder("run/kivo", 0700)(root);
         return runtime;
       },
       "klasör başka bir kullanıcıya ait (%2)", true},
  };
  for (const Case& c : cases) {
    if (c.othersFolder && (::geteuid() != 0 || !HeldToPermissions().holds())) {
      std::cout << "not met here: " << c.what << " (only the superuser, held to the permissions, can make "
                << "another user's folder and meet it as that user's)\n";
      continue;
    }
    const SocketFolder root;
    const TemporaryFolder profile(QStringLiteral("kivo-runtime-"));
    const TemporaryFolder heldProfile(QStringLiteral("kivo-runtime-held-"));
    const OtherHolder holder(heldProfile.path());
    ASSERT_TRUE(holder.holds());
    const QByteArray runtime = c.make(root.nativePath());
    // Opened to its user again, whatever the case made it, to be removed.
    const auto reopened = qScopeGuard([&runtime] {
      if (HandOverSocket::standingAt(runtime) == HandOverSocket::Standing::OwnFolder) {
        ::chmod(runtime.constData(), 0700);
      }
    });
    const QByteArray socket = HandOverSocket::pathFor(runtime, QFile::encodeName(profile.path()));
    ASSERT_FALSE(socket.isEmpty()) << c.what;
    // The superuser is held to the folders' permissions here as anyone
    // else is, so that another user's folder is closed to it; the folders
    // are made and removed outside.
    const HeldToPermissions held;
    const HandOverSocket::Request request = StartHandOver::requestOf({"kivo"}, kDisplay);
    const StartHandOver::Arrival owner = StartHandOver::arrive(request, profile.path(), socket);
    ASSERT_TRUE(owner.lock) << c.what;
    if (!c.reason) {
      EXPECT_FALSE(owner.problem) << c.what << ": " << owner.problem.value_or(QString()).toStdString();
      EXPECT_TRUE(owner.listening.isOpen()) << c.what << ": " << owner.listening.error();
      struct stat status {};
      ASSERT_EQ(::lstat(HandOverSocket::folderOf(socket).constData(), &status), 0) << c.what;
      EXPECT_EQ(status.st_mode & 0777, 0700u) << c.what;
      continue;
    }
    const QString reason = QString::fromUtf8(c.reason)
                               .replace(QStringLiteral("%1"), UserFolders::shownName(runtime))
                               .replace(QStringLiteral("%2"), UserFolders::shownName(HandOverSocket::folderOf(socket)));
    EXPECT_FALSE(owner.listening.isOpen()) << c.what;
    EXPECT_EQ(owner.problem.value_or(QString()).toStdString(),
              QStringLiteral("sonraki açılışlar bu Kivo'ya devredilemeyecek, %1.").arg(reason).toStdString())
        << c.what;
    // A start beside another Kivo that holds the profile: its first try
    // says nothing and leaves the line to its arrival, as main has them.
    const QByteArray heldSocket = HandOverSocket::pathFor(runtime, QFile::encodeName(heldProfile.path()));
    const StartHandOver::FirstTry first = StartHandOver::handOverAtOnce(request, heldSocket);
    EXPECT_FALSE(first.handedOver) << c.what;
    EXPECT_FALSE(first.problem) << c.what;
    const StartHandOver::Arrival beside =
        StartHandOver::arrive(request, heldProfile.path(), heldSocket, first.tryAgain);
    EXPECT_FALSE(beside.lock) << c.what;
    EXPECT_EQ(beside.problem.value_or(QString()).toStdString(),
              QStringLiteral("çalışan Kivo'ya devredilemedi, %1; bu Kivo kendi başına açılıyor.")
                  .arg(reason)
                  .toStdString())
        << c.what;
  }

  // No absolute runtime folder: no socket, and a line that says why.
  const ScopedVariable unset("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_TRUE(StartHandOver::socketPath().isEmpty());
  EXPECT_EQ(StartHandOver::socketProblem(), QStringLiteral("açılışlar çalışan Kivo'ya devredilemiyor, XDG_RUNTIME_DIR "
                                                           "tanımlı değil; her açılış kendi Kivo'sunu açıyor."));
  const ScopedVariable relative("XDG_RUNTIME_DIR", QByteArray("run"));
  EXPECT_TRUE(StartHandOver::socketPath().isEmpty());
  EXPECT_EQ(StartHandOver::socketProblem(), QStringLiteral("açılışlar çalışan Kivo'ya devredilemiyor, XDG_RUNTIME_DIR "
                                                           "mutlak bir yol değil (run); her açılış kendi Kivo'sunu "
                                                           "açıyor."));
  const SocketFolder served;
  const ScopedVariable absolute("XDG_RUNTIME_DIR", served.nativePath());
  EXPECT_FALSE(StartHandOver::socketPath().isEmpty());
  EXPECT_EQ(StartHandOver::socketProblem(), std::nullopt);
}

}  // namespace
