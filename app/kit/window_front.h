// Top-level windows: the widget a window system's window shows, and
// bringing one to the front. The offscreen platform cannot raise windows and
// says so on every call; there every shown window is the front one anyway,
// so only the activation is asked for.
#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace KitWindows {

// The top-level widget that `window` shows, or null.
inline QWidget* widgetOf(const QWindow* window) {
  if (!window) return nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->windowHandle() == window) return widget;
  }
  return nullptr;
}

inline void bringToFront(QWidget& window) {
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) window.raise();
  window.activateWindow();
}

}  // namespace KitWindows
