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
// - A button that is disabled while it holds the keyboard (a check that
//   runs) keeps it until it can be used again (setEnabled below), rather
//   than handing it on to the next control, which a second Return meant for
//   the button would then press.
// Controls the pages paint themselves whose parts act as buttons (a list's
// rows) take no focus from a press either (takeNoFocusOnPress).
// The ring that shows the keyboard's focus is FocusRing's. Main thread.
#pragma once

class QAbstractButton;
class QKeyEvent;
class QWidget;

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

// Puts `control`, which is not a button but acts on a press, under the
// rule's first part for as long as it lives: a press on it moves no focus.
// Tab still reaches it as its own policy says.
void takeNoFocusOnPress(QWidget& control);

// Enables or disables `button`. Disabled while it holds the keyboard's focus
// (the window's, also while another window is active), it keeps it: its
// parent holds the focus meanwhile, with the button's place in the Tab
// chain, and lets Return, Enter and Space do nothing, and the button takes
// the focus back when it is enabled again, unless the focus has moved on
// since.
void setEnabled(QAbstractButton& button, bool enabled);

}  // namespace KeyActivation
