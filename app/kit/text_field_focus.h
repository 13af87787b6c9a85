// How a text field shows that it has the keyboard: while the field has the
// focus, however the focus came (a click as much as Tab: its caret alone is a
// line one point wide, easily lost on a page), a 1-pt outline in the accent
// lies on the edge of its frame, over the frame's own hairline. The frame is
// the field itself where the field draws a border of its own, or the card or
// row that a borderless field sits in. When the field loses the focus (to
// another control, or with its window's activation) the frame looks as it did.
//
// Every text field of the pages and the kit shows its focus this way, and
// only this way: attach() it to each one. The toolbar's address field keeps
// its own outline. The outline goes over the frame through a FocusOverlay.
// Main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <memory>

#include "kit/kit_theme.h"

class QLineEdit;
class QPainter;
class QWidget;

class TextFieldFocus : public QObject {
  Q_OBJECT

public:
  static constexpr double kWidth = 1;

  // Shows `field`'s focus on `frame` (the field itself when null), a rounded
  // rectangle of corner radius `radius` that holds the field; returns the
  // helper, which the field owns. The outline takes `theme`'s accent and
  // follows its changes.
  static TextFieldFocus* attach(QLineEdit* field, std::shared_ptr<KitTheme> theme, double radius,
                                QWidget* frame = nullptr);
  // The helper attached to `field`, or null.
  static TextFieldFocus* of(const QLineEdit* field);

  // Draws the outline on the edge of `frame`, with `radius`, in `theme`'s
  // accent, or in `accent`.
  static void paint(QPainter& painter, const QRectF& frame, double radius, const KitTheme* theme);
  static void paint(QPainter& painter, const QRectF& frame, double radius, const QColor& accent);

  // True while the field has the focus, and so the outline shows.
  bool isVisible() const;
  QWidget* frame() const { return m_frame; }
  double radius() const { return m_radius; }

private:
  TextFieldFocus(QLineEdit* field, std::shared_ptr<KitTheme> theme, double radius, QWidget* frame);
  void repaintFrame();

  QLineEdit* m_field;
  QPointer<QWidget> m_frame;
  std::shared_ptr<KitTheme> m_theme;
  double m_radius;
};
