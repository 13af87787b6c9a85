#include "network/network_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

#include "base/bridge_error.h"
#include "network/network_error.h"
#include "network/test_http_server.h"
#include "platform/unnamed_file.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs `operation` and returns the BridgeError text it throws; fails the
// test when it throws nothing or something else.
QString bridgeErrorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const BridgeError& error) {
    return error.message();
  } catch (const std::exception& error) {
    ADD_FAILURE() << "unexpected error: " << error.what();
    return QString();
  }
  ADD_FAILURE() << "no error";
  return QString();
}

std::optional<NetworkError::Kind> networkErrorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const NetworkError& error) {
    return error.kind();
  } catch (const std::exception& error) {
    ADD_FAILURE() << "unexpected error: " << error.what();
    return std::nullopt;
  }
  ADD_FAILURE() << "no error";
  return std::nullopt;
}

const QString kPageTooLarge = QStringLiteral("Sayfa 1 MiB belge sınırını aşıyor.");

// A subresource time limit, in seconds, that no answer of the local test
// server comes near: the cases that use it are not about time.
constexpr double kPatient = 60.0;

class NetworkTransportTest : public testing::Test {
protected:
  TestHttpServer server;
  NetworkTransport transport;
};

TEST(NetworkTransportPolicy, AllowsOnlyHttpAndHttpsWithHostAndNoCredentials) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"http://example.com/", true},
      {"HTTPS://example.com/a?b#c", true},
      {"https://example.com:8443", true},
      {"https://user@example.com/", false},
      {"https://user:secret@example.com/", false},
      {"https://:secret@example.com/", false},
      {"ftp://example.com", false},
      {"file:///etc/hosts", false},
      {"http:///path", false},
      {"kivo://home", false},
  };
  for (const auto& [text, allowed] : cases) {
    EXPECT_EQ(NetworkTransport::isAllowed(QUrl(QString::fromLatin1(text))), allowed) << text;
  }
}

TEST(NetworkTransportPolicy, SafeFilenameSplitsTrimsAndBounds) {
  const std::vector<std::pair<QString, QString>> cases = {
      {QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
      {QStringLiteral("a/b\\c:d"), QStringLiteral("a_b_c_d")},
      {QStringLiteral("a///b"), QStringLiteral("a___b")},
      {QStringLiteral("x\ty\u200Bz"), QStringLiteral("x_y_z")},
      {QStringLiteral("  name.txt \u3000"), QStringLiteral("name.txt")},
      {QStringLiteral("../../evil"), QStringLiteral("indirme")},
      {QStringLiteral(".hidden"), QStringLiteral("indirme")},
      {QStringLiteral("   "), QStringLiteral("indirme")},
      {QString(), QStringLiteral("indirme")},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(NetworkTransport::safeFilename(input), expected) << input.toStdString();
  EXPECT_EQ(NetworkTransport::safeFilename(QString(300, QLatin1Char('a'))), QString(180, QLatin1Char('a')));
  // Two-byte letters: 180 characters would be 360 bytes, so the name stops
  // at the last whole character within 255 bytes.
  const QString wide = NetworkTransport::safeFilename(QString(300, QChar(0x00E7)));
  EXPECT_EQ(wide, QString(127, QChar(0x00E7)));
  // A letter with a combining mark is never cut in two.
  const QString marked = NetworkTransport::safeFilename(QString(200, QChar(0x0065)).replace(QStringLiteral("e"), QStringLiteral("e\u0301")));
  EXPECT_EQ(marked.size(), 2 * 85);
}

TEST(NetworkTransportPolicy, RedirectsStayAllowedAndNeverLoseEncryption) {
  struct Case {
    const char* from;
    const char* to;
    bool followed;
  };
  const std::vector<Case> cases = {
      {"http://a.example/", "https://b.example/", true},
      {"https://a.example/", "https://b.example/x", true},
      {"http://a.example/", "http://b.example/", true},
      {"https://a.example/", "http://a.example/", false},
      {"HTTPS://a.example/", "HTTP://a.example/", false},
      {"http://a.example/", "file:///etc/passwd", false},
      {"http://a.example/", "http://user:pw@a.example/", false},
      {"http://a.example/", "ftp://a.example/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NetworkTransport::followsRedirect(QUrl(QString::fromLatin1(c.from)), QUrl(QString::fromLatin1(c.to))),
              c.followed)
        << c.from << " -> " << c.to;
  }
}

TEST_F(NetworkTransportTest, PageFollowsRedirectAndSendsUserAgent) {
  server.route("/start", TestHttpServer::answer(302, "text/html", "", {"Location: /final"}));
  server.route("/final", TestHttpServer::answer(200, "text/html; charset=utf-8", "<p>final</p>"));
  const NetworkResponse response = transport.page(server.url(QStringLiteral("start")));
  EXPECT_EQ(response.url.path(), QStringLiteral("/final"));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.mime, QStringLiteral("text/html"));
  ASSERT_TRUE(response.source);
  EXPECT_EQ(*response.source, QByteArray("<p>final</p>"));
  EXPECT_EQ(response.byteCount, 12);
  EXPECT_FALSE(response.isDownload());
  for (const auto& request : server.requests()) {
    EXPECT_EQ(request.header("user-agent").value_or(""), QByteArray("Kivo/" KIVO_VERSION " (Linux)"));
  }
}

TEST_F(NetworkTransportTest, RefusedRedirectsEndWithTheirStatus) {
  server.route("/file", TestHttpServer::answer(302, "text/html", "", {"Location: file:///etc/passwd"}));
  server.route("/credentials", TestHttpServer::answer(307, "text/html", "", {"Location: http://user:pw@127.0.0.1/"}));
  server.route("/to-http", TestHttpServer::answer(301, "text/html", "", {"Location: ftp://127.0.0.1/"}));
  EXPECT_EQ(bridgeErrorOf([&] { transport.page(server.url(QStringLiteral("file"))); }),
            QStringLiteral("Sunucu HTTP 302 yanıtı verdi. Yönlendirme veya sayfa yüklenemedi."));
  EXPECT_EQ(bridgeErrorOf([&] { transport.page(server.url(QStringLiteral("credentials"))); }),
            QStringLiteral("Sunucu HTTP 307 yanıtı verdi. Yönlendirme veya sayfa yüklenemedi."));
  EXPECT_EQ(bridgeErrorOf([&] { transport.page(server.url(QStringLiteral("to-http"))); }),
            QStringLiteral("Sunucu HTTP 301 yanıtı verdi. Yönlendirme veya sayfa yüklenemedi."));
  EXPECT_EQ(server.requestCount("/"), 0);
}

TEST_F(NetworkTransportTest, RedirectLoopStopsAfterSixteenHops) {
  server.route("/loop", TestHttpServer::answer(302, "text/html", "", {"Location: /loop"}));
  EXPECT_EQ(networkErrorOf([&] { transport.page(server.url(QStringLiteral("loop"))); }),
            NetworkError::Kind::tooManyRedirects);
  EXPECT_EQ(server.requestCount("/loop"), 17);
}

TEST_F(NetworkTransportTest, RefusesDisallowedAddressBeforeAnyRequest) {
  EXPECT_EQ(bridgeErrorOf([&] { transport.page(QUrl(QStringLiteral("file:///etc/hosts"))); }),
            QStringLiteral("Yalnızca kullanıcı adı/parola içermeyen HTTP ve HTTPS adresleri açılabilir."));
}

TEST_F(NetworkTransportTest, PageBodyLimitIsExactAndEnforcedWhileReading) {
  const QByteArray exact(NetworkTransport::documentLimit, 'a');
  server.route("/exact", TestHttpServer::answer(200, "text/html", exact));
  server.route("/declared", TestHttpServer::answer(200, "text/html", exact + "a"));
  // One byte more than the limit, without a declared length.
  server.route("/counted", [&](TestHttpServer&, int fd, const TestHttpServer::Request&) {
    TestHttpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n");
    TestHttpServer::send(fd, exact + "a");
  });
  const NetworkResponse response = transport.page(server.url(QStringLiteral("exact")));
  ASSERT_TRUE(response.source);
  EXPECT_EQ(response.source->size(), NetworkTransport::documentLimit);
  EXPECT_EQ(bridgeErrorOf([&] { transport.page(server.url(QStringLiteral("declared"))); }), kPageTooLarge);
  EXPECT_EQ(bridgeErrorOf([&] { transport.page(server.url(QStringLiteral("counted"))); }), kPageTooLarge);
}

TEST_F(NetworkTransportTest, DecodesCharsetsAndRefusesOthers) {
  struct Case {
    QByteArray contentType;
    QByteArray body;
    std::optional<QByteArray> expected;
    QString error;
  };
  const std::vector<Case> cases = {
      {"text/html", "\xEF\xBB\xBF\xEF\xBB\xBFx", QByteArray("\xEF\xBB\xBFx"), {}},
      {"text/html; charset=ISO-8859-1", "caf\xE9", QByteArray("caf\xC3\xA9"), {}},
      {"text/html; charset=\"windows-1252\"", "\x80\x81\x9F", QByteArray("\xE2\x82\xAC\xC2\x81\xC5\xB8"), {}},
      {"text/html; charset=US-ASCII", "plain", QByteArray("plain"), {}},
      {"text/html; charset=iso-8859-2", "x", std::nullopt, QStringLiteral("Bu sayfanın karakter kodlaması henüz desteklenmiyor.")},
      {"text/html; charset=utf-8", "\xC0\xAF", std::nullopt, QStringLiteral("Sayfa metni çözümlenemedi.")},
      {"text/plain", "a & <b> &amp;", QByteArray("<html><body><p>a &amp; &lt;b&gt; &amp;amp;</p></body></html>"), {}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const QByteArray path = "/case" + QByteArray::number(static_cast<int>(i));
    server.route(path, TestHttpServer::answer(200, cases[i].contentType, cases[i].body));
    const QUrl url = server.url(QString::fromLatin1(path.mid(1)));
    if (cases[i].expected) {
      const NetworkResponse response = transport.page(url);
      EXPECT_EQ(response.source, cases[i].expected) << cases[i].contentType.constData();
    } else {
      EXPECT_EQ(bridgeErrorOf([&] { transport.page(url); }), cases[i].error) << cases[i].contentType.constData();
    }
  }
}

TEST_F(NetworkTransportTest, DecodedDocumentKeepsTheLimit) {
  server.route("/latin", TestHttpServer::answer(200, "text/html; charset=iso-8859-1",
                                                QByteArray(NetworkTransport::documentLimit, '\xE9')));
  EXPECT_EQ(bridgeErrorOf([&] { transport.page(server.url(QStringLiteral("latin"))); }),
            QStringLiteral("Çözümlenen belge 1 MiB sınırını aşıyor."));
}

TEST_F(NetworkTransportTest, ClassifiesDownloadsFromTheHeadAlone) {
  struct Case {
    const char* path;
    QByteArray contentType;
    QList<QByteArray> headers;
    bool allowJSON;
    bool download;
    QString filename;
  };
  const std::vector<Case> cases = {
      {"attach", "text/html", {"Content-Disposition: AttachMent; filename=\"a/b.txt\""}, false, true, "a_b.txt"},
      {"json", "application/json", {}, false, true, "json"},
      {"json-allowed", "application/json", {}, true, false, "json-allowed"},
      {"css", "text/css", {}, false, true, "css"},
      {"image.png", "image/png", {}, false, true, "image.png"},
      {"untyped", "", {}, false, true, "untyped"},
      {"xhtml", "application/xhtml+xml", {}, false, false, "xhtml"},
  };
  for (const Case& c : cases) {
    server.route(QByteArray("/") + c.path, TestHttpServer::answer(200, c.contentType, QByteArray(4096, 'x'), c.headers));
    const NetworkResponse response = transport.page(server.url(QString::fromLatin1(c.path)), false, c.allowJSON);
    EXPECT_EQ(response.isDownload(), c.download) << c.path;
    EXPECT_EQ(response.suggestedFilename, c.filename) << c.path;
    if (c.download) {
      EXPECT_EQ(response.byteCount, 0) << c.path;
    }
  }
  EXPECT_EQ(transport.page(server.url(QStringLiteral("untyped"))).mime, QStringLiteral("application/octet-stream"));
}

TEST_F(NetworkTransportTest, HostileServersEndInErrors) {
  // A body shorter than its declared length, then the connection closes.
  server.route("/short", [](TestHttpServer&, int fd, const TestHttpServer::Request&) {
    TestHttpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100\r\n\r\nonly ten!!");
  });
  // Not HTTP at all.
  server.route("/garbage", [](TestHttpServer&, int fd, const TestHttpServer::Request&) {
    TestHttpServer::send(fd, "SSH-2.0-OpenSSH\r\n\r\n");
  });
  EXPECT_EQ(networkErrorOf([&] { transport.page(server.url(QStringLiteral("short"))); }), NetworkError::Kind::connectionLost);
  EXPECT_TRUE(networkErrorOf([&] { transport.page(server.url(QStringLiteral("garbage"))); }).has_value());
}

// A port on this machine where nothing listens any more.
int closedPort() {
  const TestHttpServer gone;
  return gone.url(QString()).port();
}

TEST_F(NetworkTransportTest, NetworkFailuresSpeakTurkishAndKeepTheLibraryDetail) {
  NetworkTransport::Timing timing;
  timing.pageIdle = 1s;
  timing.pageWhole = 10min;
  NetworkTransport transport(timing);
  server.route("/short", [](TestHttpServer&, int fd, const TestHttpServer::Request&) {
    TestHttpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100\r\n\r\nonly ten!!");
  });
  // Sends the head, then nothing until the client gives up.
  server.route("/silent", [](TestHttpServer& self, int fd, const TestHttpServer::Request&) {
    TestHttpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100\r\n\r\n");
    self.holdUntilClosed(fd);
  });
  struct Case {
    QUrl url;
    NetworkError::Kind kind;
    const char* sentence;
  };
  const std::vector<Case> cases = {
      {QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort())), NetworkError::Kind::cannotConnect,
       "Sunucuya bağlanılamadı."},
      {server.url(QStringLiteral("short")), NetworkError::Kind::connectionLost, "Ağ bağlantısı koptu."},
      {server.url(QStringLiteral("silent")), NetworkError::Kind::stalled,
       "Sunucudan uzun süredir veri gelmiyor; aktarım durduruldu."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    try {
      transport.page(c.url, true);
      ADD_FAILURE() << "no error";
    } catch (const NetworkError& error) {
      EXPECT_EQ(error.kind(), c.kind);
      EXPECT_STREQ(error.what(), c.sentence);
      EXPECT_FALSE(error.detail().empty());
      EXPECT_EQ(error.diagnostic(), std::string(c.sentence) + " (" + error.detail() + ")");
    }
  }
}

// A head written by hand: the status line, `fields` and the blank line, then
// `body`, and the connection closes.
TestHttpServer::Handler rawAnswer(const QList<QByteArray>& fields, const QByteArray& body) {
  return [=](TestHttpServer&, int fd, const TestHttpServer::Request&) {
    QByteArray out = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    for (const QByteArray& field : fields) out += field + "\r\n";
    TestHttpServer::send(fd, out + "\r\n" + body);
  };
}

TEST_F(NetworkTransportTest, RepeatedContentLengthsMustAgree) {
  const QString invalid = QStringLiteral("Geçersiz ağ yanıtı.");
  struct Case {
    const char* path;
    QList<QByteArray> lengths;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"same-lines", {"Content-Length: 5", "Content-Length: 5"}, true},
      {"same-list", {"Content-Length: 5, 5"}, true},
      {"differ-lines", {"Content-Length: 5", "Content-Length: 6"}, false},
      {"differ-list", {"Content-Length: 6, 5"}, false},
      {"differ-later", {"Content-Length: 5", "Content-Length: 5, 7"}, false},
  };
  QTemporaryDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const QByteArray path = QByteArray("/") + c.path;
    server.route(path, rawAnswer(QList<QByteArray>{"Content-Type: text/html"} + c.lengths, "hello!"));
    server.route(path + ".css", rawAnswer(QList<QByteArray>{"Content-Type: text/css"} + c.lengths, "hello!"));
    const QUrl page = server.url(QString::fromLatin1(c.path));
    const QUrl style = server.url(QString::fromLatin1(c.path) + QStringLiteral(".css"));
    const QString file = folder.filePath(QString::fromLatin1(c.path));
    if (c.accepted) {
      EXPECT_EQ(transport.page(page, true).source, QByteArray("hello"));
      EXPECT_EQ(transport.resource(style, 1, 100, kPatient, true), QByteArray("hello"));
      EXPECT_NO_THROW(transport.download(page, file, std::nullopt, 5, {}));
    } else {
      EXPECT_EQ(bridgeErrorOf([&] { transport.page(page, true); }), invalid);
      EXPECT_EQ(bridgeErrorOf([&] { transport.resource(style, 1, 100, kPatient, true); }), invalid);
      EXPECT_EQ(bridgeErrorOf([&] { transport.download(page, file, std::nullopt, std::nullopt, {}); }), invalid);
      EXPECT_FALSE(QFile::exists(file));
    }
  }
}

TEST_F(NetworkTransportTest, InvalidAndOversizedLengthsAreRefusedAlike) {
  // Each answer promises a length and then closes after five bytes.
  struct Case {
    const char* length;
    QString pageError;      // empty: refused as a bad server response
    QString downloadError;  // likewise
  };
  const std::vector<Case> cases = {
      {"-1", {}, {}},
      {"abc", {}, {}},
      {"9223372036854775808", {}, {}},
      {"100000000000000000000000", {}, {}},
      {"1000000000000000000", kPageTooLarge, QStringLiteral("Bu önizlemede indirme sınırı 4 GiB.")},
  };
  QTemporaryDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const QByteArray path = QByteArray("/length-") + c.length;
    server.route(path, rawAnswer({"Content-Type: text/html", QByteArray("Content-Length: ") + c.length}, "hello"));
    const QUrl url = server.url(QString::fromLatin1(path.mid(1)));
    const QString file = folder.filePath(QString::fromLatin1(c.length));
    const auto page = [&] { transport.page(url, true); };
    const auto download = [&] { transport.download(url, file, std::nullopt, std::nullopt, {}); };
    if (c.pageError.isEmpty()) {
      EXPECT_EQ(networkErrorOf(page), NetworkError::Kind::badServerResponse);
      EXPECT_EQ(networkErrorOf(download), NetworkError::Kind::badServerResponse);
    } else {
      EXPECT_EQ(bridgeErrorOf(page), c.pageError);
      EXPECT_EQ(bridgeErrorOf(download), c.downloadError);
    }
    EXPECT_FALSE(QFile::exists(file));
  }
}

TEST_F(NetworkTransportTest, OversizedHeadsSayWhatWentWrong) {
  const QString tooLarge = QStringLiteral("Sunucu yanıtının başlığı çok büyük.");
  const QByteArray filler = "X-Filler: " + QByteArray(1000, 'a');
  // One line longer than the transfer library keeps.
  server.route("/long-line", rawAnswer({"Content-Type: text/html", "X-Filler: " + QByteArray(150'000, 'a')}, "x"));
  // A head of 1,001 fields, and one of exactly 1,000.
  server.route("/many-fields", rawAnswer(QList<QByteArray>(999, "X-Small: 1") << "Content-Type: text/html", "x"));
  server.route("/thousand-fields", rawAnswer(QList<QByteArray>(998, "X-Small: 1") << "Content-Type: text/html", "x"));
  // A head that never ends.
  server.route("/endless", [filler](TestHttpServer& self, int fd, const TestHttpServer::Request&) {
    TestHttpServer::send(fd, "HTTP/1.1 200 OK\r\n");
    while (!self.stopping() && TestHttpServer::send(fd, filler + "\r\n")) {
    }
  });
  // Large, but within every limit: 200 lines of 1 KiB.
  server.route("/large", rawAnswer(QList<QByteArray>(200, filler) << "Content-Type: text/html", "fine"));
  for (const char* path : {"long-line", "many-fields", "endless"}) {
    SCOPED_TRACE(path);
    const QUrl url = server.url(QString::fromLatin1(path));
    EXPECT_EQ(bridgeErrorOf([&] { transport.page(url, true); }), tooLarge);
    EXPECT_EQ(bridgeErrorOf([&] { transport.resource(url, 1, 100, kPatient, true); }), tooLarge);
  }
  QTemporaryDir folder;
  EXPECT_EQ(bridgeErrorOf([&] {
              transport.download(server.url(QStringLiteral("long-line")), folder.filePath(QStringLiteral("x")),
                                 std::nullopt, std::nullopt, {});
            }),
            tooLarge);
  EXPECT_EQ(transport.page(server.url(QStringLiteral("large"))).source, QByteArray("fine"));
  EXPECT_EQ(transport.page(server.url(QStringLiteral("thousand-fields"))).source, QByteArray("x"));
}

TEST_F(NetworkTransportTest, CancellationStopsAStalledPage) {
  // The server stalls mid-body far longer than the cancellation needs: only
  // a fetch that ignored it would see the connection end instead.
  std::atomic<bool> stalled{false};
  server.route("/stall", [&](TestHttpServer& self, int fd, const TestHttpServer::Request&) {
    TestHttpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100\r\n\r\nabc");
    stalled = true;
    stalled.notify_all();
    self.pause(20s);
  });
  std::stop_source source;
  std::jthread canceller([&] {
    stalled.wait(false);
    source.request_stop();
  });
  EXPECT_EQ(networkErrorOf([&] { transport.page(server.url(QStringLiteral("stall")), false, false, source.get_token()); }),
            NetworkError::Kind::cancelled);
}

TEST_F(NetworkTransportTest, HttpCacheServesFreshAnswersUntilBypassedOrCleared) {
  int counter = 0;
  std::mutex mutex;
  const auto counting = [&](const QList<QByteArray>& headers) {
    return [&, headers](TestHttpServer&, int fd, const TestHttpServer::Request&) {
      std::lock_guard lock(mutex);
      TestHttpServer::send(fd, TestHttpServer::response(200, "text/html", QByteArray::number(++counter), headers));
    };
  };
  server.route("/fresh", counting({"Cache-Control: max-age=60"}));
  server.route("/nostore", counting({"Cache-Control: no-store, max-age=60"}));
  const QUrl fresh = server.url(QStringLiteral("fresh"));
  const auto first = transport.page(fresh).source;
  EXPECT_EQ(transport.page(fresh).source, first);
  const auto bypassed = transport.page(fresh, true).source;
  EXPECT_NE(bypassed, first);
  EXPECT_EQ(transport.page(fresh).source, bypassed);
  transport.clearCache();
  EXPECT_NE(transport.page(fresh).source, bypassed);
  const QUrl nostore = server.url(QStringLiteral("nostore"));
  EXPECT_NE(transport.page(nostore).source, transport.page(nostore).source);
  // The bypassing request asked every cache on the way not to answer.
  const auto requests = server.requests();
  EXPECT_EQ(requests[1].header("cache-control").value_or(""), QByteArray("no-cache"));
  EXPECT_FALSE(requests[0].header("cache-control"));
}

TEST_F(NetworkTransportTest, CookiesStayInThePageSessionUntilCleared) {
  server.route("/set", TestHttpServer::answer(200, "text/html", "set", {"Set-Cookie: flavour=oat; Path=/"}));
  server.route("/echo", [](TestHttpServer&, int fd, const TestHttpServer::Request& request) {
    TestHttpServer::send(fd, TestHttpServer::response(200, "text/css", request.header("cookie").value_or("none")));
  });
  transport.page(server.url(QStringLiteral("set")));
  server.route("/echo-page", [](TestHttpServer&, int fd, const TestHttpServer::Request& request) {
    TestHttpServer::send(fd, TestHttpServer::response(200, "text/plain", request.header("cookie").value_or("none")));
  });
  const auto withCookie = transport.page(server.url(QStringLiteral("echo-page")), true);
  ASSERT_TRUE(withCookie.source);
  EXPECT_TRUE(withCookie.source->contains("flavour=oat"));
  // Subresources carry neither cookies nor the user agent.
  EXPECT_EQ(transport.resource(server.url(QStringLiteral("echo")), 1, 1000, kPatient, true), QByteArray("none"));
  const auto requests = server.requests();
  EXPECT_FALSE(requests.back().header("user-agent"));
  EXPECT_EQ(requests.back().header("accept").value_or(""), QByteArray("text/css"));
  // A cookie set by a subresource answer is never stored.
  server.route("/sets.css", TestHttpServer::answer(200, "text/css", "p{}", {"Set-Cookie: sneaky=1; Path=/"}));
  transport.resource(server.url(QStringLiteral("sets.css")), 1, 1000, kPatient, true);
  const auto afterResource = transport.page(server.url(QStringLiteral("echo-page")), true);
  ASSERT_TRUE(afterResource.source);
  EXPECT_FALSE(afterResource.source->contains("sneaky"));
  transport.clearCookies();
  const auto cleared = transport.page(server.url(QStringLiteral("echo-page")), true);
  ASSERT_TRUE(cleared.source);
  EXPECT_FALSE(cleared.source->contains("flavour"));
}

TEST_F(NetworkTransportTest, ResourceLimitsMimeTypesAndBudget) {
  const QString unfit = QStringLiteral("Alt kaynak MIME türü veya boyutu uygun değil.");
  server.route("/ten.css", TestHttpServer::answer(200, "text/css; charset=utf-8", "0123456789"));
  server.route("/eleven.css", [](TestHttpServer&, int fd, const TestHttpServer::Request&) {
    TestHttpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/css\r\nConnection: close\r\n\r\n0123456789A");
  });
  server.route("/declared.css", TestHttpServer::answer(200, "text/css", "0123456789A"));
  server.route("/plain.css", TestHttpServer::answer(200, "text/plain", "p{}"));
  server.route("/image.webp", TestHttpServer::answer(200, "image/webp", "RIFF"));
  server.route("/image.png", TestHttpServer::answer(200, "image/png", "png"));
  EXPECT_EQ(transport.resource(server.url(QStringLiteral("ten.css")), 1, 10, kPatient, false), QByteArray("0123456789"));
  EXPECT_EQ(bridgeErrorOf([&] { transport.resource(server.url(QStringLiteral("eleven.css")), 1, 10, kPatient, false); }),
            QStringLiteral("Alt kaynak boyut sınırını aştı."));
  EXPECT_EQ(bridgeErrorOf([&] { transport.resource(server.url(QStringLiteral("declared.css")), 1, 10, kPatient, false); }), unfit);
  EXPECT_EQ(bridgeErrorOf([&] { transport.resource(server.url(QStringLiteral("plain.css")), 1, 10, kPatient, false); }), unfit);
  EXPECT_EQ(bridgeErrorOf([&] { transport.resource(server.url(QStringLiteral("image.webp")), 2, 10, kPatient, false); }), unfit);
  EXPECT_EQ(bridgeErrorOf([&] { transport.resource(server.url(QStringLiteral("image.png")), 3, 10, kPatient, false); }), unfit);
  EXPECT_EQ(transport.resource(server.url(QStringLiteral("image.png")), 2, 10, kPatient, false), QByteArray("png"));
  const qsizetype before = server.requests().size();
  const QString budget = QStringLiteral("Alt kaynak bütçesi doldu.");
  EXPECT_EQ(bridgeErrorOf([&] { transport.resource(server.url(QStringLiteral("ten.css")), 1, 0, kPatient, false); }), budget);
  EXPECT_EQ(bridgeErrorOf([&] { transport.resource(server.url(QStringLiteral("ten.css")), 1, 10, 0.0, false); }), budget);
  EXPECT_EQ(server.requests().size(), before);
}

TEST_F(NetworkTransportTest, ResourceDeadlineEndsSlowTransfersOnTime) {
  // Headers held back, and a body that keeps trickling. The session's own
  // limits are out of reach here, so only the caller's deadline can end
  // these fetches with the time-out sentence: without it the first would
  // load and the second would end when the trickle does.
  NetworkTransport::Timing timing;
  timing.resourceIdle = 10min;
  timing.resourceWhole = 10min;
  NetworkTransport transport(timing);
  server.route("/held.css", [](TestHttpServer& self, int fd, const TestHttpServer::Request&) {
    self.pause(20s);
    TestHttpServer::send(fd, TestHttpServer::response(200, "text/css", "p{}"));
  });
  server.route("/trickle.css", [](TestHttpServer& self, int fd, const TestHttpServer::Request&) {
    TestHttpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/css\r\nContent-Length: 1000\r\n\r\n");
    for (int i = 0; i < 400 && !self.stopping(); ++i) {
      if (!TestHttpServer::send(fd, "a")) return;
      self.pause(50ms);
    }
  });
  const QString timedOut = QStringLiteral("Alt kaynak zaman sınırını aştı.");
  for (const char* path : {"held.css", "trickle.css"}) {
    const auto start = Clock::now();
    EXPECT_EQ(bridgeErrorOf([&] { transport.resource(server.url(QString::fromLatin1(path)), 1, 65'536, 0.3, true); }), timedOut)
        << path;
    // The deadline never ends a transfer early.
    EXPECT_GE(Clock::now() - start, 290ms) << path;
  }
  // A failure before the deadline is reported as itself.
  EXPECT_EQ(bridgeErrorOf([&] { transport.resource(server.url(QStringLiteral("nothing.css")), 1, 100, kPatient, true); }),
            QStringLiteral("Sunucu HTTP 404 yanıtı verdi. Yönlendirme veya sayfa yüklenemedi."));
}

TEST_F(NetworkTransportTest, PageSessionOpensAtMostFourTransfersPerHost) {
  // Every answer is held until four requests are in at once, so the limit is
  // reached however slowly the fetches start.
  std::atomic<int> current{0};
  std::atomic<int> highest{0};
  std::atomic<bool> released{false};
  server.route("/busy", [&](TestHttpServer& self, int fd, const TestHttpServer::Request&) {
    const int now = ++current;
    for (int seen = highest; now > seen && !highest.compare_exchange_weak(seen, now);) {
    }
    current.notify_all();
    while (!released && !self.stopping()) std::this_thread::sleep_for(1ms);
    --current;
    TestHttpServer::send(fd, TestHttpServer::response(200, "text/html", "busy"));
  });
  std::vector<std::jthread> fetches;
  for (int i = 0; i < 7; ++i) {
    fetches.emplace_back([&] { EXPECT_NO_THROW(transport.page(server.url(QStringLiteral("busy")))); });
  }
  for (int seen = current; seen < 4; seen = current) current.wait(seen);
  released = true;
  fetches.clear();
  EXPECT_EQ(highest, 4);
  EXPECT_EQ(server.requestCount("/busy"), 7);
}

// The descriptors of this process that are TCP connections to `port`.
std::vector<int> connectionsTo(int port) {
  std::vector<int> found;
  for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
    bool number = false;
    const int fd = name.toInt(&number);
    if (!number) continue;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET) continue;
    if (ntohs(peer.sin_port) == port) found.push_back(fd);
  }
  return found;
}

TEST_F(NetworkTransportTest, KeptConnectionsAreClosedOnExec) {
  // Each answer keeps its connection open until the end of the test, so the
  // transfer leaves it alive in the session.
  std::atomic<bool> released{false};
  const auto keptAnswer = [&](const QByteArray& type) {
    return [&, type](TestHttpServer& self, int fd, const TestHttpServer::Request&) {
      TestHttpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: 4\r\n\r\nkept");
      while (!released && !self.stopping()) std::this_thread::sleep_for(1ms);
    };
  };
  server.route("/kept", keptAnswer("text/html"));
  server.route("/kept.css", keptAnswer("text/css"));
  QTemporaryDir folder;
  // The server answers one request per connection, so each transfer runs on
  // a transport of its own that cannot reuse the one kept before.
  const std::vector<std::pair<const char*, std::function<void(NetworkTransport&)>>> transfers = {
      {"page", [&](NetworkTransport& own) { own.page(server.url(QStringLiteral("kept")), true); }},
      {"resource", [&](NetworkTransport& own) { own.resource(server.url(QStringLiteral("kept.css")), 1, 100, kPatient, true); }},
      {"download", [&](NetworkTransport& own) {
         own.download(server.url(QStringLiteral("kept")), folder.filePath(QStringLiteral("kept")), std::nullopt, std::nullopt, {});
       }},
  };
  const int port = server.url(QString()).port();
  std::vector<std::unique_ptr<NetworkTransport>> transports;
  for (const auto& [name, transfer] : transfers) {
    SCOPED_TRACE(name);
    transfer(*transports.emplace_back(std::make_unique<NetworkTransport>()));
    const std::vector<int> connections = connectionsTo(port);
    ASSERT_FALSE(connections.empty());
    for (const int fd : connections) EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd;
  }
  released = true;
}

TEST_F(NetworkTransportTest, CloseRefusesLaterRequests) {
  server.route("/page", TestHttpServer::answer(200, "text/html", "x"));
  transport.close();
  EXPECT_EQ(networkErrorOf([&] { transport.page(server.url(QStringLiteral("page"))); }), NetworkError::Kind::invalidated);
  EXPECT_EQ(server.requests().size(), 0);
}

class DownloadTest : public NetworkTransportTest {
protected:
  struct Report {
    qint64 received;
    qint64 expected;
  };

  QString destination(const QString& name) const { return folder.filePath(name); }

  QTemporaryDir folder;
  std::vector<Report> reports;
  NetworkTransport::Progress progress = [this](qint64 received, qint64 expected) { reports.push_back({received, expected}); };
};

TEST_F(DownloadTest, WritesBodyIntoPrivateFileAndReportsProgress) {
  const QByteArray small = "0123456789";
  const QByteArray block(65'536, 'b');
  server.route("/small", TestHttpServer::answer(200, "application/octet-stream", small));
  server.route("/block", TestHttpServer::answer(200, "application/octet-stream", block));
  server.route("/undeclared", [&](TestHttpServer&, int fd, const TestHttpServer::Request&) {
    TestHttpServer::send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    TestHttpServer::send(fd, block + block + "tail");
  });
  const QString digest = QString::fromLatin1(QCryptographicHash::hash(small, QCryptographicHash::Sha256).toHex());
  const QUrl final = transport.download(server.url(QStringLiteral("small")), destination(QStringLiteral("small.bin")), digest,
                                        small.size(), progress);
  EXPECT_EQ(final.path(), QStringLiteral("/small"));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].received, 10);
  EXPECT_EQ(reports[0].expected, 10);
  QFile file(destination(QStringLiteral("small.bin")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), small);
  struct stat status {};
  ASSERT_EQ(::stat(destination(QStringLiteral("small.bin")).toLocal8Bit().constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  reports.clear();
  transport.download(server.url(QStringLiteral("block")), destination(QStringLiteral("block.bin")), std::nullopt,
                     std::nullopt, progress);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].received, 65'536);
  EXPECT_EQ(reports[1].received, 65'536);

  reports.clear();
  transport.download(server.url(QStringLiteral("undeclared")), destination(QStringLiteral("undeclared.bin")), std::nullopt,
                     2 * 65'536 + 4, progress);
  ASSERT_FALSE(reports.empty());
  for (const Report& report : reports) EXPECT_EQ(report.expected, -1);
  EXPECT_EQ(reports.back().received, 2 * 65'536 + 4);
}

// A file held open without a name takes the body in place of a new file:
// what an earlier try left in it goes, and nothing appears in its folder.
TEST_F(DownloadTest, WritesIntoAFileHeldOpenWithoutAName) {
  const UnnamedFile file = UnnamedFile::create(folder.path());
  if (!file.isOpen()) GTEST_SKIP() << "the folder's file system makes no file without a name";
  const QByteArray earlier = "an earlier try's longer bytes";
  ASSERT_EQ(::write(file.descriptor(), earlier.constData(), static_cast<size_t>(earlier.size())), earlier.size());
  const QByteArray body = "0123456789";
  server.route("/small", TestHttpServer::answer(200, "application/octet-stream", body));
  transport.download(server.url(QStringLiteral("small")), file.path(), std::nullopt, body.size(), progress);
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList());
  QByteArray written(earlier.size(), '\0');
  const ssize_t read = ::pread(file.descriptor(), written.data(), static_cast<size_t>(written.size()), 0);
  ASSERT_GE(read, 0);
  written.truncate(read);
  EXPECT_EQ(written, body);
}

TEST_F(DownloadTest, AFailedDownloadReportsEveryByteThatArrived) {
  // The server sends part of what it announced, in one go, and the transfer
  // then fails: either the server closes the connection early, or the
  // response is complete but shorter than the size the caller expects. The
  // last report must count every byte that came, however the transport
  // spaced its earlier reports.
  const QByteArray arrived(300'000, 'x');
  server.route("/cut", [&](TestHttpServer&, int fd, const TestHttpServer::Request&) {
    TestHttpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n" + arrived);
  });
  server.route("/short", TestHttpServer::answer(200, "application/octet-stream", arrived));
  const struct {
    const char* path;
    std::optional<qint64> expectedBytes;
    qint64 announced;
  } cases[] = {
      {"cut", std::nullopt, 1'000'000},
      {"short", 1'000'000, 300'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    reports.clear();
    EXPECT_ANY_THROW(transport.download(server.url(QString::fromLatin1(c.path)), destination(QString::fromLatin1(c.path)),
                                        std::nullopt, c.expectedBytes, progress));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().received, 300'000);
    EXPECT_EQ(reports.back().expected, c.announced);
  }
}

TEST_F(DownloadTest, VerificationFailuresLeaveTheFileForTheCaller) {
  const QByteArray body = "verified body";
  server.route("/body", TestHttpServer::answer(200, "application/octet-stream", body));
  const QString mismatch =
      QStringLiteral("İndirilen güncellemenin boyutu veya SHA-256 özeti beklenen değerle eşleşmedi. Dosya kaydedilmedi.");
  const QString digest = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
  const QUrl url = server.url(QStringLiteral("body"));
  EXPECT_EQ(bridgeErrorOf([&] { transport.download(url, destination(QStringLiteral("a")), digest.toUpper(), std::nullopt, progress); }),
            mismatch);
  EXPECT_EQ(bridgeErrorOf([&] { transport.download(url, destination(QStringLiteral("b")), std::nullopt, body.size() + 1, progress); }),
            mismatch);
  EXPECT_TRUE(QFile::exists(destination(QStringLiteral("b"))));
  EXPECT_NO_THROW(transport.download(url, destination(QStringLiteral("c")), digest, body.size(), progress));
}

TEST_F(DownloadTest, ReplacesALinkAtTheDestinationWithoutFollowingIt) {
  server.route("/body", TestHttpServer::answer(200, "application/octet-stream", "new"));
  const QString target = destination(QStringLiteral("target"));
  {
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("precious");
  }
  const QString link = destination(QStringLiteral("link"));
  ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
  transport.download(server.url(QStringLiteral("body")), link, std::nullopt, std::nullopt, progress);
  QFile original(target);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(original.readAll(), QByteArray("precious"));
  QFile replaced(link);
  ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
  EXPECT_EQ(replaced.readAll(), QByteArray("new"));
  EXPECT_FALSE(QFileInfo(link).isSymLink());
}

TEST_F(DownloadTest, RefusesBeforeCreatingTheFile) {
  server.route("/huge", [](TestHttpServer&, int fd, const TestHttpServer::Request&) {
    TestHttpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4294967297\r\nConnection: close\r\n\r\n");
  });
  EXPECT_EQ(bridgeErrorOf([&] {
              transport.download(server.url(QStringLiteral("huge")), destination(QStringLiteral("huge")), std::nullopt,
                                 std::nullopt, progress);
            }),
            QStringLiteral("Bu önizlemede indirme sınırı 4 GiB."));
  EXPECT_FALSE(QFile::exists(destination(QStringLiteral("huge"))));
  EXPECT_EQ(bridgeErrorOf([&] {
              transport.download(server.url(QStringLiteral("huge")), destination(QStringLiteral("missing/dir/x")),
                                 std::nullopt, std::nullopt, progress);
            }),
            QStringLiteral("Bu önizlemede indirme sınırı 4 GiB."));
  server.route("/ok", TestHttpServer::answer(200, "application/octet-stream", "x"));
  EXPECT_EQ(bridgeErrorOf([&] {
              transport.download(server.url(QStringLiteral("ok")), destination(QStringLiteral("missing/dir/x")),
                                 std::nullopt, std::nullopt, progress);
            }),
            QStringLiteral("İndirme geçici dosyası oluşturulamadı."));
}

TEST_F(DownloadTest, OnlyTimeWithoutDataEndsADownload) {
  // Data may pause for 2 s; a page may take 1 s in all.
  NetworkTransport::Timing timing;
  timing.pageIdle = 2s;
  timing.pageWhole = 1s;
  NetworkTransport transport(timing);
  // 200 pieces of 4 KiB, one every 25 ms: far more often than the idle
  // limit, and for about 5 s, long past both limits.
  constexpr int kPieces = 200;
  constexpr qsizetype kPiece = 4096;
  QByteArray body;
  for (int i = 0; i < kPieces; ++i) body += QByteArray(kPiece, static_cast<char>('a' + i % 26));
  const auto steady = [&](const QByteArray& type) {
    return [&, type](TestHttpServer& self, int fd, const TestHttpServer::Request&) {
      TestHttpServer::send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: " + type + "\r\nContent-Length: " +
                                   QByteArray::number(body.size()) + "\r\n\r\n");
      for (int i = 0; i < kPieces && !self.stopping(); ++i) {
        if (i > 0) self.pause(25ms);
        if (!TestHttpServer::send(fd, QByteArrayView(body).sliced(i * kPiece, kPiece))) return;
      }
    };
  };
  server.route("/steady", steady("application/octet-stream"));
  server.route("/steady.html", steady("text/html"));
  // Sends part of the body, then nothing until the client gives up.
  server.route("/stalls", [](TestHttpServer& self, int fd, const TestHttpServer::Request&) {
    TestHttpServer::send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1000000\r\n\r\n");
    TestHttpServer::send(fd, QByteArray(70'000, 'x'));
    self.holdUntilClosed(fd);
  });

  const auto start = Clock::now();
  const QString digest = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
  EXPECT_NO_THROW(transport.download(server.url(QStringLiteral("steady")), destination(QStringLiteral("steady")), digest,
                                     body.size(), progress));
  EXPECT_GE(Clock::now() - start, 4s);
  QFile file(destination(QStringLiteral("steady")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll() == body);

  EXPECT_EQ(networkErrorOf([&] {
              transport.download(server.url(QStringLiteral("stalls")), destination(QStringLiteral("stalls")), std::nullopt,
                                 std::nullopt, progress);
            }),
            NetworkError::Kind::stalled);
  // A page that keeps coming still ends at its whole-transfer limit.
  EXPECT_EQ(networkErrorOf([&] { transport.page(server.url(QStringLiteral("steady.html"))); }), NetworkError::Kind::timedOut);
}

TEST_F(DownloadTest, CancellationStopsTheTransfer) {
  // The server stalls after the first block for far longer than the
  // cancellation needs; the cancellation comes once that block is reported.
  server.route("/slow", [](TestHttpServer& self, int fd, const TestHttpServer::Request&) {
    TestHttpServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n");
    TestHttpServer::send(fd, QByteArray(70'000, 'x'));
    self.pause(20s);
  });
  std::atomic<bool> reported{false};
  const NetworkTransport::Progress noting = [&](qint64 received, qint64 expected) {
    progress(received, expected);
    reported = true;
    reported.notify_all();
  };
  std::stop_source source;
  std::jthread canceller([&] {
    reported.wait(false);
    source.request_stop();
  });
  EXPECT_EQ(networkErrorOf([&] {
              transport.download(server.url(QStringLiteral("slow")), destination(QStringLiteral("slow")), std::nullopt,
                                 std::nullopt, noting, source.get_token());
            }),
            NetworkError::Kind::cancelled);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0].received, 65'536);
  EXPECT_EQ(reports[0].expected, 1'000'000);
}

}  // namespace
