// A window's modal children: the sheets (KivoPanel) and the save panel
// shown for it, and a question one of those asks in turn (the open panel
// stands on its own and holds no window). While one is up it
// holds its window: the window's pointer input and its own commands wait,
// its menu items are disabled, and the keyboard goes to the child whenever
// the window would take it (WindowFocus). Only the actions the application
// marks as its own (KivoPanel::kApplicationWide: a new window, quitting)
// still act: a modal child that takes the keyboard carries them from the
// window it belongs to, so that their keys answer there. Other windows stay
// usable. Main thread.
#pragma once

class QWidget;

namespace ModalChildren {

// The shown modal child that holds `window`: the deepest of its chain; null
// when none is shown.
QWidget* of(const QWidget* window);

// Gives `to` (a modal child of `window`, or a panel it opened that stands
// on its own) the actions `window` marks as the application's own, so that
// their keys answer there.
void carryApplicationActions(const QWidget& window, QWidget& to);

// Starts carrying the application's own actions to every modal child that
// takes the keyboard (once; later calls do nothing).
void carryApplicationActions();

}  // namespace ModalChildren
