#include "kit/window_focus.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "kit/kit_test_support.h"
#include "platform/window_manager.h"

#ifdef KIVO_HAVE_XCB
#include <xcb/xcb.h>

#include "platform/testing/announced_window_manager.h"
#include "platform/x11_server.h"

namespace {

// A window manager of the test's own on an X server that has none (the _x11
// entry), on a connection of its own: it announces itself as a manager of
// the desktop's convention that activates windows and estimates frames, and
// it carries out the application's requests as it reads them, dropping as
// many activations as it is told to. It hears the requests without taking
// over the screen, so windows map as on plain X.
class DroppingManager : public AnnouncedWindowManager {
public:
  DroppingManager()
      : AnnouncedWindowManager({"_NET_ACTIVE_WINDOW", "_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS"}),
        m_activate(atom("_NET_ACTIVE_WINDOW")),
        m_estimate(atom("_NET_REQUEST_FRAME_EXTENTS")),
        m_extents(atom("_NET_FRAME_EXTENTS")) {}
  ~DroppingManager() {
    if (ready() && m_other != XCB_NONE) xcb_destroy_window(m_connection, m_other);
  }

  bool ready() const { return connected(); }

  // Drops the next `count` activations.
  void dropNext(int count) { m_toDrop = count; }
  int activationsRead() const { return m_activations; }

  // Puts the keyboard on nothing, as a manager that gives it to no client.
  void focusNothing() {
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_NONE, XCB_CURRENT_TIME);
    sync();
  }
  // Puts the keyboard on a window of another program, as a person's click
  // there does; the window is its own.
  void focusAnotherProgram() {
    m_other = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_other, m_root, 1200, 700, 200, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(m_connection, m_other);
    sync();
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, m_other, XCB_CURRENT_TIME);
    sync();
  }
  xcb_window_t anotherProgram() const { return m_other; }

  // Reads and carries out what the application sent so far.
  void work() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
      if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (message->type == m_activate) activate(message->window);
        if (message->type == m_estimate) {
          const uint32_t none[4] = {0, 0, 0, 0};
          xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, message->window, m_extents, XCB_ATOM_CARDINAL,
                              32, 4, none);
        }
      }
      std::free(event);
    }
    xcb_flush(m_connection);
  }

private:
  void activate(xcb_window_t window) {
    ++m_activations;
    if (m_toDrop > 0) {
      --m_toDrop;
      return;
    }
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
  }
  xcb_window_t m_other = XCB_NONE;
  xcb_atom_t m_activate;
  xcb_atom_t m_estimate;
  xcb_atom_t m_extents;
  int m_toDrop = 0;
  int m_activations = 0;
};

// Counts the changes to the root window's list of what the window manager
// supports as they reach the application, which reads the list again on each.
class SupportedListChanges final : public QAbstractNativeEventFilter {
public:
  SupportedListChanges() {
    xcb_connection_t* connection = X11Server::connection();
    m_root = X11Server::rootWindow(connection);
    m_supported = X11Server::existingAtom(connection, "_NET_SUPPORTED");
    qGuiApp->installNativeEventFilter(this);
  }
  ~SupportedListChanges() override { qGuiApp->removeNativeEventFilter(this); }
  SupportedListChanges(const SupportedListChanges&) = delete;
  SupportedListChanges& operator=(const SupportedListChanges&) = delete;

  int count = 0;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (change->window == m_root && change->atom == m_supported) ++count;
    return false;
  }

private:
  xcb_window_t m_root = XCB_NONE;
  xcb_atom_t m_supported = XCB_ATOM_NONE;
};

struct DroppedCase {
  const char* name;
  int dropped;           // activations the manager drops
  bool otherProgram;     // the keyboard is on another program's window, not on nothing
  bool windowGetsIt;     // the window has the keyboard in the end
  int activations;       // requests the manager reads
};

// The window takes the keyboard back after the keyboard went nowhere, under
// a window manager that drops its requests: it asks again once the manager
// has read a request and the keyboard is on nothing, a few times at most,
// and never takes the keyboard back from another program's window.
TEST(WindowFocusReturn, AsksAgainWhileTheManagerDropsTheRequestAndTheKeyboardIsNowhere) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
  if (WindowManager::runs().value_or(true)) GTEST_SKIP() << "needs an X server without a window manager";
  const DroppedCase cases[] = {
      {"none dropped", 0, false, true, 1},
      {"the first dropped", 1, false, true, 2},
      {"three dropped", 3, false, true, 4},
      {"every one dropped", 100, false, false, 4},
      {"another program has it", 1, true, false, 1},
  };
  for (const DroppedCase& at : cases) {
    SCOPED_TRACE(at.name);
    std::unique_ptr<QWidget> window = KitTest::window();
    ASSERT_TRUE(KitTest::waitUntilActive(window.get()));
    SupportedListChanges changes;
    auto manager = std::make_unique<DroppingManager>();
    ASSERT_TRUE(manager->ready());
    // The application asks the manager to activate its windows from the
    // moment it has heard of the manager's list.
    ASSERT_TRUE(runEventsUntil([&] { return changes.count >= 1; }, KitTest::kHangBound))
        << "the application sees the manager";
    ASSERT_TRUE(WindowManager::movesKeyboardAndStacks());
    if (at.otherProgram) {
      manager->focusAnotherProgram();
    } else {
      manager->focusNothing();
    }
    manager->dropNext(at.dropped);
    QWindow* handle = window->windowHandle();
    WindowFocus::returnKeyboardTo(handle);
    ASSERT_TRUE(runEventsUntil(
        [&] {
          manager->work();
          return !WindowFocus::returningKeyboard();
        },
        KitTest::kHangBound))
        << "the return ended";
    EXPECT_EQ(manager->activationsRead(), at.activations);
    const std::uint32_t focus = X11Server::inputFocus(X11Server::connection());
    EXPECT_EQ(focus == handle->winId(), at.windowGetsIt);
    if (at.windowGetsIt) {
      // The application learns it too, whether it hears the keyboard arrive
      // or its own wait for that ends first.
      EXPECT_TRUE(runEventsUntil(
          [&] {
            manager->work();
            return QGuiApplication::focusWindow() == handle && window->isActiveWindow();
          },
          KitTest::kHangBound))
          << "the application counts the window active";
      EXPECT_EQ(manager->activationsRead(), at.activations) << "telling the application asks the manager nothing";
    }
    if (at.otherProgram) {
      EXPECT_EQ(focus, manager->anotherProgram()) << "the other program keeps it";
    }
    // The next case starts without a manager, as the application hears.
    manager.reset();
    ASSERT_TRUE(runEventsUntil([&] { return changes.count >= 2; }, KitTest::kHangBound));
  }
}

}  // namespace
#endif
