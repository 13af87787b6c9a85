// A browser window: a frameless top-level window that hosts the window's root
// view, draws no title bar of its own (the chrome's drag areas and window
// controls stand in for it), closes the open popover menu on any mouse press
// (swallowing the press), maximises to the screen's available area and
// restores by its own rule, resizes from its edges and, in full screen, shows
// a chrome host of 84 points above the root view. Where no window manager
// takes a resize from an edge or carries out full screen (plain X), the
// window does both itself: it follows the pointer from the edge, and covers
// its screen in the full-screen state. Full screen ends in the state it
// began from: a window the window manager maximised is maximised again, one
// zoomed by its own toggle has its zoomed frame back. Where the window system
// does not composite (asked each time the window is shown), nothing sets a
// window apart from one it overlaps, so the window draws a one-point edge in
// the palette's line colour around itself, outside full screen. While a
// sheet or a file panel is up on it, the window passes the keyboard on to
// that whenever it would take it (WindowFocus), and the sheet or panel
// carries the application's own commands (ModalChildren); where no window
// manager runs, a window that takes the keyboard comes to the front. Main
// thread.
//
// Geometry is in Qt's screen coordinates (y grows downwards); the window's
// frame is its geometry, since it has no decoration. The window never asks to
// be larger than the available area of its screen: its minimum size is
// bounded by that area, and a window shown larger than it is fitted into it.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

#include <memory>

#include "frame/browser_window_state.h"
#include "kit/kit_theme.h"
#include "model/window_services.h"

class QScreen;
class QTimer;
class QVBoxLayout;

class BrowserWindow : public QWidget, public WindowServices {
  Q_OBJECT

public:
  // The height of the chrome host in full screen.
  static constexpr int kFullScreenChromeHeight = 84;
  // How long a full-screen request may go unanswered before it counts as
  // refused. Only a window system that hangs reaches it: a slow one answers
  // later, and its answer is what the window shows whenever it comes.
  // Window managers answer in a few frames; a loaded machine may take
  // seconds.
  static constexpr std::chrono::milliseconds kFullScreenAnswerBound{60000};
  // How often a request still unanswered is asked again, since a window
  // manager may drop one (one that comes while it is busy with the window,
  // say). Asking again for what was asked changes nothing.
  static constexpr std::chrono::milliseconds kFullScreenAskAgain{1000};

  // The available area of the screen the window is on, or none without a
  // screen. Tests and the smoke suite inject one.
  using ScreenArea = std::function<std::optional<QRect>(const BrowserWindow&)>;
  // Asks the windowing system to enter (true) or leave (false) full screen;
  // false when it refuses at once. Asked again while the answer is
  // outstanding. Tests replace it to make a request fail or go unanswered.
  using FullScreenRequest = std::function<bool(BrowserWindow&, bool enter)>;
  // The window system's own: asks the window manager where one carries
  // full screen out (and refuses when it does not allow full screen for the
  // window), else covers the screen itself. What a null request restores.
  static bool askWindowSystem(BrowserWindow& window, bool enter);

  explicit BrowserWindow(QWidget* parent = nullptr);
  ~BrowserWindow() override;

  BrowserWindowState& chromeState() { return *m_state; }

  // Puts the root view into the window, filling it below the full-screen
  // chrome host. Called once.
  void installBrowserContent(QWidget* root);
  // Shows `chrome` in the full-screen host, unless one is installed (then
  // `chrome` is deleted). The window takes ownership.
  void installFullScreenChrome(QWidget* chrome);
  // The installed full-screen chrome, or null.
  QWidget* fullScreenChrome() const;
  // Switches the layout between full screen and normal and publishes it in
  // chromeState(); leaving removes the full-screen chrome.
  void setFullScreenLayout(bool fullScreen);

  // The theme whose scheme colours the window's edge; the desktop's scheme
  // without one.
  void setTheme(std::shared_ptr<KitTheme> theme);
  // True while the window draws its own edge.
  bool hasEdge() const;

  // Set by the window controller: closes an open popover menu and tells
  // whether one was open.
  std::function<bool()> dismissTransientUI;

  // Leaves full screen when in it; otherwise maximises to the screen's
  // available area or restores the frame from before the last maximise. A
  // window the window manager maximised returns to its normal state.
  void toggleMaximize(bool animate);
  std::optional<QRect> restoredFrame() const { return m_restoredFrame; }
  std::optional<QRect> maximizedFrame() const { return m_maximizedFrame; }
  void setScreenArea(ScreenArea area);
  // The available area toggleMaximize() fills: the injected one, else that
  // of the window's screen, else that of the primary screen.
  std::optional<QRect> availableArea() const;
  // The available area of the screen that shows `window`, or of the primary
  // screen; none without screens. What availableArea() gives when nothing
  // was injected.
  static std::optional<QRect> screenAvailableArea(const QWidget& window);
  // The smallest size the window asks for. It applies bounded by the
  // available area (WindowGeometry::minimumSize), and again whenever the
  // window is shown or maximised, moves to another screen, its screen's area
  // changes or an area is injected. QWidget's own setter, which this hides,
  // would let a small screen cut the window off.
  void setMinimumSize(const QSize& size);
  void setMinimumSize(int width, int height) { setMinimumSize(QSize(width, height)); }
  // What setMinimumSize() asked for, before the bound; none until then.
  const std::optional<QSize>& wantedMinimumSize() const { return m_wantedMinimum; }
  // True while the window fills the area of its last maximise: both frames
  // are remembered and the window has not moved or resized by 2 points or
  // more since.
  bool isZoomed() const;

  // True while the window is in full screen: the window system put it in the
  // full-screen state and made it cover its screen. A request alone, which
  // Qt records as the state at once, does not count.
  bool isFullScreenMode() const;
  void setFullScreenRequest(FullScreenRequest request);
  // Replaces kFullScreenAnswerBound, for tests of a window system that never
  // answers.
  void setFullScreenAnswerBound(std::chrono::milliseconds bound);

  // WindowServices.
  void performClose() override;
  QWidget* dialogParent() override { return this; }
  void toggleFullScreen() override;
  // The open panel: free-standing, modal for no window, kept above this
  // window, which it belongs to; the keyboard comes back here when it
  // closes.
  void chooseFileToOpen(std::function<void(const QString& path)> chosen, SessionKind session) override;

Q_SIGNALS:
  // The window became the active window.
  void becameActive();
  // The window is closing (its close was accepted).
  void willClose();
  // Full-screen transitions, announced as the window system carries them
  // out, whoever asked: an entry (will, then did) once the window system
  // holds the window in full screen and the window covers its screen, an
  // exit once it no longer holds it. A request fails when the window manager
  // does not allow full screen for the window, or when kFullScreenAnswerBound
  // passes without an answer.
  void willEnterFullScreen();
  void didEnterFullScreen();
  void didExitFullScreen();
  void didFailToEnterFullScreen();
  void didFailToExitFullScreen();
  // isZoomed() changed.
  void zoomedChanged(bool zoomed);

protected:
  bool event(QEvent* event) override;
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Handles a press in one of this window's widgets; true when it is used
  // up (a popover closed, or a resize from an edge started).
  bool handlePress(const QMouseEvent& event);
  // Follows the pointer during a resize the window carries out itself; true
  // when the event is used up.
  bool followEdgeResize(const QMouseEvent& event);
  // Covers the screen for the full-screen state just set, where no window
  // manager does.
  void coverScreenByItself();
  // The resize cursor for a pointer at `global` (no button held).
  void updateEdgeCursor(const QPointF& global);
  void clearEdgeCursor();
  bool canResizeFromEdges() const;
  void updateZoomed();
  // True when the window's geometry covers its whole screen.
  bool coversScreen() const;
  // Whether the window system holds the window in full screen now: the
  // window manager's own state where one carries full screen out, else the
  // state the window recorded (the window carries it out itself).
  bool heldFullScreen() const;
  // Announces what the window system did about full screen, after each of its
  // answers (a state change, a move, a resize).
  void settleFullScreen();
  // Asks for the request under way, again.
  void askAgain();
  // The request under way was answered: nothing more to wait for.
  void answered();
  // The window system refused the request under way, or left it unanswered
  // until the bound.
  void refuseFullScreen();
  // Shows the edge where nothing composites and the window is not full
  // screen, above the content.
  void updateEdge();
  // Puts the wanted minimum, bounded by the available area, into effect.
  void applyMinimumSize();
  // Follows the area of `shown`, the window's screen from now on.
  void followScreen(QScreen* shown);

  BrowserWindowState* m_state;
  QVBoxLayout* m_layout = nullptr;
  QPointer<QWidget> m_root;
  QWidget* m_edge = nullptr;
  bool m_composited = false;
  QPointer<QWidget> m_fullScreenChrome;
  std::optional<QRect> m_restoredFrame;
  std::optional<QRect> m_maximizedFrame;
  ScreenArea m_screenArea;
  std::optional<QSize> m_wantedMinimum;
  // The followed screen's changes of its available area.
  QMetaObject::Connection m_screenAreaChanges;
  FullScreenRequest m_fullScreenRequest;
  // The window shows full screen: didEnterFullScreen() went out, and no
  // didExitFullScreen() since.
  bool m_shownFullScreen = false;
  // The request waiting for the window system's answer: enter (true) or
  // leave (false). A newer request replaces it.
  std::optional<bool> m_pendingFullScreen;
  QTimer* m_fullScreenAnswer = nullptr;
  QTimer* m_fullScreenAskAgain = nullptr;
  // The frame to return to when full screen ends.
  std::optional<QRect> m_frameBeforeFullScreen;
  // The override cursor this window pushed while the pointer is near an edge.
  std::optional<Qt::CursorShape> m_edgeCursor;
  // A resize from an edge that the window carries out itself while the
  // button is held: the edges pressed, where the press happened, and the
  // frame then.
  struct EdgeResize {
    Qt::Edges edges;
    QPointF pressGlobal;
    QRect startFrame;
  };
  std::optional<EdgeResize> m_edgeResize;
  // The window asked to cover its screen for the full-screen state itself,
  // and the state has not ended since.
  bool m_coversByItself = false;
  bool m_zoomed = false;
};
