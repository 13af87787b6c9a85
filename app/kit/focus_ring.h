// The kit's keyboard focus ring: a 2-pt outline in the accent colour just
// inside a control's frame, with a 1-pt line of the scheme's surface colour
// inside it, so that it reads on the page, on the chrome fill and on accent
// and red fills alike.
//
// A control shows the ring while it has the focus and that focus came from
// the keyboard: Tab, Shift-Tab, a shortcut, or code that hands it the focus
// on the user's behalf (a dialog's first button, which asks for the ring).
// Focus that code moves, or that a widget going from view hands on to the
// next one, counts as the keyboard's only when the last press was a key,
// not the pointer's. Focus that comes back when a popup closes or the
// window is activated again keeps what the control showed before; a press
// of the pointer hides the ring until the keyboard moves the focus again.
//
// A FocusRing watches one widget. Widgets that the kit draws ask it whether
// to draw and draw with paint(); for any other widget (the desktop's push
// button, a text field) attach() draws the ring over the widget after each
// of its own paints, through a FocusOverlay. Main thread.
#pragma once

#include <QObject>
#include <QRectF>

#include <functional>
#include <memory>

#include "kit/kit_theme.h"

class QPainter;
class QWidget;

class FocusRing : public QObject {
  Q_OBJECT

public:
  static constexpr double kWidth = 2;
  // A radius that rounds the short sides fully (chips, round swatches).
  static constexpr double kCapsule = -1;

  // Watches the focus of `target`, which owns the ring.
  FocusRing(QWidget* target, std::shared_ptr<KitTheme> theme);

  // A ring of `radius` that draws itself over `target` after each of the
  // target's paints; returns the ring the target owns.
  static FocusRing* attach(QWidget* target, std::shared_ptr<KitTheme> theme, double radius);

  // Whether focus given for `reason` shows the ring, when the control
  // showed it before (`showed`) or not.
  static bool showsFor(Qt::FocusReason reason, bool showed);
  // Draws the ring just inside `frame`, with `radius` (kCapsule: half the
  // shorter side).
  static void paint(QPainter& painter, const QRectF& frame, double radius, const KitTheme* theme);
  // The same ring in `accent`, with the line inside it in `surface`.
  static void paint(QPainter& painter, const QRectF& frame, double radius, const QColor& accent,
                    const QColor& surface);

  // True while the target has the focus and the focus came from the keyboard.
  bool isVisible() const;
  // Counts the focus the target is being given on the user's behalf as the
  // keyboard's: the ring shows as soon as the focus arrives, also when it
  // arrives only with the window's activation, as in a window just shown
  // that the window system activates some loop turns later.
  void showForComingFocus();
  // Hides the ring until the keyboard next moves the focus (for a pointer
  // press that the target's own event handlers receive, as in a scroll
  // area's viewport).
  void hideUntilKeyboard();
  // The corner radius of the ring attach() draws.
  void setRadius(double radius);
  double radius() const { return m_radius; }
  // Where in the target the ring attach() draws stands, asked at each paint
  // (the target's whole frame when unset), with the radius set above: a
  // control whose own outline lies where the ring would (a selected card's)
  // sets it in, clear of that outline, and a card with a caption under its
  // picture sets it round the picture, clear of the caption's letters.
  void setFrame(std::function<QRectF()> frame);
  // The theme whose accent and surface the ring takes.
  void setTheme(std::shared_ptr<KitTheme> theme) { m_theme = std::move(theme); }
  // Takes the ring's colours from the target's palette from now on, its
  // highlight as the accent and its base as the surface, rather than from
  // the theme: for a control of one of Qt's own windows, whose palette
  // follows the theme (a file panel's).
  void takeColoursFromPalette();
  // Draws the ring over `frame` of the target when it is visible.
  void paintIfVisible(QPainter& painter, const QRectF& frame) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void paintRing(QPainter& painter, const QRectF& frame) const;

  QWidget* m_target;
  std::shared_ptr<KitTheme> m_theme;
  double m_radius = 6;
  std::function<QRectF()> m_frame;
  bool m_fromKeyboard = false;
  // showForComingFocus() asked for the ring on the next focus.
  bool m_requested = false;
  bool m_fromPalette = false;
};
