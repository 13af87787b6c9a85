// Where the keyboard is, as the window system sees it, keys typed there as a
// person types them, and a click as the window system delivers it. On X11
// all go through the X server: the window with its input focus, key events
// it delivers to that window, so that a key typed while the focus sits on
// the root window reaches nothing, as on a real desktop, and button events
// it delivers to the clicked window, which the application's X platform
// answers as it answers a person's click (a window that does not have the
// keyboard asks for it). Elsewhere (offscreen) the application's focus
// window and its own event injection stand for them. Test code only; a test
// binary that includes this on X11 links the X client library
// (KIVO_HAVE_XCB). Main thread.
#pragma once

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#ifdef KIVO_HAVE_XCB
#include <xcb/xcb.h>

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

// The X keysym of the keys the tests type: letters, Escape, Return.
inline uint32_t keysym(Qt::Key key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'a' + static_cast<uint32_t>(key - Qt::Key_A);
  if (key == Qt::Key_Escape) return 0xff1b;
  if (key == Qt::Key_Return) return 0xff0d;
  return 0;
}
#endif

// The top-level window of this application with the keyboard; null when
// none has it (it is on the root window, or with another client).
inline QWindow* focusWindow() {
#ifdef KIVO_HAVE_XCB
  if (xcb_connection_t* connection = X11Server::connection()) {
    const xcb_window_t focused = X11Server::inputFocus(connection);
    if (focused == XCB_NONE) return nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (window->handle() && window->winId() == focused) return window;
    }
    return nullptr;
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

// Clicks the left button at `at` (in `window`'s coordinates) in `window`.
inline void click(QWindow* window, QPoint at) {
#ifdef KIVO_HAVE_XCB
  if (xcb_connection_t* connection = X11Server::connection()) {
    const QPoint global = window->mapToGlobal(at);
    for (const uint8_t kind : {uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)}) {
      xcb_button_press_event_t event{};
      event.response_type = kind;
      event.detail = 1;
      event.time = XCB_CURRENT_TIME;
      event.root = X11Server::rootWindow(connection);
      event.event = static_cast<xcb_window_t>(window->winId());
      event.child = XCB_NONE;
      event.root_x = static_cast<int16_t>(global.x());
      event.root_y = static_cast<int16_t>(global.y());
      event.event_x = static_cast<int16_t>(at.x());
      event.event_y = static_cast<int16_t>(at.y());
      event.state = kind == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
      event.same_screen = 1;
      xcb_send_event(connection, 0, event.event, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    }
    xcb_flush(connection);
    return;
  }
#endif
  QTest::mouseClick(window, Qt::LeftButton, {}, at);
}

}  // namespace WindowKeyboard
