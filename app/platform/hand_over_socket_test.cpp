#include "platform/hand_over_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/event_wait.h"
#include "platform/file_descriptor.h"
#include "platform/process_state.h"
#include "platform/testing/held_to_permissions.h"
#include "platform/testing/socket_folder.h"

namespace {

constexpr std::chrono::milliseconds kWatchdog{60'000};

using HandOverSocket::Outcome;
using HandOverSocket::Reading;
using HandOverSocket::Request;

Request request(QList<QByteArray> arguments, QByteArray platform = "xcb", QByteArray display = "x11 :0.0") {
  return {std::move(platform), std::move(display), std::move(arguments)};
}

// The header and the length field announcing `length` bytes.
QByteArray withLength(quint32 length) {
  const QByteArray empty = HandOverSocket::encode({});
  QByteArray bytes = empty.left(empty.size() - 4 - 2);
  bytes += static_cast<char>((length >> 24) & 0xff);
  bytes += static_cast<char>((length >> 16) & 0xff);
  bytes += static_cast<char>((length >> 8) & 0xff);
  bytes += static_cast<char>(length & 0xff);
  return bytes;
}

TEST(HandOverMessageTest, CarriesTheDisplayAndEveryArgumentByteForByte) {
  const Request requests[] = {
      request({"/usr/bin/kivo"}),
      request({"kivo", "https://example.org/?q=a b", "--devtools"}, "offscreen", ""),
      request({"kivo", "", "--", "-not-an-option"}, "wayland;xcb", "wayland wayland-0;x11 :1.0"),
      request({"kivo", "/home/\xff\xfe/sayfa.html", "şafak"}, "", ""),
  };
  for (const Request& sent : requests) {
    const QByteArray message = HandOverSocket::encode(sent);
    EXPECT_EQ(HandOverSocket::check(message), Reading::Whole);
    EXPECT_EQ(HandOverSocket::decode(message), sent);
    // Every part of it, as it arrives, waits for the rest.
    for (qsizetype size = 0; size < message.size(); ++size) {
      EXPECT_EQ(HandOverSocket::check(message.left(size)), Reading::Incomplete) << size;
    }
  }
}

TEST(HandOverMessageTest, RefusesWhatIsNotOneWellFormedMessageWithinTheLimit) {
  const QByteArray good = HandOverSocket::encode(request({"kivo", "page"}));
  QByteArray otherHeader = good;
  otherHeader[0] = 'K';
  const qsizetype header = withLength(0).size();
  const QByteArray fields = QByteArray("xcb\0x11 :0.0\0", 13);
  struct Case {
    const char* what;
    QByteArray message;
    Reading reading;
    bool decoded;
  };
  const Case cases[] = {
      {"another header", otherHeader, Reading::Refused, false},
      {"another header, cut short", QByteArray("GET / HTTP"), Reading::Refused, false},
      {"more than it announced", good + "x", Reading::Refused, false},
      {"no fields", withLength(0), Reading::Whole, false},
      {"a field without its end", withLength(4) + "kivo", Reading::Whole, false},
      {"arguments without the display", withLength(5) + QByteArray("kivo\0", 5), Reading::Whole, false},
      {"the display without the program", withLength(static_cast<quint32>(fields.size())) + fields, Reading::Whole,
       false},
      {"a length over the limit, before its bytes", withLength(HandOverSocket::kMessageLimit), Reading::Refused,
       false},
      {"the largest length", withLength(0xffffffff), Reading::Refused, false},
      {"exactly the limit",
       withLength(static_cast<quint32>(HandOverSocket::kMessageLimit - header)) + fields +
           QByteArray(HandOverSocket::kMessageLimit - header - fields.size() - 1, 'a') + '\0',
       Reading::Whole, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HandOverSocket::check(c.message), c.reading) << c.what;
    EXPECT_EQ(HandOverSocket::decode(c.message).has_value(), c.decoded) << c.what;
  }
}

TEST(HandOverPathTest, OneSocketForEverySpellingOfAProfile) {
  const SocketFolder folder;
  const QByteArray root = QFile::encodeName(folder.path());
  ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("real/share"))));
  ASSERT_EQ(::symlink((root + "/real").constData(), (root + "/link").constData()), 0);
  const QByteArray runtime = root + "/run";
  // The profile is not made yet: the path it will have.
  const QByteArray socket = HandOverSocket::pathFor(runtime, root + "/real/share/Kivo/Profile");
  ASSERT_FALSE(socket.isEmpty());
  EXPECT_TRUE(socket.startsWith(runtime + "/kivo/"));
  EXPECT_EQ(HandOverSocket::pathFor(runtime, root + "/link/share/Kivo/Profile"), socket);
  EXPECT_EQ(HandOverSocket::pathFor(runtime + "/", root + "/link//share/./Kivo/Profile"), socket);
  ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("real/share/Kivo/Profile"))));
  EXPECT_EQ(HandOverSocket::pathFor(runtime, root + "/link/share/Kivo/Profile"), socket);
  EXPECT_NE(HandOverSocket::pathFor(runtime, root + "/real/share/Kivo/Other"), socket);
  // No runtime folder to use: no socket.
  EXPECT_EQ(HandOverSocket::pathFor("", root + "/real"), QByteArray());
  EXPECT_EQ(HandOverSocket::pathFor("run", root + "/real"), QByteArray());
  EXPECT_EQ(HandOverSocket::pathFor("/" + QByteArray(100, 'r'), root + "/real"), QByteArray());
}

// A runtime folder of the test's own, and the socket's path in it.
struct RuntimeFolder {
  SocketFolder folder;
  QByteArray socket = HandOverSocket::pathFor(QFile::encodeName(folder.path()), "/profile");
  QByteArray kivoFolder() const { return HandOverSocket::folderOf(socket); }
};

// Hands `sent` over on a thread of its own while the main thread runs its
// events, as the listener's process would; how it ended.
Outcome handOverWhileServing(const QByteArray& socket, const Request& sent,
                             const HandOverSocket::Wait& wait = {}) {
  std::atomic<bool> ended{false};
  HandOverSocket::Result result;
  std::thread start([&] {
    result = HandOverSocket::handOver(socket, sent, wait);
    ended = true;
  });
  EXPECT_TRUE(runEventsUntil([&] { return ended.load(); }, kWatchdog));
  start.join();
  return result.outcome;
}

// Connects to `socket` as a start does, without the start's rules.
FileDescriptor connectTo(const QByteArray& socket) {
  FileDescriptor descriptor = FileDescriptor::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket.constData(), static_cast<size_t>(socket.size()));
  EXPECT_EQ(::connect(descriptor.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  return descriptor;
}

// Binds a socket at `path` and closes it: a name with nobody behind it.
void leaveSocketAt(const QByteArray& path) {
  FileDescriptor left = FileDescriptor::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  ASSERT_EQ(::bind(left.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
}

// True once the listener has closed `peer`: end of file, or a reset for a
// peer closed with bytes unread.
bool closedByListener(const FileDescriptor& peer) {
  char byte = 0;
  const ssize_t read = ::recv(peer.get(), &byte, 1, MSG_DONTWAIT);
  return read == 0 || (read < 0 && errno == ECONNRESET);
}

TEST(HandOverListenerTest, TheStartHearsThatItsLineWasTakenOnlyWhenItWas) {
  const RuntimeFolder runtime;
  QList<Request> heard;
  bool take = true;
  HandOverListener listener(runtime.socket, [&](const Request& received) {
    heard.append(received);
    return take;
  });
  ASSERT_TRUE(listener.listening()) << listener.error();
  struct stat status {};
  ASSERT_EQ(::lstat(runtime.kivoFolder().constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_EQ(handOverWhileServing(runtime.socket, request({"kivo", "https://example.org/"})), Outcome::Taken);
  take = false;
  EXPECT_EQ(handOverWhileServing(runtime.socket, request({"kivo", "--snapshot", "a.png"}, "offscreen", "")),
            Outcome::NotTaken);
  EXPECT_EQ(heard, (QList<Request>{request({"kivo", "https://example.org/"}),
                                   request({"kivo", "--snapshot", "a.png"}, "offscreen", "")}));
}

// A Kivo that begins to quit closes its listener: a start that waits in its
// queue learns it at once, and so does every start after it while the
// socket's names stay; once the listener is gone, nothing listens there.
TEST(HandOverListenerTest, AClosedListenerSendsEveryStartOnAtOnce) {
  const RuntimeFolder runtime;
  bool heard = false;
  auto listener = std::make_unique<HandOverListener>(runtime.socket, [&](const Request&) { return heard = true; });
  ASSERT_TRUE(listener->listening());
  const QByteArray own = HandOverSocket::ownPathOf(runtime.socket, ::getpid());
  // The start says that it waits; the main thread, busy, hears nobody
  // meanwhile, then closes the listener.
  std::atomic<bool> waiting{false};
  std::atomic<bool> ended{false};
  HandOverSocket::Result queued;
  HandOverSocket::Wait wait;
  wait.lateAfter = std::chrono::milliseconds(0);
  wait.late = [&](qint64) { waiting = true; };
  std::thread start([&] {
    queued = HandOverSocket::handOver(runtime.socket, request({"kivo", "page"}), wait);
    ended = true;
  });
  const auto watchdog = std::chrono::steady_clock::now() + kWatchdog;
  while (!waiting && std::chrono::steady_clock::now() < watchdog) std::this_thread::yield();
  ASSERT_TRUE(waiting);
  listener->close();
  EXPECT_TRUE(runEventsUntil([&] { return ended.load(); }, kWatchdog));
  start.join();
  EXPECT_EQ(queued.outcome, Outcome::Gone);
  for (const QByteArray& name : {runtime.socket, own}) {
    EXPECT_TRUE(QFile::exists(QFile::decodeName(name)));
    EXPECT_EQ(HandOverSocket::handOver(name, request({"kivo"})).outcome, Outcome::Gone);
  }
  listener.reset();
  for (const QByteArray& name : {runtime.socket, own}) {
    EXPECT_FALSE(QFile::exists(QFile::decodeName(name)));
    EXPECT_EQ(HandOverSocket::handOver(name, request({"kivo"})).outcome, Outcome::NobodyListens);
  }
  EXPECT_FALSE(heard);
}

// A socket listens under its own name from the start, and under the
// profile's only once published; either name reaches it, the connection
// tells the start whose it is, and each name goes with the socket unless
// another has taken it meanwhile.
TEST(HandOverListenerTest, ASocketHasItsOwnNameAndTheProfilesOnceItIsPublished) {
  const RuntimeFolder runtime;
  const QByteArray own = HandOverSocket::ownPathOf(runtime.socket, ::getpid());
  int heard = 0;
  const auto hears = [&](const Request&) { return ++heard > 0; };
  HandOverSocket::Listening early(runtime.socket, HandOverSocket::Listening::Publication::Later);
  ASSERT_TRUE(early.isOpen()) << early.error();
  EXPECT_FALSE(early.published());
  EXPECT_FALSE(QFile::exists(QFile::decodeName(runtime.socket)));
  ASSERT_TRUE(early.publish());
  EXPECT_TRUE(early.published());
  std::unique_ptr<HandOverSocket::Listening> again;
  {
    HandOverListener listener(std::move(early), hears);
    for (const QByteArray& name : {runtime.socket, own}) {
      std::atomic<bool> ended{false};
      HandOverSocket::Result result;
      std::thread start([&] {
        result = HandOverSocket::handOver(name, request({"kivo", name}));
        ended = true;
      });
      EXPECT_TRUE(runEventsUntil([&] { return ended.load(); }, kWatchdog));
      start.join();
      EXPECT_EQ(result.outcome, Outcome::Taken) << name.constData();
      EXPECT_EQ(result.listener, ::getpid()) << name.constData();
    }
    EXPECT_EQ(heard, 2);
    // The same Kivo listens again (a quit called off): its new socket takes
    // both names in one step, and the old one's going leaves them to it.
    again = std::make_unique<HandOverSocket::Listening>(runtime.socket);
    ASSERT_TRUE(again->isOpen()) << again->error();
    listener.close();
  }
  for (const QByteArray& name : {runtime.socket, own}) {
    struct stat status {};
    EXPECT_EQ(::lstat(name.constData(), &status), 0) << name.constData();
    EXPECT_TRUE(S_ISSOCK(status.st_mode)) << name.constData();
  }
  again.reset();
  const QDir folder(QFile::decodeName(runtime.kivoFolder()));
  EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList());
}

TEST(HandOverListenerTest, TwoStartsAtOnceAreBothTaken) {
  const RuntimeFolder runtime;
  int heard = 0;
  HandOverListener listener(runtime.socket, [&](const Request&) { return ++heard > 0; });
  ASSERT_TRUE(listener.listening());
  std::atomic<int> taken{0};
  std::atomic<int> ended{0};
  const auto hand = [&](const QByteArray& page) {
    taken += HandOverSocket::handOver(runtime.socket, request({"kivo", page})).outcome == Outcome::Taken;
    ++ended;
  };
  std::thread first(hand, QByteArray("a"));
  std::thread second(hand, QByteArray("b"));
  EXPECT_TRUE(runEventsUntil([&] { return ended == 2; }, kWatchdog));
  first.join();
  second.join();
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(heard, 2);
}

// Peers made before anyone hears them wait in the socket's queue; the
// listener that takes the socket over hears them.
TEST(HandOverListenerTest, PeersThatCameBeforeTheListenerAreHeard) {
  const RuntimeFolder runtime;
  HandOverSocket::Listening early(runtime.socket);
  ASSERT_TRUE(early.isOpen()) << early.error();
  FileDescriptor peer = connectTo(runtime.socket);
  ASSERT_EQ(peer.writeAll(HandOverSocket::encode(request({"kivo", "early"}))), 0);
  QList<Request> heard;
  HandOverListener listener(std::move(early), [&](const Request& received) {
    heard.append(received);
    return true;
  });
  EXPECT_TRUE(runEventsUntil([&] { return !heard.isEmpty(); }, kWatchdog));
  EXPECT_EQ(heard, QList<Request>{request({"kivo", "early"})});
  char answer = 0;
  EXPECT_EQ(::recv(peer.get(), &answer, 1, 0), 1);
  EXPECT_EQ(answer, HandOverSocket::kTaken);
}

TEST(HandOverListenerTest, AStaleSocketIsReplaced) {
  const RuntimeFolder runtime;
  ASSERT_EQ(HandOverSocket::prepareFolder(runtime.socket), 0);
  // A socket whose listener ended: its name stays, nobody listens.
  leaveSocketAt(runtime.socket);
  ASSERT_TRUE(QFile::exists(QFile::decodeName(runtime.socket)));
  EXPECT_EQ(HandOverSocket::handOver(runtime.socket, request({"kivo"})).outcome, Outcome::Gone)
      << "nobody listens: the start goes on at once";
  HandOverListener listener(runtime.socket, [](const Request&) { return true; });
  ASSERT_TRUE(listener.listening()) << listener.error();
  EXPECT_EQ(handOverWhileServing(runtime.socket, request({"kivo", "page"})), Outcome::Taken);
}

// A Kivo that was killed leaves its socket under its own name, and a crash
// between a bind and its rename under the temporary one; the next listener
// removes them, and not those of a process that still runs.
TEST(HandOverListenerTest, TheNamesOfSocketsOfProcessesThatEndedAreRemoved) {
  const RuntimeFolder runtime;
  ASSERT_EQ(HandOverSocket::prepareFolder(runtime.socket), 0);
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const QByteArray killed = HandOverSocket::ownPathOf(runtime.socket, ended);
  const QByteArray crashed = killed + ".new";
  const QByteArray living = HandOverSocket::ownPathOf(runtime.socket, ::getppid());
  leaveSocketAt(killed);
  leaveSocketAt(crashed);
  leaveSocketAt(living);
  HandOverListener listener(runtime.socket, [](const Request&) { return true; });
  ASSERT_TRUE(listener.listening()) << listener.error();
  EXPECT_FALSE(QFile::exists(QFile::decodeName(killed)));
  EXPECT_FALSE(QFile::exists(QFile::decodeName(crashed)));
  EXPECT_TRUE(QFile::exists(QFile::decodeName(living)));
}

TEST(HandOverListenerTest, APeerOfAnotherUserIsNeverHeard) {
  const RuntimeFolder runtime;
  bool heard = false;
  HandOverListener listener(runtime.socket, [&](const Request&) { return heard = true; }, ::geteuid() + 1);
  ASSERT_TRUE(listener.listening());
  // Closed unread, before or after the start has written its message.
  const Outcome outcome = handOverWhileServing(runtime.socket, request({"kivo", "page"}));
  EXPECT_TRUE(outcome == Outcome::Gone || outcome == Outcome::Dropped) << static_cast<int>(outcome);
  EXPECT_FALSE(heard);
}

// The user's own folder, open to others, is closed to them and used; a
// link, something that is no folder and another user's folder (open to the
// user or not) are refused, by the listener and by the start alike, and so
// is a folder in a runtime folder closed to the user. Every case is met as
// a user who is not the superuser meets it.
TEST(HandOverListenerTest, TheUsersOwnFolderIsClosedToOthersAndNoOtherIsUsed) {
  struct Case {
    const char* what;
    // Puts something in the folder's place (or the runtime folder's); false
    // when the case cannot be made here.
    std::function<bool(const RuntimeFolder&)> make;
    int error;
  };
  // Only the superuser can give a folder to another user.
  const auto othersFolder = [](const QByteArray& path, mode_t mode) {
    return ::geteuid() == 0 && HeldToPermissions().holds() &&
           (::mkdir(path.constData(), 0700) == 0 || errno == EEXIST) && ::chmod(path.constData(), mode) == 0 &&
           ::chown(path.constData(), 65534, 65534) == 0;
  };
  const Case cases[] = {
      {"the user's own, open to others",
       [](const RuntimeFolder& runtime) {
         return ::mkdir(runtime.kivoFolder().constData(), 0755) == 0 &&
                ::chmod(runtime.kivoFolder().constData(), 0757) == 0;
       },
       0},
      {"a link to a folder of the user's own",
       [](const RuntimeFolder& runtime) {
         const QByteArray real = QFile::encodeName(runtime.folder.filePath(QStringLiteral("real")));
         return ::mkdir(real.constData(), 0700) == 0 &&
                ::symlink(real.constData(), runtime.kivoFolder().constData()) == 0;
       },
       ELOOP},
      {"a file",
       [](const RuntimeFolder& runtime) {
         return FileDescriptor::open(QFile::decodeName(runtime.kivoFolder()), O_CREAT | O_WRONLY, 0600).isOpen();
       },
       ENOTDIR},
      {"another user's folder, closed to the user",
       [&](const RuntimeFolder& runtime) { return othersFolder(runtime.kivoFolder(), 0700); }, EPERM},
      {"another user's folder, open to the user",
       [&](const RuntimeFolder& runtime) { return othersFolder(runtime.kivoFolder(), 0777); }, EPERM},
      {"in another user's runtime folder, closed to the user",
       [&](const RuntimeFolder& runtime) { return othersFolder(runtime.folder.nativePath(), 0700); }, EACCES},
  };
  for (const Case& c : cases) {
    const RuntimeFolder runtime;
    if (!c.make(runtime)) {
      EXPECT_NE(std::string_view(c.what).find("another user's"), std::string_view::npos) << c.what;
      std::cout << "not met here: " << c.what << " (only the superuser, held to the permissions, can make "
                << "another user's folder and meet it as that user's)\n";
      continue;
    }
    // The superuser is held to the folders' permissions as anyone else is;
    // the folders are made and removed outside.
    const HeldToPermissions held;
    HandOverListener listener(runtime.socket, [](const Request&) { return true; });
    EXPECT_EQ(listener.error(), c.error) << c.what;
    if (c.error == 0) {
      const auto mode = [&runtime] {
        struct stat status {};
        EXPECT_EQ(::lstat(runtime.kivoFolder().constData(), &status), 0);
        return status.st_mode & 0777;
      };
      EXPECT_EQ(mode(), 0700u) << c.what;
      // Opened to others again while the listener runs: a start closes it.
      ASSERT_EQ(::chmod(runtime.kivoFolder().constData(), 0755), 0);
      EXPECT_EQ(handOverWhileServing(runtime.socket, request({"kivo"})), Outcome::Taken) << c.what;
      EXPECT_EQ(mode(), 0700u) << c.what;
    } else {
      EXPECT_FALSE(listener.listening()) << c.what;
      const HandOverSocket::Result start = HandOverSocket::handOver(runtime.socket, request({"kivo"}));
      EXPECT_EQ(start.outcome, Outcome::FolderRefused) << c.what;
      EXPECT_EQ(start.error, c.error) << c.what;
    }
  }
}

TEST(HandOverListenerTest, AMalformedOrOversizedMessageIsRefusedUnheard) {
  const RuntimeFolder runtime;
  bool heard = false;
  HandOverListener listener(runtime.socket, [&](const Request&) { return heard = true; });
  ASSERT_TRUE(listener.listening());
  const QByteArray messages[] = {
      QByteArray("GET / HTTP/1.0\r\n\r\n"),
      withLength(HandOverSocket::kMessageLimit),
      withLength(4) + "kivo",
      withLength(5) + QByteArray("kivo\0", 5),
  };
  for (const QByteArray& message : messages) {
    FileDescriptor peer = connectTo(runtime.socket);
    ASSERT_EQ(peer.writeAll(message), 0);
    // The listener closes the connection without an answer.
    EXPECT_TRUE(runEventsUntil([&] { return closedByListener(peer); }, kWatchdog)) << message.left(20).toStdString();
  }
  EXPECT_FALSE(heard);
  // It still hears a good one afterwards.
  EXPECT_EQ(handOverWhileServing(runtime.socket, request({"kivo"})), Outcome::Taken);
}

// A listener whose thread does not run takes the connection into its queue
// and never answers: the start gives up once its process has stayed stopped
// or out of sight for the stopped bound, or has run the whole hang bound,
// and once the listener runs again, what that start asked for is not done
// as well.
TEST(HandOverListenerTest, AListenerThatDoesNotAnswerLetsTheStartGoOn) {
  using ProcessState::Status;
  struct Case {
    const char* what;
    Status status;
    Outcome outcome;
  };
  const Case cases[] = {
      {"stopped", Status::Stopped, Outcome::Stopped},
      {"out of sight", Status::Gone, Outcome::NoAnswer},
      {"running without an answer", Status::Runs, Outcome::NoAnswer},
  };
  for (const Case& c : cases) {
    const RuntimeFolder runtime;
    QList<Request> heard;
    HandOverListener listener(runtime.socket, [&](const Request& received) {
      heard.append(received);
      return true;
    });
    ASSERT_TRUE(listener.listening());
    HandOverSocket::Wait wait;
    wait.stoppedBound = std::chrono::milliseconds(0);
    wait.hangBound = std::chrono::milliseconds(0);
    qint64 looked = 0;
    wait.status = [&](qint64 pid) {
      looked = pid;
      return c.status;
    };
    const HandOverSocket::Result result = HandOverSocket::handOver(runtime.socket, request({"kivo", "given up"}), wait);
    EXPECT_EQ(result.outcome, c.outcome) << c.what;
    EXPECT_EQ(result.listener, ::getpid()) << c.what;
    EXPECT_EQ(looked, ::getpid()) << c.what << ": the process that listens is the one looked at";
    EXPECT_TRUE(heard.isEmpty()) << c.what;
    // The next start is queued after it: once that one is answered, the
    // listener has taken both from its queue, and heard only the second.
    EXPECT_EQ(handOverWhileServing(runtime.socket, request({"kivo", "waiting"})), Outcome::Taken) << c.what;
    EXPECT_TRUE(runEventsUntil([&] { return listener.peerCount() == 0; }, kWatchdog)) << c.what;
    EXPECT_EQ(heard, QList<Request>{request({"kivo", "waiting"})}) << c.what;
  }
}

// While the listener's process runs (it is building its first window, say),
// or is stopped for less than the bound, the start waits for its answer,
// says once that it still waits, and is taken.
TEST(HandOverListenerTest, AStartWaitsForTheAnswerWhileTheListenersProcessRuns) {
  const RuntimeFolder runtime;
  int heard = 0;
  HandOverListener listener(runtime.socket, [&](const Request&) { return ++heard > 0; });
  ASSERT_TRUE(listener.listening());
  std::atomic<bool> stopped{true};
  std::atomic<int> looksWhileStopped{0};
  std::atomic<int> late{0};
  HandOverSocket::Wait wait;
  wait.stoppedBound = kWatchdog;
  wait.lateAfter = std::chrono::milliseconds(0);
  wait.late = [&](qint64) { ++late; };
  wait.status = [&](qint64) {
    if (!stopped) return ProcessState::Status::Runs;
    ++looksWhileStopped;
    return ProcessState::Status::Stopped;
  };
  std::atomic<bool> ended{false};
  HandOverSocket::Result result;
  std::thread start([&] {
    result = HandOverSocket::handOver(runtime.socket, request({"kivo", "late"}), wait);
    ended = true;
  });
  // Not a turn of the event loop until the start has seen the process
  // stopped a second time and, once it goes on, said that it still waits.
  const auto watchdog = std::chrono::steady_clock::now() + kWatchdog;
  while (looksWhileStopped < 2 && std::chrono::steady_clock::now() < watchdog) std::this_thread::yield();
  EXPECT_EQ(late, 0) << "a stopped process is not said to be late";
  stopped = false;
  while (late == 0 && std::chrono::steady_clock::now() < watchdog) std::this_thread::yield();
  EXPECT_TRUE(runEventsUntil([&] { return ended.load(); }, kWatchdog));
  start.join();
  EXPECT_EQ(result.outcome, Outcome::Taken);
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(late, 1);
}

// Peers that connect and never finish (idle ones, a start stopped with
// Ctrl+Z mid-message) are let go by themselves, and when they fill the
// listener the one heard longest makes room for a start at once.
TEST(HandOverListenerTest, PeersThatHoldOnNeverKeepAStartOut) {
  const QByteArray message = HandOverSocket::encode(request({"kivo", "page"}));
  const QByteArray holds[] = {QByteArray(), message.left(5), message.left(message.size() - 1)};
  for (const QByteArray& sent : holds) {
    const RuntimeFolder runtime;
    int heard = 0;
    HandOverListener listener(runtime.socket, [&](const Request&) { return ++heard > 0; });
    ASSERT_TRUE(listener.listening());
    {
      // One alone goes once its patience is spent.
      FileDescriptor idle = connectTo(runtime.socket);
      ASSERT_EQ(idle.writeAll(sent), 0);
      EXPECT_TRUE(runEventsUntil([&] { return closedByListener(idle); }, kWatchdog)) << sent.size();
      EXPECT_TRUE(runEventsUntil([&] { return listener.peerCount() == 0; }, kWatchdog));
    }
    // Full of peers that hold on: none runs out of patience meanwhile.
    listener.setPeerPatience(kWatchdog);
    std::vector<FileDescriptor> idle;
    for (int i = 0; i < HandOverListener::kPeerLimit; ++i) {
      idle.push_back(connectTo(runtime.socket));
      ASSERT_EQ(idle.back().writeAll(sent), 0);
      // One at a time, so that they are heard in this order.
      ASSERT_TRUE(runEventsUntil([&] { return listener.peerCount() == i + 1; }, kWatchdog));
    }
    EXPECT_EQ(handOverWhileServing(runtime.socket, request({"kivo", "page"})), Outcome::Taken) << sent.size();
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(closedByListener(idle.front())) << "the oldest went first";
    EXPECT_FALSE(closedByListener(idle.back())) << "the newest is still heard";
  }
}

// The soft limit of descriptors, lowered for the life of the object so that
// none is free, then given back.
class NoFreeDescriptor {
public:
  NoFreeDescriptor() {
    ::getrlimit(RLIMIT_NOFILE, &m_original);
    // The lowest free descriptor: with it as the limit, every descriptor
    // below is taken.
    const int lowest = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    ::close(lowest);
    rlimit lowered = m_original;
    lowered.rlim_cur = static_cast<rlim_t>(lowest);
    m_lowered = lowest >= 0 && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~NoFreeDescriptor() { giveBack(); }
  bool lowered() const { return m_lowered; }
  void giveBack() {
    if (std::exchange(m_lowered, false)) ::setrlimit(RLIMIT_NOFILE, &m_original);
  }

private:
  rlimit m_original{};
  bool m_lowered = false;
};

// Without a descriptor for a new connection the listener does not try again
// and again (which would keep the main thread busy): it stops accepting for
// a moment, and takes the peer once it can.
TEST(HandOverListenerTest, WithoutDescriptorsItPausesAcceptingAndTakesThePeerOnceItCan) {
  const RuntimeFolder runtime;
  int heard = 0;
  HandOverListener listener(runtime.socket, [&](const Request&) { return ++heard > 0; });
  ASSERT_TRUE(listener.listening());
  FileDescriptor peer = connectTo(runtime.socket);
  ASSERT_EQ(peer.writeAll(HandOverSocket::encode(request({"kivo", "page"}))), 0);
  bool paused = false;
  bool armed = true;
  {
    NoFreeDescriptor exhausted;
    ASSERT_TRUE(exhausted.lowered());
    paused = runEventsUntil([&] { return listener.acceptPaused(); }, kWatchdog);
    armed = false;
    for (const QSocketNotifier* notifier : listener.findChildren<QSocketNotifier*>()) armed |= notifier->isEnabled();
  }
  EXPECT_TRUE(paused);
  EXPECT_FALSE(armed) << "the notifier waits while accepting pauses";
  EXPECT_EQ(heard, 0);
  EXPECT_TRUE(runEventsUntil([&] { return heard == 1; }, kWatchdog));
  char answer = 0;
  EXPECT_EQ(::recv(peer.get(), &answer, 1, 0), 1);
  EXPECT_EQ(answer, HandOverSocket::kTaken);
  EXPECT_FALSE(listener.acceptPaused());
}

}  // namespace
