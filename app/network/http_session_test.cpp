#include "network/http_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stop_token>

#include "network/network_error.h"
#include "network/test_http_server.h"

namespace {

// Counts what reaches it.
struct CountingSink : HttpSink {
  int heads = 0;
  qsizetype bodyBytes = 0;
  bool head(const HttpHead&) override {
    ++heads;
    return true;
  }
  void body(const char*, std::size_t size) override { bodyBytes += static_cast<qsizetype>(size); }
};

// A head that arrives once the exchange is stopped never reaches the sink: a
// download's file is made there, after its canceller has removed what was
// there. The stop comes while the head is read, from the redirect decision
// that runs on the blank line which ends it (the redirect is refused, so the
// answer would be the final one).
TEST(HttpSessionTest, AHeadThatArrivesOnceStoppedNeverReachesTheSink) {
  struct Case {
    const char* name;
    // Stops the exchange: its stop token, or the session's close.
    std::function<void(std::stop_source&, HttpSession&)> stop;
    NetworkError::Kind error;
  };
  const Case cases[] = {
      {"the caller's stop", [](std::stop_source& source, HttpSession&) { source.request_stop(); },
       NetworkError::Kind::cancelled},
      {"the session's close", [](std::stop_source&, HttpSession& session) { session.close(); },
       NetworkError::Kind::invalidated},
  };
  TestHttpServer server;
  server.route("/moved", TestHttpServer::answer(302, "text/plain", "moved body", {"Location: /elsewhere"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpSession session(HttpSession::Configuration{});
    std::stop_source source;
    HttpRequest request;
    request.url = server.url(QStringLiteral("moved"));
    request.bypass = true;
    request.followRedirect = [&](const QUrl&, const QUrl&) {
      c.stop(source, session);
      return false;
    };
    CountingSink sink;
    std::optional<NetworkError::Kind> thrown;
    try {
      session.exchange(request, sink, source.get_token());
    } catch (const NetworkError& error) {
      thrown = error.kind();
    }
    EXPECT_EQ(thrown, c.error);
    EXPECT_EQ(sink.heads, 0);
    EXPECT_EQ(sink.bodyBytes, 0);
  }
  // Unstopped, the same refused redirect is the final answer.
  HttpSession session(HttpSession::Configuration{});
  HttpRequest request;
  request.url = server.url(QStringLiteral("moved"));
  request.followRedirect = [](const QUrl&, const QUrl&) { return false; };
  CountingSink sink;
  session.exchange(request, sink, {});
  EXPECT_EQ(sink.heads, 1);
  EXPECT_EQ(sink.bodyBytes, 10);
}

}  // namespace
