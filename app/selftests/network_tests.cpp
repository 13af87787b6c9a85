#include "selftests/network_tests.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/bridge_error.h"
#include "loading/document_cache.h"
#include "loading/engine_bridge.h"
#include "loading/web_resources.h"
#include "model/browser_model.h"
#include "network/network_error.h"
#include "network/network_transport.h"
#include "network/text_decoding.h"
#include "platform/child_process.h"
#include "platform/regular_file.h"
#include "platform/temporary_folder.h"
#include "profile/browsing_profile.h"
#include "profile/history_store.h"
#include "selftests/main_thread.h"
#include "selftests/model_network_checks.h"
#include "selftests/profile_network_tests.h"
#include "selftests/smoke_failure.h"

namespace {

using namespace std::chrono_literals;

class NetworkSuite {
public:
  // The two profiles live on the main thread, as a window's would; neither
  // creates its folder, and each has a document cache of its own.
  NetworkSuite(const QUrl& base, bool tlsFixture, const TemporaryFolder& folder)
      : m_base(base),
        m_tlsFixture(tlsFixture),
        m_folder(folder),
        m_normal(MainThread::make<BrowsingProfile>(false, folder.filePath(QStringLiteral("normal")),
                                                   std::make_shared<DocumentCache>())),
        m_private(MainThread::make<BrowsingProfile>(true, folder.filePath(QStringLiteral("private")),
                                                    std::make_shared<DocumentCache>())),
        m_network(m_normal->network()) {
    m_frame.fixture = [this](const QString& path) { return fixture(path); };
    m_frame.check = [this](bool condition, const QString& name) { check(condition, name); };
    m_frame.folder = folder.path();
  }

  void run() {
    transportChecks();
    cacheChecks();
    // The browser model over the normal profile, then a private window.
    m_hold = runModelNetworkChecks(m_frame, *m_normal, m_folder.filePath(QStringLiteral("normal/history.json")));
    const PageShower showInModel = modelPageShower(m_models, m_frame.patience);
    MainThread::call([&] { runPrivateProfileChecks(m_frame, *m_normal, *m_private, showInModel); });
    if (m_tlsFixture) tlsCheck();
    sandboxCheck();
    runUpdateRuleChecks(m_frame);
    // The download jobs report through the main thread's event loop.
    MainThread::call([&] { runDownloadChecks(m_frame, *m_normal, *m_private); });
    m_network->close();
    print(QStringLiteral("Kivo networking: ") + QString::number(m_passes) + QStringLiteral(" checks passed."));
  }

private:
  // The fixture address base/<path>: one path segment under the base.
  QUrl fixture(const QString& path) const {
    QUrl url = m_base;
    QString basePath = url.path();
    if (!basePath.endsWith(QLatin1Char('/'))) basePath += QLatin1Char('/');
    url.setPath(basePath + path);
    return url;
  }

  static void print(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
  }

  void pass(const QString& name) {
    ++m_passes;
    print(QStringLiteral("PASS ") + name);
  }

  void check(bool condition, const QString& name) {
    if (!condition) throw SmokeFailure(name);
    pass(name);
  }

  // The operation must fail; any error counts, except a failure of the suite.
  void demandRefusal(const std::function<void()>& operation, const QString& passText, const QString& failureText) {
    try {
      operation();
    } catch (const SmokeFailure&) {
      throw SmokeFailure(failureText);
    } catch (...) {
      pass(passText);
      return;
    }
    throw SmokeFailure(failureText);
  }

  NetworkResponse page(NetworkTransport& network, const QString& path, bool bypass = false) {
    return network.page(fixture(path), bypass, false);
  }

  // A body that a check reads as text; its absence or broken UTF-8 fails the check.
  static QString textOf(const NetworkResponse& response, const QString& check) {
    if (!response.source || !TextDecoding::isValidUtf8(*response.source)) throw SmokeFailure(check);
    return QString::fromUtf8(*response.source);
  }

  void transportChecks() {
    NetworkTransport& normal = *m_network;

    // Redirects land on the final address.
    const NetworkResponse redirected = page(normal, QStringLiteral("redirect"));
    check(redirected.url.path() == QLatin1String("/page") && redirected.status == 200 && redirected.source.has_value(),
          QStringLiteral("HTTP redirect uses final address"));

    // Refused pages.
    for (const QString& path : {QStringLiteral("missing"), QStringLiteral("oversized"), QStringLiteral("chunked-big"),
                                QStringLiteral("loop"), QStringLiteral("local")}) {
      demandRefusal([&] { page(normal, path); }, QStringLiteral("rejects ") + path, QStringLiteral("must reject ") + path);
    }

    // The URL policy.
    for (const char* text : {"file:///etc/passwd", "ftp://example.com", "https://user:quazel@example.com"}) {
      const QUrl url(QString::fromLatin1(text));
      check(!NetworkTransport::isAllowed(url), QStringLiteral("reject unsafe URL ") + url.scheme());
    }

    // Subresources of a real page, rendered by the real renderer.
    const QString rasterCheck = QStringLiteral("valid raster loads while corrupt image becomes a warning");
    const NetworkResponse resources = page(normal, QStringLiteral("resources"));
    if (!resources.source) throw SmokeFailure(rasterCheck);
    const WebResourcePack pack = WebResources::prepare(*resources.source, resources.url, normal, false);
    check(pack.images.size() == 1 && !pack.warnings.isEmpty(), rasterCheck);
    const DocumentLoad load =
        m_normal->cache()->load(pack.source, resources.url.toString(QUrl::FullyEncoded), 400, false);
    const QList<PaintCommand>& commands = load.document.commands;
    const auto any = [&](const std::function<bool(const PaintCommand&)>& test) {
      return std::any_of(commands.begin(), commands.end(), test);
    };
    check(any([](const PaintCommand& c) { return c.kind == QLatin1String("image") && c.width == 128 && c.height == 128; }),
          QStringLiteral("real renderer paints externally loaded image at declared size"));
    check(any([](const PaintCommand& c) { return c.text == QStringLiteral("Styled") && c.color == 0x123456FFu; }),
          QStringLiteral("external stylesheet changes actual rendered color"));
    check(any([](const PaintCommand& c) { return c.text == QStringLiteral("Fallback"); }),
          QStringLiteral("broken image preserves alternative text"));

    // Refused subresources.
    struct Refused {
      const char* path;
      qint64 kind;
      qint64 limit;
    };
    for (const Refused& row : {Refused{"resource-big.css", 1, 65'536}, Refused{"page", 1, 65'536}, Refused{"local", 2, 1'024}}) {
      const QString path = QString::fromLatin1(row.path);
      demandRefusal([&] { normal.resource(fixture(path), row.kind, row.limit, 3.0, true); },
                    QStringLiteral("resource rejects size/MIME/redirect mismatch: ") + path,
                    QStringLiteral("unsafe resource accepted"));
    }

    // Mixed content is refused before any request.
    demandRefusal(
        [] {
          const QUrl document(QStringLiteral("https://example.com/"));
          WebResources::resolve(QStringLiteral("http://example.com/image.png"), document, document);
        },
        QStringLiteral("HTTPS document cannot request unencrypted resource"), QStringLiteral("mixed content accepted"));

    // Stalled response headers end at the subresource's deadline.
    demandRefusal([&] { normal.resource(fixture(QStringLiteral("resource-slow.css")), 1, 65'536, 0.1, true); },
                  QStringLiteral("subresource deadline cancels stalled response headers"),
                  QStringLiteral("resource timeout missing"));

    // The subresource cache: reused, but per transport and not on bypass.
    const QUrl cached = fixture(QStringLiteral("resource-cache.css"));
    const QByteArray first = normal.resource(cached, 1, 65'536, 3.0, false);
    const QByteArray second = normal.resource(cached, 1, 65'536, 3.0, false);
    const QByteArray privateCopy = m_private->network()->resource(cached, 1, 65'536, 3.0, false);
    const QByteArray bypassing = normal.resource(cached, 1, 65'536, 3.0, true);
    check(first == second, QStringLiteral("subresource cache reuses fresh response"));
    check(first != privateCopy && first != bypassing, QStringLiteral("private resource cache and hard reload are isolated"));

    // Attachments become download offers with safe names.
    const NetworkResponse offer = page(normal, QStringLiteral("download"));
    check(offer.isDownload() && offer.suggestedFilename == QLatin1String("kivo-test.bin"),
          QStringLiteral("attachment becomes explicit download offer"));
    check(NetworkTransport::safeFilename(QStringLiteral("../../evil")) == QLatin1String("indirme"),
          QStringLiteral("download filename removes traversal"));

    // Cookies: kept per profile and removable.
    page(normal, QStringLiteral("set-cookie"));
    const NetworkResponse normalEcho = page(normal, QStringLiteral("cookie"));
    const NetworkResponse privateEcho = page(*m_private->network(), QStringLiteral("cookie"));
    const QString normalCheck = QStringLiteral("normal session cookies work");
    check(textOf(normalEcho, normalCheck).contains(QStringLiteral("kivo_test=quazel")), normalCheck);
    const QString privateCheck = QStringLiteral("private session cannot read normal cookies");
    check(textOf(privateEcho, privateCheck).contains(QStringLiteral("empty")), privateCheck);
    normal.clearCookies();
    const NetworkResponse cleared = page(normal, QStringLiteral("cookie"), true);
    const QString removalCheck = QStringLiteral("cookie removal works");
    check(!textOf(cleared, removalCheck).contains(QStringLiteral("quazel")), removalCheck);
  }

  void cacheChecks() {
    NetworkTransport& normal = *m_network;
    const NetworkResponse first = page(normal, QStringLiteral("cache"));
    std::this_thread::sleep_for(100ms);
    const NetworkResponse second = page(normal, QStringLiteral("cache"));
    check(second.source == first.source, QStringLiteral("HTTP cache reuses fresh response"));
    const NetworkResponse third = page(normal, QStringLiteral("cache"), true);
    check(third.source != second.source, QStringLiteral("hard reload bypasses HTTP cache"));
    normal.clearCache();
    const NetworkResponse fourth = page(normal, QStringLiteral("cache"));
    check(fourth.source != third.source, QStringLiteral("clear cache removes stored response"));
  }

  void tlsCheck() {
    // The same host, one port above the base's (or above 18763).
    QUrl secure = m_base;
    const int port = m_base.port(18763);
    if (port >= 65535) throw SmokeFailure(QStringLiteral("untrusted TLS must fail"));
    secure.setScheme(QStringLiteral("https"));
    secure.setPort(port + 1);
    // The fetch must fail with a certificate error and nothing else.
    try {
      m_network->page(secure, false, false);
    } catch (const NetworkError& error) {
      if (!error.isCertificateError()) throw;
      pass(QStringLiteral("untrusted TLS certificate is rejected without fallback"));
      return;
    }
    throw SmokeFailure(QStringLiteral("untrusted TLS must fail"));
  }

  void sandboxCheck() {
    const QString name = QStringLiteral("sandbox renderer cannot read an ungranted user file");
    // The renderer beside this executable.
    const QString renderer = EngineBridge::Runner::standard().executable;
    if (renderer.isEmpty()) throw SmokeFailure(name);
    // A file that was never handed to the renderer.
    const QString file = m_folder.filePath(QStringLiteral("ungranted.html"));
    writeNewFile(file, QByteArrayLiteral("<p>private fixture</p>"));
    // Run it on that path alone and read its error stream to the end.
    ChildProcess child(renderer.toStdString(), {file.toStdString()}, ChildProcess::ErrorStream::Capture);
    child.closeInput();
    const ChildProcess::Exit exit = child.run(ChildProcess::Clock::now() + 60s, [](std::string_view) {});
    // It must fail with the sandbox's refusal.
    const std::string& error = child.errorOutput();
    const bool utf8 = TextDecoding::isValidUtf8(QByteArrayView(error.data(), static_cast<qsizetype>(error.size())));
    check(!exit.succeeded() && utf8 && error.find("Operation not permitted") != std::string::npos, name);
  }

  const QUrl m_base;
  const bool m_tlsFixture;
  const TemporaryFolder& m_folder;
  ProfileSuiteFrame m_frame;
  std::shared_ptr<BrowsingProfile> m_normal;
  std::shared_ptr<BrowsingProfile> m_private;
  std::shared_ptr<NetworkTransport> m_network;
  // The models borrow the profiles, so they are declared after them and go
  // first.
  ModelNetworkHold m_hold;
  std::vector<std::shared_ptr<BrowserModel>> m_models;
  qint64 m_passes = 0;
};

}  // namespace

void runNetworkTests(const QUrl& base, bool tlsFixture) {
  // The folder goes, with everything written into it, on every way out.
  const TemporaryFolder folder(QStringLiteral("kivo-network-tests-"));
  NetworkSuite suite(base, tlsFixture, folder);
  suite.run();
}
