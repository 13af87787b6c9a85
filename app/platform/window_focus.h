// Where the keyboard goes among the application's windows, and which of
// them lies in front, where the window system leaves that to the
// application.
//
// A window with a modal child (a sheet, the save panel, a question one of
// those asks in turn) gives the keyboard to that child whenever it would
// take it itself: a click on the window, its activation by the application
// or the window system, another window closing. The follower sees each of
// these as the window taking the keyboard and passes it on, under a window
// manager too.
//
// Without a window manager (plain X) nobody else moves the keyboard or
// restacks windows: a window that goes while it has the keyboard leaves it
// to the root window, and a window that takes it stays where it lies in the
// stack. There the follower brings the window that takes the keyboard to the
// front, its owner beneath it and the windows it owns above, as a window
// manager would; and the keyboard a closing window leaves goes back to the
// window it belonged to, else to the shown window that had it last
// (handBack, the one place that decides this). Under a window manager that
// is the manager's own work. Main thread.
#pragma once

class QWindow;

namespace WindowFocus {

// The shown window that holds `window`'s input: the deepest of its chain
// of modal children (a window-modal or application-modal window whose
// owner, its transient parent, is `window` or the child before); null when
// none is shown.
QWindow* modalChild(const QWindow* window);

// The window that takes the keyboard when `window` would: its modal child,
// else `window`.
QWindow* keyboardWindow(QWindow* window);

// Asks the window system to give keyboardWindow(window) the keyboard.
void give(QWindow* window);

// Where no window manager restacks windows (X11 without one): raises the
// top owner of `window` and then the shown windows it owns, each after its
// owner. Nothing elsewhere.
void bringToFront(QWindow* window);

// After `gone` (a panel, a sheet, a window) has hidden: where no window
// manager hands the keyboard on, and unless `gone` is shown again or
// another window of the application has the keyboard, `owner` takes it
// when it is shown and not minimised, else the shown window that had it
// most recently (as the follower saw it). Through give(), so that a window
// with a modal child hands it to the child.
void handBack(const QWindow* gone, QWindow* owner);

// Starts the application's follower (once; later calls do nothing): from
// now on a window that takes the keyboard passes it to its modal child, is
// brought to the front where no window manager does it, and a window that
// hides with the keyboard hands it back.
void follow();

}  // namespace WindowFocus
