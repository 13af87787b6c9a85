// The part every stand-in window manager of the window tests shares: on an
// X server that runs none, it announces itself on the root window as the
// window manager (a check window that names itself, and _NET_SUPPORTED with
// what it supports) through a connection of its own, and hears the requests
// that reach the root window without redirecting its children, so windows
// map as on plain X. The announcement is taken back as it goes. Only on
// X11; used only by tests.
#pragma once

#ifdef KIVO_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AnnouncedWindowManager {
public:
  // Announces itself as supporting the named `supported` atoms.
  explicit AnnouncedWindowManager(const std::vector<const char*>& supported)
      : m_connection(xcb_connect(nullptr, nullptr)) {
    if (!connected()) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_root = screen->root;
    m_screenWidth = screen->width_in_pixels;
    m_screenHeight = screen->height_in_pixels;
    // Requests for the root window's children reach a client that listens
    // for changes of the root (Qt asks with StructureNotify, the convention
    // with SubstructureNotify) when none redirects them.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    m_checkWindow = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_checkWindow, m_root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    for (const xcb_window_t on : {m_checkWindow, m_root}) {
      xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, on, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW,
                          32, 1, &m_checkWindow);
    }
    std::vector<xcb_atom_t> atoms;
    for (const char* name : supported) atoms.push_back(atom(name));
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
    sync();
  }
  // Takes its announcement back and goes.
  ~AnnouncedWindowManager() {
    if (connected()) {
      xcb_delete_property(m_connection, m_root, atom("_NET_SUPPORTING_WM_CHECK"));
      xcb_delete_property(m_connection, m_root, atom("_NET_SUPPORTED"));
      xcb_destroy_window(m_connection, m_checkWindow);
      sync();
    }
    xcb_disconnect(m_connection);
  }
  AnnouncedWindowManager(const AnnouncedWindowManager&) = delete;
  AnnouncedWindowManager& operator=(const AnnouncedWindowManager&) = delete;

  bool connected() const { return !xcb_connection_has_error(m_connection); }

  // The atom named `name`, made where the server has none yet.
  xcb_atom_t atom(const char* name) {
    if (auto known = m_atoms.find(name); known != m_atoms.end()) return known->second;
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(m_connection,
                              xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
                              nullptr),
        &std::free);
    const xcb_atom_t made = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    m_atoms[name] = made;
    return made;
  }

  // Returns once the server has carried out everything asked so far, so
  // that what the application asks next sees it.
  void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

protected:
  xcb_connection_t* m_connection = nullptr;
  xcb_window_t m_root = XCB_NONE;
  uint16_t m_screenWidth = 0;
  uint16_t m_screenHeight = 0;

private:
  xcb_window_t m_checkWindow = XCB_NONE;
  std::map<std::string, xcb_atom_t> m_atoms;
};
#endif
