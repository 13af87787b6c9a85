// A window's modal children: the sheets (KivoPanel) and the file panels
// shown for it, and a question one of those asks in turn. While one is up it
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

// Starts carrying the application's own actions to every modal child that
// takes the keyboard (once; later calls do nothing).
void carryApplicationActions();

}  // namespace ModalChildren
