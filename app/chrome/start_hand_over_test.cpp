#include "chrome/start_hand_over.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/event_wait.h"
#include "platform/hand_over_socket.h"
#include "platform/temporary_folder.h"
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

// The start's half run on a thread of its own while the main thread serves
// its events, as the running Kivo's process would; with `between` counted.
struct Arriving {
  std::atomic<int> tries{0};
  std::atomic<bool> ended{false};
  StartHandOver::Arrival arrival;
  std::thread thread;

  Arriving(const Places& places, const QList<QByteArray>& arguments, std::chrono::milliseconds patience,
           std::function<void()> between = [] {}) {
    thread = std::thread([this, &places, arguments, patience, between = std::move(between)] {
      arrival = StartHandOver::arrive(StartHandOver::requestOf(arguments, kDisplay), places.profile.path(),
                                      places.socket, true, patience, [&] {
                                        ++tries;
                                        between();
                                      });
      ended = true;
    });
  }
  bool end() {
    const bool ended = runEventsUntil([this] { return this->ended.load(); }, kWatchdog);
    thread.join();
    return ended;
  }
};

// A start on a profile nobody holds owns it, and listens for the next
// starts at once.
TEST(StartArrivalTest, AStartOnAFreeProfileOwnsItAndListensAtOnce) {
  const Places places;
  StartHandOver::Arrival arrival = StartHandOver::arrive(StartHandOver::requestOf({"kivo"}, kDisplay),
                                                         places.profile.path(), places.socket);
  EXPECT_FALSE(arrival.handedOver);
  ASSERT_TRUE(arrival.lock);
  EXPECT_EQ(arrival.lock->state(), ProfileLock::State::Owner);
  EXPECT_TRUE(arrival.listening.isOpen()) << arrival.listening.error();
  EXPECT_FALSE(arrival.problem);
  // A start meanwhile waits in its queue; a listener made later hears it.
  Arriving next(places, {"kivo", "sonraki"}, kWatchdog);
  QList<Request> heard;
  HandOverListener listener(std::move(arrival.listening), [&](const Request& request) {
    heard.append(request);
    return true;
  });
  EXPECT_TRUE(next.end());
  EXPECT_TRUE(next.arrival.handedOver);
  EXPECT_EQ(next.tries, 0);
  EXPECT_EQ(heard, QList<Request>{StartHandOver::requestOf({"kivo", "sonraki"}, kDisplay)});
}

// Two starts at once: the one that loses the lock finds its holder not yet
// listening, and tries again until it does.
TEST(StartArrivalTest, AStartBesideAKivoThatDoesNotListenYetTriesUntilItDoes) {
  const Places places;
  const ProfileLock holder(places.profile.path());
  ASSERT_EQ(holder.state(), ProfileLock::State::Owner);
  std::atomic<bool> listens{false};
  Arriving start(places, {"kivo", "ikinci"}, kWatchdog, [&] {
    const auto watchdog = std::chrono::steady_clock::now() + kWatchdog;
    while (!listens && std::chrono::steady_clock::now() < watchdog) std::this_thread::yield();
  });
  ASSERT_TRUE(runEventsUntil([&] { return start.tries > 0; }, kWatchdog));
  QList<Request> heard;
  HandOverListener listener(places.socket, [&](const Request& request) {
    heard.append(request);
    return true;
  });
  ASSERT_TRUE(listener.listening());
  listens = true;
  EXPECT_TRUE(start.end());
  EXPECT_TRUE(start.arrival.handedOver);
  EXPECT_FALSE(start.arrival.lock);
  EXPECT_EQ(heard, QList<Request>{StartHandOver::requestOf({"kivo", "ikinci"}, kDisplay)});
}

// Beside a Kivo that holds the profile, a start goes on by itself at once
// where that Kivo quits or refuses it or cannot be reached, after its
// patience where that Kivo never listens, and says why in one line where
// the socket's folder is to blame.
TEST(StartArrivalTest, AStartGoesOnByItselfWhereTheHolderWillNotTakeIt) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<HandOverListener>(const Places&)> holder;
    std::chrono::milliseconds patience;
    int tries;
    const char* problem;
  };
  const auto listener = [](bool takes) {
    return [takes](const Places& places) {
      return std::make_unique<HandOverListener>(places.socket, [takes](const Request&) { return takes; });
    };
  };
  const Case cases[] = {
      {"it quits: its socket has nobody behind it",
       [&](const Places& places) {
         auto closed = listener(true)(places);
         closed->close();
         return closed;
       },
       kWatchdog, 1, nullptr},
      {"it refuses the line", listener(false), kWatchdog, 0, nullptr},
      {"it never listens", [](const Places&) { return std::unique_ptr<HandOverListener>(); },
       std::chrono::milliseconds(0), 0, nullptr},
      {"the socket's folder is a link",
       [](const Places& places) {
         const QByteArray real = places.runtime.nativePath() + "/real";
         EXPECT_EQ(::mkdir(real.constData(), 0700), 0);
         EXPECT_EQ(::symlink(real.constData(), HandOverSocket::folderOf(places.socket).constData()), 0);
         return std::unique_ptr<HandOverListener>();
       },
       kWatchdog, 0, "çalışan Kivo'ya devredilemedi, klasörün yerinde sembolik bağlantı var ("},
  };
  for (const Case& c : cases) {
    const Places places;
    const ProfileLock held(places.profile.path());
    ASSERT_EQ(held.state(), ProfileLock::State::Owner);
    const std::unique_ptr<HandOverListener> holder = c.holder(places);
    Arriving start(places, {"kivo", "sayfa"}, c.patience);
    EXPECT_TRUE(start.end()) << c.what;
    EXPECT_FALSE(start.arrival.handedOver) << c.what;
    EXPECT_FALSE(start.arrival.lock) << c.what;
    EXPECT_FALSE(start.arrival.listening.isOpen()) << c.what;
    EXPECT_EQ(start.tries, c.tries) << c.what;
    if (c.problem) {
      ASSERT_TRUE(start.arrival.problem) << c.what;
      EXPECT_TRUE(start.arrival.problem->startsWith(QString::fromUtf8(c.problem)))
          << start.arrival.problem->toStdString();
      EXPECT_TRUE(start.arrival.problem->contains(UserFolders::shownName(HandOverSocket::folderOf(places.socket))))
          << start.arrival.problem->toStdString();
    } else {
      EXPECT_FALSE(start.arrival.problem) << c.what;
    }
  }
}

// The first try, before anything is opened, hands over to a Kivo that
// listens, and otherwise tells whether to try again once the profile's lock
// tells more (also whom to tell what is wrong with the socket's folder); it
// makes nothing, the profile's folder least of all.
TEST(StartArrivalTest, TheFirstTryMakesNothingAndTellsWhetherToTryAgain) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<HandOverListener>(const Places&)> listener;
    bool handedOver;
    bool tryAgain;
  };
  const auto listening = [](bool takes) {
    return [takes](const Places& places) {
      return std::make_unique<HandOverListener>(places.socket, [takes](const Request&) { return takes; });
    };
  };
  const Case cases[] = {
      {"a Kivo takes it", listening(true), true, false},
      {"a Kivo refuses it", listening(false), false, false},
      {"nobody listens yet", [](const Places&) { return std::unique_ptr<HandOverListener>(); }, false, true},
      {"a socket with nobody behind it",
       [&](const Places& places) {
         auto closed = listening(true)(places);
         closed->close();
         return closed;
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
    std::atomic<bool> ended{false};
    StartHandOver::FirstTry first;
    std::thread start([&] {
      first = StartHandOver::handOverAtOnce(StartHandOver::requestOf({"kivo"}, kDisplay), profile, places.socket);
      ended = true;
    });
    EXPECT_TRUE(runEventsUntil([&] { return ended.load(); }, kWatchdog)) << c.what;
    start.join();
    EXPECT_EQ(first.handedOver, c.handedOver) << c.what;
    EXPECT_EQ(first.tryAgain, c.tryAgain) << c.what;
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

}  // namespace
