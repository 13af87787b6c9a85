/*
 * Tests the WindowManager functions that decide whether full screen is left to the window system.
 * The first case checks the rule against a table and the answers on the offscreen platform. The
 * X11 cases pretend to be a window manager by writing the desktop convention's properties on the
 * root window and on windows of their own, then read the answers back. WindowManager::runs()
 * follows the server a loop turn or more later, so those checks poll with runEventsUntil, while
 * x11FullScreenManager(), heldFullScreen() and refusesFullScreen() are checked straight after a
 * flush. Each fixture case starts and ends with no manager counted.
 */
#include "platform/window_manager.h"

#include <QByteArray>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "platform/event_wait.h"

#ifdef KIVO_HAVE_XCB
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <memory>
#endif

namespace {

// The rule depends on the platform name and on whether a manager is known to run, so it is tested
// without any server.
TEST(WindowManager, RuleLeavesFullScreenToTheWindowSystemExceptOnPlainX) {
  struct Case {
    const char* platform;
    std::optional<bool> managerRuns;
    bool carriesOut;
  };
  // Only on xcb can a known absent manager turn the answer false. An unknown answer (nullopt)
  // still counts as carried out there, and the other platforms always carry it out.
  const std::vector<Case> cases{
      {"xcb", true, true},          {"xcb", false, false},          {"xcb", std::nullopt, true},
      {"offscreen", std::nullopt, true}, {"offscreen", false, true}, {"wayland", std::nullopt, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowManager::carriesOutFullScreenRule(QString::fromLatin1(c.platform), c.managerRuns), c.carriesOut)
        << c.platform << " " << (c.managerRuns ? (*c.managerRuns ? "manager" : "no manager") : "no answer");
  }
  // On offscreen there is no X connection, so the live functions must fall back: nothing is known
  // of a manager, and the rule then says full screen is carried out.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    EXPECT_EQ(WindowManager::x11FullScreenManager(), std::nullopt);
    EXPECT_EQ(WindowManager::runs(), std::nullopt);
    EXPECT_TRUE(WindowManager::carriesOutFullScreen());
  }
}

#ifdef KIVO_HAVE_XCB
// Runs on an X server without a window manager (the _x11 entry): the test
// announces a window manager on the root window itself, in the ways a real
// one does and in ways that do not count, and takes it back.
class WindowManagerX11 : public testing::Test {
protected:
  void SetUp() override {
    // nativeInterface returns null off X11, which makes the case skip rather than fail.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    connection = x11 ? x11->connection() : nullptr;
    if (!connection) GTEST_SKIP() << "not running on X11";
    // The fixture writes on the root of the first screen the server lists.
    root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    check = atom("_NET_SUPPORTING_WM_CHECK");
    supported = atom("_NET_SUPPORTED");
    // The X11 cases must start with no manager. Announcing one on a server that already has a real
    // one would prove nothing.
    ASSERT_EQ(WindowManager::x11FullScreenManager(), false) << "the server runs without a window manager";
  }
  void TearDown() override {
    if (!connection) return;
    xcb_delete_property(connection, root, check);
    xcb_delete_property(connection, root, supported);
    if (checkWindow != XCB_NONE) xcb_destroy_window(connection, checkWindow);
    xcb_flush(connection);
    // The next case starts where no manager counts.
    EXPECT_TRUE(runEventsUntil([] { return WindowManager::runs() != true; }, std::chrono::minutes(2)));
  }

  // only_if_exists is 0, so the atom is made if the server lacks it. The reply is malloc'd by xcb
  // and freed by free, and a failed request yields XCB_ATOM_NONE.
  xcb_atom_t atom(const char* name) {
    const QByteArray text(name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 0, static_cast<uint16_t>(text.size()), text.constData()),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  }
  void setWindowProperty(xcb_window_t on, xcb_window_t value) {
    // Replaces the check property on `on` with one 32-bit WINDOW item.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, on, check, XCB_ATOM_WINDOW, 32, 1, &value);
  }
  void setSupported(const std::vector<xcb_atom_t>& states) {
    // Replaces the root's supported list, so an item left out of `states` is no longer listed.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, supported, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
  }
  // A check window naming itself, named by the root.
  void announce() {
    checkWindow = xcb_generate_id(connection);
    // An input-only 1x1 window at -1,-1 without a border. It only has to exist and carry a
    // property.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, checkWindow, root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // Both links are needed: the root must name the check window, and the check window must name
    // itself. The later steps of the second case break each link in turn.
    setWindowProperty(checkWindow, checkWindow);
    setWindowProperty(root, checkWindow);
  }

  xcb_connection_t* connection = nullptr;
  xcb_window_t root = XCB_NONE;
  xcb_window_t checkWindow = XCB_NONE;
  xcb_atom_t check = XCB_ATOM_NONE;
  xcb_atom_t supported = XCB_ATOM_NONE;
};

TEST_F(WindowManagerX11, OnlyARunningManagerThatListsFullScreenCarriesItOut) {
  // The answer follows what the server reports, a loop turn or more after
  // the change.
  const auto runsSoon = [](bool runs) {
    return runEventsUntil([&] { return WindowManager::runs() == runs; }, std::chrono::minutes(2));
  };
  const xcb_atom_t fullScreen = atom("_NET_WM_STATE_FULLSCREEN");
  const xcb_atom_t above = atom("_NET_WM_STATE_ABOVE");
  // A supported list alone, with no check window, must not count as a manager. runs() was already
  // false, so no waiting is needed.
  setSupported({above, fullScreen});
  xcb_flush(connection);
  EXPECT_EQ(WindowManager::x11FullScreenManager(), false) << "a list without a manager's check window";
  EXPECT_EQ(WindowManager::runs(), false);

  announce();
  xcb_flush(connection);
  // runs() changes only once the property events have been read, hence the wait.
  EXPECT_TRUE(runsSoon(true));
  EXPECT_EQ(WindowManager::x11FullScreenManager(), true);
  EXPECT_TRUE(WindowManager::carriesOutFullScreen());

  // Dropping full screen from the list changes x11FullScreenManager() right away, but the manager
  // still runs.
  setSupported({above});
  xcb_flush(connection);
  EXPECT_EQ(WindowManager::x11FullScreenManager(), false) << "a manager that does not list full screen";
  EXPECT_EQ(WindowManager::runs(), true) << "runs all the same";

  setSupported({above, fullScreen});
  // The check window now names the root instead of itself, so the manager stops counting even
  // though full screen is listed again.
  setWindowProperty(checkWindow, root);
  xcb_flush(connection);
  EXPECT_TRUE(runsSoon(false)) << "a check window that does not name itself";
  EXPECT_EQ(WindowManager::x11FullScreenManager(), false);

  // A manager comes back, then goes away and leaves its properties behind.
  setWindowProperty(checkWindow, checkWindow);
  xcb_flush(connection);
  EXPECT_TRUE(runsSoon(true));
  // Destroying the check window leaves the root naming a window that is gone. That must read as no
  // manager, and then on xcb the rule gives false.
  xcb_destroy_window(connection, checkWindow);
  checkWindow = XCB_NONE;
  xcb_flush(connection);
  EXPECT_TRUE(runsSoon(false));
  EXPECT_EQ(WindowManager::x11FullScreenManager(), false);
  EXPECT_FALSE(WindowManager::carriesOutFullScreen());
}

// What the manager holds of a window, and whether it refuses the window
// full screen, are read from the server: a window of the test's own stands
// for the application's, and the test sets what a manager would.
TEST_F(WindowManagerX11, AWindowsStateAndAllowedActionsAreTheManagers) {
  // A 10x10 input-output window stands for the application's window. It is never mapped, and it is
  // destroyed at the end.
  const xcb_window_t window = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_atom_t state = atom("_NET_WM_STATE");
  const xcb_atom_t fullScreen = atom("_NET_WM_STATE_FULLSCREEN");
  const xcb_atom_t allowed = atom("_NET_WM_ALLOWED_ACTIONS");
  const xcb_atom_t fullScreenAction = atom("_NET_WM_ACTION_FULLSCREEN");
  const xcb_atom_t moveAction = atom("_NET_WM_ACTION_MOVE");
  const auto setAtoms = [&](xcb_atom_t property, const std::vector<xcb_atom_t>& atoms) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
    xcb_flush(connection);
  };
  setAtoms(state, {fullScreen});
  setAtoms(allowed, {moveAction});
  // With no manager, the window's own _NET_WM_STATE is not believed, and askFullScreen has nobody
  // to send the request to.
  EXPECT_EQ(WindowManager::heldFullScreen(window), std::nullopt) << "no manager: the window's own state counts";
  EXPECT_FALSE(WindowManager::refusesFullScreen(window));
  EXPECT_FALSE(WindowManager::askFullScreen(window, true)) << "nobody to ask";

  setSupported({state, fullScreen});
  announce();
  xcb_flush(connection);
  // ASSERT, because every later check assumes a running manager that lists full screen.
  ASSERT_TRUE(runEventsUntil([] { return WindowManager::runs() == true; }, std::chrono::minutes(2)));
  EXPECT_EQ(WindowManager::heldFullScreen(window), true);
  setAtoms(state, {atom("_NET_WM_STATE_ABOVE")});
  // heldFullScreen reads the state property on each call, so replacing it with ABOVE turns the
  // answer false at once.
  EXPECT_EQ(WindowManager::heldFullScreen(window), false);
  EXPECT_FALSE(WindowManager::refusesFullScreen(window)) << "the manager does not say it lists allowed actions";

  struct Case {
    const char* what;
    std::optional<std::vector<xcb_atom_t>> actions;
    bool refuses;
  };
  // Listing _NET_WM_ALLOWED_ACTIONS makes the window's allowed actions count. The property is
  // deleted first so that the first case sees no list at all.
  setSupported({state, fullScreen, allowed});
  xcb_delete_property(connection, window, allowed);
  for (const Case& c : std::vector<Case>{{"no list yet", std::nullopt, false},
                                         {"full screen not allowed", std::vector<xcb_atom_t>{moveAction}, true},
                                         {"full screen allowed", std::vector<xcb_atom_t>{moveAction, fullScreenAction},
                                          false}}) {
    // Each case's list stays in place for the next one. Full screen is refused only when a list
    // exists and lacks _NET_WM_ACTION_FULLSCREEN.
    if (c.actions) setAtoms(allowed, *c.actions);
    EXPECT_EQ(WindowManager::refusesFullScreen(window), c.refuses) << c.what;
  }
  EXPECT_TRUE(WindowManager::askFullScreen(window, true));
  xcb_destroy_window(connection, window);
  xcb_flush(connection);
}

TEST_F(WindowManagerX11, OnlyAChangeOfTheWindowStateIsReported) {
  // Zero-filled events with only the fields the filter reads set.
  xcb_property_notify_event_t change{};
  change.response_type = XCB_PROPERTY_NOTIFY;
  change.atom = atom("_NET_WM_STATE");
  EXPECT_TRUE(WindowManager::reportsStateChange("xcb_generic_event_t", &change));
  // The event-type name must be xcb's. The same bytes under another platform's name are not read.
  EXPECT_FALSE(WindowManager::reportsStateChange("windows_generic_MSG", &change));
  change.atom = atom("_NET_WM_NAME");
  EXPECT_FALSE(WindowManager::reportsStateChange("xcb_generic_event_t", &change));
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.type = atom("_NET_WM_STATE");
  // A client message about _NET_WM_STATE is a request, not a change of the property, so only a
  // PropertyNotify counts.
  EXPECT_FALSE(WindowManager::reportsStateChange("xcb_generic_event_t", &message));
}
#endif

}  // namespace
