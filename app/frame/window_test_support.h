// Readable reports of rectangles, points and sizes in the window tests'
// failures, and the frame a window really has on screen. Used only by tests.
#pragma once

#include <QPoint>
#include <QRect>
#include <QMouseEvent>
#include <QSize>
#include <QWidget>

#include <optional>
#include <ostream>

#ifdef KIVO_HAVE_XCB
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <memory>
#endif

// GoogleTest finds these by argument-dependent lookup, so they live in the
// global namespace with Qt's types; internal linkage keeps each test file's
// copy its own.
static inline void PrintTo(const QRect& rect, std::ostream* out) {
  *out << "QRect(" << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height() << ")";
}
static inline void PrintTo(const QPoint& point, std::ostream* out) {
  *out << "QPoint(" << point.x() << ", " << point.y() << ")";
}
static inline void PrintTo(const QSize& size, std::ostream* out) {
  *out << "QSize(" << size.width() << " x " << size.height() << ")";
}

// A plain child that counts the presses that reach it.
class PressRecorder : public QWidget {
public:
  using QWidget::QWidget;
  int presses = 0;

protected:
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    event->accept();
  }
};

// The frame the window system shows `window` at: on X11 the X server's
// answer (the window's place on the root window and its size), which a
// window only learns some loop turns after asking; elsewhere the window's
// own geometry.
static inline QRect shownFrame(const QWidget& window) {
#ifdef KIVO_HAVE_XCB
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (connection && window.internalWinId()) {
    const auto id = static_cast<xcb_window_t>(window.internalWinId());
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> size(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
    if (!size) return QRect();
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, id, size->root, 0, 0),
                                        nullptr),
        &std::free);
    if (!origin) return QRect();
    return QRect(origin->dst_x, origin->dst_y, size->width, size->height);
  }
#endif
  return window.geometry();
}
