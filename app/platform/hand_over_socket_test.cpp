#include "platform/hand_over_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/event_wait.h"
#include "platform/file_descriptor.h"
#include "platform/testing/socket_folder.h"

namespace {

constexpr std::chrono::milliseconds kWatchdog{60'000};

using HandOverSocket::Reading;

QByteArray withLength(quint32 length) {
  QByteArray bytes = HandOverSocket::encode({}).left(HandOverSocket::encode({}).size() - 4);
  bytes += static_cast<char>((length >> 24) & 0xff);
  bytes += static_cast<char>((length >> 16) & 0xff);
  bytes += static_cast<char>((length >> 8) & 0xff);
  bytes += static_cast<char>(length & 0xff);
  return bytes;
}

TEST(HandOverMessageTest, CarriesEveryArgumentByteForByte) {
  const QList<QList<QByteArray>> lines = {
      {"/usr/bin/kivo"},
      {"kivo", "https://example.org/?q=a b", "--devtools"},
      {"kivo", "", "--", "-not-an-option"},
      {"kivo", "/home/\xff\xfe/sayfa.html", "şafak"},
  };
  for (const QList<QByteArray>& arguments : lines) {
    const QByteArray message = HandOverSocket::encode(arguments);
    EXPECT_EQ(HandOverSocket::check(message), Reading::Whole);
    EXPECT_EQ(HandOverSocket::decode(message), arguments);
    // Every part of it, as it arrives, waits for the rest.
    for (qsizetype size = 0; size < message.size(); ++size) {
      EXPECT_EQ(HandOverSocket::check(message.left(size)), Reading::Incomplete) << size;
    }
  }
}

TEST(HandOverMessageTest, RefusesWhatIsNotOneWellFormedMessageWithinTheLimit) {
  const QByteArray good = HandOverSocket::encode({"kivo", "page"});
  QByteArray unterminated = withLength(4) + "kivo";
  QByteArray otherHeader = good;
  otherHeader[0] = 'K';
  const qsizetype header = withLength(0).size();
  struct Case {
    const char* what;
    QByteArray message;
    Reading reading;
  };
  const Case cases[] = {
      {"another header", otherHeader, Reading::Refused},
      {"another header, cut short", QByteArray("GET / HTTP"), Reading::Refused},
      {"more than it announced", good + "x", Reading::Refused},
      {"no arguments", withLength(0), Reading::Whole},
      {"an argument without its end", unterminated, Reading::Whole},
      {"a length over the limit, before its bytes", withLength(HandOverSocket::kMessageLimit), Reading::Refused},
      {"the largest length", withLength(0xffffffff), Reading::Refused},
      {"exactly the limit", withLength(static_cast<quint32>(HandOverSocket::kMessageLimit - header)) +
                                QByteArray(HandOverSocket::kMessageLimit - header - 1, 'a') + '\0',
       Reading::Whole},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HandOverSocket::check(c.message), c.reading) << c.what;
    if (QByteArray(c.what) != "exactly the limit") {
      EXPECT_EQ(HandOverSocket::decode(c.message), std::nullopt) << c.what;
    } else {
      EXPECT_NE(HandOverSocket::decode(c.message), std::nullopt) << c.what;
    }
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
};

// Hands `arguments` over on a thread of its own while the main thread runs
// its events, as the listener's process would; the start's answer.
bool handOverWhileServing(const QByteArray& socket, const QList<QByteArray>& arguments) {
  std::atomic<int> answer{-1};
  std::thread start([&] { answer = HandOverSocket::handOver(socket, arguments) ? 1 : 0; });
  const bool ended = runEventsUntil([&] { return answer >= 0; }, kWatchdog);
  start.join();
  EXPECT_TRUE(ended);
  return answer == 1;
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

TEST(HandOverListenerTest, TheStartHearsThatItsLineWasTakenOnlyWhenItWas) {
  const RuntimeFolder runtime;
  QList<QList<QByteArray>> heard;
  bool take = true;
  HandOverListener listener(runtime.socket, [&](const QList<QByteArray>& arguments) {
    heard.append(arguments);
    return take;
  });
  ASSERT_TRUE(listener.listening()) << listener.error();
  struct stat status {};
  ASSERT_EQ(::lstat(runtime.folder.filePath(QStringLiteral("kivo")).toLocal8Bit().constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_TRUE(handOverWhileServing(runtime.socket, {"kivo", "https://example.org/"}));
  take = false;
  EXPECT_FALSE(handOverWhileServing(runtime.socket, {"kivo", "--snapshot", "a.png"}));
  EXPECT_EQ(heard, (QList<QList<QByteArray>>{{"kivo", "https://example.org/"}, {"kivo", "--snapshot", "a.png"}}));
  // Closed, it hears nobody, and its socket is gone.
  listener.close();
  EXPECT_FALSE(QFile::exists(QFile::decodeName(runtime.socket)));
  EXPECT_FALSE(HandOverSocket::handOver(runtime.socket, {"kivo"}));
  EXPECT_EQ(heard.size(), 2);
}

TEST(HandOverListenerTest, TwoStartsAtOnceAreBothTaken) {
  const RuntimeFolder runtime;
  int heard = 0;
  HandOverListener listener(runtime.socket, [&](const QList<QByteArray>&) { return ++heard > 0; });
  ASSERT_TRUE(listener.listening());
  std::atomic<int> taken{0};
  std::atomic<int> ended{0};
  std::thread first([&] { taken += HandOverSocket::handOver(runtime.socket, {"kivo", "a"}); ++ended; });
  std::thread second([&] { taken += HandOverSocket::handOver(runtime.socket, {"kivo", "b"}); ++ended; });
  EXPECT_TRUE(runEventsUntil([&] { return ended == 2; }, kWatchdog));
  first.join();
  second.join();
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(heard, 2);
}

TEST(HandOverListenerTest, AStaleSocketIsReplaced) {
  const RuntimeFolder runtime;
  ASSERT_EQ(HandOverSocket::prepareFolder(runtime.socket), 0);
  {
    // A socket whose listener ended: its name stays, nobody listens.
    FileDescriptor left = FileDescriptor::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, runtime.socket.constData(), static_cast<size_t>(runtime.socket.size()));
    ASSERT_EQ(::bind(left.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  }
  ASSERT_TRUE(QFile::exists(QFile::decodeName(runtime.socket)));
  EXPECT_FALSE(HandOverSocket::handOver(runtime.socket, {"kivo"})) << "nobody listens: the start goes on at once";
  HandOverListener listener(runtime.socket, [](const QList<QByteArray>&) { return true; });
  ASSERT_TRUE(listener.listening()) << listener.error();
  EXPECT_TRUE(handOverWhileServing(runtime.socket, {"kivo", "page"}));
}

TEST(HandOverListenerTest, APeerOfAnotherUserIsNeverHeard) {
  const RuntimeFolder runtime;
  bool heard = false;
  HandOverListener listener(runtime.socket, [&](const QList<QByteArray>&) { return heard = true; }, ::geteuid() + 1);
  ASSERT_TRUE(listener.listening());
  EXPECT_FALSE(handOverWhileServing(runtime.socket, {"kivo", "page"}));
  EXPECT_FALSE(heard);
}

TEST(HandOverListenerTest, AFolderOpenToOthersIsNotUsed) {
  const RuntimeFolder runtime;
  ASSERT_EQ(HandOverSocket::prepareFolder(runtime.socket), 0);
  const QByteArray kivoFolder = QFile::encodeName(runtime.folder.filePath(QStringLiteral("kivo")));
  ASSERT_EQ(::chmod(kivoFolder.constData(), 0755), 0);
  HandOverListener listener(runtime.socket, [](const QList<QByteArray>&) { return true; });
  EXPECT_FALSE(listener.listening());
  EXPECT_EQ(listener.error(), EPERM);
  EXPECT_FALSE(HandOverSocket::handOver(runtime.socket, {"kivo"}));
}

TEST(HandOverListenerTest, AMalformedOrOversizedMessageIsRefusedUnheard) {
  const RuntimeFolder runtime;
  bool heard = false;
  HandOverListener listener(runtime.socket, [&](const QList<QByteArray>&) { return heard = true; });
  ASSERT_TRUE(listener.listening());
  const QByteArray messages[] = {
      QByteArray("GET / HTTP/1.0\r\n\r\n"),
      withLength(HandOverSocket::kMessageLimit),
      withLength(4) + "kivo",
  };
  for (const QByteArray& message : messages) {
    FileDescriptor peer = connectTo(runtime.socket);
    ASSERT_EQ(peer.writeAll(message), 0);
    // The listener closes the connection without an answer.
    char answer = 0;
    ssize_t read = -1;
    std::atomic<bool> done{false};
    std::thread reader([&] {
      read = ::recv(peer.get(), &answer, 1, 0);
      done = true;
    });
    EXPECT_TRUE(runEventsUntil([&] { return done.load(); }, kWatchdog));
    reader.join();
    EXPECT_EQ(read, 0) << message.left(20).toStdString();
  }
  EXPECT_FALSE(heard);
  // It still hears a good one afterwards.
  EXPECT_TRUE(handOverWhileServing(runtime.socket, {"kivo"}));
}

// A listener whose thread does not run (a Kivo that is stopped or hangs)
// takes the connection into its queue and never answers: the start gives
// up by itself after its bound, and once the listener runs again, what that
// start asked for is not done as well.
TEST(HandOverListenerTest, AListenerThatDoesNotAnswerLetsTheStartGoOn) {
  const RuntimeFolder runtime;
  QList<QList<QByteArray>> heard;
  HandOverListener listener(runtime.socket, [&](const QList<QByteArray>& arguments) {
    heard.append(arguments);
    return true;
  });
  ASSERT_TRUE(listener.listening());
  EXPECT_FALSE(HandOverSocket::handOver(runtime.socket, {"kivo", "given up"}, std::chrono::milliseconds(100)));
  EXPECT_TRUE(heard.isEmpty());
  // The next start is queued after it: once that one is answered, the
  // listener has taken both from its queue, and heard only the second.
  EXPECT_TRUE(handOverWhileServing(runtime.socket, {"kivo", "waiting"}));
  EXPECT_TRUE(runEventsUntil([&] { return listener.peerCount() == 0; }, kWatchdog));
  EXPECT_EQ(heard, (QList<QList<QByteArray>>{{"kivo", "waiting"}}));
}

}  // namespace
