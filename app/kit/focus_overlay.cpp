/*
 * Draws a sign over a control from an event filter: a focus change on the holder asks the control
 * to repaint, and each paint of the control goes to the control's own handler first, then the sign
 * is drawn over it while m_shows answers true.
 */
#include "kit/focus_overlay.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

FocusOverlay::FocusOverlay(QWidget* control, Shows shows, Draw draw, QWidget* holder, QObject* owner)
    : QObject(owner ? owner : control),
      m_control(control),
      m_holder(holder ? holder : control),
      m_shows(std::move(shows)),
      m_draw(std::move(draw)) {
  control->installEventFilter(this);
  if (m_holder != m_control) m_holder->installEventFilter(this);
}

FocusOverlay* FocusOverlay::attach(QWidget* control, Shows shows, Draw draw, QWidget* holder, QObject* owner) {
  return new FocusOverlay(control, std::move(shows), std::move(draw), holder, owner);
}

bool FocusOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_holder && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    if (m_control) m_control->update();
  }
  // Any other event, or a paint that arrives while one is being drawn, goes on unchanged.
  if (watched != m_control || event->type() != QEvent::Paint || m_painting) return false;
  // The control paints itself first (its own handler, past the other
  // filters), then the sign goes on top.
  m_painting = true;
  static_cast<QObject*>(m_control.data())->event(event);
  m_painting = false;
  if (m_shows()) {
    QPainter painter(m_control);
    m_draw(painter);
  }
  // The paint is done, so Qt does not deliver it to the control again.
  return true;
}
