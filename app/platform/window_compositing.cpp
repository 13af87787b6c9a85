/*
 * Decides whether top-level windows are composited. composites() returns a process-wide override
 * when one is set; otherwise it applies rule() to the Qt platform name, and asks the X server
 * through x11CompositingManager() only on xcb. An override stays until setOverride(std::nullopt)
 * clears it.
 */
#include "platform/window_compositing.h"

#include <QGuiApplication>

#ifdef KIVO_HAVE_XCB
#include <xcb/xcb.h>

#include "platform/x11_display.h"
#endif

#include "platform/x11_server.h"

namespace {

// A function-local static, so the override starts empty on first use and is shared by every
// caller.
std::optional<bool>& overridden() {
  static std::optional<bool> value;
  return value;
}

}  // namespace

namespace WindowCompositing {

bool rule(const QString& platformName, std::optional<bool> compositingManagerRuns) {
  if (platformName.startsWith(QLatin1String("wayland"))) return true;
  // A missing answer counts as no manager: xcb with nullopt gives false.
  if (platformName == QLatin1String("xcb")) return compositingManagerRuns.value_or(false);
  return false;
}

std::optional<bool> x11CompositingManager() {
#ifdef KIVO_HAVE_XCB
  xcb_connection_t* connection = X11Server::connection();
  if (!connection) return std::nullopt;
  const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(X11Display::screenNumber());
  // An atom that was never made has no owner.
  const xcb_atom_t selection = X11Server::existingAtom(connection, name.constData());
  if (selection == XCB_ATOM_NONE) return false;
  return X11Server::selectionOwner(connection, selection) != XCB_NONE;
#else
  return std::nullopt;
#endif
}

bool composites() {
  if (overridden()) return *overridden();
  const QString platform = QGuiApplication::platformName();
  return rule(platform, platform == QLatin1String("xcb") ? x11CompositingManager() : std::nullopt);
}

void setOverride(const std::optional<bool>& composites) { overridden() = composites; }

}  // namespace WindowCompositing
