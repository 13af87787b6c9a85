// Keeps hover in step with a pointer that stands still while what lies under
// it changes: a wheel scrolls a list under it, or its window changes size,
// place or state (the zoom button maximises the window away from the
// pointer). Qt tells widgets of the pointer only when the pointer moves, so
// the row scrolled away would keep its highlight and the controls left
// behind their hover symbols until the next move.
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
// Hands `window` the pointer at the screen point `global` as a move without
// buttons, or as a leave when the window does not cover that point. Nothing
// while a mouse button is held.
void follow(QWindow* window, QPointF global);
}  // namespace PointerHover
