// Where the keyboard is, as the window system and the application both see
// it, keys typed there as a person types them, and a click as a person
// clicks. On X11 all go through the X server: the window with its input
// focus, key events it delivers to that window, so that a key typed while
// the focus sits on the root window reaches nothing, as on a real desktop,
// and a click made with the server's test extension (XTEST), which moves the
// pointer and presses its button as the mouse does, so that the server
// delivers it to the window under the pointer with the server's own time,
// and a window manager sees it as it sees a person's. Elsewhere (offscreen)
// the application's focus window and its own event injection stand for
// them. Test code only; a test binary that includes this on X11 links the X
// client library (KIVO_HAVE_XCB). Main thread.
#pragma once

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#ifdef KIVO_HAVE_XCB
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/x11_server.h"
#endif

namespace WindowKeyboard {

#ifdef KIVO_HAVE_XCB
// The key code that types `keysym` without modifiers other than Shift; 0
// when the keyboard has none.
inline xcb_keycode_t keyCode(xcb_connection_t* connection, uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
      xcb_get_keyboard_mapping_reply(
          connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<uint8_t>(count)), nullptr),
      &std::free);
  if (!mapping) return 0;
  const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
  const int perCode = mapping->keysyms_per_keycode;
  for (int code = 0; code < count; ++code) {
    for (int level = 0; level < std::min(perCode, 2); ++level) {
      if (symbols[code * perCode + level] == keysym) return static_cast<xcb_keycode_t>(setup->min_keycode + code);
    }
  }
  return 0;
}

// Asks the server's test extension (XTEST) for an input event of `kind`
// (a motion, a button press or release) as the pointer device makes it: the
// pointer moves to (x, y) on `root`, or button `detail` goes down or up
// where the pointer is. False when the server has no such extension.
inline bool fakeInput(xcb_connection_t* connection, uint8_t kind, uint8_t detail, xcb_window_t root, int16_t x,
                      int16_t y) {
  static xcb_extension_t extension = {"XTEST", 0};
  const xcb_query_extension_reply_t* present = xcb_get_extension_data(connection, &extension);
  if (!present || !present->present) return false;
  // The extension's FakeInput request (minor opcode 2), 36 bytes; xcb
  // writes the major opcode and the length.
  struct {
    uint8_t majorOpcode;
    uint8_t minorOpcode;
    uint16_t length;
    uint8_t type;
    uint8_t detail;
    uint8_t pad0[2];
    uint32_t time;
    uint32_t root;
    uint8_t pad1[8];
    int16_t rootX;
    int16_t rootY;
    uint8_t pad2[7];
    uint8_t deviceId;
  } request{};
  static_assert(sizeof(request) == 36);
  request.type = kind;
  request.detail = detail;
  request.time = XCB_CURRENT_TIME;  // at once
  request.root = root;
  request.rootX = x;
  request.rootY = y;
  xcb_protocol_request_t protocol{};
  protocol.count = 1;
  protocol.ext = &extension;
  protocol.opcode = 2;
  protocol.isvoid = 1;
  // xcb_send_request uses the two parts before the request's own.
  iovec parts[3]{};
  parts[2].iov_base = &request;
  parts[2].iov_len = sizeof(request);
  xcb_send_request(connection, 0, parts + 2, &protocol);
  return true;
}

// The X keysym of the keys the tests type: letters, Escape, Return, Delete,
// Tab (with Shift, the backward Tab).
inline uint32_t keysym(Qt::Key key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'a' + static_cast<uint32_t>(key - Qt::Key_A);
  if (key == Qt::Key_Escape) return 0xff1b;
  if (key == Qt::Key_Tab) return 0xff09;
  if (key == Qt::Key_Return) return 0xff0d;
  if (key == Qt::Key_Delete) return 0xffff;
  return 0;
}
#endif

// The top-level window of this application with the keyboard; null when
// none has it (it is on the root window, or with another client). On X11
// the window with the server's input focus once the application has learned
// that it has it, as it learns it before a person's next key or click: the
// server moves the focus at once, and the application hears of it a little
// later. A step that does not go through the server (a window closed by a
// call, a click that the application sorts by the window it thinks has the
// keyboard) waits for that, or it acts on what the application does not
// know yet.
inline QWindow* focusWindow() {
#ifdef KIVO_HAVE_XCB
  if (xcb_connection_t* connection = X11Server::connection()) {
    const xcb_window_t focused = X11Server::inputFocus(connection);
    if (focused == XCB_NONE) return nullptr;
    QWindow* known = QGuiApplication::focusWindow();
    return known && known->handle() && known->winId() == focused ? known : nullptr;
  }
#endif
  return QGuiApplication::focusWindow();
}

// Presses and releases `key` with `modifiers` (Control, Shift) where the
// keyboard is. False when the key could not be typed (no key code for it).
inline bool type(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
#ifdef KIVO_HAVE_XCB
  if (xcb_connection_t* connection = X11Server::connection()) {
    const xcb_keycode_t code = keyCode(connection, keysym(key));
    if (code == 0) return false;
    uint16_t state = 0;
    if (modifiers.testFlag(Qt::ControlModifier)) state |= XCB_MOD_MASK_CONTROL;
    if (modifiers.testFlag(Qt::ShiftModifier)) state |= XCB_MOD_MASK_SHIFT;
    // Sent to the window with the input focus, as the server sends a real
    // key; the root window gives it to no client.
    const xcb_window_t root = X11Server::rootWindow(connection);
    const xcb_window_t focused = X11Server::inputFocus(connection);
    for (const uint8_t kind : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
      xcb_key_press_event_t event{};
      event.response_type = kind;
      event.detail = code;
      event.time = XCB_CURRENT_TIME;
      event.root = root;
      event.event = focused == XCB_NONE ? root : focused;
      event.child = XCB_NONE;
      event.state = state;
      event.same_screen = 1;
      xcb_send_event(connection, 0, event.event, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    }
    xcb_flush(connection);
    return true;
  }
#endif
  QWindow* window = QGuiApplication::focusWindow();
  if (window) QTest::keyClick(window, key, modifiers);
  return true;
}

#ifdef KIVO_HAVE_XCB
// Notes a button's release reaching any window of the application from the
// X server, also one that a modal window blocks (which the application then
// drops). The application has handled whatever the server sent before it.
// The application hears of buttons through the input extension (XI2) where
// the server has it, else through the core protocol.
class ReleaseSeen final : public QAbstractNativeEventFilter {
public:
  explicit ReleaseSeen(xcb_connection_t* connection) {
    static constexpr char kInput[] = "XInputExtension";
    std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> input(
        xcb_query_extension_reply(connection, xcb_query_extension(connection, sizeof kInput - 1, kInput), nullptr),
        &std::free);
    if (input && input->present) m_inputOpcode = input->major_opcode;
  }

  bool seen = false;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t kind = event->response_type & 0x7f;
    if (kind == XCB_BUTTON_RELEASE) seen = true;
    if (kind == XCB_GE_GENERIC) {
      const auto* generic = static_cast<const xcb_ge_generic_event_t*>(message);
      // The input extension's button release (XI_ButtonRelease).
      constexpr uint16_t kInputButtonRelease = 5;
      if (m_inputOpcode >= 0 && generic->extension == m_inputOpcode && generic->event_type == kInputButtonRelease) {
        seen = true;
      }
    }
    return false;
  }

private:
  int m_inputOpcode = -1;
};
#endif

// Clicks the left button at `at` (in `window`'s coordinates) on the screen:
// on X11 whatever lies there takes the click, as from a person's mouse, so
// the point must show one of the application's windows, and it returns once
// the application has had the click, as a person's next key comes after the
// click has landed. A window manager acts on the press before the window
// has it (it may move the keyboard for it, and the application may move it
// on), so where the keyboard is is read after that. False when the click
// could not be made (a server without the test extension) or never reached
// the application.
inline bool click(QWindow* window, QPoint at) {
#ifdef KIVO_HAVE_XCB
  if (xcb_connection_t* connection = X11Server::connection()) {
    const QPoint global = window->mapToGlobal(at);
    const xcb_window_t root = X11Server::rootWindow(connection);
    const auto x = static_cast<int16_t>(global.x());
    const auto y = static_cast<int16_t>(global.y());
    ReleaseSeen release(connection);
    QCoreApplication::instance()->installNativeEventFilter(&release);
    const bool made = fakeInput(connection, XCB_MOTION_NOTIFY, 0, root, x, y) &&
                      fakeInput(connection, XCB_BUTTON_PRESS, 1, root, x, y) &&
                      fakeInput(connection, XCB_BUTTON_RELEASE, 1, root, x, y);
    xcb_flush(connection);
    // Bounded only against a hang.
    const bool landed = made && QTest::qWaitFor([&release] { return release.seen; }, 120'000);
    QCoreApplication::instance()->removeNativeEventFilter(&release);
    return landed;
  }
#endif
  QTest::mouseClick(window, Qt::LeftButton, {}, at);
  return true;
}

}  // namespace WindowKeyboard
