// Keeps hover in step with a pointer that stands still while what lies under
// it changes: a wheel scrolls a list under it, or its window changes size,
// place or state (the zoom button maximises the window away from the
// pointer). Qt tells widgets of the pointer only when the pointer moves, so
// the row scrolled away would keep its highlight and the controls left
// behind their hover symbols until the next move.
//
// A view that puts new content under the pointer (a window's page replaced
// by the next one) asks for the same once that content is laid out: Qt gives
// a widget shown under a resting pointer the hover from where it first
// stands, which is not where its layout puts it a moment later.
//
// After each such change the watcher hands the window the pointer's last
// position once more, as a move without buttons, and Qt's own enter and
// leave dispatch moves the hover to whatever is under it now; a position
// that the window no longer covers is a leave. The position is the one the
// last pointer event to a window carried, never the cursor's, and nothing is
// sent while a button is held, since a press owns the pointer then. Main
// thread.
#pragma once

#include <QPointF>

class QWindow;

namespace PointerHover {
// Starts the application's watcher; later calls do nothing. Every browser
// window starts it, and tests of hover after a scroll do.
void install();
// Hands `window` the pointer's last position once more, once the layouts
// waiting to be carried out have been; nothing when the pointer was last in
// another window, or before install().
void followOnceLaidOut(QWindow* window);
// Hands `window` the pointer at the screen point `global` as a move without
// buttons, or as a leave when the window does not cover that point. Nothing
// while a mouse button is held.
void follow(QWindow* window, QPointF global);
}  // namespace PointerHover
