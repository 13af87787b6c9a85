// How every sign of the keyboard that lies over a control is drawn (the
// kit's ring over a push button, the outline of a text field on its frame,
// the outline of a file panel's list): the control paints itself first, with
// its own handler, then the sign goes on top of it in the same paint, while
// it shows. A change of the focus that the sign follows repaints the control.
//
// A FocusOverlay is an event filter on the control it draws over; it is the
// child of the object whose sign it draws, so that it goes with it. Main
// thread.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QPainter;
class QWidget;

class FocusOverlay final : public QObject {
  Q_OBJECT

public:
  // Whether the sign shows now.
  using Shows = std::function<bool()>;
  // Draws the sign with a painter on the control.
  using Draw = std::function<void(QPainter&)>;

  // Draws with `draw` over `control` after each of its paints while `shows`
  // answers true, and repaints `control` whenever `holder` (the control
  // itself when null) gains or loses the focus. The overlay is a child of
  // `owner`, the control when null.
  static FocusOverlay* attach(QWidget* control, Shows shows, Draw draw, QWidget* holder = nullptr,
                              QObject* owner = nullptr);

  QWidget* control() const { return m_control; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  FocusOverlay(QWidget* control, Shows shows, Draw draw, QWidget* holder, QObject* owner);

  QPointer<QWidget> m_control;
  QPointer<QWidget> m_holder;
  Shows m_shows;
  Draw m_draw;
  bool m_painting = false;
};
