// Questions to the X server the application runs on, through Qt's own
// connection to it: the root window of the application's screen, atoms that
// exist already, a window's 32-bit property, a selection's owner; and one
// message the application sends itself through it. Every function answers
// "nothing" (a null connection, XCB_NONE, an empty list) off X11 and in a
// build without the X client library, and sends nothing there. Main thread
// (it reads the application's platform).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace X11Server {

// The application's connection to the X server, or null.
xcb_connection_t* connection();

// The root window of the screen that DISPLAY names.
std::uint32_t rootWindow(xcb_connection_t* connection);

// An atom the server knows already; XCB_ATOM_NONE when it never made one of
// that name (then no client set a property or owns a selection of that
// name either). Asking only for an existing one leaves the server's atom
// table alone.
std::uint32_t existingAtom(xcb_connection_t* connection, const char* name);

// The values of `window`'s property `property` of type `type` (32-bit items,
// at most `maximum`); empty when it has none, has another type or the window
// is gone.
std::vector<std::uint32_t> propertyValues(xcb_connection_t* connection, std::uint32_t window,
                                          std::uint32_t property, std::uint32_t type, std::uint32_t maximum);

// The window that `window`'s property `property` (of type WINDOW) names;
// XCB_NONE when it names none, or there is no such atom.
std::uint32_t namedWindow(xcb_connection_t* connection, std::uint32_t window, const char* property);

// The window with the server's input focus; XCB_NONE when none has it, or
// the root window (where a window that had it leaves it when it goes) or
// the pointer's root.
std::uint32_t inputFocus(xcb_connection_t* connection);

// The window that owns the selection `selection`, or XCB_NONE.
std::uint32_t selectionOwner(xcb_connection_t* connection, std::uint32_t selection);

// Where a client message goes: to the window manager, as the desktop
// convention's requests about a window do (to the root window, for the
// client that redirects its children), or to the window's own client alone.
enum class MessageTo { WindowManager, WindowsClient };

// Sends the 32-bit client message `type` about `window` with `data`, and
// flushes it.
void sendMessage(xcb_connection_t* connection, MessageTo to, std::uint32_t window, std::uint32_t type,
                 const std::array<std::uint32_t, 5>& data = {});

// Tells the application's own X11 platform that its window `window` has the
// keyboard. Qt's platform counts a window active when the desktop
// convention's activation message for it (_NET_ACTIVE_WINDOW) reaches the
// application, as its own request to the window manager comes back from the
// server; this sends that message to `window` alone, so that only the
// application that made the window hears it: no window manager reads it,
// and the keyboard moves nowhere. The caller makes sure the keyboard is on
// `window` as the server sees it.
void tellApplicationActive(xcb_connection_t* connection, std::uint32_t window);

}  // namespace X11Server
