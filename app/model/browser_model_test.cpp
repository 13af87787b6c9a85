/*
 * Tests the browser model through a fixture that swaps each of its services for one the test runs
 * by hand, so every completion order can be forced. Background jobs wait in a queue until runJob
 * runs one and delivers what it posted, timers wait until fireTimers, fetches answer through
 * m_page, and preparation echoes the source with a set number of warnings. A typed local path
 * instead checks whether it names a folder on a thread of its own, which DiskGate can hold, so
 * those tests spin the event loop with landed or runEventsUntil. The grouped tests cover state,
 * tabs, routing, local and remote pages, history, viewport and inspector. The final pair runs the
 * real worker pool and renderer processes.
 */
#include "model/browser_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <future>
#include <limits>
#include <thread>

#include "base/bridge_error.h"
#include "loading/loading_test_support.h"
#include "model/background_work.h"
#include "model/web_address.h"
#include "network/network_error.h"
#include "platform/child_process.h"
#include "platform/event_wait.h"
#include "platform/owned_work.h"
#include "platform/temporary_folder.h"
#include "platform/testing/disk_gate.h"
#include "profile/browsing_profile.h"
#include "support/test_names.h"

namespace {

using namespace std::chrono_literals;

// A model whose worker jobs, timers, fetches and renders the test drives by
// hand, so every completion order can be forced.
class ModelTest : public testing::Test {
protected:
  // A scheduled action as the model handed it over; the canceller returned by services.schedule
  // only sets cancelled, and fireTimers and liveTimers skip a cancelled one.
  struct Timer {
    std::chrono::milliseconds delay;
    std::function<void()> action;
    bool cancelled = false;
  };

  // Gives every test a cache whose render is a plain function and a non-private profile around it,
  // so the model renders in-process and never starts a renderer.
  void SetUp() override {
    ASSERT_TRUE(m_folder.isValid());
    // The render counts itself in m_renders and turns the source text into the document's title,
    // so a file written with "A" shows the title "A" once rendered.
    m_cache = std::make_shared<DocumentCache>(16, 33'554'432, [this](const QByteArray& source, double width, std::stop_token) {
      ++m_renders;
      const QString text = QString::fromUtf8(source);
      // A render fails on demand, or for any source starting with "fail", which is how the failure
      // tests get their error messages and error console lines.
      if (m_failRenders || text.startsWith(QLatin1String("fail"))) throw BridgeError(QStringLiteral("Motor bu belgeyi işleyemedi."));
      PageDocument document;
      document.version = 2;
      document.title = text;
      document.width = width;
      document.height = 100;
      // One warning and one paint command give a rendered file its two console lines: the "1 çizim
      // komutu" render line and a warning line.
      document.warnings = {QStringLiteral("uyarı")};
      document.commands = {PaintCommand{}};
      // Node 7 named h1 is the one node the inspector tests can select; any other id finds
      // nothing.
      InspectedNode node;
      node.id = 7;
      node.name = QStringLiteral("h1");
      document.nodes = QList<InspectedNode>{node};
      return document;
    });
    // The profile is built on m_cache, so a model made with it reports m_cache as its cache
    // whatever cache the model itself is given.
    m_profile = std::make_shared<BrowsingProfile>(false, QString(), m_cache);
  }

  // Builds a model on the fixture's profile unless one is given, with an optional first tab, and
  // installs the hand-driven services before anything loads.
  std::unique_ptr<BrowserModel> makeModel(std::shared_ptr<BrowsingProfile> profile = nullptr,
                                          std::optional<BrowserTab> tab = std::nullopt) {
    auto model = std::make_unique<BrowserModel>(nullptr, nullptr, tab, profile ? profile : m_profile);
    BrowserModel::Services services;
    // Jobs are only queued, so a load stays on its placeholder page until the test runs its job.
    services.background = [this](std::function<void()> job) { m_jobs.push_back(std::move(job)); };
    services.schedule = [this](std::chrono::milliseconds delay, std::function<void()> action) {
      auto timer = std::make_shared<Timer>(Timer{delay, std::move(action)});
      m_timers.push_back(timer);
      // The canceller holds the shared timer, so cancelling works even after fireTimers has
      // dropped the timer from m_timers.
      return std::function<void()>([timer] { timer->cancelled = true; });
    };
    services.page = [this](const QUrl& url, bool bypass, std::stop_token) {
      // Each fetch is logged as its encoded URL, with " bypass" appended when the model asked to
      // skip the cache.
      m_fetches.append(QString::fromUtf8(url.toEncoded()) + (bypass ? QStringLiteral(" bypass") : QString()));
      return m_page(url);
    };
    services.prepare = [this](const QByteArray& source, const QUrl&, bool, std::stop_token) {
      ++m_prepares;
      if (m_whilePreparing) m_whilePreparing();
      WebResourcePack pack;
      pack.source = source;
      // With the default of one, a remote document ends up with two warnings: the render's "uyarı"
      // and this pack warning.
      for (int i = 0; i < m_packWarnings; ++i) pack.warnings.append(QStringLiteral("alt kaynak atlandı"));
      return pack;
    };
    // Copied now, so a test must set m_folderLook before makeModel for the model to use it.
    services.folder = m_folderLook;
    model->setServices(services);
    return model;
  }

  // Runs the main thread's events until the selected tab of `model` shows
  // `address` and a load has begun: a typed local path is loaded once a
  // look off the main thread has ended. The bound is for a fault only.
  bool landed(const BrowserModel& model, const QString& address) {
    // A typed file path shows its address at once, so the address alone proves nothing; a queued
    // job shows that the look at the disk has ended and the entry's load has begun.
    return runEventsUntil([&] { return model.current().address() == address && !m_jobs.empty(); },
                          std::chrono::seconds(120));
  }

  // A local HTML file whose text is its rendered title.
  QString writeFile(const QString& name, const QByteArray& text) {
    // Returns the file's address, not its path: navigating to it takes the scheme route and loads
    // at once, with no look at the disk, unlike navigating to the path.
    const QString path = m_folder.filePath(name);
    QFile file(path);
    // EXPECT rather than ASSERT, since this helper returns a value and ASSERT can only return from
    // a void function.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    return WebAddress::fromLocalPath(path).text();
  }

  // A 200 HTML answer whose url is the final address; giving it a different address than the one
  // fetched stands for a redirect. The byte count is the body's length, so "Uzak sayfa" logs "10
  // bayt".
  static NetworkResponse response(const char* url, const char* body) {
    NetworkResponse answer;
    answer.url = QUrl(QString::fromUtf8(url));
    answer.status = 200;
    answer.mime = QStringLiteral("text/html");
    answer.byteCount = static_cast<qint64>(std::strlen(body));
    answer.source = QByteArray(body);
    answer.suggestedFilename = QStringLiteral("sayfa.html");
    return answer;
  }

  // Runs the worker job `index` and delivers what it posted.
  void runJob(std::size_t index = 0) {
    // The job is taken out before it runs, so jobs it queues land behind the rest and the indexes
    // of the others stay meaningful.
    ASSERT_LT(index, m_jobs.size());
    std::function<void()> job = std::move(m_jobs[index]);
    m_jobs.erase(m_jobs.begin() + static_cast<std::ptrdiff_t>(index));
    job();
    // Delivers what the job posted to the main thread, so a result is applied before runJob
    // returns.
    QCoreApplication::sendPostedEvents();
  }

  // Runs every job, including those the results start, in order.
  void runAll() {
    // Runs the queue head until it is empty, including follow-up jobs; the guard of 100 stops a
    // job that keeps requeueing itself.
    for (int guard = 0; !m_jobs.empty() && guard < 100; ++guard) runJob(0);
  }

  // Fires the timers that are not cancelled, oldest first.
  void fireTimers() {
    // Swapping first means timers scheduled by a firing action wait for the next call, and every
    // fired timer, cancelled or not, leaves m_timers.
    std::vector<std::shared_ptr<Timer>> due;
    due.swap(m_timers);
    for (const auto& timer : due) {
      if (!timer->cancelled) timer->action();
    }
  }

  // Only timers still able to fire count, so a debounced resize that cancels its earlier timers
  // still reports one.
  std::size_t liveTimers() const {
    return static_cast<std::size_t>(
        std::count_if(m_timers.begin(), m_timers.end(), [](const auto& timer) { return !timer->cancelled; }));
  }

  static QString title(const BrowserModel& model) { return model.current().title; }

  // Every file and folder of a test is written here, and removed with it at the end of the test.
  QTemporaryDir m_folder;
  std::shared_ptr<DocumentCache> m_cache;
  std::shared_ptr<BrowsingProfile> m_profile;
  // A deque keeps queue order, so runJob(1) runs the second load queued, which lets tests finish
  // loads out of order.
  std::deque<std::function<void()>> m_jobs;
  std::vector<std::shared_ptr<Timer>> m_timers;
  // By default no page can be fetched: a remote load fails with the BridgeError sentence, which
  // RemoteFailuresSayWhetherThePageArrived expects.
  std::function<NetworkResponse(const QUrl&)> m_page = [](const QUrl&) -> NetworkResponse {
    throw BridgeError(QStringLiteral("Sunucuya ulaşılamadı."));
  };
  // Fetch log, render count and prepare count let tests prove a re-layout reuses the kept response
  // instead of fetching again.
  QStringList m_fetches;
  int m_renders = 0;
  int m_prepares = 0;
  // Run inside prepare, between the fetch's result and the render;
  // TheResponseShowsWhileThePageIsPrepared samples the tab there.
  std::function<void()> m_whilePreparing;
  int m_packWarnings = 1;
  bool m_failRenders = false;
  // Whether a local path names a folder; empty: the model asks the disk.
  std::function<bool(const QString&)> m_folderLook;
};

// ---------------------------------------------------------------------------
// State and lifecycle

TEST_F(ModelTest, StartsWithOneHomeTab) {
  // The home page is built in, so a new model queues no job and shows its page immediately.
  const auto model = makeModel();
  ASSERT_EQ(model->tabs().size(), 1);
  EXPECT_EQ(model->selectedID(), model->tabs()[0].id());
  EXPECT_EQ(model->addressDraft(), QStringLiteral("kivo://home"));
  EXPECT_FALSE(model->devToolsVisible());
  EXPECT_EQ(model->inspectorTab(), InspectorTab::Elements);
  EXPECT_FALSE(model->openMenu() || model->notice());
  // 997 is the width a model starts with; LocalDocumentLogsRenderThenCacheHit renders at it.
  EXPECT_EQ(model->viewportWidth(), 997);
  EXPECT_EQ(model->cache(), m_cache);
  EXPECT_TRUE(m_jobs.empty());
}

TEST_F(ModelTest, AGivenProfileDecidesTheCache) {
  // A model given a profile uses the profile's cache and ignores its own cache argument; without a
  // profile the given cache is kept.
  auto other = std::make_shared<DocumentCache>();
  const BrowserModel model(nullptr, other, std::nullopt, m_profile);
  EXPECT_EQ(model.cache(), m_cache);
  const BrowserModel own(nullptr, other);
  EXPECT_EQ(own.cache(), other);
  EXPECT_FALSE(own.isPrivate());
}

TEST_F(ModelTest, InitialTabIsSelectedWithItsAddress) {
  // A tab made from a history and a position: position 0 makes its first entry current, so the
  // field shows that entry and not the last.
  const BrowserTab tab({QStringLiteral("kivo://settings"), QStringLiteral("kivo://history")}, 0);
  const auto model = makeModel(nullptr, tab);
  EXPECT_EQ(model->selectedID(), tab.id());
  EXPECT_EQ(model->addressDraft(), QStringLiteral("kivo://settings"));
}

TEST_F(ModelTest, NoticeLastsThreeSecondsAfterTheLastCall) {
  const auto model = makeModel();
  // The second notice replaces the first, and the first timer is cancelled so it cannot clear the
  // newer notice early.
  model->notify(QStringLiteral("A"));
  model->notify(QStringLiteral("B"));
  EXPECT_EQ(model->notice(), QStringLiteral("B"));
  ASSERT_EQ(m_timers.size(), 2u);
  EXPECT_TRUE(m_timers[0]->cancelled) << "the older timer would clear the newer notice";
  EXPECT_EQ(m_timers[1]->delay, 3000ms);
  fireTimers();
  EXPECT_FALSE(model->notice().has_value());
}

TEST_F(ModelTest, AProfileThatCannotSaveSaysSoOnceInItsFirstWindow) {
  // Both profiles point at the same folder; the first one made holds it, so the second cannot
  // save.
  const QString folder = m_folder.filePath(QStringLiteral("Profile"));
  const auto owner = std::make_shared<BrowsingProfile>(false, folder, m_cache);
  const auto lockedOut = std::make_shared<BrowsingProfile>(false, folder, m_cache);
  // The owning model is dropped at once, but the owner profile lives on in its shared pointer and
  // still holds the folder.
  EXPECT_FALSE(makeModel(owner)->notice());
  const auto first = makeModel(lockedOut);
  EXPECT_EQ(first->notice(),
            QStringLiteral("Bu profil başka bir Kivo sürecinde açık; geçmiş ve indirmeler bu oturumda kaydedilmeyecek."));
  // The refusal is told by the first window of the locked-out profile only; a second window on it
  // shows no notice.
  EXPECT_FALSE(makeModel(lockedOut)->notice());
}

TEST_F(ModelTest, CloseWindowResetsAndCancelsEverything) {
  const auto model = makeModel();
  // Queues a file load, leaves one closed tab, a pending notice timer and a resize, all of which
  // closeWindow must clear.
  model->navigate(writeFile(QStringLiteral("a.html"), "A"));
  model->newTab();
  model->close(model->selectedID());
  model->notify(QStringLiteral("kalır"));
  model->setViewportWidth(500);
  model->closeWindow();
  ASSERT_EQ(model->tabs().size(), 1);
  EXPECT_EQ(model->current().title, QStringLiteral("Yeni sekme"));
  EXPECT_EQ(model->selectedID(), model->tabs()[0].id());
  EXPECT_TRUE(model->closedTabs().isEmpty());
  // Every timer is cancelled, the notice's own one too, yet the notice text stays shown.
  EXPECT_EQ(liveTimers(), 0u);
  EXPECT_EQ(model->notice(), QStringLiteral("kalır"));
  // The cancelled file load's job still runs, and its result leaves the fresh home tab unchanged.
  runAll();
  EXPECT_TRUE(model->current().content.is(PageContent::Kind::Home));
}

TEST_F(ModelTest, ClearCacheEmptiesTheCacheAndTellsTheUser) {
  const auto model = makeModel();
  // The render stores one cache entry; clearCache empties it through a job, so its figures are
  // only checked after runAll.
  model->navigate(writeFile(QStringLiteral("a.html"), "A"));
  runAll();
  EXPECT_EQ(model->cacheEntries(), 1);
  model->clearCache();
  runAll();
  EXPECT_EQ(model->cacheEntries(), 0);
  EXPECT_EQ(model->cacheBytes(), 0);
  EXPECT_EQ(model->notice(), QStringLiteral("Belge ve ağ önbelleği temizlendi."));
}

TEST_F(ModelTest, EveryAssignmentNotifies) {
  const auto model = makeModel();
  QSignalSpy drafts(model.get(), &BrowserModel::addressDraftChanged);
  QSignalSpy tabs(model.get(), &BrowserModel::tabsChanged);
  // Setting the draft to its own value still signals, as does inspecting on a home tab, which has
  // no nodes.
  model->setAddressDraft(model->addressDraft());
  model->inspect(3);
  EXPECT_EQ(drafts.count(), 1);
  EXPECT_EQ(tabs.count(), 1);
}

// ---------------------------------------------------------------------------
// Tabs

TEST_F(ModelTest, ClosingPassesTheSelectionToTheRightNeighbour) {
  const auto model = makeModel();
  model->newTab();
  model->newTab();
  const QList<BrowserTab> tabs = model->tabs();
  // Closing the selected middle tab selects its right neighbour; closing the last one in the row
  // falls back to its left neighbour.
  model->select(tabs[1].id());
  model->close(tabs[1].id());
  EXPECT_EQ(model->selectedID(), tabs[2].id());
  model->close(tabs[2].id());
  EXPECT_EQ(model->selectedID(), tabs[0].id());
  model->newTab();
  model->setAddressDraft(QStringLiteral("yarım"));
  // Closing a tab that is not selected leaves the typed draft of the selected one alone.
  model->close(tabs[0].id());
  EXPECT_EQ(model->addressDraft(), QStringLiteral("yarım")) << "closing another tab keeps the field";
}

TEST_F(ModelTest, ClosingTheLastTabLeavesAHomeTabOrClosesTheWindow) {
  const auto model = makeModel();
  model->navigate(QStringLiteral("kivo://settings"));
  // Closing the only tab, with no window, leaves a fresh home tab and keeps the closed one for
  // reopening.
  model->close(model->selectedID());
  ASSERT_EQ(model->tabs().size(), 1);
  EXPECT_EQ(model->current().address(), QStringLiteral("kivo://home"));
  ASSERT_EQ(model->closedTabs().size(), 1);
  // Reopening restores the whole history and reloads its current entry, here the settings page.
  model->reopenClosedTab();
  EXPECT_EQ(model->tabs().size(), 2);
  EXPECT_EQ(model->current().history,
            (QStringList{QStringLiteral("kivo://home"), QStringLiteral("kivo://settings")}));
  EXPECT_TRUE(model->current().content.is(PageContent::Kind::Settings));

  struct Window : WindowServices {
    int closes = 0;
    void performClose() override { ++closes; }
    QWidget* dialogParent() override { return nullptr; }
  } window;
  struct Workspace : WorkspaceServices {
    QList<BrowserModel*> windowModels() const override { return {}; }
  } workspace;
  const auto windowed = makeModel();
  windowed->setBrowserWindow(&window);
  windowed->setWorkspace(&workspace);
  const QUuid only = windowed->selectedID();
  // With a window set, closing the only tab asks the window to close instead, and the tab keeps
  // its id.
  windowed->close(only);
  EXPECT_EQ(window.closes, 1);
  EXPECT_EQ(windowed->tabs()[0].id(), only) << "the window's closing resets the model";
}

TEST_F(ModelTest, OnlyTheTwentyNewestClosedTabsCanBeReopened) {
  const auto model = makeModel();
  // 21 tabs are closed, each after a search for its number, one over the reopen limit.
  for (int i = 0; i < 21; ++i) {
    model->newTab();
    model->search(QString::number(i));
    model->close(model->selectedID());
  }
  // The oldest, search 0, is dropped: the list keeps 1 to 20, and reopening takes the newest, 20.
  EXPECT_EQ(model->closedTabs().size(), 20);
  model->reopenClosedTab();
  EXPECT_EQ(model->current().address(), QStringLiteral("kivo://search?q=20"));
  EXPECT_EQ(model->closedTabs().first().history.last(), QStringLiteral("kivo://search?q=1"));
}

TEST_F(ModelTest, CyclingWrapsAround) {
  const auto model = makeModel();
  model->newTab();
  model->newTab();
  const QList<BrowserTab> tabs = model->tabs();
  // Moving past the last tab goes to the first, and moving back from the first goes to the last.
  model->cycleTab(1);
  EXPECT_EQ(model->selectedID(), tabs[0].id());
  model->cycleTab(-1);
  EXPECT_EQ(model->selectedID(), tabs[2].id());
}

TEST_F(ModelTest, MovingAndRestoringIgnoreBadArguments) {
  const auto model = makeModel();
  model->newTab();
  model->newTab();
  const QList<BrowserTab> tabs = model->tabs();
  const auto order = [&] {
    QList<QUuid> ids;
    for (const BrowserTab& tab : model->tabs()) ids.append(tab.id());
    return ids;
  };
  const QList<QUuid> original = order();
  // Moving to its own index, to -1 or to 3, one past the end with three tabs, leaves the order as
  // it was.
  for (const qsizetype index : {qsizetype(0), qsizetype(-1), qsizetype(3)}) model->moveTab(tabs[0].id(), index);
  EXPECT_EQ(order(), original);
  model->moveTab(tabs[0].id(), 2);
  EXPECT_EQ(order(), (QList<QUuid>{tabs[1].id(), tabs[2].id(), tabs[0].id()}));
  // A restore list that misses a tab, adds an unknown one, or replaces one with an unknown id is
  // ignored; only a list of exactly the current tabs reorders.
  model->restoreTabOrder({tabs[0].id(), tabs[1].id()});
  model->restoreTabOrder({tabs[0].id(), tabs[1].id(), tabs[2].id(), QUuid::createUuid()});
  model->restoreTabOrder({tabs[0].id(), tabs[1].id(), QUuid::createUuid()});
  EXPECT_EQ(order(), (QList<QUuid>{tabs[1].id(), tabs[2].id(), tabs[0].id()}));
  model->restoreTabOrder(original);
  EXPECT_EQ(order(), original);
}

TEST_F(ModelTest, SettingsOpensOnce) {
  const auto model = makeModel();
  // The second request selects the settings tab already open instead of adding another.
  model->openSettings();
  const QUuid settings = model->selectedID();
  model->newTab();
  model->openSettings();
  EXPECT_EQ(model->tabs().size(), 3);
  EXPECT_EQ(model->selectedID(), settings);
}

TEST_F(ModelTest, SelectingResetsTheAddressField) {
  const auto model = makeModel();
  model->setOpenMenu(BrowserMenu::Main);
  model->setAddressDraft(QStringLiteral("yarım adres"));
  // Selecting the selected tab still resets the field to its address and closes the menu.
  model->select(model->selectedID());
  EXPECT_EQ(model->addressDraft(), QStringLiteral("kivo://home"));
  EXPECT_FALSE(model->openMenu().has_value());
  // An unknown id selects nothing and adds no tab.
  model->select(QUuid::createUuid());
  EXPECT_EQ(model->tabs().size(), 1);
}

TEST_F(ModelTest, ATransferredTabCarriesANewGenerationAndResumesItsLoad) {
  const auto source = makeModel();
  const QString file = writeFile(QStringLiteral("t.html"), "Taşınan");
  source->navigate(file);
  const QUuid generation = source->current().generation;
  // The taken tab gets a new generation, so the source's queued load, still running after it is
  // taken, can never apply to it.
  std::optional<BrowserTab> taken = source->takeTabForTransfer(source->selectedID());
  ASSERT_TRUE(taken.has_value());
  EXPECT_NE(taken->generation, generation);
  EXPECT_EQ(source->tabs().size(), 1);
  EXPECT_TRUE(source->closedTabs().isEmpty());
  // The source's job runs here and finds no tab to change, so the taken copy keeps its
  // placeholder.
  runAll();  // the cancelled load finds no tab
  EXPECT_TRUE(taken->content.is(PageContent::Kind::Loading));

  const auto target = makeModel();
  // An index of -5 is clamped to the front.
  target->receiveTransferredTab(*taken, -5);
  EXPECT_EQ(target->tabs().first().id(), taken->id());
  EXPECT_EQ(target->selectedID(), taken->id());
  // Receiving the same tab again adds no second copy: the model still has two tabs.
  target->receiveTransferredTab(*taken, 0);
  EXPECT_EQ(target->tabs().size(), 2);
  // The received tab resumes its load in the target; its one job renders the file's title.
  runAll();
  EXPECT_EQ(target->current().title, QStringLiteral("Taşınan"));
  EXPECT_TRUE(target->current().console.isEmpty()) << "a resumed load preserves the console";
}

// ---------------------------------------------------------------------------
// Routing

struct RouteCase {
  const char* address;
  PageContent::Kind kind;
  const char* title;
};

void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.address; }

class Routing : public ModelTest, public testing::WithParamInterface<RouteCase> {};

TEST_P(Routing, RoutesEveryAddressByTheFirstMatchingRow) {
  // Each case navigates a fresh model to the text and checks the page kind, title and stored
  // address.
  const RouteCase& c = GetParam();
  const auto model = makeModel();
  model->navigate(QString::fromUtf8(c.address));
  EXPECT_EQ(model->current().content.kind(), c.kind) << c.address;
  EXPECT_EQ(title(*model), QString::fromUtf8(c.title)) << c.address;
  // Text with a scheme is stored as typed, uppercase letters included, even where the route
  // compares in lower case.
  EXPECT_EQ(model->current().address(), QString::fromUtf8(c.address)) << "history keeps the typed case";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Routing,
    testing::Values(RouteCase{"kivo://home", PageContent::Kind::Home, "Yeni sekme"},
                    RouteCase{"kivo://history", PageContent::Kind::History, "Geçmiş"},
                    RouteCase{"kivo://downloads", PageContent::Kind::Downloads, "İndirmeler"},
                    RouteCase{"kivo://settings", PageContent::Kind::Settings, "Ayarlar"},
                    RouteCase{"kivo://search", PageContent::Kind::Search, "Ara: "},
                    RouteCase{"kivo://search?q=a%20b", PageContent::Kind::Search, "Ara: a b"},
                    RouteCase{"kivo://welcome", PageContent::Kind::Loading, "Açılıyor…"},
                    RouteCase{"KIVO://HOME", PageContent::Kind::Message, "Henüz desteklenmiyor"},
                    RouteCase{"kivo://HOME", PageContent::Kind::Message, "Henüz desteklenmiyor"},
                    RouteCase{"kivo://nothing", PageContent::Kind::Message, "Henüz desteklenmiyor"},
                    RouteCase{"ftp://x.y/", PageContent::Kind::Message, "Henüz desteklenmiyor"},
                    RouteCase{"mailto:a@b.c", PageContent::Kind::Message, "Henüz desteklenmiyor"},
                    RouteCase{"HTTPS://A.B", PageContent::Kind::Loading, "Bağlanıyor…"},
                    RouteCase{"http://a.b/", PageContent::Kind::Loading, "Bağlanıyor…"},
                    RouteCase{"file:///tmp/x.html", PageContent::Kind::Loading, "Açılıyor…"},
                    RouteCase{"FILE:///tmp/x.html", PageContent::Kind::Loading, "Açılıyor…"}),
    [](const testing::TestParamInfo<RouteCase>& info) { return kivo_testing::name_from_text(info.param.address); });

TEST_F(ModelTest, UnparseableAddressesShowAMessageWithoutAConsoleLine) {
  const auto model = makeModel();
  model->navigate(QStringLiteral("a.b<c"));
  EXPECT_EQ(model->current().address(), QStringLiteral("https://a.b<c"));
  EXPECT_EQ(title(*model), QStringLiteral("Geçersiz adres"));
  EXPECT_EQ(model->current().content.messageValue()->title, QStringLiteral("Bu adresi anlayamadık."));
  EXPECT_TRUE(model->current().console.isEmpty());
  // The unparsable address is told by a message page and ends the load before any route, so no job
  // is queued.
  EXPECT_TRUE(m_jobs.empty());
}

TEST_F(ModelTest, BlankTextChangesNothingAndTheSameAddressReloads) {
  const auto model = makeModel();
  QSignalSpy tabs(model.get(), &BrowserModel::tabsChanged);
  model->setAddressDraft(QStringLiteral("taslak"));
  // Whitespace alone trims to nothing, so navigate returns before touching any tab or the draft.
  model->navigate(QStringLiteral("  \n"));
  EXPECT_EQ(tabs.count(), 0);
  EXPECT_EQ(model->addressDraft(), QStringLiteral("taslak"));
  const QString file = writeFile(QStringLiteral("a.html"), "A");
  model->navigate(file);
  const QUuid first = model->current().generation;
  // Navigating again to the current address adds no history entry but starts a new load with a new
  // generation.
  model->navigate(file);
  EXPECT_EQ(model->current().history.size(), 2);
  EXPECT_NE(model->current().generation, first);
  runAll();
  // The first job still runs, but only the second load renders, so the renderer ran once.
  EXPECT_EQ(m_renders, 1) << "the first load was cancelled before it rendered";
}

// A typed absolute path opens what it did when its look at the disk ran
// on the main thread: a file as a file, a folder with a trailing slash, a
// missing file as a file that the load then finds missing.
struct TypedPathCase {
  const char* typed;    // below the test's folder
  const char* address;  // below the test's folder, as a file: address
  const char* title;    // once loaded
};

void PrintTo(const TypedPathCase& c, std::ostream* out) { *out << '"' << c.typed << '"'; }

class TypedPaths : public ModelTest, public testing::WithParamInterface<TypedPathCase> {};

TEST_P(TypedPaths, OpenTheFileTheFolderOrTheMissingFileTheyName) {
  const TypedPathCase& c = GetParam();
  // Sets up a file with a space in its name and a subfolder, the names the cases below refer to.
  writeFile(QStringLiteral("a b.html"), "Sayfa");
  ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("alt")));
  const QString base = WebAddress::fromLocalPath(m_folder.path()).text();
  const auto model = makeModel();
  // Spaces and a line feed around the path are trimmed before it is taken as an absolute path; no
  // folder look is set, so the model asks the disk.
  model->navigate(QStringLiteral("  ") + m_folder.path() + QString::fromUtf8(c.typed) + QStringLiteral(" \n"));
  const QString address = base + QString::fromUtf8(c.address);
  ASSERT_TRUE(landed(*model, address));
  EXPECT_EQ(model->addressDraft(), address);
  EXPECT_EQ(model->current().history, (QStringList{QStringLiteral("kivo://home"), address}));
  runAll();
  EXPECT_EQ(title(*model), QString::fromUtf8(c.title));
}

// "/alt" is found to be a folder and lands at "/alt/"; "/alt/" ends with a slash and loads without
// a look; a missing file opens as a file and the load reports it missing. Rendering a folder also
// fails, hence "Belge açılamadı".
INSTANTIATE_TEST_SUITE_P(Table, TypedPaths,
                         testing::Values(TypedPathCase{"/a b.html", "/a%20b.html", "Sayfa"},
                                         TypedPathCase{"/alt", "/alt/", "Belge açılamadı"},
                                         TypedPathCase{"/alt/", "/alt/", "Belge açılamadı"},
                                         TypedPathCase{"/yok.html", "/yok.html", "Belge açılamadı"}),
                         [](const testing::TestParamInfo<TypedPathCase>& info) {
                           return kivo_testing::name_from_text(info.param.typed);
                         });

// A typed path whose look the disk holds (a mount that hangs) holds neither
// the main thread nor the other tabs: the tab shows that it opens, the window
// goes on serving, another tab's path lands meanwhile, and the held one lands
// later in its own tab, leaving the address field to the selected tab.
TEST_F(ModelTest, APathsLookHeldByTheDiskHoldsOnlyItsOwnTab) {
  // The gate holds the look for the first path only; every look reports a file.
  const auto held = std::make_shared<DiskGate>();
  const QString heldPath = m_folder.filePath(QStringLiteral("a.html"));
  m_folderLook = [held, heldPath](const QString& path) {
    if (path == heldPath) held->pass();
    return false;
  };
  const QString a = writeFile(QStringLiteral("a.html"), "A");
  const QString b = writeFile(QStringLiteral("b.html"), "B");
  const auto model = makeModel();
  const QUuid first = model->selectedID();
  model->navigate(heldPath);
  // The look has reached the disk, on a thread other than the test's, and the tab already shows
  // the placeholder and the visited file address.
  ASSERT_TRUE(held->entered());
  EXPECT_NE(held->thread(), std::this_thread::get_id());
  EXPECT_EQ(title(*model), QStringLiteral("Açılıyor…"));
  EXPECT_TRUE(model->current().content.is(PageContent::Kind::Loading));
  EXPECT_EQ(model->current().history, (QStringList{QStringLiteral("kivo://home"), a}));
  EXPECT_EQ(model->addressDraft(), a);

  bool served = false;
  // A queued call that runs proves the main thread keeps serving events while the look is held.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { served = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(runEventsUntil([&] { return served; }, std::chrono::seconds(120)));

  model->newTab();
  // The second tab's path is not held, so its look ends and the tab lands and renders meanwhile.
  model->navigate(m_folder.filePath(QStringLiteral("b.html")));
  ASSERT_TRUE(landed(*model, b));
  runAll();
  EXPECT_EQ(title(*model), QStringLiteral("B"));

  // Opening the gate lets the held look post its result, which finds its tab by id even though
  // another tab is selected.
  held->open();
  // Looks the first tab up by id; a default tab stands for a tab that is gone.
  const auto firstTab = [&] {
    const auto found = std::find_if(model->tabs().begin(), model->tabs().end(),
                                    [&](const BrowserTab& tab) { return tab.id() == first; });
    return found == model->tabs().end() ? BrowserTab() : *found;
  };
  // The delivered result loads the first tab, which queues its job, but leaves the field to the
  // selected second tab.
  ASSERT_TRUE(runEventsUntil([&] { return !m_jobs.empty(); }, std::chrono::seconds(120)));
  EXPECT_EQ(firstTab().address(), a);
  EXPECT_EQ(model->addressDraft(), b);
  runAll();
  EXPECT_EQ(firstTab().title, QStringLiteral("A"));
  EXPECT_EQ(title(*model), QStringLiteral("B"));
}

// A typed path is visited at once under its file's address, which the field
// shows while the look at the disk is held; stopped then, the path stays the
// current entry: reload looks at the disk again and opens the path, back
// goes to the page before it and forward to the path again, looking again.
// What the stopped look finds later changes nothing.
struct StoppedPathCase {
  const char* name;
  const char* typed;  // below the test's folder
  // What comes after the stop: reload, or back and then forward.
  bool backAndForward;
  const char* address;  // where the path lands, below the test's folder
  const char* title;
};

void PrintTo(const StoppedPathCase& c, std::ostream* out) { *out << c.name; }

class StoppedPaths : public ModelTest, public testing::WithParamInterface<StoppedPathCase> {};

TEST_P(StoppedPaths, AreLookedAtAgainByReloadAndForwardAndBackGoesToThePageBefore) {
  const StoppedPathCase& c = GetParam();
  writeFile(QStringLiteral("a.html"), "A");
  ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("alt")));
  // The path as typed and the file address the tab visits at once; landing is where the entry
  // ends, with a slash added for a folder.
  const QString typedPath = m_folder.path() + QString::fromUtf8(c.typed);
  const QString visited = WebAddress::fromLocalPath(typedPath).text();
  const QString landing = WebAddress::fromLocalPath(m_folder.path()).text() + QString::fromUtf8(c.address);
  const auto gate = std::make_shared<DiskGate>();
  // Every look passes the gate, which counts entries, and then reports from the disk whether the
  // path is a folder.
  m_folderLook = [gate](const QString& path) {
    gate->pass();
    return QFileInfo(path).isDir();
  };
  const auto model = makeModel();
  model->navigate(typedPath);
  ASSERT_TRUE(gate->entered(1));
  EXPECT_EQ(model->addressDraft(), visited);
  EXPECT_EQ(model->current().history, (QStringList{QStringLiteral("kivo://home"), visited}));
  EXPECT_TRUE(model->current().content.is(PageContent::Kind::Loading));

  // Stopping while the look is held cancels the look's load, and the entry stays the path's
  // unconfirmed file address.
  model->stopLoading();
  EXPECT_EQ(title(*model), QStringLiteral("Durduruldu"));
  EXPECT_EQ(model->current().content.messageValue()->detail, QStringLiteral("Yenile düğmesiyle tekrar deneyebilirsin."));
  EXPECT_EQ(model->addressDraft(), visited);
  EXPECT_TRUE(model->canGoBack());

  if (c.backAndForward) {
    model->back();
    EXPECT_EQ(title(*model), QStringLiteral("Yeni sekme"));
    EXPECT_EQ(model->addressDraft(), QStringLiteral("kivo://home"));
    EXPECT_EQ(model->current().history, (QStringList{QStringLiteral("kivo://home"), visited}));
    // Forward loads the unconfirmed entry again, and since the entry still awaits a look, that
    // starts a second look.
    model->forward();
  } else {
    model->reload();
  }
  // The entry is looked at again; it opens once that look ends.
  ASSERT_TRUE(gate->entered(2));
  EXPECT_EQ(title(*model), QStringLiteral("Açılıyor…"));
  EXPECT_EQ(model->addressDraft(), visited);
  // Opening the gate releases both looks; only the second, whose load is still current, changes
  // the tab.
  gate->open();
  ASSERT_TRUE(landed(*model, landing));
  // The stopped look, let go, ends too; what it found is dropped.
  ASSERT_TRUE(runEventsUntil([] { return OwnedWork::stillRunning() == 0; }, std::chrono::seconds(120)));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(m_jobs.size(), 1U);
  runAll();
  EXPECT_EQ(title(*model), QString::fromUtf8(c.title));
  EXPECT_EQ(model->addressDraft(), landing);
  // A folder's entry is replaced by its slashed address rather than added after it.
  EXPECT_EQ(model->current().history, (QStringList{QStringLiteral("kivo://home"), landing}));
  // Looked at once, the entry loads without another look.
  model->reload();
  EXPECT_EQ(m_jobs.size(), 1U);
  runAll();
  EXPECT_EQ(title(*model), QString::fromUtf8(c.title));
}

// Covers a file reloaded, a folder reloaded, and a file left by back and returned to by forward.
INSTANTIATE_TEST_SUITE_P(
    Table, StoppedPaths,
    testing::Values(StoppedPathCase{"AFileReloaded", "/a.html", false, "/a.html", "A"},
                    StoppedPathCase{"AFolderReloaded", "/alt", false, "/alt/", "Belge açılamadı"},
                    StoppedPathCase{"AFileLeftAndReturnedTo", "/a.html", true, "/a.html", "A"}),
    [](const testing::TestParamInfo<StoppedPathCase>& info) { return std::string(info.param.name); });

// A folder's path typed while its address, with the trailing slash, is
// the current entry adds no entry: the look's address takes the new entry's
// place, which then is the one before it.
TEST_F(ModelTest, AFoldersPathTypedAgainAddsNoEntry) {
  ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("alt")));
  // The folder's address with its trailing slash, the form a look that finds a folder lands on.
  const QString folder = WebAddress::fromLocalPath(m_folder.filePath(QStringLiteral("alt")), true).text();
  const auto model = makeModel();
  model->navigate(m_folder.filePath(QStringLiteral("alt")));
  ASSERT_TRUE(landed(*model, folder));
  runAll();
  // Typing the folder's path again first visits its unslashed file address as a new entry; the
  // look then finds the entry before it equal to the slashed address and removes the new one,
  // moving the position back.
  model->navigate(m_folder.filePath(QStringLiteral("alt")));
  ASSERT_TRUE(landed(*model, folder));
  EXPECT_EQ(model->current().history, (QStringList{QStringLiteral("kivo://home"), folder}));
  EXPECT_EQ(model->addressDraft(), folder);
  // The removed entry leaves nothing ahead of the position, so forward is not possible.
  EXPECT_FALSE(model->canGoForward());
}

// What a held look finds is dropped once its tab has moved on: a later
// navigation, a stop, the tab's, the window's or the model's end. The look
// runs on by itself then, and a quit names it without its path (a private
// window's may not be named).
struct OvertakenLookCase {
  const char* name;
  std::function<void(std::unique_ptr<BrowserModel>& model, const QString& later)> step;
  // The history afterwards ("#": the held path's address, "@": the later
  // one's); not asked for a model that has gone.
  QStringList history;
  const char* title;
};

void PrintTo(const OvertakenLookCase& c, std::ostream* out) { *out << c.name; }

class OvertakenLooks : public ModelTest, public testing::WithParamInterface<OvertakenLookCase> {};

TEST_P(OvertakenLooks, AreDroppedAndNamedByTheQuitWithoutTheirPath) {
  const OvertakenLookCase& c = GetParam();
  const auto held = std::make_shared<DiskGate>();
  const QString heldPath = m_folder.filePath(QStringLiteral("gizli.html"));
  // Only the first path's look is held; the later path's look ends at once as a file.
  m_folderLook = [held, heldPath](const QString& path) {
    if (path == heldPath) held->pass();
    return false;
  };
  writeFile(QStringLiteral("gizli.html"), "Gizli");
  const QString later = writeFile(QStringLiteral("sonra.html"), "Sonra");
  auto model = makeModel();
  model->navigate(heldPath);
  ASSERT_TRUE(held->entered());
  // Each case overtakes the held look in its own way while the look still waits on the disk.
  c.step(model, m_folder.filePath(QStringLiteral("sonra.html")));

  // The names of owned work still running: the held look shows its fixed description, never the
  // file's name in its path.
  const QStringList named = OwnedWork::giveUpAfter(std::chrono::steady_clock::now());
  EXPECT_TRUE(named.contains(QStringLiteral("bir yerel adresin denetlenmesi"))) << named.join(u',').toStdString();
  EXPECT_FALSE(named.join(u',').contains(QStringLiteral("gizli"))) << named.join(u',').toStdString();

  // The held look ends and hands over what it found; a later path lands.
  held->open();
  ASSERT_TRUE(runEventsUntil([] { return OwnedWork::stillRunning() == 0; }, std::chrono::seconds(120)));
  QCoreApplication::sendPostedEvents();
  // With the model gone, the posted result finds no model and does nothing, and there is no tab
  // left to check.
  if (!model) return;
  QStringList history = c.history;
  // "@" stands for the later file's address and "#" for the held path's address, as the history
  // fields describe.
  history.replaceInStrings(QStringLiteral("@"), later);
  history.replaceInStrings(QStringLiteral("#"), WebAddress::fromLocalPath(heldPath).text());
  // A later path is opening until its own look has ended.
  EXPECT_TRUE(runEventsUntil(
      [&] {
        // A later typed path still shows its placeholder until its own look has ended and queued
        // its load, so the wait accepts either a page or a queued job.
        return model->current().history == history &&
               (!model->current().content.is(PageContent::Kind::Loading) || !m_jobs.empty());
      },
      std::chrono::seconds(120)))
      << model->current().history.join(u' ').toStdString();
  runAll();
  EXPECT_EQ(title(*model), QString::fromUtf8(c.title));
  EXPECT_EQ(model->tabs().size(), 1);
}

// A later path or address adds an entry after the held one; a stop keeps the held entry with the
// stopped page; closing the tab or window leaves a home tab; a reset model has nothing to check.
INSTANTIATE_TEST_SUITE_P(
    Table, OvertakenLooks,
    testing::Values(
        OvertakenLookCase{"AnotherPath",
                          [](std::unique_ptr<BrowserModel>& model, const QString& later) { model->navigate(later); },
                          {QStringLiteral("kivo://home"), QStringLiteral("#"), QStringLiteral("@")},
                          "Sonra"},
        OvertakenLookCase{"AnAddress",
                          [](std::unique_ptr<BrowserModel>& model, const QString&) {
                            model->navigate(QStringLiteral("kivo://settings"));
                          },
                          {QStringLiteral("kivo://home"), QStringLiteral("#"), QStringLiteral("kivo://settings")},
                          "Ayarlar"},
        OvertakenLookCase{"TheStopButton",
                          [](std::unique_ptr<BrowserModel>& model, const QString&) { model->stopLoading(); },
                          {QStringLiteral("kivo://home"), QStringLiteral("#")},
                          "Durduruldu"},
        OvertakenLookCase{"ItsTabClosed",
                          [](std::unique_ptr<BrowserModel>& model, const QString&) {
                            model->close(model->selectedID());
                          },
                          {QStringLiteral("kivo://home")},
                          "Yeni sekme"},
        OvertakenLookCase{"ItsWindowClosed",
                          [](std::unique_ptr<BrowserModel>& model, const QString&) { model->closeWindow(); },
                          {QStringLiteral("kivo://home")},
                          "Yeni sekme"},
        OvertakenLookCase{"TheModelGone", [](std::unique_ptr<BrowserModel>& model, const QString&) { model.reset(); },
                          {},
                          ""}),
    [](const testing::TestParamInfo<OvertakenLookCase>& info) { return std::string(info.param.name); });

TEST_F(ModelTest, EmptySearchOpensTheSearchPage) {
  const auto model = makeModel();
  // The query is trimmed to nothing, yet the search page still opens, with an empty "q" and an
  // empty query.
  model->search(QStringLiteral("   "));
  EXPECT_EQ(model->current().address(), QStringLiteral("kivo://search?q="));
  EXPECT_EQ(title(*model), QStringLiteral("Ara: "));
  EXPECT_EQ(*model->current().content.searchQuery(), QString());
}

TEST_F(ModelTest, HardReloadTellsOnlyBuiltInPages) {
  const auto model = makeModel();
  model->navigate(QStringLiteral("kivo://settings"));
  // The notice is only for built-in pages; a hard reload of a file shows none, or a different one
  // once it renders.
  model->hardReload();
  EXPECT_EQ(model->notice(), QStringLiteral("Sayfa yenilendi."));
  const auto other = makeModel();
  other->navigate(writeFile(QStringLiteral("a.html"), "A"));
  other->hardReload();
  EXPECT_FALSE(other->notice().has_value());
}

// ---------------------------------------------------------------------------
// Local documents

TEST_F(ModelTest, LocalDocumentLogsRenderThenCacheHit) {
  const auto model = makeModel();
  const QString file = writeFile(QStringLiteral("a.html"), "Belge");
  // The file's address takes the scheme route, so the tab shows the placeholder until its job
  // runs.
  model->navigate(file);
  EXPECT_TRUE(model->current().content.is(PageContent::Kind::Loading));
  runAll();
  ASSERT_TRUE(model->currentDocument().has_value());
  EXPECT_EQ(title(*model), QStringLiteral("Belge"));
  EXPECT_EQ(model->current().renderedWidth, 997);
  // Two lines: the render line naming the file's name and command count, then the render's
  // warning.
  ASSERT_EQ(model->current().console.size(), 2);
  EXPECT_EQ(model->current().console[0].message, QStringLiteral("Motor tarafından işlendi: a.html · 1 çizim komutu"));
  EXPECT_EQ(model->current().console[1].level, QStringLiteral("warning"));
  EXPECT_EQ(model->cacheEntries(), 1);
  // A plain reload finds the document cached and logs a cache line; a hard reload renders again
  // and says so.
  model->reload();
  runAll();
  EXPECT_TRUE(model->current().console[0].message.startsWith(QStringLiteral("Önbellekten yüklendi")));
  model->hardReload();
  runAll();
  EXPECT_TRUE(model->current().console[0].message.startsWith(QStringLiteral("Motor tarafından işlendi")));
  EXPECT_EQ(model->notice(), QStringLiteral("Sayfanın önbelleği temizlendi ve belge yeniden işlendi."));
}

TEST_F(ModelTest, LongTitlesAreCutToSixtyCharacters) {
  const auto model = makeModel();
  // 61 copies of a two-byte UTF-8 letter are cut to 60 characters, not 60 bytes.
  const QString longTitle = QString(61, QChar(u'ş'));
  model->navigate(writeFile(QStringLiteral("a.html"), longTitle.toUtf8()));
  runAll();
  EXPECT_EQ(title(*model), QString(60, QChar(u'ş')));
}

// The tab shows a title on one line, and its 60 characters are those it
// shows: a title whose words are set apart by line feeds and tabs keeps 60
// of its shown characters, not 60 of its source. The history keeps the
// title as the page gave it.
TEST_F(ModelTest, TitlesAreCutOnWhatTheTabShows) {
  // Each of the 30 source units shows as "ab ": the direction mark is dropped and the line feeds,
  // tab and spaces collapse to one space. 30 units give 90 shown characters, and the cut keeps the
  // first 60, which is 20 units.
  const QString source = QStringLiteral("\u202Eab\n\n\t  ").repeated(30);
  const QString shown = QStringLiteral("ab ").repeated(20);
  const auto model = makeModel();
  model->navigate(writeFile(QStringLiteral("a.html"), source.toUtf8()));
  runAll();
  EXPECT_EQ(title(*model), shown);

  const QByteArray body = source.toUtf8();
  // The lambda captures body by reference; body lives until the end of the test, after every
  // fetch.
  m_page = [&](const QUrl&) { return response("http://a.b/page", body.constData()); };
  model->navigate(QStringLiteral("http://a.b/page"));
  runAll();
  EXPECT_EQ(title(*model), shown);
  // The title is cut only for the tab; the visit is recorded with the page's own title in full.
  ASSERT_EQ(m_profile->history().entries().size(), 1);
  EXPECT_EQ(m_profile->history().entries()[0].title, source);
}

TEST_F(ModelTest, LocalFailureBecomesAMessageAndAnErrorLine) {
  const auto model = makeModel();
  // The file's text starts with "fail", so its render throws and the message carries the thrown
  // sentence as its detail.
  model->navigate(writeFile(QStringLiteral("bad.html"), "fail"));
  runAll();
  EXPECT_EQ(title(*model), QStringLiteral("Belge açılamadı"));
  EXPECT_EQ(model->current().content.messageValue()->title, QStringLiteral("Belgeyi henüz açamıyoruz."));
  EXPECT_EQ(model->current().content.messageValue()->detail, QStringLiteral("Motor bu belgeyi işleyemedi."));
  ASSERT_EQ(model->current().console.size(), 1);
  EXPECT_EQ(model->current().console[0].level, QStringLiteral("error"));
}

// The model builds no panel: it asks its window for a file and opens the one
// chosen. Without a window nobody is asked, and a choice that comes after the
// model has gone is dropped.
TEST_F(ModelTest, OpeningAFileAsksTheWindowAndOpensTheChosenFile) {
  // Records each file request and the session kind it was made for, and answers only when the test
  // calls the stored callback.
  struct Window : WindowServices {
    void performClose() override {}
    QWidget* dialogParent() override { return nullptr; }
    void chooseFileToOpen(std::function<void(const QString& path)> chosen, SessionKind session) override {
      requests.push_back(std::move(chosen));
      sessions.push_back(session);
    }
    std::vector<std::function<void(const QString& path)>> requests;
    std::vector<SessionKind> sessions;
  } window;
  auto model = makeModel();
  // Without a window nobody is asked; only the call after setBrowserWindow records a request.
  model->openFile();
  model->setBrowserWindow(&window);
  model->openFile();
  ASSERT_EQ(window.requests.size(), 1U);

  const QString address = writeFile(QStringLiteral("açılan.html"), "Açılan belge");
  // Answering with a path opens it as a typed path, so the test waits for its look to end.
  window.requests[0](m_folder.filePath(QStringLiteral("açılan.html")));
  ASSERT_TRUE(landed(*model, address));
  runAll();
  EXPECT_EQ(model->current().address(), address);
  EXPECT_EQ(title(*model), QStringLiteral("Açılan belge"));

  model->openFile();
  ASSERT_EQ(window.requests.size(), 2U);
  // The second request is answered after the model is gone; the answer must queue no load.
  model.reset();
  window.requests[1](m_folder.filePath(QStringLiteral("açılan.html")));
  EXPECT_TRUE(m_jobs.empty());

  // A private window's model asks for a panel that remembers nothing.
  auto privateModel = makeModel(std::make_shared<BrowsingProfile>(true));
  privateModel->setBrowserWindow(&window);
  privateModel->openFile();
  EXPECT_EQ(window.sessions, (std::vector<SessionKind>{SessionKind::Normal, SessionKind::Normal, SessionKind::Private}));
  privateModel->setBrowserWindow(nullptr);
}

// A file that is not there is told in the user's language with its path;
// the console keeps the step and the system's own words.
TEST_F(ModelTest, AMissingLocalFileIsToldInTurkish) {
  const auto model = makeModel();
  const QString path = m_folder.filePath(QStringLiteral("yok.html"));
  model->navigate(WebAddress::fromLocalPath(path).text());
  runAll();
  // The page tells the missing file with its full path; the console line repeats that sentence and
  // adds the system's own error.
  const QString sentence = QStringLiteral("Dosya açılamadı: dosya bulunamadı (") + path + QStringLiteral(").");
  EXPECT_EQ(model->current().content.messageValue()->detail, sentence);
  ASSERT_EQ(model->current().console.size(), 1);
  EXPECT_EQ(model->current().console[0].message,
            sentence + QStringLiteral(" (examine ") + path + QStringLiteral(": No such file or directory)"));
}

// A file: address whose path holds bytes that are not UTF-8 opens the file
// named by those bytes, never the look-alike named by the text Qt makes of
// them (U+FFFD), which sits beside it; the address stays percent-encoded,
// and the console and the page name the file as a file manager shows it.
TEST_F(ModelTest, AFileAddressInBytesThatAreNotUtf8OpensThatFile) {
  // The folder as raw bytes, so files can be named with bytes that are not UTF-8.
  const QByteArray folder = QFile::encodeName(m_folder.path());
  for (const auto& [name, content] : {std::pair<QByteArray, QByteArray>{"caf\xe9.html", "Latin-1 adı"},
                                      std::pair<QByteArray, QByteArray>{"caf\xef\xbf\xbd.html", "Benzeri"}}) {
    // POSIX calls create the files from raw bytes; the first name holds one byte that is not
    // UTF-8, the second the UTF-8 of U+FFFD, so both show as the same text.
    const int descriptor = ::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::write(descriptor, content.constData(), static_cast<size_t>(content.size())), content.size());
    ASSERT_EQ(::close(descriptor), 0);
  }
  // The folder's bytes percent-encoded with slashes kept, the base every case's address is built
  // on.
  const QString base = QStringLiteral("file://") + QString::fromLatin1(folder.toPercentEncoding("/"));
  struct Case {
    const char* tail;
    const char* title;
    const char* console;  // the first console line, or the page's detail for a failure
  };
  // Two files that share one shown name must each open their own content; the third names bytes no
  // file has and fails, with "@" standing for the folder path.
  const Case cases[] = {
      {"/caf%E9.html", "Latin-1 adı", "Motor tarafından işlendi: caf\uFFFD.html · 1 çizim komutu"},
      {"/caf%EF%BF%BD.html", "Benzeri", "Motor tarafından işlendi: caf\uFFFD.html · 1 çizim komutu"},
      {"/caf%E8.html", "Belge açılamadı", "Dosya açılamadı: dosya bulunamadı (@/caf\uFFFD.html)."},
  };
  const auto model = makeModel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    const QString address = base + QString::fromLatin1(c.tail);
    model->navigate(address);
    runAll();
    EXPECT_EQ(model->current().address(), address);
    EXPECT_EQ(model->addressDraft(), address);
    EXPECT_EQ(title(*model), QString::fromUtf8(c.title));
    const QString expected = QString::fromUtf8(c.console).replace(QLatin1Char('@'), m_folder.path());
    const BrowserTab tab = model->current();
    // A failure is checked by the page's detail, a success by its first console line.
    if (const auto* message = tab.content.messageValue()) {
      EXPECT_EQ(message->detail, expected);
    } else {
      ASSERT_FALSE(tab.console.isEmpty());
      EXPECT_EQ(tab.console[0].message, expected);
    }
  }
  // Qt's removal of the folder cannot name the file.
  EXPECT_EQ(::unlink((folder + "/caf\xe9.html").constData()), 0);
}

TEST_F(ModelTest, ConsoleStaysCappedOnSuccessAndFailure) {
  // 250 pack warnings plus the render's warning exceed the console's limit, so the oldest lines
  // are dropped.
  m_packWarnings = 250;
  m_page = [](const QUrl&) { return response("http://a.b/", "Çok uyarı"); };
  const auto model = makeModel();
  model->navigate(QStringLiteral("http://a.b/"));
  runAll();
  ASSERT_TRUE(model->currentDocument().has_value());
  EXPECT_EQ(model->current().console.size(), BrowserModel::kConsoleLimit);
  // A failing re-layout appends its error line and keeps the cap.
  m_failRenders = true;
  // The resize is debounced: firing the timer starts the re-layout, which fails because every
  // render now fails.
  model->setViewportWidth(700);
  fireTimers();
  runAll();
  EXPECT_EQ(model->current().content.messageValue()->title,
            QStringLiteral("Sayfa alındı; motor henüz bu HTML'i desteklemiyor."));
  ASSERT_EQ(model->current().console.size(), BrowserModel::kConsoleLimit);
  EXPECT_EQ(model->current().console.last().level, QStringLiteral("error"));
}

TEST_F(ModelTest, WidthChangeDuringARenderLoadsAgainAtTheNewWidth) {
  const auto model = makeModel();
  model->navigate(writeFile(QStringLiteral("a.html"), "A"));
  // The width changes before the first job runs; the load at the old width is replaced by one at
  // 700 that keeps the document, and so the console.
  model->setViewportWidth(700);
  runAll();
  ASSERT_TRUE(model->currentDocument().has_value());
  EXPECT_EQ(model->currentDocument()->width, 700);
  EXPECT_TRUE(model->current().console.isEmpty()) << "the second load preserves the document";
  // The width is floored: 700.6 is stored as 700.
  model->setViewportWidth(700.6);
  EXPECT_EQ(model->viewportWidth(), 700);
}

TEST_F(ModelTest, LateResultOfAClosedOrRenavigatedTabIsDropped) {
  const auto model = makeModel();
  model->navigate(writeFile(QStringLiteral("a.html"), "A"));
  // The settings page replaces the file load before its job runs; the job still renders and stores
  // its document.
  model->navigate(QStringLiteral("kivo://settings"));
  runAll();
  EXPECT_TRUE(model->current().content.is(PageContent::Kind::Settings));
  // The dropped result still updates the cache figures: one entry.
  EXPECT_EQ(model->cacheEntries(), 1) << "the figures are refreshed even for a dropped result";

  model->newTab();
  model->navigate(writeFile(QStringLiteral("b.html"), "B"));
  const QUuid closed = model->selectedID();
  model->newTab();
  // The tab whose file is loading is closed before its job runs, so its title appears on no tab.
  model->close(closed);
  runAll();
  for (const BrowserTab& tab : model->tabs()) EXPECT_NE(tab.title, QStringLiteral("B"));
}

TEST_F(ModelTest, SecondOfTwoNavigationsWinsWhateverFinishesFirst) {
  const auto model = makeModel();
  model->navigate(writeFile(QStringLiteral("a.html"), "Birinci"));
  model->navigate(writeFile(QStringLiteral("b.html"), "İkinci"));
  ASSERT_EQ(m_jobs.size(), 2u);
  // Runs the second navigation's job first and the first's last; only the latest generation may
  // change the tab, whatever finishes first.
  runJob(1);
  runJob(0);
  EXPECT_EQ(title(*model), QStringLiteral("İkinci"));
}

TEST_F(ModelTest, StopShowsTheStoppedPageAndDropsTheLateResult) {
  const auto model = makeModel();
  const QString file = writeFile(QStringLiteral("a.html"), "A");
  model->navigate(file);
  // Stopping before the job runs shows the stopped page at once; the job's late result is then
  // dropped.
  model->stopLoading();
  EXPECT_EQ(title(*model), QStringLiteral("Durduruldu"));
  EXPECT_EQ(model->current().content.messageValue()->title, QStringLiteral("Yükleme durduruldu."));
  runAll();
  EXPECT_EQ(title(*model), QStringLiteral("Durduruldu"));
  model->reload();
  runAll();
  EXPECT_EQ(title(*model), QStringLiteral("A"));
  // Stopping with a document already shown and no load running leaves the document in place.
  model->stopLoading();
  EXPECT_TRUE(model->currentDocument().has_value()) << "a shown document stays";
}

TEST_F(ModelTest, ReorderedTabsStillReceiveTheirOwnDocuments) {
  const auto model = makeModel();
  model->navigate(writeFile(QStringLiteral("a.html"), "A"));
  const QUuid a = model->selectedID();
  model->newTab();
  model->navigate(writeFile(QStringLiteral("b.html"), "B"));
  // Moving tab A to index 1 after both loads queued; each result finds its tab by id, not by its
  // index when queued.
  model->moveTab(a, 1);
  runJob(1);
  runJob(0);
  EXPECT_EQ(model->tabs()[0].title, QStringLiteral("B"));
  EXPECT_EQ(model->tabs()[1].title, QStringLiteral("A"));
}

// ---------------------------------------------------------------------------
// Remote pages

TEST_F(ModelTest, RemotePageFollowsTheRedirectAndRecordsTheVisit) {
  m_page = [](const QUrl&) { return response("http://a.b/page", "Uzak sayfa"); };
  const auto model = makeModel();
  // The fetched address differs from the answer's url, as after a redirect, and the tab shows the
  // connecting page until the job runs.
  model->navigate(QStringLiteral("http://a.b/redirect"));
  EXPECT_EQ(title(*model), QStringLiteral("Bağlanıyor…"));
  runAll();
  ASSERT_TRUE(model->currentDocument().has_value());
  EXPECT_EQ(model->current().address(), QStringLiteral("http://a.b/page"));
  // The redirect's final address replaces the entry, so the history holds home and the final page
  // only.
  EXPECT_EQ(model->current().history.size(), 2) << "the redirect replaces the entry";
  EXPECT_EQ(model->addressDraft(), QStringLiteral("http://a.b/page"));
  EXPECT_EQ(model->currentDocument()->warnings,
            (QStringList{QStringLiteral("uyarı"), QStringLiteral("alt kaynak atlandı")}));
  const QList<ConsoleEntry> console = model->current().console;
  // The GET line, then the document's two warnings.
  ASSERT_EQ(console.size(), 3);
  EXPECT_EQ(console[0].message, QStringLiteral("GET http://a.b/page · HTTP 200 · 10 bayt"));
  ASSERT_EQ(m_profile->history().entries().size(), 1);
  EXPECT_EQ(m_profile->history().entries()[0].address, QStringLiteral("http://a.b/page"));

  // A re-layout renders again from the kept response and resources.
  model->setViewportWidth(700);
  fireTimers();
  runAll();
  EXPECT_EQ(model->currentDocument()->width, 700);
  EXPECT_EQ(m_fetches.size(), 1);
  EXPECT_EQ(m_prepares, 1);
  EXPECT_EQ(m_profile->history().entries().size(), 1);
  EXPECT_EQ(model->current().console.size(), 5) << "warnings repeat, the GET line does not";
}

TEST_F(ModelTest, TheResponseShowsWhileThePageIsPrepared) {
  m_page = [](const QUrl&) { return response("http://a.b/page", "Uzak sayfa"); };
  const auto model = makeModel();
  QString draft;
  QString entry;
  bool placeholder = false;
  // Runs during prepare; delivering posted events first shows the tab as it stands after the fetch
  // and before the render.
  m_whilePreparing = [&] {
    QCoreApplication::sendPostedEvents();
    draft = model->addressDraft();
    entry = model->current().history.last();
    placeholder = model->current().content.is(PageContent::Kind::Loading);
    if (!model->current().console.isEmpty()) entry += QStringLiteral(" | ") + model->current().console[0].message;
  };
  model->navigate(QStringLiteral("http://a.b/redirect"));
  runAll();
  EXPECT_EQ(draft, QStringLiteral("http://a.b/page"));
  // At that point the field and entry already hold the final address and the GET line is logged.
  EXPECT_EQ(entry, QStringLiteral("http://a.b/page | GET http://a.b/page · HTTP 200 · 10 bayt"));
  EXPECT_TRUE(placeholder) << "the placeholder stays until the render";
  EXPECT_TRUE(model->currentDocument().has_value());
}

// The renderer processes this test process has started and not yet reaped.
// Each is told by its program (a process's name changes a moment after the
// start returns, its program does not).
int rendererChildren() {
  int count = 0;
  for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile children(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/children"));
    if (!children.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& pid : children.readAll().split(' ')) {
      if (pid.trimmed().isEmpty()) continue;
      const QString link = QStringLiteral("/proc/") + QString::fromLatin1(pid.trimmed()) + QStringLiteral("/exe");
      const QString program = QFileInfo(link).symLinkTarget();
      if (program.endsWith(QLatin1String("/kivo-document"))) ++count;
    }
  }
  return count;
}

TEST_F(ModelTest, TheRendererStartsWhileThePageIsFetchedAndNeverOutlivesTheLoad) {
  // Skipped where /proc lists no task children for this thread.
  if (!QFile::exists(QStringLiteral("/proc/self/task/%1/children").arg(::gettid()))) {
    GTEST_SKIP() << "this kernel does not list a task's children";
  }
  // The standard cache renders with the built renderer.
  auto profile = std::make_shared<BrowsingProfile>(false, QString(), std::make_shared<DocumentCache>());
  if (profile->cache()->startRender(997) == nullptr) GTEST_SKIP() << "kivo-document was not built beside the test";
  const int before = rendererChildren();
  struct Case {
    const char* name;
    bool cancel;
  };
  // One load renders to the end; the other is stopped while its page is being fetched.
  for (const Case c : {Case{"rendered", false}, Case{"cancelled", true}}) {
    SCOPED_TRACE(c.name);
    const auto model = makeModel(profile);
    int duringFetch = -1;
    // Counts renderers while the fetch runs, and for the cancelled case stops the load from inside
    // the fetch.
    m_page = [&](const QUrl&) {
      duringFetch = rendererChildren() - before;
      if (c.cancel) model->stopLoading();
      return response("http://a.b/page", "<p>Uzak sayfa</p>");
    };
    model->navigate(QStringLiteral("http://a.b/page"));
    runAll();
    EXPECT_EQ(duringFetch, 1) << "the scene's renderer is up while the page is fetched";
    EXPECT_EQ(model->currentDocument().has_value(), !c.cancel);
    // Whether rendered or stopped, the renderer is gone and reaped once the jobs have run.
    EXPECT_EQ(rendererChildren(), before);
  }
}

TEST_F(ModelTest, RemoteFailuresSayWhetherThePageArrived) {
  const auto model = makeModel();
  // The default page function throws, so nothing arrives and the message says the site could not
  // be reached.
  model->navigate(QStringLiteral("https://a.b/"));
  runAll();
  EXPECT_EQ(title(*model), QStringLiteral("Sayfa açılamadı"));
  EXPECT_EQ(model->current().content.messageValue()->title, QStringLiteral("Siteye bağlanılamadı."));
  EXPECT_EQ(model->current().content.messageValue()->detail, QStringLiteral("Sunucuya ulaşılamadı."));

  // Now the page arrives but its render fails, which is told with a different title and an added
  // line, logged as an error.
  m_page = [](const QUrl&) { return response("https://a.b/", "fail"); };
  model->reload();
  runAll();
  EXPECT_EQ(model->current().content.messageValue()->title,
            QStringLiteral("Sayfa alındı; motor henüz bu HTML'i desteklemiyor."));
  EXPECT_EQ(model->current().content.messageValue()->detail,
            QStringLiteral("Motor bu belgeyi işleyemedi.\nJavaScript ve tam HTML/CSS uyumluluğu henüz yok."));
  EXPECT_EQ(model->current().console.last().level, QStringLiteral("error"));
  // Neither failure records a visit.
  EXPECT_TRUE(m_profile->history().entries().isEmpty());
}

TEST_F(ModelTest, ANetworkFailureShowsItsSentenceAndLogsItsDetail) {
  // A network error carries the sentence shown to the user and the detail logged after it in
  // parentheses.
  m_page = [](const QUrl&) -> NetworkResponse {
    throw NetworkError(NetworkError::Kind::cannotConnect, "Failed to connect to a.b port 443: Connection refused", 7);
  };
  const auto model = makeModel();
  model->navigate(QStringLiteral("https://a.b/"));
  runAll();
  EXPECT_EQ(model->current().content.messageValue()->detail, QStringLiteral("Sunucuya bağlanılamadı."));
  EXPECT_EQ(model->current().console.last().level, QStringLiteral("error"));
  EXPECT_EQ(model->current().console.last().message,
            QStringLiteral("Sunucuya bağlanılamadı. (Failed to connect to a.b port 443: Connection refused)"));
}

TEST_F(ModelTest, ADownloadAnswerIsOfferedAndNotRecorded) {
  m_page = [](const QUrl&) {
    NetworkResponse answer = response("https://a.b/f.zip", "");
    // An answer with no source is a download: it is offered under its suggested name and not
    // recorded as a visit.
    answer.source.reset();
    answer.suggestedFilename = QStringLiteral("f.zip");
    return answer;
  };
  const auto model = makeModel();
  model->navigate(QStringLiteral("https://a.b/f.zip"));
  runAll();
  EXPECT_TRUE(model->current().content.is(PageContent::Kind::Download));
  EXPECT_EQ(title(*model), QStringLiteral("f.zip"));
  EXPECT_EQ(model->current().console.size(), 1);
  EXPECT_TRUE(m_profile->history().entries().isEmpty());
}

TEST_F(ModelTest, LateResponseAfterANewerNavigationChangesNothing) {
  m_page = [](const QUrl&) { return response("http://a.b/late", "Geç"); };
  const auto model = makeModel();
  // The slow page's job runs only after the home page is loaded, and its result, though it names a
  // new address, must not touch the tab, field, history or visits.
  model->navigate(QStringLiteral("http://a.b/slow"));
  model->navigate(QStringLiteral("kivo://home"));
  runAll();
  EXPECT_EQ(model->current().address(), QStringLiteral("kivo://home"));
  EXPECT_EQ(model->addressDraft(), QStringLiteral("kivo://home"));
  EXPECT_FALSE(model->current().history.contains(QStringLiteral("http://a.b/late")));
  EXPECT_TRUE(m_profile->history().entries().isEmpty());
}

TEST_F(ModelTest, HistoryClearedDuringALoadKeepsTheVisitOut) {
  m_page = [](const QUrl&) { return response("http://a.b/slow", "Yavaş"); };
  const auto model = makeModel();
  model->navigate(QStringLiteral("http://a.b/slow"));
  // Clearing the history while the load runs keeps its visit from being recorded when the page
  // arrives.
  model->clearHistory();
  runAll();
  EXPECT_TRUE(model->currentDocument().has_value());
  EXPECT_TRUE(m_profile->history().entries().isEmpty());
}

TEST_F(ModelTest, PrivateProfilesRecordNoVisits) {
  m_page = [](const QUrl&) { return response("http://a.b/", "Gizli"); };
  // A private profile on the same cache renders as usual but records nothing.
  const auto privateProfile = std::make_shared<BrowsingProfile>(true, QString(), m_cache);
  const auto model = makeModel(privateProfile);
  model->navigate(QStringLiteral("http://a.b/"));
  runAll();
  EXPECT_TRUE(model->currentDocument().has_value());
  EXPECT_TRUE(privateProfile->history().entries().isEmpty());
  EXPECT_TRUE(model->isPrivate());
}

// ---------------------------------------------------------------------------
// History, links and viewport

TEST_F(ModelTest, BackAndForwardMoveWithinTheTab) {
  const auto model = makeModel();
  // At the start of the history back and forward change nothing.
  model->back();
  model->forward();
  EXPECT_EQ(model->current().address(), QStringLiteral("kivo://home"));
  model->navigate(QStringLiteral("kivo://settings"));
  model->navigate(QStringLiteral("kivo://history"));
  model->back();
  EXPECT_EQ(model->addressDraft(), QStringLiteral("kivo://settings"));
  EXPECT_TRUE(model->canGoForward());
  // Navigating after going back drops the forward entries.
  model->navigate(QStringLiteral("kivo://downloads"));
  EXPECT_FALSE(model->canGoForward());
  EXPECT_TRUE(model->canGoBack());
}

struct LinkCase {
  const char* page;
  const char* link;
  const char* address;  // the address afterwards
  bool notice;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.link << " from " << c.page; }

class Links : public ModelTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(Links, WebPagesOpenOnlyWebAddresses) {
  const LinkCase& c = GetParam();
  // A single-entry tab on the case's page, so the link is followed from there.
  const auto model = makeModel(nullptr, BrowserTab({QString::fromUtf8(c.page)}, 0));
  model->followLink(QString::fromUtf8(c.link));
  EXPECT_EQ(model->current().address(), QString::fromUtf8(c.address)) << c.link;
  EXPECT_EQ(model->notice().has_value(), c.notice) << c.link;
}

// From a web page, file: and built-in links, and links carrying user info, are refused with a
// notice; javascript: and mailto: links are ignored silently; relative links resolve; a file page
// may open a built-in page.
INSTANTIATE_TEST_SUITE_P(
    Table, Links,
    testing::Values(LinkCase{"https://a.b/x", "file:///etc/hosts", "https://a.b/x", true},
                    LinkCase{"https://a.b/x", "kivo://settings", "https://a.b/x", true},
                    LinkCase{"HTTPS://a.b/x", "kivo://settings", "HTTPS://a.b/x", true},
                    LinkCase{"http://a.b/x", "https://user@c.d/", "http://a.b/x", true},
                    LinkCase{"https://a.b/x", "https://c.d/", "https://c.d/", false},
                    LinkCase{"https://a.b/x", "/next", "https://a.b/next", false},
                    LinkCase{"https://a.b/x", "javascript:alert(1)", "https://a.b/x", false},
                    LinkCase{"https://a.b/x", "mailto:a@b.c", "https://a.b/x", false},
                    LinkCase{"file:///tmp/kivo/index.html", "next.html#section", "file:///tmp/kivo/next.html#section", false},
                    LinkCase{"file:///tmp/kivo/index.html", "kivo://settings", "kivo://settings", false},
                    LinkCase{"kivo://welcome", "#details", "kivo://welcome#details", false}),
    [](const testing::TestParamInfo<LinkCase>& info) { return kivo_testing::indexed_name(info.index, info.param.link); });

TEST_F(ModelTest, FragmentIsDecoded) {
  // The fragment is percent-decoded as UTF-8; an incomplete sequence gives no fragment at all.
  const auto model = makeModel(nullptr, BrowserTab({QStringLiteral("kivo://welcome#%C3%A7")}, 0));
  EXPECT_EQ(model->fragment(), QStringLiteral("ç"));
  const auto bad = makeModel(nullptr, BrowserTab({QStringLiteral("kivo://welcome#%C3")}, 0));
  EXPECT_FALSE(bad->fragment().has_value());
}

TEST_F(ModelTest, ClearingHistoryCutsEveryWindowOfTheSameProfile) {
  struct Workspace : WorkspaceServices {
    QList<BrowserModel*> models;
    QList<BrowserModel*> windowModels() const override { return models; }
  } workspace;
  const auto first = makeModel();
  const auto second = makeModel();
  const auto privateModel = makeModel(std::make_shared<BrowsingProfile>(true));
  workspace.models = {first.get(), second.get(), privateModel.get()};
  // Each model gets a back entry and a closed tab.
  for (BrowserModel* model : workspace.models) {
    model->setWorkspace(&workspace);
    model->navigate(QStringLiteral("kivo://settings"));
    model->newTab();
    model->close(model->selectedID());
  }
  // Clearing from one window empties back history and closed tabs in every window on the same
  // profile, keeps each current page, and leaves a private window untouched.
  first->clearHistory();
  for (BrowserModel* model : {first.get(), second.get()}) {
    EXPECT_FALSE(model->canGoBack());
    EXPECT_TRUE(model->closedTabs().isEmpty());
    EXPECT_EQ(model->current().address(), QStringLiteral("kivo://settings"));
  }
  EXPECT_TRUE(privateModel->canGoBack());
  EXPECT_EQ(privateModel->closedTabs().size(), 1);
}

struct WidthCase {
  double width;
  double stored;
};

void PrintTo(const WidthCase& c, std::ostream* out) { *out << c.width; }

class ViewportWidth : public ModelTest, public testing::WithParamInterface<WidthCase> {};

TEST_P(ViewportWidth, IsFlooredAndClamped) {
  const auto model = makeModel();
  model->setViewportWidth(GetParam().width);
  EXPECT_EQ(model->viewportWidth(), GetParam().stored);
}

// Widths are floored and held between 160 and 8192; NaN and positive infinity become 8192,
// negative infinity 160.
INSTANTIATE_TEST_SUITE_P(Table, ViewportWidth,
                         testing::Values(WidthCase{1200.7, 1200}, WidthCase{100, 160}, WidthCase{10000, 8192},
                                         WidthCase{std::numeric_limits<double>::quiet_NaN(), 8192},
                                         WidthCase{std::numeric_limits<double>::infinity(), 8192},
                                         WidthCase{-std::numeric_limits<double>::infinity(), 160},
                                         WidthCase{997.9, 997}),
                         [](const testing::TestParamInfo<WidthCase>& info) -> std::string {
                           const double width = info.param.width;
                           if (std::isnan(width)) return "NaN";
                           if (std::isinf(width)) return width > 0 ? "Infinity" : "MinusInfinity";
                           return kivo_testing::name_from_text(QString::number(width).toStdString());
                         });

TEST_F(ModelTest, ContinuousResizeLaysTheFrontDocumentOutOnce) {
  const auto model = makeModel();
  model->navigate(writeFile(QStringLiteral("a.html"), "A"));
  runAll();
  // Four changes leave one live timer of 160 ms, the earlier ones cancelled; 700.4 floors to 700.
  model->setViewportWidth(800);
  model->setViewportWidth(700);
  model->setViewportWidth(700.4);
  model->setViewportWidth(600);
  EXPECT_EQ(liveTimers(), 1u);
  EXPECT_EQ(m_timers.back()->delay, 160ms);
  fireTimers();
  runAll();
  // The first render plus one re-layout at the last width.
  EXPECT_EQ(m_renders, 2);
  EXPECT_EQ(model->currentDocument()->width, 600);
  // A width equal to the one stored schedules nothing.
  model->setViewportWidth(600);
  EXPECT_TRUE(m_timers.empty());
}

TEST_F(ModelTest, InactiveDocumentTabsReflowWhenSelected) {
  const auto model = makeModel();
  model->navigate(writeFile(QStringLiteral("a.html"), "A"));
  runAll();
  const QUuid document = model->selectedID();
  model->newTab();
  // The selected tab is a home page, so the resize gives no job; the document tab waits until it
  // is selected and then lays out at the new width.
  model->setViewportWidth(900);
  fireTimers();
  EXPECT_TRUE(m_jobs.empty()) << "the home page in front needs no layout";
  model->select(document);
  runAll();
  EXPECT_EQ(model->currentDocument()->width, 900);
  EXPECT_EQ(model->current().renderedWidth, 900);
}

// ---------------------------------------------------------------------------
// Developer tools

TEST_F(ModelTest, InspectorStateFollowsTheTab) {
  const auto model = makeModel();
  EXPECT_FALSE(model->inspectedNode().has_value());
  model->navigate(writeFile(QStringLiteral("a.html"), "A"));
  runAll();
  // Node 7 exists in the render, 8 does not, so inspecting 8 clears the selection.
  model->inspect(7);
  ASSERT_TRUE(model->inspectedNode().has_value());
  EXPECT_EQ(model->inspectedNode()->name, QStringLiteral("h1"));
  model->inspect(8);
  EXPECT_FALSE(model->inspectedNode().has_value());
  model->inspect(7);
  // Each toggle flips a node's collapsed state: 3 twice comes back, 4 stays collapsed.
  model->toggleInspectorNode(3);
  model->toggleInspectorNode(4);
  model->toggleInspectorNode(3);
  EXPECT_EQ(model->current().collapsedInspectorNodes, QSet<qint64>{4});
  model->setViewportWidth(700);
  fireTimers();
  runAll();
  EXPECT_EQ(model->current().inspectedNodeID, 7) << "a re-layout keeps the selection";
  // A reload does not keep the document, so it clears the inspector selection at once.
  model->reload();
  EXPECT_FALSE(model->current().inspectedNodeID.has_value());
  model->toggleDeveloperTools();
  model->toggleDeveloperTools();
  EXPECT_FALSE(model->devToolsVisible());
}

TEST_F(ModelTest, ClearConsoleEmptiesOnlyTheSelectedTab) {
  const auto model = makeModel();
  model->navigate(writeFile(QStringLiteral("a.html"), "A"));
  runAll();
  model->newTab();
  model->navigate(writeFile(QStringLiteral("b.html"), "B"));
  runAll();
  // Only the selected tab's console is emptied; the first tab keeps its lines.
  model->clearConsole();
  EXPECT_TRUE(model->current().console.isEmpty());
  EXPECT_FALSE(model->tabs()[0].console.isEmpty());
}

}  // namespace

namespace {

// Runs the main thread's events until `condition` holds. The bound is for a
// fault only: nothing these tests wait for comes near it.
bool processUntil(const std::function<bool()>& condition) {
  // A 60-second bound on waiting.
  return runEventsUntil(condition, std::chrono::seconds(60));
}

// Runs jobs on the real worker pool, each fetch blocking until its gate opens, so the fast page
// can answer before the slow one it superseded.
TEST(BrowserModelWorkers, ResultsComeBackOnTheMainThreadAndOnlyTheLatestApplies) {
  auto cache = std::make_shared<DocumentCache>(16, 33'554'432, [](const QByteArray&, double width, std::stop_token) {
    PageDocument document;
    document.version = 2;
    document.title = QStringLiteral("Gerçek iş parçacığı");
    document.width = width;
    document.height = 100;
    return document;
  });
  BrowserModel model(nullptr, cache);
  // Each fetch waits at its own gate, so the test decides which answer
  // comes first: the fast page's, then the superseded slow page's.
  std::promise<void> fastGate;
  std::promise<void> slowGate;
  std::shared_future<void> fastOpened = fastGate.get_future().share();
  std::shared_future<void> slowOpened = slowGate.get_future().share();
  std::atomic<int> fetches{0};
  // Counts the worker jobs that have ended; a job posts its result to the
  // main thread before it ends. Shared, as a job may outlive a failed test.
  const auto finishedJobs = std::make_shared<std::atomic<int>>(0);
  BrowserModel::Services services;
  services.background = [finishedJobs](std::function<void()> job) {
    BackgroundWork::run([job = std::move(job), finishedJobs] {
      job();
      ++*finishedJobs;
    });
  };
  services.schedule = [](std::chrono::milliseconds, std::function<void()>) { return std::function<void()>([] {}); };
  services.page = [&, fastOpened, slowOpened](const QUrl& url, bool, std::stop_token) {
    ++fetches;
    (url.path() == QLatin1String("/slow") ? slowOpened : fastOpened).wait();
    NetworkResponse answer;
    answer.url = url;
    answer.status = 200;
    answer.source = QByteArray("<p>x</p>");
    return answer;
  };
  services.prepare = [](const QByteArray& source, const QUrl&, bool, std::stop_token) {
    WebResourcePack pack;
    pack.source = source;
    return pack;
  };
  model.setServices(services);
  // The thread on which tabsChanged fires, compared with the main thread.
  const Qt::HANDLE mainThread = QThread::currentThreadId();
  Qt::HANDLE appliedOn = nullptr;
  QObject::connect(&model, &BrowserModel::tabsChanged, [&] { appliedOn = QThread::currentThreadId(); });

  model.navigate(QStringLiteral("http://a.b/slow"));
  model.navigate(QStringLiteral("http://a.b/fast"));
  // Both fetches have started, so both jobs run at once before either gate opens.
  ASSERT_TRUE(processUntil([&] { return fetches == 2; }));
  fastGate.set_value();
  ASSERT_TRUE(processUntil([&] { return model.currentDocument().has_value(); }));
  EXPECT_EQ(model.current().address(), QStringLiteral("http://a.b/fast"));
  // Home, the slow page and the fast page: the slow entry stays in history though its load was
  // superseded.
  EXPECT_EQ(model.current().history.size(), 3);
  EXPECT_EQ(appliedOn, mainThread);
  // The slower, superseded load answers afterwards and never changes the
  // tab: once its job has ended (the second job, after the fast page's) and
  // what it posted has been delivered, the fast page still stands.
  slowGate.set_value();
  ASSERT_TRUE(processUntil([&] { return *finishedJobs >= 2; }));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(model.current().address(), QStringLiteral("http://a.b/fast"));
  EXPECT_EQ(model.current().history.size(), 3);
}

TEST(BrowserModelWorkers, ANewerLoadAndTheProgramsEndEndRunningRenders) {
  // The stand-in renderer holds every render of this page open until its
  // process is killed.
  const TemporaryFolder folder(QStringLiteral("kivo-model-renders-"));
  // A page whose render never ends, so its renderer stays up until killed.
  const QString path = LoadingTestSupport::writeHangingPage(folder);
  const auto renderers = [] { return ChildProcess::unreapedChildren(); };
  BrowserModel model(nullptr, LoadingTestSupport::fakeRendererCache());
  model.navigate(WebAddress::fromLocalPath(path).text());
  // The first load's renderer is running; its pid is kept to tell it from the next one.
  ASSERT_TRUE(processUntil([&] { return renderers().size() == 1; }));
  const pid_t superseded = renderers().front();

  // A newer load of the tab ends the older one's renderer.
  model.hardReload();
  ASSERT_TRUE(processUntil([&] {
    const std::vector<pid_t> running = renderers();
    return running.size() == 1 && running.front() != superseded;
  }));

  // What the application's end runs before anything of it goes, with a
  // second tab rendering too and the model still there, as a window is:
  // when it returns, every renderer is killed and reaped and every job has
  // ended.
  model.newTab();
  model.navigate(WebAddress::fromLocalPath(path).text());
  ASSERT_TRUE(processUntil([&] { return renderers().size() == 2; }));
  // Two renderers run, one per tab; finishing the background work must kill and reap both before
  // it returns.
  BackgroundWork::finish();
  EXPECT_TRUE(renderers().empty());
  // The ended loads change no tab.
  QCoreApplication::sendPostedEvents();
  // The ended loads post nothing that changes a tab, so both still show their placeholder.
  for (const BrowserTab& tab : model.tabs()) EXPECT_TRUE(tab.content.is(PageContent::Kind::Loading));
}

}  // namespace
