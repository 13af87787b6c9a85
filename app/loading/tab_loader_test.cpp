/*
 * Drives TabLoader through a fixture whose fetch, preparation and render callbacks log their step
 * names into one list, then checks that list together with which Outcome fields are set. A
 * parameterized table walks the web road to each of its ends: a page, a download, a stop during
 * the fetch, a failed preparation and a failed render. Further cases check a failed fetch, a
 * re-layout from kept data, cache sharing after redirects, local files, a stop killing a live
 * renderer, and a vanished transport.
 */
#include "loading/tab_loader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <thread>

#include "base/bridge_error.h"
#include "loading/loading_test_support.h"
#include "network/network_error.h"
#include "platform/child_process.h"
#include "platform/temporary_folder.h"
#include "support/test_names.h"

namespace {

// A loader whose fetch, preparation and render write what they do into one
// list, so a case sees which steps ran and in what order. The fetched page's
// text decides its fate: "fail" fails the render, "bare" fails the
// preparation.
class TabLoaderTest : public testing::Test {
protected:
  // A new loader is built on every call, but `m_cache` is shared, so documents cached by one run
  // stay for the next run in the same case; the redirect case relies on this.
  TabLoader::Outcome run(const TabLoader::Request& request) {
    const TabLoader loader(
        m_cache,
        [this](const QUrl& url, bool, std::stop_token) {
          m_steps.append(QStringLiteral("fetch"));
          return m_page(url);
        },
        [this](const QByteArray& source, const QUrl&, bool, std::stop_token) {
          m_steps.append(QStringLiteral("prepare"));
          // This throw stands for a failed preparation: runRemote catches it into
          // `outcome.failure` after "prepare" is logged and before any render.
          if (source == "bare") throw BridgeError(QStringLiteral("Alt kaynak sayısı geçersiz."));
          WebResourcePack pack;
          pack.source = source;
          return pack;
        });
    return loader.run(request, m_stop.get_token(), [this](const NetworkResponse& response) {
      m_steps.append(QStringLiteral("responded ") + TabLoader::addressText(response.url));
    });
  }

  // A `std::nullopt` body is what the road table uses for its download case. The loader then stops
  // right after the fetch.
  static NetworkResponse response(const char* url, std::optional<QByteArray> body) {
    NetworkResponse answer;
    answer.url = QUrl(QString::fromUtf8(url));
    answer.status = 200;
    answer.source = std::move(body);
    return answer;
  }

  // Leaves `local` and `bypass` false, so run() takes the remote road and the cache may answer.
  // The width of 800 is what the road test expects on the document.
  static TabLoader::Request web(const char* url) {
    TabLoader::Request request;
    request.url = QUrl(QString::fromUtf8(url));
    request.width = 800;
    return request;
  }

  // The render logs "render", fails on the text "fail", and otherwise titles the document with its
  // source text. This lets a case read back which bytes reached the render.
  std::shared_ptr<DocumentCache> m_cache =
      std::make_shared<DocumentCache>(16, 33'554'432, [this](const QByteArray& source, double width, std::stop_token) {
        m_steps.append(QStringLiteral("render"));
        if (source == "fail") throw BridgeError(QStringLiteral("Motor bu belgeyi işleyemedi."));
        PageDocument document;
        document.version = 2;
        document.title = QString::fromUtf8(source);
        document.width = width;
        return document;
      });
  std::function<NetworkResponse(const QUrl&)> m_page;
  std::stop_source m_stop;
  QStringList m_steps;
};

struct RoadCase {
  const char* name;
  // The fetched page's text; none for a download.
  std::optional<QByteArray> body;
  // When set, the page callback requests the stop before returning. runRemote then sees
  // `stop_requested()` right after the fetch and returns with only the response.
  bool stopDuringFetch;
  // The expected step log, joined with ", ".
  const char* steps;
  bool response;
  bool document;
  bool failure;
};

class TabLoaderRoad : public TabLoaderTest, public testing::WithParamInterface<RoadCase> {};

TEST_P(TabLoaderRoad, EndsWhereThePageLeavesIt) {
  const RoadCase& c = GetParam();
  m_page = [&](const QUrl&) {
    if (c.stopDuringFetch) m_stop.request_stop();
    return response("http://a.b/page", c.body);
  };
  // The requested address differs from the response's address, so the expected steps show that
  // `responded` hears the final one.
  const TabLoader::Outcome outcome = run(web("http://a.b/redirect"));
  EXPECT_EQ(m_steps.join(QLatin1String(", ")), QString::fromUtf8(c.steps));
  EXPECT_EQ(outcome.response.has_value(), c.response);
  EXPECT_EQ(outcome.load.has_value(), c.document);
  // A failure is set only when the preparation or the render threw. A download or a stopped load
  // ends with a response and neither a document nor a failure.
  EXPECT_EQ(outcome.failure != nullptr, c.failure);
  if (c.document) {
    EXPECT_EQ(outcome.load->document.width, 800);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TabLoaderRoad,
    testing::Values(
        RoadCase{"a page", QByteArray("Sayfa"), false, "fetch, responded http://a.b/page, prepare, render", true, true,
                 false},
        RoadCase{"a download", std::nullopt, false, "fetch", true, false, false},
        RoadCase{"stopped during the fetch", QByteArray("Sayfa"), true, "fetch", true, false, false},
        RoadCase{"the preparation fails", QByteArray("bare"), false, "fetch, responded http://a.b/page, prepare",
                 true, false, true},
        RoadCase{"the render fails", QByteArray("fail"), false,
                 "fetch, responded http://a.b/page, prepare, render", true, false, true}),
    [](const testing::TestParamInfo<RoadCase>& info) { return kivo_testing::name_from_text(info.param.name); });

// The fetch throws before `outcome.response` is assigned, so the outcome has no response, no
// document and only the failure.
TEST_F(TabLoaderTest, AFailedFetchEndsWithoutAResponse) {
  m_page = [](const QUrl&) -> NetworkResponse { throw NetworkError(NetworkError::Kind::cannotConnect, "refused", 7); };
  const TabLoader::Outcome outcome = run(web("https://a.b/"));
  EXPECT_EQ(m_steps, QStringList{QStringLiteral("fetch")});
  EXPECT_FALSE(outcome.response || outcome.load);
  EXPECT_EQ(userMessage(outcome.failure), QStringLiteral("Sunucuya bağlanılamadı."));
}

// A kept response with a body and kept resources skip both the fetch and the preparation.
// `responded` is still heard, and the render gets the kept source "Eski".
TEST_F(TabLoaderTest, ARelayoutRendersFromTheKeptResponseAndResources) {
  TabLoader::Request request = web("http://a.b/page");
  request.keptResponse = response("http://a.b/page", QByteArray("Eski"));
  request.keptResources = WebResourcePack();
  request.keptResources->source = "Eski";
  const TabLoader::Outcome outcome = run(request);
  EXPECT_EQ(m_steps, (QStringList{QStringLiteral("responded http://a.b/page"), QStringLiteral("render")}));
  ASSERT_TRUE(outcome.load);
  EXPECT_EQ(outcome.load->document.title, QStringLiteral("Eski"));

  // A kept response without a body is fetched again.
  request.keptResponse->source.reset();
  // With no body kept, runRemote fetches again. With no resources kept, the preparation runs on
  // the new "Yeni" source.
  request.keptResources.reset();
  m_steps.clear();
  m_page = [](const QUrl&) { return response("http://a.b/page", QByteArray("Yeni")); };
  EXPECT_EQ(run(request).load->document.title, QStringLiteral("Yeni"));
  EXPECT_EQ(m_steps.first(), QStringLiteral("fetch"));
}

// The cache identity is addressText() of the response's final URL. /one and /two both end at
// /final, so the second run is a hit. Ending at /other is a new identity and misses.
TEST_F(TabLoaderTest, PagesReachedThroughRedirectsShareTheFinalAddressInTheCache) {
  m_page = [](const QUrl&) { return response("http://a.b/final", QByteArray("Sayfa")); };
  EXPECT_FALSE(run(web("http://a.b/one")).load->cacheHit);
  EXPECT_TRUE(run(web("http://a.b/two")).load->cacheHit);
  m_page = [](const QUrl&) { return response("http://a.b/other", QByteArray("Sayfa")); };
  EXPECT_FALSE(run(web("http://a.b/one")).load->cacheHit);
}

// runLocal hands the file URL straight to the cache, so no fetch, preparation or `responded` step
// runs, and the outcome has no response.
TEST_F(TabLoaderTest, ALocalFileIsRenderedWithoutTheNetwork) {
  const TemporaryFolder folder(QStringLiteral("kivo-tab-loader-"));
  const QString path = folder.filePath(QStringLiteral("a.html"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("Yerel");
  file.close();
  TabLoader::Request request;
  request.url = QUrl::fromLocalFile(path);
  request.local = true;
  request.width = 640;
  const TabLoader::Outcome outcome = run(request);
  EXPECT_EQ(m_steps, QStringList{QStringLiteral("render")});
  EXPECT_FALSE(outcome.response);
  ASSERT_TRUE(outcome.load);
  EXPECT_EQ(outcome.load->document.title, QStringLiteral("Yerel"));
}

TEST(TabLoaderStop, AStoppedLoadEndsItsRendererAtOnce) {
  // The stand-in renderer holds each render open until it is killed. The
  // stop comes from another thread once the renderer runs, as a newer
  // navigation's or the program's end would.
  const TemporaryFolder folder(QStringLiteral("kivo-tab-loader-"));
  const QString path = LoadingTestSupport::writeHangingPage(folder);
  // Runs the same stop check on both the runLocal and runRemote roads.
  for (const bool local : {true, false}) {
    SCOPED_TRACE(local ? "a local file" : "a web page");
    const TabLoader loader(
        LoadingTestSupport::fakeRendererCache(),
        [](const QUrl& url, bool, std::stop_token) {
          NetworkResponse answer;
          answer.url = url;
          answer.status = 200;
          answer.source = QByteArray("hang\n");
          return answer;
        },
        [](const QByteArray& source, const QUrl&, bool, std::stop_token) {
          WebResourcePack pack;
          pack.source = source;
          return pack;
        });
    TabLoader::Request request;
    request.url = local ? QUrl::fromLocalFile(path) : QUrl(QStringLiteral("http://a.b/page"));
    request.local = local;
    request.width = 800;
    std::stop_source stop;
    // Waits until some child process is unreaped, that is, a renderer is up, and only then
    // requests the stop. This way the stop hits a running renderer and not an idle load.
    const std::jthread stopper([&stop] {
      while (ChildProcess::unreapedChildren().empty()) std::this_thread::yield();
      stop.request_stop();
    });
    // The renderer never finishes on its own, so the test returns only because the stop kills it.
    const TabLoader::Outcome outcome = loader.run(request, stop.get_token(), [](const NetworkResponse&) {});
    EXPECT_FALSE(outcome.load);
    ASSERT_TRUE(outcome.failure);
    try {
      std::rethrow_exception(outcome.failure);
    } catch (const NetworkError& error) {
      EXPECT_EQ(error.kind(), NetworkError::Kind::cancelled);
    } catch (...) {
      ADD_FAILURE() << diagnosticMessage(outcome.failure).toStdString();
    }
    // By the time run() has returned, every renderer child of this load has been reaped.
    EXPECT_TRUE(ChildProcess::unreapedChildren().empty());
  }
}

TEST_F(TabLoaderTest, AGoneTransportFailsTheFetchAndThePreparation) {
  // A default-constructed weak_ptr is empty, so `transportOf` fails to lock it and throws.
  const std::weak_ptr<NetworkTransport> gone;
  const auto message = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const BridgeError& error) {
      return error.message();
    }
    // Returns an empty text when no BridgeError was thrown, so a call that succeeds fails the
    // comparison instead of passing.
    return QString();
  };
  EXPECT_EQ(message([&] { TabLoader::fetchOn(gone)(QUrl(QStringLiteral("https://a.b/")), false, {}); }),
            QStringLiteral("Geçersiz ağ yanıtı."));
  EXPECT_EQ(message([&] { TabLoader::prepareOn(gone)("x", QUrl(QStringLiteral("https://a.b/")), false, {}); }),
            QStringLiteral("Geçersiz ağ yanıtı."));
}

}  // namespace
