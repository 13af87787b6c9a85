// A window manager for the window tests on an X server that runs none: it
// announces itself on the root window as one that carries out full screen
// (a check window naming itself, _NET_SUPPORTED), and carries out the
// requests for full screen that reach the root window as a real one does:
// it sets the window's _NET_WM_STATE first, then gives the window its frame
// (the screen, or the frame it had before). It can drop requests, refuse
// full screen to a window through the actions it allows it, and leave full
// screen on its own. It talks to the server through a connection of its
// own, and acts only inside serve(), which the tests call from their waits.
// Only on X11; used only by tests.
#pragma once

#ifdef KIVO_HAVE_XCB
#include "platform/testing/announced_window_manager.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

class FakeWindowManager : public AnnouncedWindowManager {
public:
  // Announces itself; `listsAllowedActions`: also says in _NET_SUPPORTED
  // that it lists the actions it allows each window.
  explicit FakeWindowManager(bool listsAllowedActions = false)
      : AnnouncedWindowManager(supported(listsAllowedActions)) {}

  // How many of the next full-screen requests go unanswered.
  int dropNext = 0;
  // The full-screen requests that reached it, dropped ones included.
  int requests = 0;

  // Handles what has reached it so far.
  void serve() {
    while (std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event{xcb_poll_for_event(m_connection),
                                                                           &std::free}) {
      if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
      const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
      if (message->type != atom("_NET_WM_STATE") || message->format != 32) continue;
      const xcb_atom_t fullScreen = atom("_NET_WM_STATE_FULLSCREEN");
      if (message->data.data32[1] != fullScreen && message->data.data32[2] != fullScreen) continue;
      ++requests;
      if (dropNext > 0) {
        --dropNext;
        continue;
      }
      const uint32_t action = message->data.data32[0];
      const bool held = holdsFullScreen(message->window);
      setFullScreen(message->window, action == 2 ? !held : action == 1);
    }
  }

  // Puts `window` into or out of full screen, as the manager's own key does.
  void setFullScreen(xcb_window_t window, bool fullScreen) {
    const bool held = holdsFullScreen(window);
    if (fullScreen == held) return;
    const xcb_atom_t state = atom("_NET_WM_STATE");
    if (fullScreen) {
      m_before[window] = frame(window);
      const xcb_atom_t value = atom("_NET_WM_STATE_FULLSCREEN");
      xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, 1, &value);
      configure(window, {0, 0, m_screenWidth, m_screenHeight});
    } else {
      xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, 0, nullptr);
      if (auto before = m_before.find(window); before != m_before.end()) configure(window, before->second);
    }
    sync();
  }

  // Lists the actions the manager allows `window`: moving, and full screen
  // only when `fullScreen`.
  void allow(xcb_window_t window, bool fullScreen) {
    std::vector<xcb_atom_t> actions{atom("_NET_WM_ACTION_MOVE")};
    if (fullScreen) actions.push_back(atom("_NET_WM_ACTION_FULLSCREEN"));
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_ALLOWED_ACTIONS"), XCB_ATOM_ATOM,
                        32, static_cast<uint32_t>(actions.size()), actions.data());
    sync();
  }

  bool holdsFullScreen(xcb_window_t window) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(m_connection,
                               xcb_get_property(m_connection, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32) return false;
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(values, values + count, atom("_NET_WM_STATE_FULLSCREEN")) != values + count;
  }

private:
  static std::vector<const char*> supported(bool listsAllowedActions) {
    std::vector<const char*> names{"_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN"};
    if (listsAllowedActions) names.push_back("_NET_WM_ALLOWED_ACTIONS");
    return names;
  }

  struct Frame {
    int16_t x, y;
    uint16_t width, height;
  };

  Frame frame(xcb_window_t window) {
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr), &std::free);
    if (!geometry) return {};
    return {geometry->x, geometry->y, geometry->width, geometry->height};
  }

  void configure(xcb_window_t window, const Frame& frame) {
    const uint32_t values[4] = {static_cast<uint32_t>(frame.x), static_cast<uint32_t>(frame.y), frame.width,
                                frame.height};
    xcb_configure_window(m_connection, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
  }

  std::map<xcb_window_t, Frame> m_before;
};
#endif
