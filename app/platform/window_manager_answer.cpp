#include "platform/window_manager_answer.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>

#include <deque>
#include <utility>

#ifdef KIVO_HAVE_XCB
#include <xcb/xcb.h>

#endif

#include "platform/window_manager.h"
#include "platform/x11_server.h"

namespace WindowManagerAnswer {

#ifdef KIVO_HAVE_XCB
namespace {

// The application's questions: the window they are asked for, and the
// questions still waiting for their answers, oldest first.
class Questions final : public QObject, public QAbstractNativeEventFilter {
public:
  explicit Questions(QObject* parent) : QObject(parent) { qGuiApp->installNativeEventFilter(this); }
  ~Questions() override {
    if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
  }

  bool ask(xcb_connection_t* connection, QObject* context, std::function<void()> answered) {
    if (!prepare(connection)) return false;
    X11Server::sendMessage(connection, X11Server::MessageTo::WindowManager, m_window, m_request);
    m_waiting.push_back({QPointer<QObject>(context), std::move(answered)});
    return true;
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (m_waiting.empty() || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (change->window != m_window || change->atom != m_extents || change->state != XCB_PROPERTY_NEW_VALUE)
      return false;
    Waiting answered = std::move(m_waiting.front());
    m_waiting.pop_front();
    // Run once the event is handled: what the caller does next may ask the
    // server, or ask another question.
    if (answered.context) {
      QMetaObject::invokeMethod(
          answered.context,
          [done = std::move(answered.answered)] {
            if (done) done();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

private:
  struct Waiting {
    QPointer<QObject> context;
    std::function<void()> answered;
  };

  // The window and the atoms, made once for the connection.
  bool prepare(xcb_connection_t* connection) {
    if (connection != m_connection) {
      m_connection = connection;
      m_window = XCB_NONE;
      m_waiting.clear();
    }
    if (m_window != XCB_NONE) return true;
    m_request = X11Server::existingAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    m_extents = X11Server::existingAtom(connection, "_NET_FRAME_EXTENTS");
    if (m_request == XCB_ATOM_NONE || m_extents == XCB_ATOM_NONE) return false;
    // Never shown, so it takes no input and no place; its property changes
    // are what the application hears of.
    m_window = xcb_generate_id(connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, X11Server::rootWindow(connection), -1, -1, 1, 1,
                      0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    return true;
  }

  xcb_connection_t* m_connection = nullptr;
  xcb_window_t m_window = XCB_NONE;
  xcb_atom_t m_request = XCB_ATOM_NONE;
  xcb_atom_t m_extents = XCB_ATOM_NONE;
  std::deque<Waiting> m_waiting;
};

// The application's questions, made the first time; they go with the
// application.
Questions* questions() {
  static QPointer<Questions> made;
  if (!made && qGuiApp) made = new Questions(qGuiApp);
  return made;
}

// Whether the manager that runs lists the question as supported.
bool listed() {
  return WindowManager::runs().value_or(false) && WindowManager::lists("_NET_REQUEST_FRAME_EXTENTS");
}

}  // namespace

bool available() {
  xcb_connection_t* connection = X11Server::connection();
  return connection && listed();
}

bool ask(QObject* context, std::function<void()> answered) {
  xcb_connection_t* connection = X11Server::connection();
  if (!connection || !listed()) return false;
  Questions* asking = questions();
  return asking && asking->ask(connection, context, std::move(answered));
}
#else
bool available() { return false; }
bool ask(QObject*, std::function<void()>) { return false; }
#endif

}  // namespace WindowManagerAnswer
