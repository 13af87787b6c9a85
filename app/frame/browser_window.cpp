#include "frame/browser_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

#include "frame/window_geometry.h"
#include "kit/modal_children.h"
#include "panels/open_panel.h"
#include "kit/palette.h"
#include "kit/pointer_hover.h"
#include "platform/window_compositing.h"
#include "kit/window_focus.h"
#include "platform/window_manager.h"

namespace {

// The window's one-point edge, drawn over the content; presses pass
// through it to what lies below.
class WindowEdge : public QWidget {
public:
  explicit WindowEdge(QWidget* window) : QWidget(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
  }
  void setTheme(std::shared_ptr<KitTheme> theme) {
    disconnect(m_themeConnection);
    m_theme = std::move(theme);
    if (m_theme) m_themeConnection = connect(m_theme.get(), &KitTheme::schemeChanged, this, qOverload<>(&QWidget::update));
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(Palette::colors(m_theme.get()).line, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }

private:
  std::shared_ptr<KitTheme> m_theme;
  QMetaObject::Connection m_themeConnection;
};

void requestFullScreen(BrowserWindow& window, bool enter) {
  if (enter) {
    // A shown window changes its state in place: showing it full screen
    // would activate it too, and take the keyboard from a sheet on it. A
    // window the window manager maximised stays maximised beneath full
    // screen, so that it returns maximised when full screen ends.
    if (window.isVisible())
      window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
    else
      window.showFullScreen();
  } else {
    window.setWindowState(window.windowState() & ~Qt::WindowFullScreen);
  }
}

}  // namespace

BrowserWindow::BrowserWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_state(new BrowserWindowState(this)),
      m_fullScreenRequest(askWindowSystem) {
  m_state->browserWindow = this;
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
  m_fullScreenAnswer = new QTimer(this);
  m_fullScreenAnswer->setSingleShot(true);
  m_fullScreenAnswer->setInterval(kFullScreenAnswerBound);
  connect(m_fullScreenAnswer, &QTimer::timeout, this, &BrowserWindow::refuseFullScreen);
  m_fullScreenAskAgain = new QTimer(this);
  m_fullScreenAskAgain->setInterval(kFullScreenAskAgain);
  connect(m_fullScreenAskAgain, &QTimer::timeout, this, &BrowserWindow::askAgain);
  m_edge = new WindowEdge(this);
  // Presses and pointer moves reach the widget under the pointer, not the
  // window: the application-wide filter sees them first, for every widget,
  // and keeps those of this window.
  qApp->installEventFilter(this);
  // Hover follows a pointer that stands still while a scroll or a zoom moves
  // the window's widgets under it.
  PointerHover::install();
  // The keyboard follows the windows as a window manager would move it, and
  // a window under a sheet or a file panel passes it on to that, which
  // carries the application's own commands meanwhile.
  WindowFocus::follow();
  ModalChildren::carryToEveryModalChild();
}

BrowserWindow::~BrowserWindow() {
  qApp->removeEventFilter(this);
  clearEdgeCursor();
}

void BrowserWindow::installBrowserContent(QWidget* root) {
  m_root = root;
  m_layout->addWidget(root, 1);
  m_edge->raise();
}

void BrowserWindow::setTheme(std::shared_ptr<KitTheme> theme) {
  static_cast<WindowEdge*>(m_edge)->setTheme(std::move(theme));
}

bool BrowserWindow::hasEdge() const { return m_edge->isVisible(); }

void BrowserWindow::updateEdge() {
  if (!m_edge) return;
  m_edge->setGeometry(rect());
  m_edge->setVisible(!m_composited && !isFullScreenMode());
  m_edge->raise();
}

void BrowserWindow::installFullScreenChrome(QWidget* chrome) {
  if (!chrome || chrome == m_fullScreenChrome) return;
  if (m_fullScreenChrome) {
    // The caller handed its chrome over; one is shown already, so this one
    // goes. Later, since the caller may still be inside one of its methods.
    chrome->hide();
    chrome->deleteLater();
    return;
  }
  m_fullScreenChrome = chrome;
  chrome->setFixedHeight(kFullScreenChromeHeight);
  m_layout->insertWidget(0, chrome);
  chrome->show();
  m_edge->raise();
}

QWidget* BrowserWindow::fullScreenChrome() const {
  return m_fullScreenChrome;
}

void BrowserWindow::setFullScreenLayout(bool fullScreen) {
  if (!fullScreen && m_fullScreenChrome) {
    // The chrome may be the sender of what led here (a button in it left
    // full screen): it is hidden now and deleted once that has returned.
    QWidget* chrome = m_fullScreenChrome;
    m_fullScreenChrome = nullptr;
    m_layout->removeWidget(chrome);
    chrome->hide();
    chrome->deleteLater();
  }
  m_state->setFullScreen(fullScreen);
  m_layout->activate();
}

void BrowserWindow::setScreenArea(ScreenArea area) {
  m_screenArea = std::move(area);
  applyMinimumSize();
}

std::optional<QRect> BrowserWindow::availableArea() const {
  return m_screenArea ? m_screenArea(*this) : screenAvailableArea(*this);
}

std::optional<QRect> BrowserWindow::screenAvailableArea(const QWidget& window) {
  QScreen* screen = window.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  return screen->availableGeometry();
}

void BrowserWindow::setMinimumSize(const QSize& size) {
  m_wantedMinimum = size;
  applyMinimumSize();
}

void BrowserWindow::applyMinimumSize() {
  if (!m_wantedMinimum) return;
  QWidget::setMinimumSize(WindowGeometry::minimumSize(*m_wantedMinimum, availableArea().value_or(QRect())));
}

void BrowserWindow::followScreen(QScreen* shown) {
  disconnect(m_screenAreaChanges);
  if (shown)
    m_screenAreaChanges = connect(shown, &QScreen::availableGeometryChanged, this, &BrowserWindow::applyMinimumSize);
  applyMinimumSize();
}

bool BrowserWindow::isZoomed() const {
  return m_restoredFrame && m_maximizedFrame && WindowGeometry::matches(geometry(), *m_maximizedFrame);
}

// Qt sets window geometry without animation on the desktops Kivo runs on, so
// `animate` changes nothing.
void BrowserWindow::toggleMaximize(bool animate) {
  (void)animate;
  if (isFullScreenMode()) {
    toggleFullScreen();
    return;
  }
  // Maximised by the window manager (its own key or menu) rather than by
  // this toggle: hand the window back to it in its normal state.
  if (isMaximized()) {
    showNormal();
    updateZoomed();
    return;
  }
  std::optional<QRect> visible = availableArea();
  if (!visible) return;
  WindowGeometry::ZoomStep step = WindowGeometry::zoom(geometry(), m_restoredFrame, m_maximizedFrame, *visible);
  // The area may have changed since the minimum was last bounded by it.
  applyMinimumSize();
  m_restoredFrame = step.restored;
  m_maximizedFrame = std::nullopt;
  setGeometry(step.frame);
  // Remember the frame the window really took: the window system may give
  // less than the area, and a restore must still recognise the window.
  if (step.maximized) m_maximizedFrame = geometry();
  updateZoomed();
}

bool BrowserWindow::isFullScreenMode() const {
  return m_shownFullScreen;
}

bool BrowserWindow::coversScreen() const {
  const QScreen* shown = screen();
  return shown && geometry().contains(shown->geometry());
}

void BrowserWindow::setFullScreenRequest(FullScreenRequest request) {
  m_fullScreenRequest = request ? std::move(request) : FullScreenRequest(askWindowSystem);
}

void BrowserWindow::setFullScreenAnswerBound(std::chrono::milliseconds bound) {
  m_fullScreenAnswer->setInterval(bound);
}

bool BrowserWindow::askWindowSystem(BrowserWindow& window, bool enter) {
  const quintptr native = window.internalWinId();
  if (enter && WindowManager::refusesFullScreen(native)) return false;
  if (window.windowState().testFlag(Qt::WindowFullScreen) != enter) {
    requestFullScreen(window, enter);
    return true;
  }
  // Qt holds the state on record already and asks nothing more of the
  // window system: the window manager is asked again directly, and where
  // none carries full screen out, the window covers its screen again.
  if (!WindowManager::askFullScreen(native, enter) && enter && !window.coversScreen())
    window.coverScreenByItself();
  return true;
}

void BrowserWindow::performClose() {
  close();
}

void BrowserWindow::chooseFileToOpen(std::function<void(const QString& path)> chosen, SessionKind session) {
  // The keyboard comes back to this window when the panel closes, whichever
  // way (WindowFocus).
  OpenPanel::begin(std::move(chosen), this, session);
}

void BrowserWindow::toggleFullScreen() {
  // A request still under way is reversed; otherwise what the window shows.
  const bool enter = m_pendingFullScreen ? !*m_pendingFullScreen : !m_shownFullScreen;
  if (enter && !m_shownFullScreen && !m_pendingFullScreen) m_frameBeforeFullScreen = geometry();
  m_pendingFullScreen = enter;
  m_fullScreenAnswer->start();
  m_fullScreenAskAgain->start();
  QPointer<BrowserWindow> self(this);
  if (!m_fullScreenRequest(*this, enter)) {
    if (self) refuseFullScreen();
    return;
  }
  // Some platforms answer within the request.
  if (self) settleFullScreen();
}

void BrowserWindow::askAgain() {
  // A hidden window is asked once it shows: a window manager takes no
  // requests for a window it does not manage.
  if (!m_pendingFullScreen || !isVisible()) return;
  QPointer<BrowserWindow> self(this);
  if (!m_fullScreenRequest(*this, *m_pendingFullScreen)) {
    if (self) refuseFullScreen();
    return;
  }
  if (self) settleFullScreen();
}

void BrowserWindow::answered() {
  m_pendingFullScreen.reset();
  m_fullScreenAnswer->stop();
  m_fullScreenAskAgain->stop();
}

bool BrowserWindow::heldFullScreen() const {
  const bool recorded = windowState().testFlag(Qt::WindowFullScreen);
  // The window manager is asked only while full screen is in question: the
  // window shows it, a request is under way, or Qt records it (which the
  // window manager's own changes reach as well).
  if (!m_shownFullScreen && !m_pendingFullScreen && !recorded) return false;
  return WindowManager::heldFullScreen(internalWinId()).value_or(recorded);
}

void BrowserWindow::settleFullScreen() {
  const bool held = heldFullScreen();
  if (!m_shownFullScreen && held && coversScreen()) {
    if (m_pendingFullScreen == std::optional<bool>(true)) {
      answered();
    } else if (!m_pendingFullScreen) {
      // Entered some other way (the window manager's own key).
      if (QRect normal = normalGeometry(); normal.isValid()) m_frameBeforeFullScreen = normal;
    }
    m_shownFullScreen = true;
    clearEdgeCursor();
    updateEdge();
    // The controller installs the chrome on the first, and lays it out on
    // the second.
    Q_EMIT willEnterFullScreen();
    Q_EMIT didEnterFullScreen();
    return;
  }
  if (m_shownFullScreen && !held) {
    if (m_pendingFullScreen == std::optional<bool>(false)) answered();
    m_shownFullScreen = false;
    clearEdgeCursor();
    updateEdge();
    // Back to the frame from before full screen, so that a window zoomed by
    // its own toggle returns zoomed (and its remembered frames still apply).
    // A window the window manager maximised is given its maximised frame
    // back by the window manager, which a frame asked for here would undo.
    std::optional<QRect> frame = std::exchange(m_frameBeforeFullScreen, std::nullopt);
    const bool managerRestores = isMaximized() && WindowManager::carriesOutFullScreen();
    if (frame && *frame != geometry() && !managerRestores) setGeometry(*frame);
    Q_EMIT didExitFullScreen();
    return;
  }
  // A request that leaves things as they are shown (one taken back before
  // the window system carried it out) is answered once the window system
  // holds that too.
  if (m_pendingFullScreen && *m_pendingFullScreen == m_shownFullScreen && held == m_shownFullScreen) {
    answered();
    if (!m_shownFullScreen) m_frameBeforeFullScreen.reset();
  }
}

void BrowserWindow::refuseFullScreen() {
  if (!m_pendingFullScreen) return;
  const bool enter = *m_pendingFullScreen;
  answered();
  if (!enter) {
    Q_EMIT didFailToExitFullScreen();
    return;
  }
  // Staying in the full screen shown needs no announcement.
  if (m_shownFullScreen) return;
  // Qt records a request as the state at once; the window system did not
  // follow, so the window takes its normal state and frame back.
  if (windowState().testFlag(Qt::WindowFullScreen)) setWindowState(windowState() & ~Qt::WindowFullScreen);
  if (std::optional<QRect> frame = std::exchange(m_frameBeforeFullScreen, std::nullopt); frame && *frame != geometry())
    setGeometry(*frame);
  Q_EMIT didFailToEnterFullScreen();
}

bool BrowserWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) Q_EMIT becameActive();
  return QWidget::event(event);
}

bool BrowserWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
  // The window manager changed the window's state: what it holds now is
  // read once Qt has handled the change too. An exit the window manager
  // carries out may move nothing (a window as large as its screen), so the
  // moves and resizes alone would not tell.
  if (WindowManager::reportsStateChange(eventType, message))
    QMetaObject::invokeMethod(this, &BrowserWindow::settleFullScreen, Qt::QueuedConnection);
  return QWidget::nativeEvent(eventType, message, result);
}

void BrowserWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  const bool was = static_cast<const QWindowStateChangeEvent&>(*event).oldState().testFlag(Qt::WindowFullScreen);
  const bool is = windowState().testFlag(Qt::WindowFullScreen);
  if (is && !was) coverScreenByItself();
  if (was && !is && std::exchange(m_coversByItself, false) && !m_shownFullScreen) {
    // The state ended before the cover arrived: the frame the widget still
    // has is the one from before, and the cover under way is taken back.
    if (QWindow* handle = windowHandle()) handle->setGeometry(geometry());
  }
  settleFullScreen();
  updateEdge();
}

void BrowserWindow::coverScreenByItself() {
  if (WindowManager::carriesOutFullScreen()) return;
  QScreen* shown = screen();
  QWindow* handle = windowHandle();
  if (!shown || !handle) return;
  m_coversByItself = true;
  m_edgeResize.reset();
  // Through the window itself: the widget's own setter would take the
  // full-screen state back. The new frame arrives as a move and a resize,
  // which settle the state as a window manager's answer would.
  handle->setGeometry(shown->geometry());
}

void BrowserWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  m_edgeResize.reset();
  clearEdgeCursor();
  Q_EMIT willClose();
}

void BrowserWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  updateZoomed();
  settleFullScreen();
}

void BrowserWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_edge->setGeometry(rect());
  updateZoomed();
  settleFullScreen();
  updateEdge();
}

void BrowserWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  m_edgeResize.reset();
  clearEdgeCursor();
}

void BrowserWindow::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    // The window system may have started or stopped compositing since the
    // window was last shown.
    m_composited = WindowCompositing::composites();
    // The window's screen is known from now on; the minimum follows it to
    // any other.
    if (QWindow* handle = windowHandle())
      connect(handle, &QWindow::screenChanged, this, &BrowserWindow::followScreen, Qt::UniqueConnection);
    followScreen(screen());
    // A frame chosen for larger screens is fitted into this one before the
    // window appears, rather than left reaching past its edges.
    const std::optional<QRect> area = availableArea();
    const bool normal = !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    if (area && !area->isEmpty() && normal && (width() > area->width() || height() > area->height()))
      setGeometry(WindowGeometry::restoreFrame(geometry(), *area));
  }
  updateEdge();
  QWidget::showEvent(event);
}

void BrowserWindow::updateZoomed() {
  const bool zoomed = isZoomed();
  if (zoomed == m_zoomed) return;
  m_zoomed = zoomed;
  Q_EMIT zoomedChanged(zoomed);
}

bool BrowserWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Releases and double clicks matter only to a resize this window follows.
  const bool ending = type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick;
  if (ending && !m_edgeResize) return false;
  const bool mouse = ending || type == QEvent::MouseButtonPress || type == QEvent::MouseMove;
  if (!mouse && type != QEvent::Leave) return false;
  if (!watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget->window() != this) return false;
  if (m_edgeResize && mouse) return followEdgeResize(static_cast<const QMouseEvent&>(*event));
  switch (type) {
    case QEvent::MouseButtonPress:
      return handlePress(static_cast<const QMouseEvent&>(*event));
    case QEvent::MouseMove: {
      const auto& move = static_cast<const QMouseEvent&>(*event);
      if (move.buttons() == Qt::NoButton) updateEdgeCursor(move.globalPosition());
      return false;
    }
    default:
      // Leaving the window itself (not one of its children) ends any edge
      // cursor; children's leaves happen while the pointer stays inside.
      if (widget == this) clearEdgeCursor();
      return false;
  }
}

bool BrowserWindow::handlePress(const QMouseEvent& event) {
  const Qt::MouseButton button = event.button();
  if (button != Qt::LeftButton && button != Qt::RightButton) return false;
  if (dismissTransientUI) {
    QPointer<BrowserWindow> self(this);
    const bool dismissed = dismissTransientUI();
    if (!self) return true;
    if (dismissed) return true;
  }
  if (button != Qt::LeftButton || !canResizeFromEdges()) return false;
  const Qt::Edges edges =
      WindowGeometry::resizeEdges(size(), mapFromGlobal(event.globalPosition()).toPoint());
  if (!edges) return false;
  // The window manager resizes from here until the button is released.
  QWindow* handle = windowHandle();
  if (handle && handle->startSystemResize(edges)) {
    clearEdgeCursor();
    return true;
  }
  // Where none takes the request (plain X without a window manager; the
  // offscreen platform), the window follows the pointer itself until the
  // button is released, showing the edge's cursor meanwhile.
  updateEdgeCursor(event.globalPosition());
  m_edgeResize = EdgeResize{edges, event.globalPosition(), geometry()};
  return true;
}

bool BrowserWindow::followEdgeResize(const QMouseEvent& event) {
  switch (event.type()) {
    case QEvent::MouseMove: {
      if (!event.buttons().testFlag(Qt::LeftButton)) {
        // The release went elsewhere.
        m_edgeResize.reset();
        updateEdgeCursor(event.globalPosition());
        return false;
      }
      const QPoint moved = (event.globalPosition() - m_edgeResize->pressGlobal).toPoint();
      setGeometry(WindowGeometry::resizeFrame(m_edgeResize->startFrame, m_edgeResize->edges, moved, minimumSize(),
                                              availableArea().value_or(QRect())));
      return true;
    }
    case QEvent::MouseButtonPress:
      // Another button goes nowhere while the edge is held; a left press
      // means the last release was lost, and starts afresh.
      if (event.button() != Qt::LeftButton) return true;
      m_edgeResize.reset();
      return handlePress(event);
    case QEvent::MouseButtonRelease:
      if (event.button() == Qt::LeftButton) {
        m_edgeResize.reset();
        updateEdgeCursor(event.globalPosition());
      }
      return true;
    default:
      // The second press of a double click on an edge only resizes.
      return true;
  }
}

bool BrowserWindow::canResizeFromEdges() const {
  return !isFullScreenMode() && !isFullScreen() && !isMaximized() && !isMinimized() && !isZoomed();
}

void BrowserWindow::updateEdgeCursor(const QPointF& global) {
  Qt::Edges edges;
  if (canResizeFromEdges()) edges = WindowGeometry::resizeEdges(size(), mapFromGlobal(global).toPoint());
  if (!edges) {
    clearEdgeCursor();
    return;
  }
  // An application-wide override, because the widget under the pointer may
  // have a cursor of its own (the address field's I-beam, a link's hand).
  const Qt::CursorShape shape = WindowGeometry::resizeCursor(edges);
  if (m_edgeCursor == shape) return;
  if (m_edgeCursor) {
    QGuiApplication::changeOverrideCursor(QCursor(shape));
  } else {
    QGuiApplication::setOverrideCursor(QCursor(shape));
  }
  m_edgeCursor = shape;
}

void BrowserWindow::clearEdgeCursor() {
  if (!m_edgeCursor) return;
  m_edgeCursor = std::nullopt;
  QGuiApplication::restoreOverrideCursor();
}
