#include "platform/window_manager.h"

#include <QGuiApplication>

#include <algorithm>
#include <vector>

#ifdef KIVO_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "platform/x11_server.h"

namespace WindowManager {

bool carriesOutFullScreenRule(const QString& platformName, std::optional<bool> fullScreenManagerRuns) {
  if (platformName == QLatin1String("xcb")) return fullScreenManagerRuns.value_or(true);
  return true;
}

std::optional<bool> runs() {
#ifdef KIVO_HAVE_XCB
  xcb_connection_t* connection = X11Server::connection();
  if (!connection) return std::nullopt;
  const xcb_window_t root = X11Server::rootWindow(connection);
  const xcb_atom_t check = X11Server::existingAtom(connection, "_NET_SUPPORTING_WM_CHECK");
  if (root == XCB_NONE || check == XCB_ATOM_NONE) return false;
  const std::vector<uint32_t> named = X11Server::propertyValues(connection, root, check, XCB_ATOM_WINDOW, 1);
  if (named.empty() || named.front() == XCB_NONE) return false;
  return X11Server::propertyValues(connection, named.front(), check, XCB_ATOM_WINDOW, 1) == named;
#else
  return std::nullopt;
#endif
}

std::optional<bool> x11FullScreenManager() {
#ifdef KIVO_HAVE_XCB
  const std::optional<bool> manager = runs();
  if (!manager || !*manager) return manager;
  xcb_connection_t* connection = X11Server::connection();
  const xcb_atom_t supported = X11Server::existingAtom(connection, "_NET_SUPPORTED");
  const xcb_atom_t fullScreen = X11Server::existingAtom(connection, "_NET_WM_STATE_FULLSCREEN");
  if (supported == XCB_ATOM_NONE || fullScreen == XCB_ATOM_NONE) return false;
  const std::vector<uint32_t> states = X11Server::propertyValues(
      connection, X11Server::rootWindow(connection), supported, XCB_ATOM_ATOM, 4096);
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
