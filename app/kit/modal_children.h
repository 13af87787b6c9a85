// A window's modal children: the sheets (KivoPanel) and the save panel
// shown for it, and a question one of those or the open panel asks in turn
// (the open panel itself stands on its own and holds no window). While one
// is up it holds its window: the window's pointer input and its own
// commands wait, its menu items are disabled, and the keyboard goes to the
// child whenever the window would take it (WindowFocus). Only the actions
// the application marks as its own (kApplicationWide: a new window,
// quitting) still act: a modal child that takes the keyboard carries them
// from the window it belongs to, so that their keys answer there. Other
// windows stay usable. Main thread.
#pragma once

class QWidget;

namespace ModalChildren {

// The property that marks a window's action as the application's own, not
// the window's: a modal child of the window keeps its shortcut working.
constexpr const char* kApplicationWide = "kivoApplicationWide";

// The shown modal child that holds `window`: the deepest of its chain; null
// when none is shown.
QWidget* of(const QWidget* window);

// Gives `to` (a modal child of `window`, or a panel it opened that stands
// on its own) the actions `window` marks as the application's own, so that
// their keys answer there.
void carryApplicationActions(const QWidget& window, QWidget& to);

// From now on (started once; later calls do nothing), every modal child
// that takes the keyboard is given the application's own actions of the
// window at the top of its chain, as carryApplicationActions() gives them.
void carryToEveryModalChild();

}  // namespace ModalChildren
