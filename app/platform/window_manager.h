// Whether the window system carries out a window's full-screen state by
// itself. Qt records the state and hands it on; on X11 it is the window
// manager that then makes the window cover its screen, and a server without
// one (plain X, which Kivo supports) leaves the window where it was, so the
// window must cover its screen by itself there.
//
// The rule: on X11 a window manager of the desktop's window-manager
// convention names its check window in the root window's
// _NET_SUPPORTING_WM_CHECK, the check window names itself in the same
// property (so a name left behind by a manager that has gone counts for
// nothing), and the manager lists the states it carries out in the root's
// _NET_SUPPORTED; it carries out full screen when _NET_WM_STATE_FULLSCREEN is
// among them. Every other platform (offscreen, Wayland) carries the state out
// itself, and so counts X11 where the build has no X11 client library to ask
// with. Whether a manager runs is asked of the X server once, and again
// after the server reports a change to what the answer rests on; whether it
// carries out full screen each time. Main thread (it reads the
// application's platform).
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace WindowManager {

// The rule for a platform name (QGuiApplication::platformName()) and, on
// X11, whether a window manager that carries out full screen runs.
bool carriesOutFullScreenRule(const QString& platformName, std::optional<bool> fullScreenManagerRuns);

// Whether a window manager of the convention above runs on the X screen the
// application is on (it names its check window, which names itself); none
// when the application does not run on X11 or the build has no X11 client
// library. Where none runs, nothing moves the keyboard between windows or
// restacks them: a window that goes away while it has the keyboard leaves
// it to the root window, and a window that takes it stays where it lies in
// the stack (the kit's WindowFocus does both there).
std::optional<bool> runs();

// Whether the root window of the X screen the application is on names the
// hint `name` in _NET_SUPPORTED, where a window manager that follows the
// desktop's convention lists what it supports. False off X11, and where no
// such list or no such hint exists.
bool lists(const char* name);

// Whether a window manager that carries out full screen runs on the X screen
// the application is on; none when the application does not run on X11 or
// the build has no X11 client library.
std::optional<bool> x11FullScreenManager();

// The answer for this application now.
bool carriesOutFullScreen();

// What the window manager holds of `window` (a native window id) now, as
// the X server keeps it: true when _NET_WM_STATE_FULLSCREEN is among the
// window's _NET_WM_STATE. None where no window manager that carries out full
// screen runs (then the window's own state is all there is), off X11, and
// for a window that has no native window yet. Qt records a request as the
// window's state at once; this is the window manager's answer to it.
std::optional<bool> heldFullScreen(quintptr window);

// Whether the window manager refuses full screen to `window` from the
// start: it says in _NET_SUPPORTED that it lists the actions it allows each
// window (_NET_WM_ALLOWED_ACTIONS), the window has that list, and
// _NET_WM_ACTION_FULLSCREEN is not in it. False where no such manager runs
// or the list is not there yet (a manager that has not taken the window on).
bool refusesFullScreen(quintptr window);

// Asks the window manager to put `window` into (true) or out of (false) full
// screen, as the window's toolkit asked the first time (a _NET_WM_STATE
// message to the root window, which adding or removing twice leaves as
// once). For asking again after the manager dropped the request: Qt asks
// only when its own record of the state changes. False, and nothing is
// sent, where no window manager that carries out full screen runs.
bool askFullScreen(quintptr window, bool enter);

// Whether `message`, a native event of the type `eventType` (as Qt hands
// them to QWidget::nativeEvent), tells that the window manager changed a
// window's _NET_WM_STATE.
bool reportsStateChange(const QByteArray& eventType, const void* message);

// Whether the window system moves the keyboard between the application's
// windows and restacks them by itself: on X11 while a window manager runs
// (or where that cannot be asked). Offscreen and on plain X nobody does, and
// the application does it itself (see WindowFocus in the kit).
bool movesKeyboardAndStacks();

}  // namespace WindowManager
