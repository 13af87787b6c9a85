// How the kit's buttons meet the keyboard, one rule for every control that
// clicks (the quiet, action and bordered buttons, the switches and the
// pages' own cards):
// - Tab gives a button the focus and a press on it never moves the focus,
//   whether the button is enabled or disabled, so a click never takes the
//   keyboard from a text field or the page: left to itself the desktop would
//   hand the focus to the nearest container around the button that takes
//   clicks (the panel of a popup, a scrolling page).
// - Return and Enter act at once, as a default button does; Space stays the
//   button's own (pressed on the key, clicked on its release).
// The ring that shows the keyboard's focus is FocusRing's. Main thread.
#pragma once

class QAbstractButton;
class QKeyEvent;

namespace KeyActivation {

// Puts `button` under the rule above for as long as it lives; its own key
// handler sees every key but a plain Return or Enter.
void install(QAbstractButton& button);

// Whether `button` is under the rule.
bool installed(const QAbstractButton& button);

// Takes a Return or Enter without modifiers (the keypad's own flag aside):
// clicks `button` unless the key repeats, accepts the event and answers
// true. Any other key is left to the caller.
bool clickOnReturn(QAbstractButton& button, QKeyEvent* event);

}  // namespace KeyActivation
