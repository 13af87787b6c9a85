#include "kit/pointer_hover.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWindow>

namespace {

// Follows the pointer events that reach windows and, after a scroll or a
// change of the pointer's window, hands that window the pointer again once
// the change has been handled.
class Watcher : public QObject {
public:
  using QObject::QObject;

  // After the layouts now waiting, when the pointer was last in `window`.
  void followOnceLaidOut(QWindow* window) {
    if (!window || window != m_window || m_layoutPending) return;
    m_layoutPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          m_layoutPending = false;
          // A layout carried out may ask for the one above or below it, on
          // the next pass.
          for (int pass = 0; pass < kLayoutPasses; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
          if (m_window) PointerHover::follow(m_window, m_global);
        },
        Qt::QueuedConnection);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWindowType()) return false;
    auto* window = static_cast<QWindow*>(watched);
    switch (event->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        remember(window, static_cast<QMouseEvent*>(event)->globalPosition());
        break;
      case QEvent::Enter:
        remember(window, static_cast<QEnterEvent*>(event)->globalPosition());
        break;
      case QEvent::Leave:
        if (window == m_window) m_window = nullptr;
        break;
      case QEvent::Wheel:
        remember(window, static_cast<QWheelEvent*>(event)->globalPosition());
        schedule();
        break;
      case QEvent::Resize:
      case QEvent::Move:
      case QEvent::WindowStateChange:
        if (window == m_window) schedule();
        break;
      default:
        break;
    }
    return false;
  }

private:
  void remember(QWindow* window, QPointF global) {
    m_window = window;
    m_global = global;
  }

  // Once per turn of the event loop, after the scroll or the change that
  // asked for it (and any that came with it) has been handled.
  void schedule() {
    if (m_pending) return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          m_pending = false;
          if (m_window) PointerHover::follow(m_window, m_global);
        },
        Qt::QueuedConnection);
  }

  // As many passes as nested pages take to settle.
  static constexpr int kLayoutPasses = 6;

  QPointer<QWindow> m_window;
  QPointF m_global;
  bool m_pending = false;
  bool m_layoutPending = false;
};

Watcher* watcher = nullptr;

}  // namespace

namespace PointerHover {

void install() {
  if (watcher || !QCoreApplication::instance()) return;
  watcher = new Watcher(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(watcher);
}

void followOnceLaidOut(QWindow* window) {
  if (watcher) watcher->followOnceLaidOut(window);
}

void follow(QWindow* window, QPointF global) {
  if (!window || !window->isVisible() || QGuiApplication::mouseButtons() != Qt::NoButton) return;
  const QPointF local = window->mapFromGlobal(global);
  if (!QRectF(QPointF(0, 0), window->size()).contains(local)) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(window, &leave);
    return;
  }
  QMouseEvent move(QEvent::MouseMove, local, local, global, Qt::NoButton, Qt::NoButton,
                   QGuiApplication::keyboardModifiers());
  QCoreApplication::sendEvent(window, &move);
}

}  // namespace PointerHover
