/*
 * Each function makes one blocking request on Qt's own X connection and waits for the reply. The
 * reply is freed through ReplyPointer, and a failed request or reply reads as nothing.
 * rootWindow() picks the screen from DISPLAY. namedWindow() and inputFocus() build on
 * existingAtom(), propertyValues() and rootWindow(), and sendMessage() carries
 * tellApplicationActive().
 */
#include "platform/x11_server.h"

#include <QByteArray>
#include <QGuiApplication>

#include <algorithm>

#ifdef KIVO_HAVE_XCB
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/x11_display.h"
#endif

namespace X11Server {

#ifdef KIVO_HAVE_XCB
namespace {

// xcb allocates each reply with malloc and leaves freeing it to the caller, so std::free is the
// deleter.
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

}  // namespace

xcb_connection_t* connection() {
  // Before a QGuiApplication exists qGuiApp is null, and the answer is then a null connection.
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

std::uint32_t rootWindow(xcb_connection_t* connection) {
  if (!connection) return XCB_NONE;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  // Walks to DISPLAY's screen but stops at the last one the server has. For ":0.3" on a two-screen
  // server, one step leaves rem at 1 and the loop ends on screen 1.
  for (int index = X11Display::screenNumber(); index > 0 && screens.rem > 1; --index) xcb_screen_next(&screens);
  return screens.rem > 0 ? screens.data->root : xcb_window_t(XCB_NONE);
}

std::uint32_t existingAtom(xcb_connection_t* connection, const char* name) {
  if (!connection) return XCB_ATOM_NONE;
  const QByteArray text(name);
  // only_if_exists is 1, so an unknown name gets XCB_ATOM_NONE back and no atom is made.
  ReplyPointer<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(connection,
                            xcb_intern_atom(connection, 1, static_cast<uint16_t>(text.size()), text.constData()),
                            nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::vector<std::uint32_t> propertyValues(xcb_connection_t* connection, std::uint32_t window,
                                          std::uint32_t property, std::uint32_t type, std::uint32_t maximum) {
  if (!connection || window == XCB_NONE || property == XCB_ATOM_NONE) return {};
  // The property is not deleted, and it is read from offset 0 for at most `maximum` 32-bit units.
  ReplyPointer<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, maximum),
                             nullptr),
      &std::free);
  // On a type mismatch the server reports the actual type with no value. A format other than 32
  // could not be read as uint32 items.
  if (!reply || reply->type != type || reply->format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // The value length is in bytes, so dividing by 4 gives the item count.
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<std::uint32_t>(values, values + std::max(count, 0));
}

std::uint32_t namedWindow(xcb_connection_t* connection, std::uint32_t window, const char* property) {
  const std::vector<std::uint32_t> named =
      propertyValues(connection, window, existingAtom(connection, property), XCB_ATOM_WINDOW, 1);
  return named.empty() ? xcb_window_t(XCB_NONE) : named.front();
}

std::uint32_t inputFocus(xcb_connection_t* connection) {
  if (!connection) return XCB_NONE;
  ReplyPointer<xcb_get_input_focus_reply_t> focus(
      xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr), &std::free);
  // PointerRoot and the root window both count as no focused window. A focus of None (0) is
  // returned as it stands.
  if (!focus || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == rootWindow(connection))
    return XCB_NONE;
  return focus->focus;
}

std::uint32_t selectionOwner(xcb_connection_t* connection, std::uint32_t selection) {
  if (!connection || selection == XCB_ATOM_NONE) return XCB_NONE;
  ReplyPointer<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr),
      &std::free);
  return owner ? owner->owner : xcb_window_t(XCB_NONE);
}

void sendMessage(xcb_connection_t* connection, MessageTo to, std::uint32_t window, std::uint32_t type,
                 const std::array<std::uint32_t, 5>& data) {
  if (!connection) return;
  xcb_client_message_event_t event;
  // Zeroes the whole event, including the padding and sequence fields, before the fields that
  // matter are set.
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  std::copy(data.begin(), data.end(), event.data.data32);
  if (to == MessageTo::WindowManager) {
    // Not propagated. The masks make the server deliver the event to the client that redirects the
    // root's children.
    xcb_send_event(connection, 0, rootWindow(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
  } else {
    // No event mask: the server sends it to the client that made the
    // window, and to no other.
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  }
  // Flushes so the message leaves now and not with a later request.
  xcb_flush(connection);
}

void tellApplicationActive(xcb_connection_t* connection, std::uint32_t window) {
  if (!connection || window == XCB_NONE) return;
  // Nothing is sent when no client ever made the activation atom.
  const xcb_atom_t activation = existingAtom(connection, "_NET_ACTIVE_WINDOW");
  if (activation == XCB_ATOM_NONE) return;
  // From an application, at the current time.
  sendMessage(connection, MessageTo::WindowsClient, window, activation, {1, XCB_CURRENT_TIME});
}
#else
// Without the X client library every query answers 0, which is the value XCB_NONE and
// XCB_ATOM_NONE have.
xcb_connection_t* connection() { return nullptr; }
std::uint32_t rootWindow(xcb_connection_t*) { return 0; }
std::uint32_t existingAtom(xcb_connection_t*, const char*) { return 0; }
std::vector<std::uint32_t> propertyValues(xcb_connection_t*, std::uint32_t, std::uint32_t, std::uint32_t,
                                          std::uint32_t) {
  return {};
}
std::uint32_t namedWindow(xcb_connection_t*, std::uint32_t, const char*) { return 0; }
std::uint32_t inputFocus(xcb_connection_t*) { return 0; }
std::uint32_t selectionOwner(xcb_connection_t*, std::uint32_t) { return 0; }
void sendMessage(xcb_connection_t*, MessageTo, std::uint32_t, std::uint32_t, const std::array<std::uint32_t, 5>&) {}
void tellApplicationActive(xcb_connection_t*, std::uint32_t) {}
#endif

}  // namespace X11Server
