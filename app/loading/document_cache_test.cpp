/*
 * Exercises DocumentCache through ControlledRender, a render function the test steers: it counts
 * calls, can hold one render at a gate while other threads use the cache, and can run a hook
 * mid-render to edit the file being loaded. The tests check which loads hit, how entries leave by
 * least recent use, by estimated bytes or by bypass, that limits holding nothing store nothing,
 * that a render overlapping clear() is returned but not kept, and that budgets are checked before
 * anything is forgotten. A fixture owns a temporary folder, one ControlledRender and a two-entry
 * cache for the local-file loads. One test drives the standard renderer process and skips when
 * that program is absent.
 */
#include "loading/document_cache.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

#include "base/bridge_error.h"
#include "platform/file_failure_text.h"
#include "platform/temporary_folder.h"

namespace {

using namespace std::chrono_literals;

// A render function under the test's control: it counts its calls, renders a
// document titled with the source's text ("fail" throws), can be held at a gate,
// and runs an optional hook while it renders.
class ControlledRender {
public:
  // The lambda captures this, so the ControlledRender must outlive every cache built from it; the
  // stop token is ignored, so a stop cannot end this render early.
  DocumentCache::RenderFunction function() {
    return [this](const QByteArray& source, double width, std::stop_token) { return render(source, width); };
  }

  int calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }
  // Arms only the next render: render clears the flag when it takes it, so later renders pass the
  // gate without stopping.
  void pauseNext() {
    std::lock_guard lock(m_mutex);
    m_pauseNext = true;
  }
  // Waits for a render to pause; the bound is for a render that never
  // comes, far beyond what a busy machine needs to start one.
  bool waitUntilPaused() {
    std::unique_lock lock(m_mutex);
    // Returns false once 60 seconds pass with no pause, so the caller's ASSERT fails instead of
    // the test hanging.
    return m_changed.wait_for(lock, 60s, [this] { return m_paused; });
  }
  void resume() {
    std::lock_guard lock(m_mutex);
    // Clearing the flag and notifying wakes the render blocked on the predicate !m_paused.
    m_paused = false;
    m_changed.notify_all();
  }
  void setHook(std::function<void()> hook) { m_hook = std::move(hook); }

private:
  PageDocument render(const QByteArray& source, double width) {
    {
      // The count is raised under the lock before the gate, so calls() already includes a render
      // that is paused; wait() releases the mutex, letting calls() and resume() run meanwhile.
      std::unique_lock lock(m_mutex);
      ++m_calls;
      if (m_pauseNext) {
        m_pauseNext = false;
        m_paused = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_paused; });
      }
    }
    // The hook runs outside the lock and after the gate, between the cache's read of the source
    // and the end of the render; the file tests rewrite the file here.
    if (m_hook) m_hook();
    const QString text = QString::fromUtf8(source);
    // The source "fail" throws before any document exists, giving the cache a render that fails.
    if (text == QLatin1String("fail")) throw BridgeError(QStringLiteral("Test render failure"));
    PageDocument document;
    document.version = 2;
    // The title carries the source text, so a test can tell from a returned document which source
    // was rendered.
    document.title = text.left(64);
    document.width = width;
    document.height = 100;
    document.nodes = QList<InspectedNode>();
    document.inspectorTruncated = false;
    return document;
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_calls = 0;
  bool m_pauseNext = false;
  bool m_paused = false;
  std::function<void()> m_hook;
};

// Passes only when call throws BridgeError with exactly this message; a normal return records a
// failure, and any other exception type leaves the helper and fails the test.
void expectBridgeError(const std::function<void()>& call, const QString& expected) {
  try {
    call();
    ADD_FAILURE() << "expected BridgeError: " << expected.toStdString();
  } catch (const BridgeError& error) {
    EXPECT_EQ(error.message(), expected);
  }
}

// The ASSERTs here return only from this helper, not from the calling test, which goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// Messages compared verbatim: kBudget for an oversized source or bad width given to load(),
// kBadLocal for a file address or width that load(QUrl) refuses.
const QString kBudget = QStringLiteral("Belge veya görünüm bütçesi aşıldı.");
const QString kBadLocal = QStringLiteral("Geçersiz yerel belge veya görünüm boyutu.");

// Identity, source bytes and width together form the key: the same three hit, while width 620 or
// identity "b" each miss, giving three renders and three entries.
TEST(DocumentCacheTest, HitsOnlyForTheSameIdentityBytesAndWidth) {
  ControlledRender render;
  DocumentCache cache(16, DocumentCache::kDefaultByteLimit, render.function());
  EXPECT_FALSE(cache.load("first", QStringLiteral("a"), 900).cacheHit);
  const DocumentLoad again = cache.load("first", QStringLiteral("a"), 900);
  EXPECT_TRUE(again.cacheHit);
  EXPECT_EQ(again.document.title, QStringLiteral("first"));
  EXPECT_EQ(render.calls(), 1);
  EXPECT_FALSE(cache.load("first", QStringLiteral("a"), 620).cacheHit);
  EXPECT_FALSE(cache.load("first", QStringLiteral("b"), 900).cacheHit);
  EXPECT_EQ(render.calls(), 3);
  EXPECT_EQ(cache.statistics().count, 3);
}

// True when no process of this id exists any more, not even unreaped.
bool processGone(qint64 id) {
  // Signal 0 sends nothing and only checks that the process exists; an unreaped process still
  // exists, so ESRCH means it was ended and reaped.
  return ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

TEST(DocumentCacheTest, TheStandardRenderUsesARendererStartedAheadAndEndsItOnAHit) {
  DocumentCache cache;
  const QByteArray source("<p>Merhaba</p>");
  // A miss renders with the started renderer...
  std::unique_ptr<EngineBridge::StartedRenderer> first = cache.startRender(800);
  // startRender returns null when no renderer can start, which here means the program was not
  // built.
  if (first == nullptr) GTEST_SKIP() << "kivo-document was not built beside the test";
  const qint64 firstId = first->processId();
  const DocumentLoad rendered = cache.load(source, QStringLiteral("/a.html"), 800, false, std::move(first));
  EXPECT_FALSE(rendered.cacheHit);
  EXPECT_TRUE(processGone(firstId));
  // ...and a hit needs none: the one started is ended and reaped.
  std::unique_ptr<EngineBridge::StartedRenderer> second = cache.startRender(800);
  ASSERT_NE(second, nullptr);
  const qint64 secondId = second->processId();
  // This load hits, so the renderer started ahead goes unused and must be ended and reaped by the
  // cache.
  const DocumentLoad hit = cache.load(source, QStringLiteral("/a.html"), 800, false, std::move(second));
  EXPECT_TRUE(hit.cacheHit);
  EXPECT_TRUE(processGone(secondId));
  // The same command count shows the hit returned the document the first load rendered.
  EXPECT_EQ(hit.document.commands.size(), rendered.document.commands.size());
}

TEST(DocumentCacheTest, ARenderFunctionOfTheCallersOwnStartsNothingAhead) {
  ControlledRender render;
  DocumentCache cache(16, DocumentCache::kDefaultByteLimit, render.function());
  EXPECT_EQ(cache.startRender(800), nullptr);
}

TEST(DocumentCacheTest, EvictsTheLeastRecentlyUsedEntry) {
  struct Case {
    const char* name;
    std::vector<const char*> loads;
    const char* kept;     // loaded again afterwards: a hit
    const char* evicted;  // loaded again afterwards: a miss
  };
  // Entry limit 2. Case one: A, B, C leaves {B, C}. Case two: the hit on A makes B the oldest, so
  // C evicts B. The kept source is loaded before the evicted one because that miss stores again
  // and evicts; reversed, case two's B would evict A.
  const Case cases[] = {
      {"oldest goes", {"A", "B", "C"}, "C", "A"},
      {"a hit refreshes", {"A", "B", "A", "C"}, "A", "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControlledRender render;
    DocumentCache cache(2, DocumentCache::kDefaultByteLimit, render.function());
    for (const char* source : c.loads) cache.load(source, QString::fromLatin1(source), 900);
    EXPECT_EQ(cache.statistics().count, 2);
    EXPECT_TRUE(cache.load(c.kept, QString::fromLatin1(c.kept), 900).cacheHit);
    EXPECT_FALSE(cache.load(c.evicted, QString::fromLatin1(c.evicted), 900).cacheHit);
  }
}

TEST(DocumentCacheTest, EvictsByEstimatedBytes) {
  ControlledRender render;
  PageDocument probe;
  probe.title = QStringLiteral("A");
  // Each source "A", "B" and "C" is one byte rendered with a one-character title, so each entry
  // costs this much; a budget of two and a half costs holds two, and C evicts A.
  const qint64 cost = DocumentCache::estimatedCost(probe, 1);
  DocumentCache cache(16, 2 * cost + cost / 2, render.function());
  for (const char* source : {"A", "B", "C"}) cache.load(source, QString::fromLatin1(source), 900);
  EXPECT_EQ(cache.statistics().count, 2);
  EXPECT_EQ(cache.statistics().bytes, 2 * cost);
  EXPECT_FALSE(cache.load("A", QStringLiteral("A"), 900).cacheHit);
}

TEST(DocumentCacheTest, LimitsThatHoldNothingStoreNothing) {
  struct Case {
    qsizetype entries;
    qint64 bytes;
  };
  // A byte limit of 1 is below the least cost of 1,024, an entry limit of 0 holds nothing, and -3
  // and -1 count as 0; every load renders again and nothing is stored.
  for (const Case c : {Case{16, 1}, Case{0, DocumentCache::kDefaultByteLimit}, Case{-3, DocumentCache::kDefaultByteLimit},
                       Case{16, -1}}) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries, " << c.bytes << " bytes");
    ControlledRender render;
    DocumentCache cache(c.entries, c.bytes, render.function());
    EXPECT_FALSE(cache.load("A", QStringLiteral("A"), 900).cacheHit);
    EXPECT_FALSE(cache.load("A", QStringLiteral("A"), 900).cacheHit);
    EXPECT_EQ(render.calls(), 2);
    EXPECT_EQ(cache.statistics().count, 0);
    EXPECT_EQ(cache.statistics().bytes, 0);
  }
}

TEST(DocumentCacheTest, RenderInFlightDuringClearIsReturnedButNotStored) {
  ControlledRender render;
  DocumentCache cache(16, DocumentCache::kDefaultByteLimit, render.function());
  cache.load("other", QStringLiteral("other"), 900);
  render.pauseNext();
  // The load runs on another thread and stops at the gate, so the statistics, the hit and clear()
  // below all happen while its render is in progress.
  auto pending = std::async(std::launch::async, [&] { return cache.load("first", QStringLiteral("a"), 900); });
  ASSERT_TRUE(render.waitUntilPaused());
  // The render holds no lock: the cache answers while it waits.
  EXPECT_EQ(cache.statistics().count, 1);
  EXPECT_TRUE(cache.load("other", QStringLiteral("other"), 900).cacheHit);
  cache.clear();
  render.resume();
  const DocumentLoad result = pending.get();
  EXPECT_FALSE(result.cacheHit);
  EXPECT_EQ(result.document.title, QStringLiteral("first"));
  // Zero entries: clear() dropped "other", and the paused render, begun before clear(), was
  // returned but not stored.
  EXPECT_EQ(cache.statistics().count, 0);
  EXPECT_EQ(cache.statistics().bytes, 0);
}

TEST(DocumentCacheTest, BypassRendersAgainAndDropsEveryWidthOfTheIdentity) {
  ControlledRender render;
  DocumentCache cache(16, DocumentCache::kDefaultByteLimit, render.function());
  cache.load("first", QStringLiteral("a"), 900);
  cache.load("first", QStringLiteral("a"), 620);
  cache.load("first", QStringLiteral("b"), 900);
  // Bypass drops "a" at both widths but leaves "b"; the new render of "a" at 900 is stored, so two
  // entries remain and "a" at 620 misses.
  EXPECT_FALSE(cache.load("first", QStringLiteral("a"), 900, true).cacheHit);
  EXPECT_EQ(cache.statistics().count, 2);
  EXPECT_TRUE(cache.load("first", QStringLiteral("a"), 900).cacheHit);
  EXPECT_TRUE(cache.load("first", QStringLiteral("b"), 900).cacheHit);
  EXPECT_FALSE(cache.load("first", QStringLiteral("a"), 620).cacheHit);
}

TEST(DocumentCacheTest, NewSourceReplacesTheOldSourceAtEveryWidth) {
  ControlledRender render;
  DocumentCache cache(16, DocumentCache::kDefaultByteLimit, render.function());
  cache.load("first", QStringLiteral("a"), 900);
  cache.load("first", QStringLiteral("a"), 620);
  // A new source under identity "a" leaves a single entry: the old source's documents at 900 and
  // 620 are both gone.
  cache.load("second", QStringLiteral("a"), 900);
  EXPECT_EQ(cache.statistics().count, 1);
  EXPECT_TRUE(cache.load("second", QStringLiteral("a"), 900).cacheHit);
}

TEST(DocumentCacheTest, FailedRenderStoresNothing) {
  ControlledRender render;
  DocumentCache cache(16, DocumentCache::kDefaultByteLimit, render.function());
  cache.load("first", QStringLiteral("a"), 900);
  expectBridgeError([&] { cache.load("fail", QStringLiteral("b"), 900); }, QStringLiteral("Test render failure"));
  EXPECT_EQ(cache.statistics().count, 1);
  EXPECT_TRUE(cache.load("first", QStringLiteral("a"), 900).cacheHit);
  // A failure is never remembered: the next load renders again.
  EXPECT_THROW(cache.load("fail", QStringLiteral("b"), 900), BridgeError);
  // Three renders: "first", then "fail" twice; the hit between them renders nothing.
  EXPECT_EQ(render.calls(), 3);
}

TEST(DocumentCacheTest, SourceAndWidthBudgetsComeFirst) {
  ControlledRender render;
  DocumentCache cache(16, DocumentCache::kDefaultByteLimit, render.function());
  cache.load("first", QStringLiteral("a"), 900);
  // A source of exactly kSourceLimit bytes is accepted and rendered.
  EXPECT_FALSE(cache.load(QByteArray(DocumentCache::kSourceLimit, 'x'), QStringLiteral("big"), 900).cacheHit);
  struct Case {
    qsizetype size;
    double width;
  };
  // One byte over the source limit, widths just outside 160 and 8,192, infinity and NaN all throw
  // kBudget with no render, so the count stays 2 and "first" still hits.
  for (const Case c : {Case{DocumentCache::kSourceLimit + 1, 900}, Case{5, 159.5}, Case{5, 8192.5},
                       Case{5, std::numeric_limits<double>::infinity()}, Case{5, std::nan("")}}) {
    SCOPED_TRACE(c.width);
    // Even a bypassing load is refused before it forgets anything.
    expectBridgeError([&] { cache.load(QByteArray(c.size, 'x'), QStringLiteral("a"), c.width, true); }, kBudget);
  }
  EXPECT_TRUE(cache.load("first", QStringLiteral("a"), 900).cacheHit);
  EXPECT_EQ(render.calls(), 2);
}

TEST(DocumentCacheTest, EstimatedCostCountsEveryString) {
  PageDocument document;
  document.title = QStringLiteral("ç");  // 2 bytes
  PaintCommand text;
  text.text = QStringLiteral("ab");
  text.href = QStringLiteral("https://x/");  // 10 bytes
  document.commands = {text, PaintCommand()};
  InspectedNode node;
  node.name = QStringLiteral("div");
  node.text = QString();
  node.attributes.insert(QStringLiteral("id"), QStringLiteral("x"));
  node.computed.insert(QStringLiteral("color"), QStringLiteral("#000000ff"));
  document.nodes = QList<InspectedNode>{node};
  document.warnings = {QStringLiteral("w")};
  document.anchors.insert(QStringLiteral("top"), 0);
  document.anchors.insert(QStringLiteral("\U0001F600"), 5);  // 4 bytes
  // The sum reads as 1,024 plus 7 source bytes plus the title's 2 UTF-8 bytes; 256 per paint
  // command plus its text and href bytes; 512 for the node plus name and text bytes, and 128 per
  // attribute or computed pair plus its key and value bytes; 64 plus 1 for the warning; 128 per
  // anchor plus its key's bytes.
  const qint64 expected = 1024 + 7 + 2 + (256 + 2 + 10) + 256 + (512 + 3 + 0 + (128 + 2 + 1) + (128 + 5 + 9)) +
                          (64 + 1) + (128 + 3) + (128 + 4);
  EXPECT_EQ(DocumentCache::estimatedCost(document, 7), expected);
  // An empty document with no source costs the floor, 1,024.
  EXPECT_EQ(DocumentCache::estimatedCost(PageDocument(), 0), 1024);
}

class DocumentCacheFileTest : public testing::Test {
protected:
  // m_render is declared before m_cache, so it is built before the cache captures it and destroyed
  // after the cache.
  DocumentCacheFileTest() : m_folder(QStringLiteral("kivo-cache-file-test-")), m_cache(2, DocumentCache::kDefaultByteLimit, m_render.function()) {}

  QString path(const char* name) const { return m_folder.filePath(QString::fromLatin1(name)); }

  TemporaryFolder m_folder;
  ControlledRender m_render;
  DocumentCache m_cache;
};

// A symbolic link, a path with "/sub/../" and a "localhost" host all reach the same canonical
// file, so all four loads share one entry.
TEST_F(DocumentCacheFileTest, SharesOneIdentityAcrossLinksAndDotSegments) {
  writeFile(path("page.html"), "first");
  ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("sub")));
  ASSERT_EQ(::symlink(path("page.html").toLocal8Bit().constData(), path("link.html").toLocal8Bit().constData()), 0);
  EXPECT_FALSE(m_cache.load(QUrl::fromLocalFile(path("page.html")), 900).cacheHit);
  EXPECT_TRUE(m_cache.load(QUrl::fromLocalFile(path("link.html")), 900).cacheHit);
  EXPECT_TRUE(m_cache.load(QUrl::fromLocalFile(m_folder.path() + QStringLiteral("/sub/../page.html")), 900).cacheHit);
  QUrl localhost = QUrl::fromLocalFile(path("page.html"));
  localhost.setHost(QStringLiteral("localhost"));
  EXPECT_TRUE(m_cache.load(localhost, 900).cacheHit);
  EXPECT_EQ(m_cache.statistics().count, 1);
}

TEST_F(DocumentCacheFileTest, ReadsOnlyRegularFilesOfAtMostOneMebibyte) {
  writeFile(path("exact.html"), QByteArray(DocumentCache::kFileLimit, 'a'));
  writeFile(path("over.html"), QByteArray(DocumentCache::kFileLimit + 1, 'a'));
  ASSERT_EQ(::mkfifo(path("pipe.html").toLocal8Bit().constData(), 0600), 0);
  // Exactly kFileLimit bytes is accepted; every refusal below happens before a render, so the call
  // count stays 1.
  EXPECT_FALSE(m_cache.load(QUrl::fromLocalFile(path("exact.html")), 900).cacheHit);
  EXPECT_EQ(m_render.calls(), 1);
  expectBridgeError([&] { m_cache.load(QUrl::fromLocalFile(path("over.html")), 900); },
                    QStringLiteral("Belge 1 MiB boyut sınırını aşıyor."));
  for (const char* name : {"pipe.html", "."}) {
    SCOPED_TRACE(name);
    expectBridgeError([&] { m_cache.load(QUrl::fromLocalFile(path(name)), 900); },
                      QStringLiteral("Yalnızca yerel normal HTML dosyaları açılabilir."));
  }
  expectBridgeError([&] { m_cache.load(QUrl::fromLocalFile(path("missing.html")), 900); },
                    QStringLiteral("Dosya açılamadı: dosya bulunamadı (") + path("missing.html") + QStringLiteral(")."));
  EXPECT_EQ(m_render.calls(), 1);
}

TEST_F(DocumentCacheFileTest, RefusesOtherAddressesAndWidths) {
  writeFile(path("page.html"), "first");
  QUrl otherHost = QUrl::fromLocalFile(path("page.html"));
  otherHost.setHost(QStringLiteral("example.com"));
  struct Case {
    const char* name;
    QUrl url;
    double width;
  };
  const Case cases[] = {
      {"web address", QUrl(QStringLiteral("https://example.com/page.html")), 900},
      {"other host", otherHost, 900},
      {"narrow", QUrl::fromLocalFile(path("page.html")), 159},
      {"wide", QUrl::fromLocalFile(path("page.html")), 8193},
      {"not a number", QUrl::fromLocalFile(path("page.html")), std::nan("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A web address, a foreign host, widths 159 and 8193, and NaN all get the same message, and
    // none renders.
    expectBridgeError([&] { m_cache.load(c.url, c.width); }, kBadLocal);
  }
  EXPECT_EQ(m_render.calls(), 0);
}

TEST_F(DocumentCacheFileTest, FileEditedWhileRenderingIsNeitherShownNorKept) {
  writeFile(path("page.html"), "first");
  // The hook rewrites the file while it renders, so the cache sees bytes different from those it
  // read.
  m_render.setHook([&] { writeFile(path("page.html"), "edited"); });
  expectBridgeError([&] { m_cache.load(QUrl::fromLocalFile(path("page.html")), 900); },
                    QStringLiteral("Dosya yüklenirken değişti. Yeniden yükle."));
  EXPECT_EQ(m_cache.statistics().count, 0);
  m_render.setHook({});
  // With the hook cleared nothing was stored before, so this load misses and shows the edited
  // bytes.
  const DocumentLoad next = m_cache.load(QUrl::fromLocalFile(path("page.html")), 900);
  EXPECT_FALSE(next.cacheHit);
  EXPECT_EQ(next.document.title, QStringLiteral("edited"));
}

// A file: address names a file by bytes, which need not be UTF-8: the file
// whose name holds the byte E9 is read, never its look-alike whose name holds
// U+FFFD in UTF-8 (the text Qt makes of E9), which sits beside it as a decoy.
TEST_F(DocumentCacheFileTest, AFileNamedInBytesThatAreNotUtf8IsReadAsTheseBytes) {
  const QByteArray folder = QFile::encodeName(m_folder.path());
  const auto put = [&](const QByteArray& name, const QByteArray& content) {
    const QByteArray path = folder + '/' + name;
    // POSIX open takes the name as raw bytes, so no text conversion can alter the non-UTF-8 name;
    // the ASSERTs leave only this lambda.
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0) << name.toStdString();
    ASSERT_EQ(::write(file, content.constData(), static_cast<size_t>(content.size())), content.size());
    ASSERT_EQ(::close(file), 0);
  };
  ASSERT_EQ(::mkdir((folder + "/d\xff").constData(), 0700), 0);
  ASSERT_EQ(::mkdir((folder + "/d\xef\xbf\xbd").constData(), 0700), 0);
  put("caf\xe9.html", "e9");
  put("caf\xef\xbf\xbd.html", "decoy");
  put("d\xff/page.html", "ff");
  put("d\xef\xbf\xbd/page.html", "decoy folder");
  // The folder's bytes are percent-encoded with '/' kept, so the address carries them exactly.
  const QString base = QStringLiteral("file://") + QString::fromLatin1(folder.toPercentEncoding("/"));
  struct Case {
    const char* tail;
    const char* title;  // nothing: the file is missing
  };
  // Lower-case %e9 names the same byte as %E9, dot segments resolve before the read, each decoy is
  // reached only through its own bytes, and %E8 names no file.
  const Case cases[] = {
      {"/caf%E9.html", "e9"},
      {"/caf%e9.html", "e9"},
      {"/./d%FF/../caf%E9.html", "e9"},
      {"/d%FF/page.html", "ff"},
      {"/caf%EF%BF%BD.html", "decoy"},
      {"/d%EF%BF%BD/page.html", "decoy folder"},
      {"/caf%E8.html", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    const QUrl address(base + QString::fromLatin1(c.tail), QUrl::StrictMode);
    ASSERT_TRUE(address.isValid());
    if (c.title) {
      // Bypass drops the identity's entries, so the title comes from a render of the file as it is
      // now.
      EXPECT_EQ(m_cache.load(address, 900, true).document.title, QString::fromLatin1(c.title));
      continue;
    }
    // The missing file is named as a file manager shows the name.
    expectBridgeError([&] { m_cache.load(address, 900); },
                      QStringLiteral("Dosya açılamadı: dosya bulunamadı (") + m_folder.path() +
                          QStringLiteral("/caf\uFFFD.html)."));
  }
  // The file and its look-alike are two documents; a change to the file
  // while it renders is seen.
  EXPECT_EQ(m_cache.load(QUrl(base + QStringLiteral("/caf%E9.html")), 900).document.title, QStringLiteral("e9"));
  EXPECT_EQ(m_cache.load(QUrl(base + QStringLiteral("/caf%EF%BF%BD.html")), 900).document.title, QStringLiteral("decoy"));
  // The two-entry cache holds both, so the look-alike's load did not displace the file's entry.
  EXPECT_TRUE(m_cache.load(QUrl(base + QStringLiteral("/caf%E9.html")), 900).cacheHit);
  m_render.setHook([&] { put("caf\xe9.html", "edited"); });
  // Bypass forces a render, so the hook runs and the edit to the E9 file is caught.
  expectBridgeError([&] { m_cache.load(QUrl(base + QStringLiteral("/caf%E9.html")), 900, true); },
                    QStringLiteral("Dosya yüklenirken değişti. Yeniden yükle."));
}

}  // namespace
