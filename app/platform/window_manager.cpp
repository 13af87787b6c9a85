#include "platform/window_manager.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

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

#ifdef KIVO_HAVE_XCB
namespace {

// The answer of runs() on X11, asked of the server once and again only
// after the server reports a change that may alter it: the root's or the
// check window's _NET_SUPPORTING_WM_CHECK changed, or the check window
// went. The server reports a root's property changes to the application
// (Qt asks for them); the check window's are asked for here.
class ManagerWatch final : public QAbstractNativeEventFilter {
public:
  std::optional<bool> answer(xcb_connection_t* connection) {
    if (connection != m_connection) {
      m_connection = connection;
      m_known.reset();
    }
    if (!m_known) m_known = ask(connection);
    return m_known;
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (!m_known || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
      case XCB_PROPERTY_NOTIFY: {
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        // Before any client made the atom, any of the root's.
        const bool named = m_check == XCB_ATOM_NONE ? change->window == m_root
                                                    : change->atom == m_check &&
                                                          (change->window == m_root || change->window == m_checkWindow);
        if (named) m_known.reset();
        break;
      }
      case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == m_checkWindow) m_known.reset();
        break;
      default:
        break;
    }
    return false;
  }

private:
  bool ask(xcb_connection_t* connection) {
    m_root = X11Server::rootWindow(connection);
    m_check = X11Server::existingAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    m_checkWindow = XCB_NONE;
    // Without the atom no client named a check window yet: a manager that
    // starts makes it and sets it on the root, which the server reports.
    if (m_root == XCB_NONE || m_check == XCB_ATOM_NONE) return false;
    const std::vector<uint32_t> named = X11Server::propertyValues(connection, m_root, m_check, XCB_ATOM_WINDOW, 1);
    if (named.empty() || named.front() == XCB_NONE) return false;
    m_checkWindow = named.front();
    // Its changes and its end are reported from now on.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, m_checkWindow, XCB_CW_EVENT_MASK, &mask);
    return X11Server::propertyValues(connection, m_checkWindow, m_check, XCB_ATOM_WINDOW, 1) == named;
  }

  xcb_connection_t* m_connection = nullptr;
  std::optional<bool> m_known;
  xcb_window_t m_root = XCB_NONE;
  xcb_atom_t m_check = XCB_ATOM_NONE;
  xcb_window_t m_checkWindow = XCB_NONE;
};

// The application's watch, installed the first time; it goes with the
// application.
ManagerWatch* watch() {
  static QPointer<QObject> owner;
  static ManagerWatch* made = nullptr;
  if (!owner) {
    if (!qGuiApp) return nullptr;
    owner = new QObject(qGuiApp);
    made = new ManagerWatch;
    qGuiApp->installNativeEventFilter(made);
    QObject::connect(owner, &QObject::destroyed, [filter = made] { delete filter; });
  }
  return made;
}

}  // namespace
#endif

std::optional<bool> runs() {
#ifdef KIVO_HAVE_XCB
  xcb_connection_t* connection = X11Server::connection();
  ManagerWatch* watching = connection ? watch() : nullptr;
  if (!watching) return std::nullopt;
  return watching->answer(connection);
#else
  return std::nullopt;
#endif
}

bool lists(const char* name) {
#ifdef KIVO_HAVE_XCB
  xcb_connection_t* connection = X11Server::connection();
  if (!connection) return false;
  const xcb_atom_t supported = X11Server::existingAtom(connection, "_NET_SUPPORTED");
  const xcb_atom_t hint = X11Server::existingAtom(connection, name);
  if (supported == XCB_ATOM_NONE || hint == XCB_ATOM_NONE) return false;
  const std::vector<uint32_t> named = X11Server::propertyValues(
      connection, X11Server::rootWindow(connection), supported, XCB_ATOM_ATOM, 4096);
  return std::find(named.begin(), named.end(), hint) != named.end();
#else
  (void)name;
  return false;
#endif
}

std::optional<bool> x11FullScreenManager() {
#ifdef KIVO_HAVE_XCB
  const std::optional<bool> manager = runs();
  if (!manager || !*manager) return manager;
  return lists("_NET_WM_STATE_FULLSCREEN");
#else
  return std::nullopt;
#endif
}

bool carriesOutFullScreen() {
  const QString platform = QGuiApplication::platformName();
  return carriesOutFullScreenRule(platform,
                                  platform == QLatin1String("xcb") ? x11FullScreenManager() : std::nullopt);
}

#ifdef KIVO_HAVE_XCB
namespace {

// The connection and a named atom that exists already, where a window
// manager that carries out full screen runs; none otherwise.
struct FullScreenManager {
  xcb_connection_t* connection = nullptr;
  xcb_atom_t atom(const char* name) const { return X11Server::existingAtom(connection, name); }
};

std::optional<FullScreenManager> fullScreenManager() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
  if (x11FullScreenManager() != std::optional<bool>(true)) return std::nullopt;
  return FullScreenManager{X11Server::connection()};
}

bool holds(const std::vector<uint32_t>& atoms, xcb_atom_t atom) {
  return atom != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

}  // namespace
#endif

std::optional<bool> heldFullScreen(quintptr window) {
#ifdef KIVO_HAVE_XCB
  const std::optional<FullScreenManager> manager = fullScreenManager();
  if (!manager || !window) return std::nullopt;
  const std::vector<uint32_t> states = X11Server::propertyValues(
      manager->connection, static_cast<uint32_t>(window), manager->atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 64);
  return holds(states, manager->atom("_NET_WM_STATE_FULLSCREEN"));
#else
  (void)window;
  return std::nullopt;
#endif
}

bool refusesFullScreen(quintptr window) {
#ifdef KIVO_HAVE_XCB
  const std::optional<FullScreenManager> manager = fullScreenManager();
  if (!manager || !window) return false;
  if (!lists("_NET_WM_ALLOWED_ACTIONS")) return false;
  const xcb_atom_t allowed = manager->atom("_NET_WM_ALLOWED_ACTIONS");
  const std::vector<uint32_t> actions =
      X11Server::propertyValues(manager->connection, static_cast<uint32_t>(window), allowed, XCB_ATOM_ATOM, 256);
  return !actions.empty() && !holds(actions, manager->atom("_NET_WM_ACTION_FULLSCREEN"));
#else
  (void)window;
  return false;
#endif
}

bool askFullScreen(quintptr window, bool enter) {
#ifdef KIVO_HAVE_XCB
  const std::optional<FullScreenManager> manager = fullScreenManager();
  if (!manager || !window) return false;
  // Add or remove full screen, as an application's own request.
  X11Server::sendMessage(manager->connection, X11Server::MessageTo::WindowManager,
                         static_cast<std::uint32_t>(window), manager->atom("_NET_WM_STATE"),
                         {enter ? 1u : 0u, manager->atom("_NET_WM_STATE_FULLSCREEN"), 0, 1});
  return true;
#else
  (void)window;
  (void)enter;
  return false;
#endif
}

bool reportsStateChange(const QByteArray& eventType, const void* message) {
#ifdef KIVO_HAVE_XCB
  if (eventType != "xcb_generic_event_t" || !message) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
  const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
  // Asked of the server until it exists, then kept for that connection.
  static xcb_connection_t* asked = nullptr;
  static xcb_atom_t state = XCB_ATOM_NONE;
  xcb_connection_t* connection = X11Server::connection();
  if (connection != asked || state == XCB_ATOM_NONE) {
    asked = connection;
    state = X11Server::existingAtom(connection, "_NET_WM_STATE");
  }
  return state != XCB_ATOM_NONE && change->atom == state;
#else
  (void)eventType;
  (void)message;
  return false;
#endif
}

bool movesKeyboardAndStacks() {
  return QGuiApplication::platformName() == QLatin1String("xcb") && runs().value_or(true);
}

}  // namespace WindowManager
