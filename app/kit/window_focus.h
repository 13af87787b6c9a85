// Where the keyboard goes among the application's windows, and which of
// them lies in front, where the window system leaves that to the
// application. The platform says what the window system does
// (WindowManager::movesKeyboardAndStacks, the X server's focus); what the
// application does about it is decided here.
//
// A window held by a modal window (a sheet, the save panel, a question a
// panel asks) gives the keyboard to that window whenever it would take it
// itself: a click on the window, its activation by the application or the
// window system, another window closing. The follower sees each of these as
// the window taking the keyboard and passes it on, under a window manager
// too.
//
// Without a window manager (plain X) nobody else moves the keyboard or
// restacks windows: a window that goes while it has the keyboard leaves it
// to the root window, and a window that takes it stays where it lies in the
// stack. There the follower brings the window that takes the keyboard to the
// front, its owner beneath it and the windows it owns above, as a window
// manager would; and whenever a window hides and leaves the keyboard
// nowhere, it decides in one place where the keyboard goes: to the window
// the hidden one belonged to, else to the shown window that had it most
// recently. Under a window manager that is the manager's own work, but for
// a window that goes with the keyboard while it belongs to another: the
// manager hands the keyboard on by its own order, and the window it belonged
// to takes it back (a panel after its question).
//
// The application keeps one list of its windows by recency (byRecency()):
// the keyboard's way from window to window as the follower sees it, and the
// windows the application brings to the front itself, at once, before the
// window system answers. The workspace's front-to-back order of its
// windows is this list. Main thread.
#pragma once

#include <QList>

#include <functional>

class QObject;
class QWindow;

namespace WindowFocus {

// The shown modal window that holds `window`'s input: of the shown
// window-modal windows with `window` among their owners (transient
// parents, the owners' owners) and the application-modal ones, the one
// shown last; null when none is shown.
QWindow* modalChild(const QWindow* window);

// The window that takes the keyboard when `window` would: its modal child,
// else `window`.
QWindow* keyboardWindow(QWindow* window);

// Whether the keyboard is on one of the application's shown windows as the
// window system sees it: on X11 the X server's input focus, which moves at
// once, while the application learns of it some turns later (a window
// manager handing the keyboard from one of its windows to another may leave
// the application counting none of them active for a moment); elsewhere the
// application's focus window.
bool keyboardOnApplicationWindow();
// Whether the keyboard is on `window` as the window system sees it, in the
// same sense.
bool keyboardOn(const QWindow* window);

// Asks the window system to give keyboardWindow(window) the keyboard.
void requestKeyboardFor(QWindow* window);

// Runs `then` once the window system has answered what the application
// asked of it before: under a window manager once the manager has read it
// (WindowManagerAnswer), elsewhere on the next turn of the event loop, the
// requests being carried out at once there. Never when `context` goes
// first.
void afterWindowSystemAnswers(QObject* context, std::function<void()> then);

// Gives `window` the keyboard back after one of the windows it owns (a
// popup, a sheet, a panel, a question) went with it, and follows the window
// system's answer. The window asks for it (requestKeyboardFor). A window
// manager may drop the request: it hands the keyboard on by its own order
// as the window goes, and may leave it on nothing. So once the manager has
// read the request (WindowManagerAnswer) and the keyboard is on none of the
// application's windows nor on another program's, the window asks again, a
// few times at most. The return ends once the manager has answered while
// the keyboard is on one of the application's windows or on another
// program's window (the user went there: the application never takes it
// back from there), once another of the application's windows is shown (a
// newer request), when `window` hides, and at a bound that only a hang
// reaches. A return to the window under way goes on; one to another window
// ends. Without a window manager nobody drops the request, and it is made
// once.
void returnKeyboardTo(QWindow* window);
// Whether a return is under way.
bool returningKeyboard();

// Where no window manager restacks windows (X11 without one): raises the
// top owner of `window` and then the shown windows it owns, each after its
// owner. Nothing elsewhere.
void raiseWithOwnedWindows(QWindow* window);

// The application's windows that had the keyboard or were brought to the
// front, the most recent first; hidden ones included.
QList<QWindow*> byRecency();

// Puts `window` at the front of byRecency(): the application brings it to the
// front and asks for the keyboard for it.
void putInFront(QWindow* window);

// Starts the application's follower (once; later calls do nothing): from
// now on a window that takes the keyboard passes it to its modal child, is
// brought to the front where no window manager does it, and the keyboard a
// hidden window leaves nowhere is handed on.
void follow();

}  // namespace WindowFocus
