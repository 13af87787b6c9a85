// The keys that scroll a page, the same on a document and on the built-in
// pages: Space and PageDown a page down, Shift+Space and PageUp a page up,
// Home and End, alone or with Ctrl, to the top and to the end. A page step
// keeps a strip of what was in sight at the edge it leaves, so the line
// that stood at the fold is read whole on the next page. The arrows stay
// the scroll area's own. And wherever the keyboard lands in a page, the
// page brings it into sight. Main thread.
#pragma once

#include <Qt>

#include <optional>

class QAbstractScrollArea;
class QKeyEvent;
class QScrollArea;
class QScrollBar;

namespace PageScrollKeys {

// The strip of the old view kept in sight by a page step: a tenth of the
// visible height, at least a few lines' worth, at most half of it.
inline constexpr int kMinimumOverlap = 40;

// The distance one page step moves in an area `visible` pixels high: never
// less than one pixel.
int pageStep(int visible);

// Where a vertical scroll at `value`, within `minimum` ... `maximum`, goes
// for `key` with `modifiers` (the keypad's flag aside) in an area `visible`
// pixels high; nothing for a key that does not scroll the page.
std::optional<int> scrolled(int key, Qt::KeyboardModifiers modifiers, int value, int minimum, int maximum,
                            int visible);

// Moves `vertical`, the scroll bar of an area `visible` pixels high, for
// the key of `event` and accepts the event; answers false, leaving both
// untouched, for any other key.
bool scroll(QScrollBar& vertical, int visible, QKeyEvent* event);

// Lets the page in `area` take the keyboard as a document does: a click on
// a part of it that no control takes gives the area the keyboard (Tab still
// goes from control to control, never to the area), and the keys above,
// pressed there or left over by a control in it, scroll it.
void takeKeysOnClick(QAbstractScrollArea& area);

// Keeps the control that takes the keyboard inside `area`'s widget in
// sight, wherever the focus came from: Tab or Shift+Tab from outside the
// page, a pane that closes with the focus in it, a control that goes and
// hands the focus on, Tab inside the page. The area scrolls the control
// into view at once, and again on the next turn of the loop, when a control
// just made has its final place. A control a press of the pointer
// focuses is in sight already, and the focus that comes back with its
// window or from a popup finds the page where the user left it. A control
// taller than the area (a list) keeps its own focused part in view.
void followFocus(QScrollArea& area);

}  // namespace PageScrollKeys
