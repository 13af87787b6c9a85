#include "model/browser_model.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "base/display_text.h"
#include "model/background_work.h"
#include "model/web_address.h"
#include "platform/check.h"
#include "profile/browsing_profile.h"
#include "profile/history_store.h"

BrowserModel::BrowserModel(std::shared_ptr<BrowserPreferences> preferences, std::shared_ptr<DocumentCache> cache,
                           std::optional<BrowserTab> initialTab, std::shared_ptr<BrowsingProfile> profile,
                           QObject* parent)
    : QObject(parent) {
  // The profile, or a non-private one that stores nothing over `cache`.
  m_profile = profile ? std::move(profile) : std::make_shared<BrowsingProfile>(false, QString(), std::move(cache));
  // The model renders with its profile's cache.
  m_cache = m_profile->cache();
  // The preferences, or new ones over the standard store.
  m_preferences = preferences ? std::move(preferences) : std::make_shared<BrowserPreferences>();
  // The first tab, selected, and its address in the field.
  const BrowserTab first = initialTab ? *initialTab : BrowserTab();
  m_tabs = {first};
  m_selectedID = first.id();
  m_addressDraft = first.address();

  m_services.page = TabLoader::fetchOn(m_profile->network());
  m_services.prepare = TabLoader::prepareOn(m_profile->network());
  BackgroundWork::watchApplication();
  m_services.background = [](std::function<void()> job) { BackgroundWork::run(std::move(job)); };
  m_services.schedule = [this](std::chrono::milliseconds delay, std::function<void()> action) {
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [timer, action = std::move(action)] {
      timer->deleteLater();
      action();
    });
    timer->start(delay);
    return std::function<void()>([guard = QPointer<QTimer>(timer)] {
      if (!guard) return;
      guard->stop();
      guard->deleteLater();
    });
  };
  m_services.folder = [](const QString& path) { return QFileInfo(path).isDir(); };
  // A profile that cannot save (another process owns its files) says so
  // once, in the first window that uses it; once the profile has taken its
  // folder over, the notice is no longer true and goes.
  if (std::optional<QString> text = m_profile->takeNotice()) {
    notify(*text);
    if (ProfileTakeover* takeover = m_profile->takeover()) {
      connect(takeover, &ProfileTakeover::tookOver, this, [this, text = *text] {
        if (m_notice != text) return;
        if (m_cancelNotice) m_cancelNotice();
        m_cancelNotice = nullptr;
        setNotice(std::nullopt);
      });
    }
  }
}

BrowserModel::~BrowserModel() {
  // Nobody can receive the results any more: every load stops at once, and
  // its renderer with it.
  for (const std::shared_ptr<LoadTask>& task : std::as_const(m_loads)) task->stop.request_stop();
  letGoOfLooks();
}

void BrowserModel::setServices(Services services) {
  if (!services.folder) services.folder = std::move(m_services.folder);
  m_services = std::move(services);
}

// ---------------------------------------------------------------------------
// Properties

void BrowserModel::setAddressDraft(const QString& text) {
  m_addressDraft = text;
  Q_EMIT addressDraftChanged();
}

void BrowserModel::setSearchDraft(const QString& text) {
  m_searchDraft = text;
  Q_EMIT searchDraftChanged();
}

void BrowserModel::setDevToolsVisible(bool visible) {
  m_devToolsVisible = visible;
  Q_EMIT devToolsVisibleChanged();
}

void BrowserModel::setInspectorTab(InspectorTab tab) {
  m_inspectorTab = tab;
  Q_EMIT inspectorTabChanged();
}

void BrowserModel::setOpenMenu(const std::optional<BrowserMenu>& menu) {
  m_openMenu = menu;
  Q_EMIT openMenuChanged();
}

void BrowserModel::setTabs(const QList<BrowserTab>& tabs) {
  KIVO_CHECK(!tabs.isEmpty());
  m_tabs = tabs;
  Q_EMIT tabsChanged();
}

void BrowserModel::setSelectedID(const QUuid& id) {
  m_selectedID = id;
  Q_EMIT selectedIDChanged();
}

void BrowserModel::setClosedTabs(const QList<ClosedTab>& closedTabs) {
  m_closedTabs = closedTabs;
  Q_EMIT closedTabsChanged();
}

void BrowserModel::setCacheEntries(qint64 entries) {
  m_cacheEntries = entries;
  Q_EMIT cacheEntriesChanged();
}

void BrowserModel::setCacheBytes(qint64 bytes) {
  m_cacheBytes = bytes;
  Q_EMIT cacheBytesChanged();
}

void BrowserModel::setNotice(const std::optional<QString>& notice) {
  m_notice = notice;
  Q_EMIT noticeChanged();
}

void BrowserModel::changeTab(qsizetype index, const std::function<void(BrowserTab&)>& change) {
  KIVO_CHECK(index >= 0 && index < m_tabs.size());
  change(m_tabs[index]);
  Q_EMIT tabsChanged();
}

bool BrowserModel::isPrivate() const {
  return m_profile->isPrivate();
}

// ---------------------------------------------------------------------------
// Derived values

qsizetype BrowserModel::indexOf(const QUuid& id) const {
  for (qsizetype i = 0; i < m_tabs.size(); ++i) {
    if (m_tabs[i].id() == id) return i;
  }
  return -1;
}

qsizetype BrowserModel::indexOf(const QUuid& id, const QUuid& generation) const {
  const qsizetype index = indexOf(id);
  if (index < 0 || m_tabs[index].generation != generation) return -1;
  return index;
}

qsizetype BrowserModel::selectedIndex() const {
  return std::max<qsizetype>(indexOf(m_selectedID), 0);
}

BrowserTab BrowserModel::current() const {
  return m_tabs.at(selectedIndex());
}

std::optional<PageDocument> BrowserModel::currentDocument() const {
  const PageDocument* document = m_tabs.at(selectedIndex()).content.documentValue();
  if (!document) return std::nullopt;
  return *document;
}

bool BrowserModel::canGoBack() const {
  return m_tabs.at(selectedIndex()).position > 0;
}

bool BrowserModel::canGoForward() const {
  const BrowserTab& tab = m_tabs.at(selectedIndex());
  return tab.position + 1 < tab.history.size();
}

std::optional<QString> BrowserModel::fragment() const {
  const std::optional<WebAddress> address = WebAddress::parse(m_tabs.at(selectedIndex()).address());
  if (!address) return std::nullopt;
  return address->decodedFragment();
}

std::optional<InspectedNode> BrowserModel::inspectedNode() const {
  const BrowserTab& tab = m_tabs.at(selectedIndex());
  const PageDocument* document = tab.content.documentValue();
  if (!document || !document->nodes || !tab.inspectedNodeID) return std::nullopt;
  for (const InspectedNode& node : *document->nodes) {
    if (node.id == *tab.inspectedNodeID) return node;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Notice, cache and closing

void BrowserModel::notify(const QString& text) {
  // The older notice's timer must never clear the newer text.
  if (m_cancelNotice) m_cancelNotice();
  // Show the text at once.
  setNotice(text);
  // Clear it when the time is up.
  QPointer<BrowserModel> self(this);
  m_cancelNotice = m_services.schedule(kNoticeDuration, [self] {
    if (self) self->setNotice(std::nullopt);
  });
}

void BrowserModel::refreshCacheStatistics() {
  const DocumentCache::Statistics statistics = m_cache->statistics();
  setCacheEntries(statistics.count);
  setCacheBytes(statistics.bytes);
}

void BrowserModel::clearCache() {
  QPointer<BrowserModel> self(this);
  std::shared_ptr<DocumentCache> cache = m_cache;
  std::shared_ptr<NetworkTransport> network = m_profile->network();
  m_services.background([self, cache, network] {
    cache->clear();
    network->clearCache();
    BackgroundWork::postToMain([self] {
      if (!self) return;
      self->refreshCacheStatistics();
      self->notify(QStringLiteral("Belge ve ağ önbelleği temizlendi."));
    });
  });
}

void BrowserModel::closeWindow() {
  // Cancel every load.
  for (const std::shared_ptr<LoadTask>& task : std::as_const(m_loads)) task->stop.request_stop();
  m_loads.clear();
  letGoOfLooks();
  // Cancel the pending re-layout and the notice timer.
  if (m_cancelResize) m_cancelResize();
  if (m_cancelNotice) m_cancelNotice();
  // Forget the closed tabs.
  setClosedTabs({});
  // One new tab, selected.
  const BrowserTab fresh;
  setTabs({fresh});
  setSelectedID(fresh.id());
}

// ---------------------------------------------------------------------------
// Tabs

void BrowserModel::cancelLoad(const QUuid& id) {
  letGoOfLook(id);
  const auto found = m_loads.find(id);
  if (found == m_loads.end()) return;
  found.value()->stop.request_stop();
  m_loads.erase(found);
}

void BrowserModel::newTab() {
  const BrowserTab tab;
  QList<BrowserTab> tabs = m_tabs;
  tabs.append(tab);
  setTabs(tabs);
  select(tab.id());
}

void BrowserModel::select(const QUuid& id) {
  const qsizetype index = indexOf(id);
  if (index < 0) return;
  setOpenMenu(std::nullopt);
  setSelectedID(id);
  setAddressDraft(m_tabs[index].address());
  // A document laid out at another width is laid out again.
  const BrowserTab& tab = m_tabs[index];
  if (tab.content.is(PageContent::Kind::Document) &&
      (!tab.renderedWidth || *tab.renderedWidth != m_viewportWidth)) {
    load(index, true, false);
  }
}

void BrowserModel::cycleTab(int step) {
  const qsizetype count = m_tabs.size();
  const qsizetype index = ((selectedIndex() + step) % count + count) % count;
  select(m_tabs[index].id());
}

void BrowserModel::close(const QUuid& id) {
  // Find the tab.
  const qsizetype index = indexOf(id);
  if (index < 0) return;
  // Cancel its load.
  cancelLoad(id);
  // Remember it for reopening; the last 20 are kept.
  QList<ClosedTab> closed = m_closedTabs;
  closed.append(ClosedTab{m_tabs[index].history, m_tabs[index].position});
  while (closed.size() > kClosedTabLimit) closed.removeFirst();
  setClosedTabs(closed);
  // The last tab closes the window, or is replaced by a new one.
  if (m_tabs.size() == 1) {
    if (m_browserWindow && m_workspace) {
      m_browserWindow->performClose();
      return;
    }
    const BrowserTab fresh;
    setTabs({fresh});
    select(fresh.id());
    return;
  }
  // Remove it; a closed selected tab passes the selection on.
  const bool wasSelected = m_tabs[index].id() == m_selectedID;
  QList<BrowserTab> tabs = m_tabs;
  tabs.removeAt(index);
  setTabs(tabs);
  if (wasSelected) select(m_tabs[std::min(index, m_tabs.size() - 1)].id());
}

void BrowserModel::reopenClosedTab() {
  // Take the newest closed tab.
  if (m_closedTabs.isEmpty()) return;
  QList<ClosedTab> closed = m_closedTabs;
  const ClosedTab entry = closed.takeLast();
  setClosedTabs(closed);
  // A fresh tab with its history, at the end, selected and loaded.
  const BrowserTab tab(entry.history, entry.position);
  QList<BrowserTab> tabs = m_tabs;
  tabs.append(tab);
  setTabs(tabs);
  select(tab.id());
  load(m_tabs.size() - 1, false, false);
}

void BrowserModel::moveTab(const QUuid& id, qsizetype index) {
  const qsizetype from = indexOf(id);
  if (from < 0) return;
  if (index == from || index < 0 || index >= m_tabs.size()) return;
  QList<BrowserTab> tabs = m_tabs;
  const BrowserTab tab = tabs.takeAt(from);
  tabs.insert(index, tab);
  setTabs(tabs);
}

void BrowserModel::restoreTabOrder(const QList<QUuid>& order) {
  if (order.size() != m_tabs.size()) return;
  const QSet<QUuid> wanted(order.begin(), order.end());
  QSet<QUuid> present;
  for (const BrowserTab& tab : m_tabs) present.insert(tab.id());
  if (wanted != present) return;
  QList<BrowserTab> tabs;
  tabs.reserve(order.size());
  for (const QUuid& id : order) tabs.append(m_tabs[indexOf(id)]);
  setTabs(tabs);
}

std::optional<BrowserTab> BrowserModel::takeTabForTransfer(const QUuid& id) {
  // Find the tab.
  const qsizetype index = indexOf(id);
  if (index < 0) return std::nullopt;
  // Cancel its load.
  cancelLoad(id);
  // Remove it with a new generation, so no earlier load can reach it.
  const bool wasSelected = id == m_selectedID;
  QList<BrowserTab> tabs = m_tabs;
  BrowserTab taken = tabs.takeAt(index);
  taken.generation = QUuid::createUuid();
  // The model keeps at least one tab.
  if (tabs.isEmpty()) tabs.append(BrowserTab());
  setTabs(tabs);
  // Pass the selection on.
  if (wasSelected) select(m_tabs[std::min(index, m_tabs.size() - 1)].id());
  // The tab leaves as it was; it is not a closed tab.
  return taken;
}

void BrowserModel::receiveTransferredTab(const BrowserTab& tab, qsizetype index) {
  if (indexOf(tab.id()) >= 0) return;
  QList<BrowserTab> tabs = m_tabs;
  tabs.insert(std::clamp<qsizetype>(index, 0, tabs.size()), tab);
  setTabs(tabs);
  select(tab.id());
  resumeTransferredTab(tab.id());
}

void BrowserModel::resumeTransferredTab(const QUuid& id) {
  const qsizetype index = indexOf(id);
  if (index < 0 || !m_tabs[index].content.is(PageContent::Kind::Loading)) return;
  load(index, true, false);
}

void BrowserModel::openSettings() {
  for (const BrowserTab& tab : m_tabs) {
    if (tab.address() == BuiltinPages::kSettings) {
      select(tab.id());
      return;
    }
  }
  newTab();
  navigate(BuiltinPages::kSettings);
}

// ---------------------------------------------------------------------------
// Downloads and local files

void BrowserModel::downloadCurrent() {
  const std::optional<WebAddress> address = WebAddress::parse(current().address());
  if (!address || !address->isAllowedWebAddress()) return;
  const BrowserTab tab = current();
  const QString name = tab.networkResponse ? tab.networkResponse->suggestedFilename : address->lastPathComponent();
  m_profile->downloads().chooseDestination(address->toUrl(), name,
                                           m_browserWindow ? m_browserWindow->dialogParent() : nullptr);
}

void BrowserModel::openFile() {
  // The window asks; a file that is not HTML goes to the renderer like any
  // other.
  if (!m_browserWindow) return;
  QPointer<BrowserModel> self(this);
  m_browserWindow->chooseFileToOpen(
      [self](const QString& path) {
        if (self && !path.isEmpty()) self->openLocalPath(path);
      },
      m_profile->session());
}

// ---------------------------------------------------------------------------
// History, reload and stop

void BrowserModel::back() {
  const qsizetype index = selectedIndex();
  if (m_tabs[index].position == 0) return;
  changeTab(index, [](BrowserTab& tab) { --tab.position; });
  setAddressDraft(m_tabs[index].address());
  load(index, false, false);
}

void BrowserModel::forward() {
  if (!canGoForward()) return;
  const qsizetype index = selectedIndex();
  changeTab(index, [](BrowserTab& tab) { ++tab.position; });
  setAddressDraft(m_tabs[index].address());
  load(index, false, false);
}

void BrowserModel::reload() {
  load(selectedIndex(), false, false);
}

void BrowserModel::hardReload() {
  load(selectedIndex(), false, true);
  switch (current().content.kind()) {
    case PageContent::Kind::Search:
    case PageContent::Kind::Home:
    case PageContent::Kind::Settings:
    case PageContent::Kind::History:
    case PageContent::Kind::Downloads:
      notify(QStringLiteral("Sayfa yenilendi."));
      break;
    default:
      break;
  }
}

void BrowserModel::stopLoading() {
  const qsizetype index = selectedIndex();
  // Cancel the load.
  cancelLoad(m_tabs[index].id());
  // A new generation, and a stopped page instead of the placeholder.
  changeTab(index, [](BrowserTab& tab) {
    tab.generation = QUuid::createUuid();
    if (!tab.content.is(PageContent::Kind::Loading)) return;
    tab.title = QStringLiteral("Durduruldu");
    tab.content = PageContent::message(QStringLiteral("Yükleme durduruldu."),
                                       QStringLiteral("Yenile düğmesiyle tekrar deneyebilirsin."));
  });
}

void BrowserModel::followLink(const QString& link) {
  // Resolve the link against the current address.
  const std::optional<WebAddress> base = WebAddress::parse(current().address());
  if (!base) return;
  const std::optional<WebAddress> target = base->resolved(link);
  if (!target) return;
  // Only the schemes a tab can show are followed.
  static const QStringList followable = {BuiltinPages::kScheme, QStringLiteral("file"), QStringLiteral("https"),
                                         QStringLiteral("http")};
  if (!target->scheme() || !followable.contains(target->lowerScheme())) return;
  // A web page may open only web addresses.
  const QString baseScheme = base->lowerScheme();
  if ((baseScheme == QLatin1String("http") || baseScheme == QLatin1String("https")) &&
      !target->isAllowedWebAddress()) {
    notify(QStringLiteral("Web sayfaları yerel dosya veya tarayıcı içi sayfa açamaz."));
    return;
  }
  // Navigate.
  navigate(target->text());
}

void BrowserModel::clearHistory() {
  // The profile's whole history.
  m_profile->history().clear();
  // The back/forward lists of every window of the same profile.
  const QList<BrowserModel*> models = m_workspace ? m_workspace->windowModels() : QList<BrowserModel*>{this};
  for (BrowserModel* model : models) {
    if (model && model->m_profile == m_profile) model->clearNavigationHistory();
  }
}

void BrowserModel::clearNavigationHistory() {
  setClosedTabs({});
  setOpenMenu(std::nullopt);
  const qsizetype count = m_tabs.size();
  for (qsizetype i = 0; i < count; ++i) {
    changeTab(i, [](BrowserTab& tab) {
      tab.history = QStringList{tab.address()};
      tab.position = 0;
    });
  }
}

// ---------------------------------------------------------------------------
// Viewport

void BrowserModel::setViewportWidth(double width) {
  // Whole points within the renderer's range; not a number counts as the
  // widest.
  const double floored = std::isnan(width) ? kMaximumViewportWidth : std::floor(width);
  const double clamped = std::max(std::min(floored, kMaximumViewportWidth), kMinimumViewportWidth);
  // Changes below one point do nothing.
  if (std::abs(clamped - m_viewportWidth) < 1) return;
  // Store it at once.
  m_viewportWidth = clamped;
  // One re-layout of the tab in front, after the width settles.
  if (m_cancelResize) m_cancelResize();
  QPointer<BrowserModel> self(this);
  m_cancelResize = m_services.schedule(kRelayoutDelay, [self] {
    if (!self) return;
    const qsizetype index = self->selectedIndex();
    if (self->m_tabs[index].content.is(PageContent::Kind::Document)) self->load(index, true, false);
  });
}

// ---------------------------------------------------------------------------
// Developer tools

void BrowserModel::toggleDeveloperTools() {
  setDevToolsVisible(!m_devToolsVisible);
}

void BrowserModel::inspect(qint64 nodeID) {
  changeTab(selectedIndex(), [nodeID](BrowserTab& tab) { tab.inspectedNodeID = nodeID; });
}

void BrowserModel::toggleInspectorNode(qint64 nodeID) {
  changeTab(selectedIndex(), [nodeID](BrowserTab& tab) {
    if (!tab.collapsedInspectorNodes.remove(nodeID)) tab.collapsedInspectorNodes.insert(nodeID);
  });
}

void BrowserModel::clearConsole() {
  changeTab(selectedIndex(), [](BrowserTab& tab) { tab.console.clear(); });
}

// ---------------------------------------------------------------------------
// Helpers

void BrowserModel::capConsole(BrowserTab& tab) {
  if (tab.console.size() > kConsoleLimit) tab.console.erase(tab.console.begin(), tab.console.end() - kConsoleLimit);
}

QString BrowserModel::shortTitle(const QString& title) {
  // The cut is made on what the chrome shows of the title.
  return DisplayText::oneLine(title, kTitleLimit);
}
