#include "platform/window_manager.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#ifdef KIVO_HAVE_XCB
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>

#include "platform/x11_display.h"
#endif

namespace {

#ifdef KIVO_HAVE_XCB
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// An existing atom; XCB_ATOM_NONE when the server never made it (then no
// client set a property of that name either).
xcb_atom_t existingAtom(xcb_connection_t* connection, const char* name) {
  const QByteArray text(name);
  ReplyPointer<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(connection,
                            xcb_intern_atom(connection, 1, static_cast<uint16_t>(text.size()), text.constData()),
                            nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The values of `window`'s property `property` of type `type` (32-bit
// items), empty when it has none or the window is gone.
std::vector<uint32_t> propertyValues(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                     xcb_atom_t type, uint32_t maximum) {
  ReplyPointer<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, maximum),
                             nullptr),
      &std::free);
  if (!reply || reply->type != type || reply->format != 32) return {};
  const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<uint32_t>(values, values + std::max(count, 0));
}

xcb_window_t rootWindow(xcb_connection_t* connection) {
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int index = X11Display::screenNumber(); index > 0 && screens.rem > 1; --index) xcb_screen_next(&screens);
  return screens.rem > 0 ? screens.data->root : xcb_window_t(XCB_NONE);
}
#endif

}  // namespace

namespace WindowManager {

bool carriesOutFullScreenRule(const QString& platformName, std::optional<bool> x11Manager) {
  if (platformName == QLatin1String("xcb")) return x11Manager.value_or(true);
  return true;
}

std::optional<bool> x11FullScreenManager() {
#ifdef KIVO_HAVE_XCB
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return std::nullopt;
  const xcb_window_t root = rootWindow(connection);
  const xcb_atom_t check = existingAtom(connection, "_NET_SUPPORTING_WM_CHECK");
  const xcb_atom_t supported = existingAtom(connection, "_NET_SUPPORTED");
  const xcb_atom_t fullScreen = existingAtom(connection, "_NET_WM_STATE_FULLSCREEN");
  if (root == XCB_NONE || check == XCB_ATOM_NONE || supported == XCB_ATOM_NONE || fullScreen == XCB_ATOM_NONE)
    return false;
  const std::vector<uint32_t> named = propertyValues(connection, root, check, XCB_ATOM_WINDOW, 1);
  if (named.empty() || named.front() == XCB_NONE) return false;
  if (propertyValues(connection, named.front(), check, XCB_ATOM_WINDOW, 1) != named) return false;
  const std::vector<uint32_t> states = propertyValues(connection, root, supported, XCB_ATOM_ATOM, 4096);
  return std::find(states.begin(), states.end(), fullScreen) != states.end();
#else
  return std::nullopt;
#endif
}

bool carriesOutFullScreen() {
  const QString platform = QGuiApplication::platformName();
  return carriesOutFullScreenRule(platform,
                                  platform == QLatin1String("xcb") ? x11FullScreenManager() : std::nullopt);
}

}  // namespace WindowManager
