#include "frame/browser_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/fake_window_manager.h"
#include "frame/window_geometry.h"
#include "frame/window_test_support.h"
#include "platform/window_compositing.h"
#include "platform/window_manager.h"
#include "platform/x11_server.h"

#ifdef KIVO_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {


// The area the window maximises to in these tests: below a 30-point panel
// and above a 70-point dock, so it differs from the screen's full geometry.
const QRect kArea(0, 30, 1000, 700);
const QRect kStart(100, 120, 600, 400);
// How long the tests wait for the window system's answer: only a hang
// reaches it, beyond the bound at which the window gives a request up.
constexpr int kAnswerWait = static_cast<int>((BrowserWindow::kFullScreenAnswerBound * 2).count());
// The bound a test gives a window system that it makes leave requests
// unanswered: any bound ends such a wait the same way.
constexpr std::chrono::milliseconds kUnansweredBound{50};

class BrowserWindowTest : public testing::Test {
protected:
  void SetUp() override {
    window = std::make_unique<BrowserWindow>();
    root = new PressRecorder;
    window->installBrowserContent(root);
    window->setScreenArea([this](const BrowserWindow&) { return std::optional<QRect>(area); });
    window->setGeometry(kStart);
  }

  void TearDown() override {
    WindowCompositing::setOverride(std::nullopt);
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "a window left its edge cursor behind";
  }

  void showWindow() {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->windowHandle(), kAnswerWait));
  }

  QWindow* handle() { return window->windowHandle(); }

  QRect area = kArea;
  std::unique_ptr<BrowserWindow> window;
  PressRecorder* root = nullptr;
};

TEST_F(BrowserWindowTest, MaximisesToTheAvailableAreaAndRestores) {
  showWindow();
  QSignalSpy zoomed(window.get(), &BrowserWindow::zoomedChanged);
  window->toggleMaximize(true);
  EXPECT_EQ(window->geometry(), kArea);
  EXPECT_EQ(window->restoredFrame(), kStart);
  EXPECT_EQ(window->maximizedFrame(), kArea);
  EXPECT_TRUE(window->isZoomed());

  window->toggleMaximize(true);
  EXPECT_EQ(window->geometry(), kStart);
  EXPECT_FALSE(window->restoredFrame());
  EXPECT_FALSE(window->maximizedFrame());
  EXPECT_FALSE(window->isZoomed());
  ASSERT_EQ(zoomed.count(), 2);
  EXPECT_TRUE(zoomed.at(0).at(0).toBool());
  EXPECT_FALSE(zoomed.at(1).at(0).toBool());
}

TEST_F(BrowserWindowTest, AMoveOfOnePointStillRestoresTwoPointsMaximiseAgain) {
  showWindow();
  window->toggleMaximize(false);
  window->move(kArea.topLeft() + QPoint(1, 1));
  EXPECT_TRUE(window->isZoomed());
  window->toggleMaximize(false);
  EXPECT_EQ(window->geometry(), kStart) << "moved by one point: restores";

  window->toggleMaximize(false);
  const QRect moved = kArea.translated(2, 0);
  window->move(moved.topLeft());
  EXPECT_FALSE(window->isZoomed());
  window->toggleMaximize(false);
  EXPECT_EQ(window->geometry(), kArea) << "moved by two points: maximises again";
  EXPECT_EQ(window->restoredFrame(), moved);
}

TEST_F(BrowserWindowTest, RestoringOntoASmallerScreenClampsAndShrinks) {
  window->setGeometry(500, 300, 800, 500);
  showWindow();
  window->toggleMaximize(false);
  // The window's screen changes to a smaller one while it stays at the
  // frame of its maximise.
  area = QRect(0, 0, 640, 420);
  window->toggleMaximize(false);
  EXPECT_EQ(window->geometry(), QRect(0, 0, 640, 420));

  area = QRect(0, 20, 900, 560);
  window->setGeometry(300, 200, 500, 300);
  window->toggleMaximize(false);
  area = QRect(0, 20, 700, 400);
  window->toggleMaximize(false);
  EXPECT_EQ(window->geometry(), QRect(200, 120, 500, 300)) << "moved inside, keeps its size";
}

TEST_F(BrowserWindowTest, AWindowTheWindowManagerMaximisedReturnsToNormal) {
  showWindow();
  window->showMaximized();
  QCoreApplication::processEvents();
  ASSERT_TRUE(window->isMaximized());
  window->toggleMaximize(true);
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->isMaximized());
  EXPECT_EQ(window->geometry(), kStart);
  EXPECT_FALSE(window->restoredFrame());
}

TEST_F(BrowserWindowTest, WithoutAScreenTheToggleDoesNothing) {
  window->setScreenArea([](const BrowserWindow&) { return std::optional<QRect>(); });
  window->toggleMaximize(false);
  EXPECT_EQ(window->geometry(), kStart);
  EXPECT_FALSE(window->restoredFrame());
}

TEST_F(BrowserWindowTest, TheMinimumSizeGivesWayToASmallerAreaAndMaximiseFillsIt) {
  window->setMinimumSize(900, 600);
  const QRect start(100, 120, 900, 600);
  window->setGeometry(start);
  EXPECT_EQ(window->minimumSize(), QSize(900, 600));
  // The area shrinks below the minimum asked for (another screen, a larger
  // scale): the minimum gives way and a maximise covers the area exactly.
  area = QRect(0, 30, 800, 500);
  window->toggleMaximize(false);
  EXPECT_EQ(window->minimumSize(), QSize(800, 500));
  EXPECT_EQ(window->geometry(), area);
  EXPECT_EQ(window->maximizedFrame(), area);
  EXPECT_EQ(window->wantedMinimumSize(), QSize(900, 600));
  // Back on a larger area the restore is recognised and the minimum asked
  // for holds again.
  area = kArea;
  window->toggleMaximize(false);
  EXPECT_EQ(window->geometry(), start);
  EXPECT_FALSE(window->maximizedFrame());
  EXPECT_EQ(window->minimumSize(), QSize(900, 600));
}

TEST_F(BrowserWindowTest, AWindowShownLargerThanItsAreaIsFittedIntoIt) {
  struct Case {
    QRect frame;
    QRect area;
    QRect shown;
  };
  const std::vector<Case> cases{
      // 1200 x 810, the browser's opening size, on 1600 x 1000 at twice the scale.
      {QRect(100, 120, 1200, 810), QRect(0, 0, 800, 500), QRect(0, 0, 800, 500)},
      // Too tall only: it keeps its width and moves just far enough.
      {QRect(100, 120, 950, 810), QRect(0, 30, 1000, 700), QRect(50, 30, 950, 700)},
      // A frame that fits stays where it was put, even partly outside.
      {QRect(300, 200, 900, 600), kArea, QRect(300, 200, 900, 600)},
  };
  for (const Case& c : cases) {
    window = std::make_unique<BrowserWindow>();
    window->setScreenArea([&c](const BrowserWindow&) { return std::optional<QRect>(c.area); });
    window->setMinimumSize(900, 600);
    window->setGeometry(c.frame);
    showWindow();
    EXPECT_EQ(window->geometry(), c.shown) << testing::PrintToString(c.frame);
  }
}

TEST_F(BrowserWindowTest, FullScreenEntersAndLeavesThroughTheStateChange) {
  showWindow();
  std::vector<std::string> order;
  QObject::connect(window.get(), &BrowserWindow::willEnterFullScreen, [&] { order.push_back("will enter"); });
  QObject::connect(window.get(), &BrowserWindow::didEnterFullScreen, [&] { order.push_back("did enter"); });
  QObject::connect(window.get(), &BrowserWindow::didExitFullScreen, [&] { order.push_back("did exit"); });
  QObject::connect(window.get(), &BrowserWindow::didFailToEnterFullScreen, [&] { order.push_back("failed to enter"); });
  QObject::connect(window.get(), &BrowserWindow::didFailToExitFullScreen, [&] { order.push_back("failed to exit"); });

  window->toggleFullScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isFullScreenMode(); }, kAnswerWait));
  EXPECT_EQ(window->geometry(), window->screen()->geometry());
  window->toggleFullScreen();
  // The window system gives the frame back some loop turns after the state.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isFullScreenMode() && window->geometry() == kStart; },
                              kAnswerWait))
      << testing::PrintToString(window->geometry());
  EXPECT_EQ(order, (std::vector<std::string>{"will enter", "did enter", "did exit"}));
}

TEST_F(BrowserWindowTest, AMaximisedWindowReturnsMaximisedFromFullScreen) {
  showWindow();
  window->toggleMaximize(false);
  window->toggleFullScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isFullScreenMode(); }, kAnswerWait));
  // The toggle in full screen only leaves it, keeping what it remembers.
  window->toggleMaximize(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isFullScreenMode() && window->geometry() == kArea; },
                              kAnswerWait))
      << testing::PrintToString(window->geometry());
  EXPECT_EQ(window->restoredFrame(), kStart);
  EXPECT_EQ(window->maximizedFrame(), kArea);
  window->toggleMaximize(false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->geometry() == kStart; }, kAnswerWait))
      << testing::PrintToString(window->geometry());
}

// The names of the states the X server holds in the window's _NET_WM_STATE;
// none off X11.
std::vector<std::string> netWmState(const QWidget& window) {
  std::vector<std::string> names;
#ifdef KIVO_HAVE_XCB
  xcb_connection_t* connection = X11Server::connection();
  if (!connection || !window.internalWinId()) return names;
  const auto state = X11Server::existingAtom(connection, "_NET_WM_STATE");
  for (const std::uint32_t atom : X11Server::propertyValues(
           connection, static_cast<xcb_window_t>(window.internalWinId()), state, XCB_ATOM_ATOM, 64)) {
    std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> name(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr), &std::free);
    if (name)
      names.emplace_back(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
  }
  std::sort(names.begin(), names.end());
#else
  (void)window;
#endif
  return names;
}

// Maximises the window as the window manager's own title bar or a desktop
// tool does: on X11 by asking the window manager from outside the window's
// toolkit (a client message to the root window); elsewhere through the
// window's state.
void maximiseFromOutside(QWidget& window) {
#ifdef KIVO_HAVE_XCB
  if (xcb_connection_t* connection = X11Server::connection()) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window.internalWinId());
    message.type = X11Server::existingAtom(connection, "_NET_WM_STATE");
    message.data.data32[0] = 1;  // add
    message.data.data32[1] = X11Server::existingAtom(connection, "_NET_WM_STATE_MAXIMIZED_VERT");
    message.data.data32[2] = X11Server::existingAtom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ");
    message.data.data32[3] = 2;  // a pager or a user's tool
    xcb_send_event(connection, 0, X11Server::rootWindow(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    return;
  }
#endif
  window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

// A dock along the top of the screen, 40 pixels high, that a window manager
// keeps out of its work area, so that a maximised window differs from a
// full-screen one. Only on X11; gone with the object.
class TopDock {
public:
  TopDock() {
#ifdef KIVO_HAVE_XCB
    m_connection = X11Server::connection();
    if (!m_connection) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, X11Server::rootWindow(m_connection), 0, 0,
                      screen->width_in_pixels, 40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    const auto atom = [&](const char* name) {
      std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
          xcb_intern_atom_reply(m_connection,
                                xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
                                nullptr),
          &std::free);
      return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                        32, 1, &dock);
    const uint32_t strut[4] = {0, 0, 40, 0};  // left, right, top, bottom
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32,
                        4, strut);
    xcb_map_window(m_connection, m_window);
    xcb_flush(m_connection);
#endif
  }
  ~TopDock() {
#ifdef KIVO_HAVE_XCB
    if (!m_connection) return;
    xcb_destroy_window(m_connection, m_window);
    xcb_flush(m_connection);
#endif
  }
  TopDock(const TopDock&) = delete;
  TopDock& operator=(const TopDock&) = delete;

private:
#ifdef KIVO_HAVE_XCB
  xcb_connection_t* m_connection = nullptr;
  xcb_window_t m_window = XCB_NONE;
#endif
};

// A window that the window manager maximised leaves full screen maximised
// again: in the window manager's state, at the area it fills. Without a
// window manager nothing maximises it, and it returns to the frame it had.
TEST_F(BrowserWindowTest, AWindowTheWindowManagerMaximisedReturnsMaximisedFromFullScreen) {
  showWindow();
  const bool manager = WindowManager::carriesOutFullScreen();
  std::optional<TopDock> dock;
  if (manager && QGuiApplication::platformName() == QLatin1String("xcb")) {
    dock.emplace();
    QScreen* screen = window->screen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->availableGeometry().top() == 40; }, kAnswerWait))
        << "the window manager keeps the dock out of its work area";
  }
  maximiseFromOutside(*window);
  if (manager) {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->isMaximized() && window->geometry() == window->screen()->availableGeometry(); },
        kAnswerWait))
        << testing::PrintToString(window->geometry());
  }
  const QRect maximised = window->geometry();
  const std::vector<std::string> stateBefore = netWmState(*window);

  window->toggleFullScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isFullScreenMode(); }, kAnswerWait));
  window->toggleFullScreen();
  // The window learns its state and frame some loop turns after the X
  // server holds them.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return !window->isFullScreenMode() && window->geometry() == maximised && shownFrame(*window) == maximised &&
               netWmState(*window) == stateBefore && window->isMaximized() == manager;
      },
      kAnswerWait))
      << testing::PrintToString(window->geometry()) << " " << testing::PrintToString(netWmState(*window))
      << (window->isMaximized() ? " maximised" : " not maximised");
  if (manager) {
    EXPECT_EQ(maximised, window->screen()->availableGeometry());
  }
  if (QGuiApplication::platformName() == QLatin1String("xcb") && manager) {
    EXPECT_EQ(stateBefore, (std::vector<std::string>{"_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT"}));
  }
}

// Full screen taken back before the window system answered: the window keeps
// its frame, also where it covers the screen itself and the cover is under
// way when the state ends.
TEST_F(BrowserWindowTest, FullScreenTakenBackAtOnceKeepsTheFrame) {
  showWindow();
  window->toggleFullScreen();
  window->toggleFullScreen();
  // The X server carries out a window's requests in order: its answer here
  // is the frame they leave.
  EXPECT_EQ(shownFrame(*window), kStart);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return window->geometry() == kStart && shownFrame(*window) == kStart; }, kAnswerWait))
      << testing::PrintToString(window->geometry());
  EXPECT_FALSE(window->isFullScreenMode());
  EXPECT_FALSE(window->isFullScreen());
}

TEST_F(BrowserWindowTest, ARequestTheSystemNeverAnswersFailsOnlyAtTheBound) {
  showWindow();
  QSignalSpy failedEnter(window.get(), &BrowserWindow::didFailToEnterFullScreen);
  QSignalSpy failedExit(window.get(), &BrowserWindow::didFailToExitFullScreen);
  QSignalSpy will(window.get(), &BrowserWindow::willEnterFullScreen);
  QSignalSpy entered(window.get(), &BrowserWindow::didEnterFullScreen);
  // A window system that takes requests and never carries them out, where
  // any bound ends the wait the same way; and the real one, with the real
  // bound.
  const auto unanswered = [&] {
    window->setFullScreenRequest([](BrowserWindow&, bool) { return true; });
    window->setFullScreenAnswerBound(kUnansweredBound);
  };
  const auto answered = [&] {
    window->setFullScreenRequest(nullptr);
    window->setFullScreenAnswerBound(BrowserWindow::kFullScreenAnswerBound);
  };

  // Nothing is announced but the failure, once the bound has passed.
  unanswered();
  window->toggleFullScreen();
  EXPECT_EQ(failedEnter.count(), 0) << "only the bound gives the request up";
  ASSERT_TRUE(QTest::qWaitFor([&] { return failedEnter.count() == 1; }, kAnswerWait));
  EXPECT_EQ(will.count(), 0);
  EXPECT_EQ(entered.count(), 0);
  EXPECT_FALSE(window->isFullScreenMode());
  EXPECT_EQ(window->geometry(), kStart);

  answered();
  window->toggleFullScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isFullScreenMode(); }, kAnswerWait));
  unanswered();
  window->toggleFullScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return failedExit.count() == 1; }, kAnswerWait));
  EXPECT_TRUE(window->isFullScreenMode());
  EXPECT_EQ(failedEnter.count(), 1) << "the successful entry reported no failure";

  answered();
  window->toggleFullScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isFullScreenMode(); }, kAnswerWait));
  EXPECT_EQ(failedExit.count(), 1);
  EXPECT_EQ(window->geometry(), kStart);
}

// A window system that refuses at once (a window manager that does not
// allow full screen for the window) fails the request then and there.
TEST_F(BrowserWindowTest, ARequestTheSystemRefusesFailsAtOnce) {
  showWindow();
  QSignalSpy failedEnter(window.get(), &BrowserWindow::didFailToEnterFullScreen);
  QSignalSpy entered(window.get(), &BrowserWindow::didEnterFullScreen);
  window->setFullScreenRequest([](BrowserWindow&, bool) { return false; });
  window->toggleFullScreen();
  EXPECT_EQ(failedEnter.count(), 1);
  EXPECT_FALSE(window->windowState().testFlag(Qt::WindowFullScreen));
  // Nothing is left under way: the next request is a new entry.
  window->setFullScreenRequest(nullptr);
  window->toggleFullScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isFullScreenMode(); }, kAnswerWait));
  EXPECT_EQ(failedEnter.count(), 1);
  EXPECT_EQ(entered.count(), 1);
}

// A request the window system drops is asked again until it is carried out,
// entering and leaving alike, and nothing fails meanwhile.
TEST_F(BrowserWindowTest, ADroppedRequestIsAskedAgain) {
  showWindow();
  QSignalSpy failedEnter(window.get(), &BrowserWindow::didFailToEnterFullScreen);
  QSignalSpy failedExit(window.get(), &BrowserWindow::didFailToExitFullScreen);
  std::vector<bool> asked;
  window->setFullScreenRequest([&](BrowserWindow& shown, bool enter) {
    asked.push_back(enter);
    // The first of each direction goes nowhere.
    if (std::count(asked.begin(), asked.end(), enter) == 1) return true;
    return BrowserWindow::askWindowSystem(shown, enter);
  });
  window->toggleFullScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isFullScreenMode(); }, kAnswerWait));
  EXPECT_GE(std::count(asked.begin(), asked.end(), true), 2);
  window->toggleFullScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isFullScreenMode() && window->geometry() == kStart; },
                              kAnswerWait))
      << testing::PrintToString(window->geometry());
  EXPECT_GE(std::count(asked.begin(), asked.end(), false), 2);
  EXPECT_EQ(failedEnter.count() + failedExit.count(), 0);
}

#ifdef KIVO_HAVE_XCB
// A FakeWindowManager that the application counts as running while it
// lives; none off X11 or where a real window manager runs.
class CountedManager {
public:
  explicit CountedManager(bool listsAllowedActions = false) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || WindowManager::runs() != false) return;
    manager.emplace(listsAllowedActions);
    if (!manager->connected() ||
        !QTest::qWaitFor([] { return WindowManager::x11FullScreenManager() == true; }, kAnswerWait))
      manager.reset();
  }
  ~CountedManager() {
    if (!manager) return;
    manager.reset();
    EXPECT_TRUE(QTest::qWaitFor([] { return WindowManager::runs() == false; }, kAnswerWait))
        << "the application still counts the manager that went";
  }
  CountedManager(const CountedManager&) = delete;
  CountedManager& operator=(const CountedManager&) = delete;

  std::optional<FakeWindowManager> manager;
};

xcb_window_t nativeWindow(const QWidget& window) { return static_cast<xcb_window_t>(window.internalWinId()); }

// Lets `manager` answer what reached it, turn by turn, until `condition`
// holds; false when only the hang bound ended the wait.
bool servedUntil(FakeWindowManager& manager, const std::function<bool()>& condition) {
  return QTest::qWaitFor(
      [&] {
        manager.serve();
        return condition();
      },
      kAnswerWait);
}

// A window manager may drop a request: the window asks again until it is
// carried out, entering and leaving alike, and shows full screen exactly
// while the manager holds it.
TEST_F(BrowserWindowTest, UnderAManagerADroppedRequestIsAskedAgain) {
  CountedManager counted;
  if (!counted.manager) GTEST_SKIP() << "needs an X server without a window manager";
  FakeWindowManager& manager = *counted.manager;
  showWindow();
  QSignalSpy failedEnter(window.get(), &BrowserWindow::didFailToEnterFullScreen);
  QSignalSpy failedExit(window.get(), &BrowserWindow::didFailToExitFullScreen);
  const QRect screen = window->screen()->geometry();
  const auto served = [&](const std::function<bool()>& condition) { return servedUntil(manager, condition); };

  manager.dropNext = 1;
  window->toggleFullScreen();
  // Checked in the same loop turn as the manager's answer, before the
  // window could have seen anything of it.
  ASSERT_TRUE(served([&] { return manager.requests >= 1; }));
  EXPECT_FALSE(window->isFullScreenMode()) << "before the manager carried anything out";
  ASSERT_TRUE(served([&] { return window->isFullScreenMode(); }));
  EXPECT_GE(manager.requests, 2);
  EXPECT_TRUE(manager.holdsFullScreen(nativeWindow(*window)));
  EXPECT_EQ(window->geometry(), screen);

  manager.dropNext = 1;
  const int before = manager.requests;
  window->toggleFullScreen();
  ASSERT_TRUE(served([&] { return manager.requests >= before + 1; }));
  EXPECT_TRUE(window->isFullScreenMode()) << "the manager still held the window in full screen";
  ASSERT_TRUE(served([&] { return !window->isFullScreenMode(); }));
  EXPECT_FALSE(manager.holdsFullScreen(nativeWindow(*window)));
  EXPECT_TRUE(served([&] { return window->geometry() == kStart; })) << testing::PrintToString(window->geometry());
  EXPECT_EQ(failedEnter.count() + failedExit.count(), 0);
}

// The manager's state decides, also where nothing moves (a window as large
// as its screen enters and leaves full screen in place), and however late
// it comes: an exit the manager carries out after the window gave the
// request up is still followed.
TEST_F(BrowserWindowTest, UnderAManagerTheWindowFollowsTheManagersStateHoweverLate) {
  CountedManager counted;
  if (!counted.manager) GTEST_SKIP() << "needs an X server without a window manager";
  FakeWindowManager& manager = *counted.manager;
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  area = screen;
  window->setGeometry(screen);
  showWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownFrame(*window) == screen; }, kAnswerWait));
  QSignalSpy failedExit(window.get(), &BrowserWindow::didFailToExitFullScreen);
  QSignalSpy exited(window.get(), &BrowserWindow::didExitFullScreen);
  const auto served = [&](const std::function<bool()>& condition) { return servedUntil(manager, condition); };
  EXPECT_FALSE(window->isFullScreenMode()) << "covering the screen is not full screen";
  window->toggleFullScreen();
  ASSERT_TRUE(served([&] { return window->isFullScreenMode(); }));

  // The manager holds on to full screen until the window gives up.
  manager.dropNext = std::numeric_limits<int>::max();
  window->setFullScreenAnswerBound(kUnansweredBound);
  window->toggleFullScreen();
  ASSERT_TRUE(served([&] { return failedExit.count() == 1; }));
  EXPECT_TRUE(window->isFullScreenMode());
  EXPECT_EQ(exited.count(), 0);

  // Then it lets go, with nothing asked any more and nothing to move.
  manager.dropNext = 0;
  manager.setFullScreen(nativeWindow(*window), false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isFullScreenMode(); }, kAnswerWait));
  EXPECT_EQ(exited.count(), 1);
  EXPECT_EQ(window->geometry(), screen);
}

// A manager that does not allow the window full screen refuses it then and
// there: nothing is asked of it, and no bound is waited for.
TEST_F(BrowserWindowTest, UnderAManagerThatDoesNotAllowFullScreenTheRequestFailsAtOnce) {
  CountedManager counted(true);
  if (!counted.manager) GTEST_SKIP() << "needs an X server without a window manager";
  FakeWindowManager& manager = *counted.manager;
  showWindow();
  QSignalSpy failedEnter(window.get(), &BrowserWindow::didFailToEnterFullScreen);
  window->setFullScreenAnswerBound(std::chrono::hours(1));
  manager.allow(nativeWindow(*window), false);
  window->toggleFullScreen();
  EXPECT_EQ(failedEnter.count(), 1);
  EXPECT_FALSE(window->windowState().testFlag(Qt::WindowFullScreen)) << "nothing was asked";

  manager.allow(nativeWindow(*window), true);
  window->toggleFullScreen();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        manager.serve();
        return window->isFullScreenMode();
      },
      kAnswerWait));
  EXPECT_EQ(failedEnter.count(), 1);
}
#endif

TEST_F(BrowserWindowTest, FullScreenEnteredElsewhereIsAnnouncedToo) {
  showWindow();
  QSignalSpy will(window.get(), &BrowserWindow::willEnterFullScreen);
  QSignalSpy did(window.get(), &BrowserWindow::didEnterFullScreen);
  window->showFullScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return did.count() == 1; }, kAnswerWait));
  EXPECT_EQ(will.count(), 1);
  window->toggleFullScreen();
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->geometry() == kStart; }, kAnswerWait))
      << testing::PrintToString(window->geometry());
}

TEST_F(BrowserWindowTest, TheFullScreenChromeSitsAboveTheRootOnceAndGoesOnLeaving) {
  showWindow();
  QSignalSpy published(&window->chromeState(), &BrowserWindowState::fullScreenChanged);
  QPointer<QWidget> first = new QWidget;
  QPointer<QWidget> second = new QWidget;
  window->installFullScreenChrome(first);
  window->installFullScreenChrome(second);
  window->installFullScreenChrome(first);
  window->setFullScreenLayout(true);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window->fullScreenChrome(), first.data());
  EXPECT_TRUE(first);
  EXPECT_FALSE(second) << "the second chrome is not kept";
  EXPECT_TRUE(window->chromeState().isFullScreen());
  ASSERT_EQ(published.count(), 1);
  EXPECT_TRUE(published.at(0).at(0).toBool());
  EXPECT_EQ(first->geometry(), QRect(0, 0, kStart.width(), BrowserWindow::kFullScreenChromeHeight));
  EXPECT_EQ(root->geometry(), QRect(0, 84, kStart.width(), kStart.height() - 84));

  window->setFullScreenLayout(false);
  EXPECT_EQ(window->fullScreenChrome(), nullptr);
  EXPECT_FALSE(window->chromeState().isFullScreen());
  ASSERT_TRUE(first) << "deleted later, not inside a caller that may be the chrome itself";
  EXPECT_FALSE(first->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first);
  EXPECT_EQ(root->geometry(), QRect(QPoint(0, 0), kStart.size()));

  QPointer<QWidget> fresh = new QWidget;
  window->installFullScreenChrome(fresh);
  EXPECT_EQ(window->fullScreenChrome(), fresh.data());
}

TEST_F(BrowserWindowTest, APressWhileAPopoverIsOpenOnlyClosesIt) {
  showWindow();
  bool open = false;
  int dismissals = 0;
  window->dismissTransientUI = [&] {
    ++dismissals;
    return std::exchange(open, false);
  };
  const QPoint inside(300, 200);
  QTest::mouseClick(handle(), Qt::LeftButton, {}, inside);
  EXPECT_EQ(root->presses, 1) << "no popover open: the press reaches the view";
  EXPECT_EQ(dismissals, 1);

  open = true;
  QTest::mouseClick(handle(), Qt::LeftButton, {}, inside);
  EXPECT_EQ(root->presses, 1) << "the press that closes the popover is consumed";
  EXPECT_FALSE(open);

  open = true;
  QTest::mouseClick(handle(), Qt::RightButton, {}, inside);
  EXPECT_EQ(root->presses, 1);
  EXPECT_FALSE(open);

  open = true;
  QTest::mouseClick(handle(), Qt::MiddleButton, {}, inside);
  EXPECT_EQ(root->presses, 2) << "only left and right presses close the popover";
  EXPECT_TRUE(open);
}

TEST_F(BrowserWindowTest, PressesInOtherWindowsAreNotItsConcern) {
  showWindow();
  int dismissals = 0;
  window->dismissTransientUI = [&] {
    ++dismissals;
    return true;
  };
  BrowserWindow other;
  auto* otherRoot = new PressRecorder;
  other.installBrowserContent(otherRoot);
  other.setGeometry(200, 200, 400, 300);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(other.windowHandle(), kAnswerWait));
  QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, QPoint(200, 150));
  EXPECT_EQ(dismissals, 0);
  EXPECT_EQ(otherRoot->presses, 1);
}

TEST_F(BrowserWindowTest, EdgesShowResizeCursorsOutsideFullScreenAndMaximise) {
  showWindow();
  QTest::mouseMove(handle(), QPoint(300, 200));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  QTest::mouseMove(handle(), QPoint(1, 200));
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
  QTest::mouseMove(handle(), QPoint(598, 398));
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeFDiagCursor);
  QTest::mouseMove(handle(), QPoint(300, 200));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  QTest::mouseMove(handle(), QPoint(300, 1));
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeVerCursor);
  window->hide();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "hiding ends the edge cursor";

  showWindow();
  window->toggleMaximize(false);
  QTest::mouseMove(handle(), QPoint(1, 200));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "a maximised window does not resize from its edges";
  window->toggleMaximize(false);
  window->toggleFullScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isFullScreenMode(); }, kAnswerWait));
  QTest::mouseMove(handle(), QPoint(1, 200));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "nor does a window in full screen";
  window->toggleFullScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isFullScreenMode() && window->geometry() == kStart; },
                              kAnswerWait));
}

// Neither the offscreen platform nor an X server without a window manager
// takes a resize from an edge: the window follows the pointer itself, and the
// press never reaches the view below the edge.
TEST_F(BrowserWindowTest, AnEdgeNoWindowManagerTakesResizesTheWindowItself) {
  struct Case {
    const char* what;
    QPoint press;  // in the window, at kStart (QTest takes (0, 0) for the centre)
    QPoint moved;
    QRect frame;
  };
  const std::vector<Case> cases{
      {"the bottom-right corner", QPoint(599, 399), QPoint(100, 50), QRect(100, 120, 700, 450)},
      {"the top-left corner", QPoint(1, 1), QPoint(-20, -30), QRect(80, 90, 620, 430)},
      {"the right side, down to the minimum", QPoint(598, 200), QPoint(-300, 40), QRect(100, 120, 500, 400)},
      {"the bottom-right corner, up to the area's sides", QPoint(599, 399), QPoint(900, 900),
       QRect(100, 120, 900, 610)},
      {"the top side, up to the area's top", QPoint(300, 1), QPoint(0, -200), QRect(100, 30, 600, 490)},
  };
  int presses = 0;
  for (const Case& c : cases) {
    // A window of its own for each case: an X server reports the frames a
    // window asked for some loop turns later, one after the other.
    window = std::make_unique<BrowserWindow>();
    root = new PressRecorder;
    window->installBrowserContent(root);
    window->setScreenArea([this](const BrowserWindow&) { return std::optional<QRect>(area); });
    window->setMinimumSize(500, 300);
    window->setGeometry(kStart);
    showWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownFrame(*window) == kStart; }, kAnswerWait)) << c.what;
    QTest::mousePress(handle(), Qt::LeftButton, {}, c.press);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr) << c.what;
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(),
              WindowGeometry::resizeCursor(WindowGeometry::resizeEdges(kStart.size(), c.press)))
        << c.what;
    QTest::mouseMove(handle(), c.press + c.moved);
    EXPECT_EQ(window->geometry(), c.frame) << c.what;
    // The server shows it too (a window only learns it later).
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownFrame(*window) == c.frame; }, kAnswerWait))
        << c.what << ": " << testing::PrintToString(shownFrame(*window));
    const QPoint releasedAt = c.press + c.moved - (c.frame.topLeft() - kStart.topLeft());
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, releasedAt);
    QTest::mouseMove(handle(), QPoint(250, 250));
    EXPECT_EQ(window->geometry(), c.frame) << c.what << ": the release ends the resize";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << c.what;
    presses += root->presses;
  }
  EXPECT_EQ(presses, 0) << "no press on an edge reached the view";
  QTest::mouseClick(handle(), Qt::LeftButton, {}, QPoint(250, 250));
  EXPECT_EQ(root->presses, 1);
}

TEST_F(BrowserWindowTest, ReportsActivationAndClosing) {
  QSignalSpy active(window.get(), &BrowserWindow::becameActive);
  QSignalSpy closing(window.get(), &BrowserWindow::willClose);
  showWindow();
  // A window system without a window manager activates only on request.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 10000));
  EXPECT_GE(active.count(), 1);
  EXPECT_EQ(window->dialogParent(), window.get());
  window->performClose();
  EXPECT_EQ(closing.count(), 1);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(BrowserWindowTest, AnEdgeSetsTheWindowApartExactlyWhereNothingComposites) {
  // A content of one colour to the last pixel, so that the edge shows as the
  // only other colour.
  root->setAutoFillBackground(true);
  QPalette palette = root->palette();
  palette.setColor(QPalette::Window, QColor(0xE1, 0xE1, 0xE1));
  root->setPalette(palette);
  const QRgb content = qRgb(0xE1, 0xE1, 0xE1);
  const auto pixels = [&] {
    const QImage image = window->grab().toImage();
    return std::vector<QRgb>{image.pixel(0, 0), image.pixel(image.width() - 1, image.height() / 2),
                             image.pixel(image.width() / 2, image.height() - 1), image.pixel(1, 1)};
  };
  // Each show asks the window system again.
  for (bool composites : {false, true, false}) {
    WindowCompositing::setOverride(composites);
    showWindow();
    EXPECT_EQ(window->hasEdge(), !composites);
    const std::vector<QRgb> found = pixels();
    for (size_t i = 0; i < 3; ++i) {
      if (composites) {
        EXPECT_EQ(found[i], content) << "no edge at " << i;
      } else {
        EXPECT_NE(found[i], content) << "an edge at " << i;
      }
    }
    EXPECT_EQ(found[3], content) << "the edge is one point wide";
    window->hide();
  }
  // Presses reach the content through the edge, where it lies over no
  // resize zone: in a maximised window. (Once the X server has shown the
  // frame; a window that changed its frame before learns each one late.)
  showWindow();
  ASSERT_TRUE(window->hasEdge());
  window->toggleMaximize(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownFrame(*window) == kArea && window->isZoomed(); }, kAnswerWait));
  QTest::mouseClick(handle(), Qt::LeftButton, {}, QPoint(0, 200));
  EXPECT_EQ(root->presses, 1);
}

TEST_F(BrowserWindowTest, AFullScreenWindowHasNoEdge) {
  WindowCompositing::setOverride(false);
  showWindow();
  window->setFullScreenLayout(true);
  window->showFullScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isFullScreenMode(); }, kAnswerWait));
  EXPECT_FALSE(window->hasEdge()) << "nothing lies beside a full-screen window";
  window->showNormal();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isFullScreenMode(); }, kAnswerWait));
  EXPECT_TRUE(window->hasEdge());
}

// The window on the screens the platform really has, with no area injected:
// the unit tests' offscreen screen of 800 x 600, and the two scaled screens
// of kivo_frame_test:BrowserWindowScreens_scaled. The window asks for the
// browser's minimum and opens at its size; on each screen, the minimum fits
// in the screen's available area and a maximise covers that area.
TEST(BrowserWindowScreens, TheMinimumFollowsTheWindowFromScreenToScreen) {
  QList<QScreen*> screens = QGuiApplication::screens();
  ASSERT_FALSE(screens.isEmpty());
  // From the first screen to each other one and back.
  for (qsizetype index = screens.size() - 2; index >= 0; --index) screens.append(screens.at(index));
  BrowserWindow window;
  window.installBrowserContent(new QWidget);
  window.setMinimumSize(900, 600);
  window.setGeometry(QRect(screens.first()->availableGeometry().topLeft(), QSize(1200, 810)));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.windowHandle(), kAnswerWait));
  for (QScreen* screen : std::as_const(screens)) {
    const QRect area = screen->availableGeometry();
    const std::string name = screen->name().toStdString();
    if (window.screen() != screen) {
      window.move(area.topLeft());
      ASSERT_TRUE(QTest::qWaitFor([&] { return window.screen() == screen; }, kAnswerWait)) << name;
    }
    EXPECT_EQ(window.minimumSize(), QSize(900, 600).boundedTo(area.size())) << name;
    window.toggleMaximize(false);
    EXPECT_EQ(window.geometry(), area) << name;
    window.toggleMaximize(false);
  }
}

// What the X server shows of a second window cascaded over the first, on a
// screen without a compositing manager: both show the same tab-row colour,
// and only the second window's edge sets it apart.
TEST(BrowserWindowX11, ASecondWindowsEdgeDiffersFromWhatLiesBesideIt) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "not on X11";
  ASSERT_FALSE(WindowCompositing::composites()) << "the server runs without a compositing manager";
  const QColor row(0xE1, 0xE1, 0xE1);
  const auto makeWindow = [&](const QRect& frame) {
    auto window = std::make_unique<BrowserWindow>();
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, row);
    content->setPalette(palette);
    window->installBrowserContent(content);
    window->setGeometry(frame);
    window->show();
    return window;
  };
  const QRect firstFrame(100, 100, 900, 600);
  const QRect secondFrame = firstFrame.translated(22, 22);
  std::unique_ptr<BrowserWindow> first = makeWindow(firstFrame);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(first.get(), kAnswerWait));
  std::unique_ptr<BrowserWindow> second = makeWindow(secondFrame);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(second.get(), kAnswerWait));
  EXPECT_TRUE(second->hasEdge());

  QImage screen;
  const auto at = [&](int x, int y) { return screen.pixelColor(x, y).rgb(); };
  // Both windows have painted once the row's colour shows inside each.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return at(firstFrame.x() + 10, firstFrame.y() + 10) == row.rgb() &&
               at(secondFrame.x() + 10, secondFrame.y() + 10) == row.rgb();
      },
      kAnswerWait));
  // The second window's left and top edges against the first window's row
  // just beside them.
  const int y = secondFrame.y() + 40;
  const int x = secondFrame.x() + 300;
  EXPECT_EQ(at(secondFrame.x() - 1, y), row.rgb());
  EXPECT_NE(at(secondFrame.x(), y), at(secondFrame.x() - 1, y)) << "left edge";
  EXPECT_EQ(at(x, secondFrame.y() - 1), row.rgb());
  EXPECT_NE(at(x, secondFrame.y()), at(x, secondFrame.y() - 1)) << "top edge";
}

}  // namespace
