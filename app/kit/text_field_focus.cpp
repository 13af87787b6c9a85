/*
 * Draws a text field's focus outline on a frame widget and keeps it up to date. The constructor
 * hands a FocusOverlay two callbacks: a visibility test, which is the field's keyboard focus, and
 * a painter that strokes a rounded outline in the theme's accent. Accent and scheme changes
 * repaint the frame. The helper is a direct child of the field, which is how of() finds it again.
 */
#include "kit/text_field_focus.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "kit/focus_overlay.h"
#include "kit/palette.h"

// The field owns the helper through QObject parenting, and a null frame falls back to the field
// itself.
TextFieldFocus::TextFieldFocus(QLineEdit* field, std::shared_ptr<KitTheme> theme, double radius, QWidget* frame)
    : QObject(field), m_field(field), m_frame(frame ? frame : field), m_theme(std::move(theme)), m_radius(radius) {
  FocusOverlay::attach(
      m_frame, [this] { return isVisible(); },
      [this](QPainter& painter) { paint(painter, QRectF(m_frame->rect()), m_radius, m_theme.get()); }, field, this);
  // Without a theme nothing repaints on changes, and the outline takes Palette::accent(nullptr).
  if (m_theme) {
    connect(m_theme.get(), &KitTheme::accentChanged, this, &TextFieldFocus::repaintFrame);
    connect(m_theme.get(), &KitTheme::schemeChanged, this, &TextFieldFocus::repaintFrame);
  }
}

TextFieldFocus* TextFieldFocus::attach(QLineEdit* field, std::shared_ptr<KitTheme> theme, double radius,
                                       QWidget* frame) {
  return new TextFieldFocus(field, std::move(theme), radius, frame);
}

TextFieldFocus* TextFieldFocus::of(const QLineEdit* field) {
  return field ? field->findChild<TextFieldFocus*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void TextFieldFocus::paint(QPainter& painter, const QRectF& frame, double radius, const KitTheme* theme) {
  paint(painter, frame, radius, Palette::accent(theme));
}

void TextFieldFocus::paint(QPainter& painter, const QRectF& frame, double radius, const QColor& accent) {
  // Save and restore keep the antialiasing hint and pen from leaking into the caller's painter.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Centred on the frame's hairline, which cards and fields stroke half a
  // point inside their edge with their own radius.
  const double inset = kWidth / 2;
  QPainterPath outline;
  // With kWidth 1 the path runs 0.5 in from each edge, so the 1-pt stroke covers exactly the
  // frame's outermost point.
  outline.addRoundedRect(frame.adjusted(inset, inset, -inset, -inset), radius, radius);
  painter.strokePath(outline, QPen(accent, kWidth));
  painter.restore();
}

bool TextFieldFocus::isVisible() const { return m_field->hasFocus(); }

void TextFieldFocus::repaintFrame() {
  // m_frame is a QPointer, so a frame already destroyed is skipped rather than dereferenced.
  if (m_frame) m_frame->update();
}
