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

// Whether a window manager that carries out full screen runs on the X screen
// the application is on; none when the application does not run on X11 or
// the build has no X11 client library.
std::optional<bool> x11FullScreenManager();

// The answer for this application now.
bool carriesOutFullScreen();

// Whether the window system moves the keyboard between the application's
// windows and restacks them by itself: on X11 while a window manager runs
// (or where that cannot be asked). Offscreen and on plain X nobody does, and
// the application does it itself (see WindowFocus in the kit).
bool movesKeyboardAndStacks();

}  // namespace WindowManager
