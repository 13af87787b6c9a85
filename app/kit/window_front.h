// Top-level windows: the widget a window system's window shows, and
// bringing one to the front. The offscreen platform cannot raise windows and
// says so on every call; there every shown window is the front one anyway,
// so only the activation is asked for.
#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include "kit/window_focus.h"

namespace KitWindows {

// The top-level widget that `window` shows, or null: looked up by the
// window system's id, which Qt records for every widget it makes a window
// for (a window not yet made has none and shows no widget).
inline QWidget* widgetOf(const QWindow* window) {
  if (!window || !window->handle()) return nullptr;
  QWidget* widget = QWidget::find(window->winId());
  return widget && widget->windowHandle() == window ? widget : nullptr;
}

// Raises `window` and asks for the keyboard for it; it is in front from
// now on, for the application (WindowFocus::byRecency), before the window
// system answers.
inline void bringToFront(QWidget& window) {
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) window.raise();
  window.activateWindow();
  WindowFocus::putInFront(window.windowHandle());
}

}  // namespace KitWindows
