/*
 * Manages the application's browser windows: a controller per window links its model and window
 * and reacts to their signals, and the workspace opens, tracks and closes those controllers. A
 * controller relays its window's activation and close to the workspace through becameMain and
 * closed. It also runs the full-screen steps, holding one pending action in afterFullScreenExit
 * until the exit finishes. A tab dragged outside its strip goes from the controller to the
 * workspace, through updateDragPreview, dropTarget and dropTab. A drop then ends in transfer into
 * another window's strip, or in detach into a window of its own. The workspace keeps the
 * controller list, the last active controller and weak links to private profiles, and it reads
 * window order from WindowFocus's recency list.
 */
#include "chrome/browser_workspace.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <utility>

#include "base/display_text.h"
#include "chrome/browser_chrome_view.h"
#include "chrome/browser_view.h"
#include "frame/browser_window.h"
#include "chrome/native_tab_strip.h"
#include "chrome/tab_drag_preview.h"
#include "kit/mark.h"
#include "kit/palette.h"
#include "kit/window_focus.h"
#include "kit/window_front.h"
#include "kit/kit_style.h"
#include "kit/preferences_theme.h"
#include "frame/window_geometry.h"
#include "loading/document_cache.h"
#include "model/browser_model.h"
#include "model/browser_preferences.h"
#include "panels/file_panel_state.h"
#include "panels/save_panel.h"
#include "platform/window_manager.h"
#include "platform/x11_server.h"
#include "profile/browsing_profile.h"

namespace {

// The notice the model shows when leaving full screen fails, which also drops any pending
// afterFullScreenExit action.
const char* const kFullScreenExitFailed = "Tam ekrandan çıkılamadı; sekmen bu pencerede kaldı.";

}  // namespace

// ---------------------------------------------------------------------------
// BrowserWindowController

BrowserWindowController::BrowserWindowController(std::shared_ptr<BrowserModel> model, BrowserWorkspace* workspace)
    : m_model(std::move(model)), m_workspace(workspace), m_window(new BrowserWindow()) {
  // The model's workspace link is what tearOffWorkspace checks; windowWillClose and the
  // workspace's destructor clear it, and that turns tear-off off for this window.
  m_model->setWorkspace(workspace);
  m_model->setBrowserWindow(m_window);
  m_window->chromeState().browserWindow = m_window;

  // Sets the title once now, because the two signals below only fire on later changes.
  showTabTitle();
  connect(m_model.get(), &BrowserModel::tabsChanged, this, &BrowserWindowController::showTabTitle);
  connect(m_model.get(), &BrowserModel::selectedIDChanged, this, &BrowserWindowController::showTabTitle);
  m_window->setMinimumSize(kMinimumWidth, kMinimumHeight);
  m_window->resize(kWidth, kHeight);

  m_window->installBrowserContent(new BrowserView(*m_model, m_window->chromeState(), this));
  m_window->setTheme(PreferencesTheme::of(m_model->preferences()));

  // A press anywhere in the window while a popover is open only closes it.
  m_window->dismissTransientUI = [model = std::weak_ptr<BrowserModel>(m_model)] {
    // The callback holds only a weak pointer, so the window does not keep the model alive; it
    // returns false when the model is gone or no menu is open, and true only when it closed one.
    const std::shared_ptr<BrowserModel> strong = model.lock();
    if (!strong || !strong->openMenu()) return false;
    strong->setOpenMenu(std::nullopt);
    return true;
  };

  connect(m_window, &BrowserWindow::becameActive, this, &BrowserWindowController::windowBecameActive);
  connect(m_window, &BrowserWindow::willClose, this, &BrowserWindowController::windowWillClose);
  connect(m_window, &BrowserWindow::willEnterFullScreen, this, &BrowserWindowController::windowWillEnterFullScreen);
  // windowWillEnterFullScreen has already switched the layout on; this sets it again once entry is
  // complete.
  connect(m_window, &BrowserWindow::didEnterFullScreen, this, [this] { m_window->setFullScreenLayout(true); });
  connect(m_window, &BrowserWindow::didExitFullScreen, this, &BrowserWindowController::windowDidExitFullScreen);
  // Entry failed, so the layout set in windowWillEnterFullScreen is switched back off.
  connect(m_window, &BrowserWindow::didFailToEnterFullScreen, this,
          [this] { m_window->setFullScreenLayout(false); });
  connect(m_window, &BrowserWindow::didFailToExitFullScreen, this,
          &BrowserWindowController::windowDidFailToExitFullScreen);

  // Centred on its screen until the workspace places it, its top-left
  // corner never off the available area.
  if (workspace) {
    // A QPointer, so a workspace destroyed before the window makes the area fall back to the
    // window's own screen.
    m_window->setScreenArea([workspace = QPointer<BrowserWorkspace>(workspace)](const BrowserWindow& window) {
      return workspace ? workspace->screenArea(window) : BrowserWindow::screenAvailableArea(window);
    });
  }
  // Centres the window, then clamps its top-left to the area. For example, a 1200×810 window on a
  // 1920×1080 area at the origin lands at (360, 135). On a 1000×700 area, centring gives (-100,
  // -55), which becomes (0, 0).
  const std::optional<QRect> area = m_window->availableArea();
  if (area) {
    QRect frame(QPoint(), m_window->size());
    frame.moveCenter(area->center());
    m_window->move(std::max(frame.left(), area->left()), std::max(frame.top(), area->top()));
  }
}

// Owns m_window as a raw pointer and deletes it here; the model link is cleared only if it still
// points at this window.
BrowserWindowController::~BrowserWindowController() {
  // The model may outlive the controller (a suite can hold it): it must not
  // keep pointing at a window that is going away.
  if (m_model->browserWindow() == m_window) m_model->setBrowserWindow(nullptr);
  delete m_window;
}

QString BrowserWindowController::windowTitle(const QString& tabTitle, bool privateWindow) {
  const QString application = privateWindow ? QStringLiteral("Kivo · Gizli pencere") : QStringLiteral("Kivo");
  // One line, so that window lists show one row and nothing in the title
  // turns the application's name around.
  const QString title = DisplayText::oneLine(tabTitle).trimmed();
  // A title that is only whitespace trims to empty and gives the application name alone.
  return title.isEmpty() ? application : title + QStringLiteral(" — ") + application;
}

void BrowserWindowController::showTabTitle() {
  const QList<BrowserTab>& tabs = m_model->tabs();
  const qsizetype selected = m_model->selectedIndex();
  // An index at or past the tab count, as with no tabs, gives an empty title.
  const QString tabTitle = selected < tabs.size() ? tabs.at(selected).title : QString();
  // Qt reads "[*]" in a window title as the place of the unsaved-changes
  // mark; a page's own "[*]" is written twice to stay as it is.
  QString shown = windowTitle(tabTitle, m_model->isPrivate());
  // A page titled "A [*] B" is set as "A [*][*] B", so Qt shows the page's text and no modified
  // mark.
  shown.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
  m_window->setWindowTitle(shown);
}

NativeTabStrip* BrowserWindowController::tabStrip() const {
  // In full screen the strip lives in the separate full-screen chrome, so that chrome is searched
  // first. If it has no strip, the window's own is used.
  if (m_window->chromeState().isFullScreen()) {
    if (QWidget* chrome = m_window->fullScreenChrome()) {
      if (auto* strip = chrome->findChild<NativeTabStrip*>()) return strip;
    }
  }
  return m_window->findChild<NativeTabStrip*>();
}

BrowserWorkspace* BrowserWindowController::tearOffWorkspace() const {
  // Null once the model has left the workspace, even while m_workspace still points at a live
  // workspace.
  return m_model->workspace() ? m_workspace.data() : nullptr;
}

bool BrowserWindowController::canTearOff() const {
  return tearOffWorkspace() != nullptr;
}

// Each of the three tear-off calls does nothing, or returns false, once tearOffWorkspace is null.
void BrowserWindowController::updateDragPreview(const QUuid& tab, QPoint screenPoint) {
  if (BrowserWorkspace* workspace = tearOffWorkspace()) workspace->updateDragPreview(tab, *m_model, screenPoint);
}

bool BrowserWindowController::dropTab(const QUuid& tab, QPoint screenPoint) {
  BrowserWorkspace* workspace = tearOffWorkspace();
  return workspace && workspace->dropTab(tab, *m_model, screenPoint);
}

void BrowserWindowController::cancelDragPreview() {
  if (BrowserWorkspace* workspace = tearOffWorkspace()) workspace->cancelDragPreview();
}

void BrowserWindowController::windowBecameActive() {
  // Records this controller as the active one and moves its window to the front of the recency
  // list.
  if (m_workspace) m_workspace->becameMain(this);
  m_model->refreshCacheStatistics();
}

void BrowserWindowController::windowWillClose() {
  // A pending action is dropped first, so a window closing during its full-screen exit never runs
  // it.
  afterFullScreenExit = nullptr;
  // The model is unlinked before the workspace is told. closed() then ends the model's window and
  // may delete this controller later.
  m_model->setWorkspace(nullptr);
  m_model->setBrowserWindow(nullptr);
  if (m_workspace) m_workspace->closed(this);
}

void BrowserWindowController::windowWillEnterFullScreen() {
  // The full-screen chrome is built fresh on each entry; tabStrip() looks for the strip in it.
  m_window->installFullScreenChrome(new BrowserChromeView(*m_model, m_window->chromeState(), this));
  m_window->setFullScreenLayout(true);
}

void BrowserWindowController::windowDidExitFullScreen() {
  m_window->setFullScreenLayout(false);
  // The action is moved out and the member cleared before it runs. An action that calls detach
  // again then sees no pending action, and one that sets a new action keeps it.
  std::function<void()> action = std::move(afterFullScreenExit);
  afterFullScreenExit = nullptr;
  if (action) action();
}

void BrowserWindowController::windowDidFailToExitFullScreen() {
  // Exit failed, so the window stays in the full-screen layout, and the deferred action is
  // dropped.
  m_window->setFullScreenLayout(true);
  afterFullScreenExit = nullptr;
  m_model->notify(QString::fromUtf8(kFullScreenExitFailed));
}

// ---------------------------------------------------------------------------
// BrowserWorkspace

BrowserWorkspace::BrowserWorkspace(std::shared_ptr<BrowserPreferences> preferences,
                                   std::shared_ptr<DocumentCache> cache, std::shared_ptr<BrowsingProfile> profile,
                                   QObject* parent)
    : QObject(parent),
      m_preferences(preferences ? std::move(preferences) : std::make_shared<BrowserPreferences>()),
      m_cache(cache ? std::move(cache) : std::make_shared<DocumentCache>()),
      m_profile(profile ? std::move(profile)
                        : std::make_shared<BrowsingProfile>(false, BrowsingProfile::directory(), m_cache)),
      m_filePanelMemory(std::make_unique<FilePanelMemory>()) {
  // The owner of the profile clears what its saves of the preferences left
  // behind when a process ended mid-save; the profile's stores do the same
  // for their own files.
  if (m_profile->ownsFolder() && m_preferences->storage()) m_preferences->storage()->removeLeftoverTemporaries();
  // Every window shares these preferences, so the application's tooltips
  // and file panels follow their scheme and accent.
  KitStyle::styleToolTips(PreferencesTheme::of(m_preferences));
  KitStyle::styleFilePanels(PreferencesTheme::of(m_preferences));
  // Every window of the application, its panels and dialogs included, shows
  // Kivo's icon in window lists and switchers.
  QApplication::setWindowIcon(Mark::applicationIcon());
}

// The drag card and marker go first, while the strips they refer to still exist.
BrowserWorkspace::~BrowserWorkspace() {
  cancelDragPreview();
  // Windows still open when the application ends go with it.
  const QList<BrowserWindowController*> open = m_controllers;
  // The list is cleared before any controller is deleted, so a closed() call reached from a
  // deletion finds no match and returns at once.
  m_controllers.clear();
  for (BrowserWindowController* controller : open) {
    // Unlinking the model makes tear-off unavailable, in case the model outlives its controller.
    controller->model().setWorkspace(nullptr);
    delete controller;
  }
}

QList<std::shared_ptr<BrowsingProfile>> BrowserWorkspace::profiles() const {
  // The normal profile always comes first. Private profiles whose last holder is gone fail to lock
  // and are skipped.
  QList<std::shared_ptr<BrowsingProfile>> alive = {m_profile};
  for (const std::weak_ptr<BrowsingProfile>& kept : m_privateProfiles) {
    if (std::shared_ptr<BrowsingProfile> profile = kept.lock()) alive.append(std::move(profile));
  }
  return alive;
}

// For example, a recency list [W3, W1] with controllers [C1, C2, C3] gives [C3, C1, C2]. Windows
// missing from the recency list follow in opening order, and the contains checks stop duplicates.
QList<BrowserWindowController*> BrowserWorkspace::windowsFrontToBack() const {
  QList<BrowserWindowController*> order;
  // The application's one order of its windows by recency.
  for (const QWindow* window : WindowFocus::byRecency()) {
    for (BrowserWindowController* controller : m_controllers) {
      if (controller->browserWindow().windowHandle() == window && !order.contains(controller)) order.append(controller);
    }
  }
  for (BrowserWindowController* controller : m_controllers) {
    if (!order.contains(controller)) order.append(controller);
  }
  return order;
}

BrowserWindowController* BrowserWorkspace::activeController() const {
  // m_lastActive may be null or refer to a controller that has already been removed; either way
  // the newest controller stands in.
  if (m_lastActive && m_controllers.contains(m_lastActive.data())) return m_lastActive.data();
  return m_controllers.isEmpty() ? nullptr : m_controllers.last();
}

BrowserWindowController* BrowserWorkspace::newWindow(std::shared_ptr<BrowserModel> model, std::optional<QPoint> at,
                                                     bool privateMode) {
  // Without a model, a private window gets a new profile with no directory and its own cache,
  // while a normal window shares m_profile.
  if (!model) {
    const std::shared_ptr<BrowsingProfile> profile =
        privateMode ? std::make_shared<BrowsingProfile>(true, QString(), std::make_shared<DocumentCache>())
                    : m_profile;
    model = std::make_shared<BrowserModel>(m_preferences, nullptr, std::nullopt, profile);
  }
  if (const std::shared_ptr<BrowsingProfile>& profile = model->profile(); profile && profile->isPrivate()) {
    // Expired entries are pruned before the lookup, so the list grows only by profiles that are
    // still alive.
    std::erase_if(m_privateProfiles, [](const std::weak_ptr<BrowsingProfile>& kept) { return kept.expired(); });
    const bool known = std::any_of(m_privateProfiles.begin(), m_privateProfiles.end(),
                                   [&](const std::weak_ptr<BrowsingProfile>& kept) { return kept.lock() == profile; });
    if (!known) m_privateProfiles.push_back(profile);
  }
  // A download asks where it goes through the application's save panel, as
  // a sheet of the window that offers it; a private window's remembers
  // nothing of what it showed.
  if (const std::shared_ptr<BrowsingProfile>& profile = model->profile();
      profile && !profile->downloads().hasSavePanel()) {
    profile->downloads().setSavePanel(std::make_shared<FileDialogSavePanel>(profile->session()));
  }
  auto* controller = new BrowserWindowController(std::move(model), this);
  // The controller is listed before activeController runs, so that call may return it. The last !=
  // controller check below covers that case.
  m_controllers.append(controller);

  BrowserWindow& window = controller->browserWindow();
  // The order of choice is an explicit point, then a cascade from the active window, then the
  // centring done in the controller's constructor.
  if (at) {
    position(window, *at);
  } else if (BrowserWindowController* last = activeController(); last && last != controller) {
    if (const std::optional<QRect> area = screenArea(last->browserWindow())) {
      window.move(WindowGeometry::cascadeOrigin(last->browserWindow().geometry(), window.size(), *area));
    }
  }
  // The hook runs before show(), so what it attaches is present when the window first appears.
  if (onWindowCreated) onWindowCreated(*controller);

  window.show();
  KitWindows::bringToFront(window);
  becameMain(controller);
  Q_EMIT windowsChanged();
  return controller;
}

void BrowserWorkspace::becameMain(BrowserWindowController* controller) {
  m_lastActive = controller;
  WindowFocus::putInFront(controller->browserWindow().windowHandle());
  Q_EMIT windowsChanged();
}

void BrowserWorkspace::closed(BrowserWindowController* controller) {
  // A controller that is already gone, for example after the workspace's destructor cleared the
  // list, is ignored.
  if (!m_controllers.contains(controller)) return;
  cancelDragPreview();
  BrowserModel& model = controller->model();
  model.closeWindow();
  m_controllers.removeAll(controller);

  const std::shared_ptr<BrowsingProfile> profile = model.profile();
  // Profiles are compared by shared_ptr identity. The session ends only when no remaining window
  // uses the same profile object.
  bool stillUsed = false;
  for (BrowserWindowController* other : m_controllers) {
    stillUsed = stillUsed || other->model().profile() == profile;
  }
  if (!stillUsed && profile) profile->endPrivateSession();

  // The next active window is the frontmost remaining one; with no windows left it is null.
  if (m_lastActive == controller) m_lastActive = m_controllers.isEmpty() ? nullptr : windowsFrontToBack().first();
  if (!m_lastActive && !m_controllers.isEmpty()) m_lastActive = m_controllers.last();
  // The window is inside its own close handling: it goes once that is over.
  controller->deleteLater();
  Q_EMIT windowsChanged();
}

BrowserWindowController* BrowserWorkspace::controller(const BrowserModel* model) const {
  for (BrowserWindowController* controller : m_controllers) {
    if (&controller->model() == model) return controller;
  }
  return nullptr;
}

bool BrowserWorkspace::detach(const QUuid& id, BrowserModel& source, std::optional<QPoint> at) {
  BrowserWindowController* from = controller(&source);
  if (!from) return false;
  bool hasTab = false;
  // A tab missing from the source is refused before any full-screen handling starts.
  for (const BrowserTab& tab : source.tabs()) hasTab = hasTab || tab.id() == id;
  if (!hasTab) return false;

  const QRect sourceFrame = from->browserWindow().geometry();
  // For example, a source frame at (100, 50) gives the point (260, 110).
  const QPoint point = at.value_or(QPoint(sourceFrame.left() + 160, sourceFrame.top() + 60));

  if (from->browserWindow().isFullScreenMode()) {
    // Only one deferred action may be pending, so a second detach during the exit is refused.
    if (from->afterFullScreenExit) return false;
    // The action holds only weak links and re-runs detach with the same point once the window is
    // windowed. It gives up if the workspace or model is gone by then.
    from->afterFullScreenExit = [workspace = QPointer<BrowserWorkspace>(this),
                                 model = std::weak_ptr<BrowserModel>(from->sharedModel()), id, point] {
      const std::shared_ptr<BrowserModel> strong = model.lock();
      if (workspace && strong) workspace->detach(id, *strong, point);
    };
    from->browserWindow().toggleFullScreen();
    return true;
  }

  // A window with only one tab is moved to the point instead of being split into a new window.
  if (source.tabs().size() == 1) {
    position(from->browserWindow(), point);
    KitWindows::bringToFront(from->browserWindow());
    becameMain(from);
    return true;
  }

  const std::optional<BrowserTab> tab = source.takeTabForTransfer(id);
  if (!tab) return false;
  auto model = std::make_shared<BrowserModel>(m_preferences, nullptr, *tab, source.profile());
  // The new window starts with the source's developer tools state.
  model->setDevToolsVisible(source.devToolsVisible());
  model->setInspectorTab(source.inspectorTab());
  BrowserWindowController* opened = newWindow(model, point, false);
  opened->model().resumeTransferredTab(id);
  return true;
}

bool BrowserWorkspace::transfer(const QUuid& id, BrowserModel& source, BrowserModel& target, int index) {
  // The count is read before the tab is taken; a count of 1 means the source ends up empty.
  const qsizetype sourceCount = source.tabs().size();
  if (&source == &target || source.profile() != target.profile()) return false;
  BrowserWindowController* from = controller(&source);
  BrowserWindowController* to = controller(&target);
  if (!from || !to) return false;
  for (const BrowserTab& tab : target.tabs()) {
    if (tab.id() == id) return false;
  }
  const std::optional<BrowserTab> tab = source.takeTabForTransfer(id);
  if (!tab) return false;
  target.receiveTransferredTab(*tab, index);
  KitWindows::bringToFront(to->browserWindow());
  becameMain(to);
  // The emptied window closes; the close path cleans its model up.
  if (sourceCount == 1) from->browserWindow().close();
  return true;
}

std::optional<BrowserWorkspace::DropTarget> BrowserWorkspace::dropTarget(QPoint screenPoint,
                                                                         const BrowserModel& excluding,
                                                                         bool autoScroll) const {
  for (BrowserWindowController* candidate : windowsFrontToBack()) {
    BrowserWindow& window = candidate->browserWindow();
    // Hidden, minimised and non-covering windows are passed over. The first window that covers the
    // point, in front-to-back order, decides, even when it refuses.
    if (!window.isVisible() || window.isMinimized() || !window.geometry().contains(screenPoint)) continue;
    // The frontmost window under the point decides.
    if (&candidate->model() == &excluding || candidate->model().profile() != excluding.profile()) return std::nullopt;
    NativeTabStrip* strip = candidate->tabStrip();
    if (!strip || !strip->isVisible()) return std::nullopt;
    const QPoint left = strip->mapToGlobal(QPoint(0, 0));
    // For example, a strip at x = 100 that is 800 wide, in a window whose right edge is 1499,
    // widens to 1499 + 1 − 44 − 100 = 1356.
    const int width = std::max(strip->width(), window.geometry().right() + 1 - 44 - left.x());
    if (!QRect(left, QSize(width, strip->height())).contains(screenPoint)) return std::nullopt;
    return DropTarget{candidate, strip, strip->insertionIndex(screenPoint, autoScroll)};
  }
  return std::nullopt;
}

void BrowserWorkspace::updateDragPreview(const QUuid& id, BrowserModel& source, QPoint screenPoint) {
  const BrowserTab* tab = nullptr;
  for (const BrowserTab& candidate : source.tabs()) {
    // If several tabs carry the id, the last one wins; if none does, the preview is cancelled.
    if (candidate.id() == id) tab = &candidate;
  }
  if (!tab) {
    cancelDragPreview();
    return;
  }
  const std::optional<DropTarget> target = dropTarget(screenPoint, source, true);
  // The old strip's marker is cleared when the target moves to another strip or disappears.
  if (m_markedStrip && (!target || m_markedStrip != target->strip)) m_markedStrip->showDropMarker(std::nullopt);
  if (target) {
    m_markedStrip = target->strip;
    target->strip->showDropMarker(target->index);
  } else {
    m_markedStrip = nullptr;
  }

  // The card is created once per drag and then reused; cancelDragPreview deletes it.
  if (!m_preview) m_preview = new TabDragPreview();
  const KitTheme* theme = PreferencesTheme::of(source.preferences().get());
  m_preview->setCard(DisplayText::oneLine(tab->title),
                     target ? QStringLiteral("Bu pencereye taşımak için bırak")
                            : QStringLiteral("Yeni pencere açmak için bırak"),
                     Palette::scheme(theme), Palette::accent(theme));
  std::optional<QRect> area;
  // With no screen under the point, origin() gets no area.
  if (QScreen* screen = QGuiApplication::screenAt(screenPoint)) area = screen->availableGeometry();
  m_preview->move(TabDragPreview::origin(screenPoint, area));
  if (!m_preview->isVisible()) m_preview->show();
}

bool BrowserWorkspace::dropTab(const QUuid& id, BrowserModel& source, QPoint screenPoint) {
  // The target is computed before the preview is cancelled and without auto-scroll, so the strip
  // does not move at the moment of the drop.
  const std::optional<DropTarget> target = dropTarget(screenPoint, source, false);
  cancelDragPreview();
  if (!target) return detach(id, source, screenPoint);
  return transfer(id, source, target->controller->model(), target->index);
}

TabDragPreview* BrowserWorkspace::dragPreview() const {
  return m_preview.data();
}

NativeTabStrip* BrowserWorkspace::markedStrip() const {
  return m_markedStrip.data();
}

void BrowserWorkspace::cancelDragPreview() {
  if (m_preview) {
    m_preview->hide();
    // deleteLater is used because the card may still be handling an event when the drag ends.
    m_preview->deleteLater();
    m_preview = nullptr;
  }
  if (m_markedStrip) m_markedStrip->showDropMarker(std::nullopt);
  m_markedStrip = nullptr;
}

void BrowserWorkspace::position(BrowserWindow& window, QPoint point) const {
  // The screen that holds the point, else the window's, else the primary.
  std::optional<QRect> area;
  for (QScreen* screen : QGuiApplication::screens()) {
    // An injected screen area skips the real screens, so tests get the same placement on any
    // machine.
    if (!m_screenArea && screen->geometry().contains(point)) {
      area = screen->availableGeometry();
      break;
    }
  }
  if (!area) area = screenArea(window);
  if (!area) return;
  window.setGeometry(WindowGeometry::placeNear(point, window.size(), *area));
}

void BrowserWorkspace::setScreenArea(ScreenArea area) {
  m_screenArea = std::move(area);
}

std::optional<QRect> BrowserWorkspace::screenArea(const QWidget& window) const {
  // Without an injected function, the window's own screen decides, falling back to the primary
  // screen.
  return m_screenArea ? m_screenArea(window) : BrowserWindow::screenAvailableArea(window);
}

QList<BrowserModel*> BrowserWorkspace::windowModels() const {
  QList<BrowserModel*> models;
  for (BrowserWindowController* controller : m_controllers) models.append(&controller->model());
  return models;
}

void BrowserWorkspace::newWindow(bool privateMode) {
  newWindow(nullptr, std::nullopt, privateMode);
}

void BrowserWorkspace::detachTab(const QUuid& tab, BrowserModel& model) {
  detach(tab, model, std::nullopt);
}

BrowserModel* BrowserWorkspace::activeModel() const {
  BrowserWindowController* active = activeController();
  return active ? &active->model() : nullptr;
}
