#include "kit/modal_children.h"

#include <QAction>
#include <QPointer>
#include <QApplication>
#include <QWidget>
#include <QWindow>

#include "kit/window_focus.h"
#include "kit/window_front.h"

namespace {

using KitWindows::widgetOf;

// Gives a modal child that takes the keyboard the application's actions of
// the window at the top of its chain.
class ActionCarrier : public QObject {
public:
  explicit ActionCarrier(QObject* parent) : QObject(parent) {
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &ActionCarrier::carry);
    carry(QGuiApplication::focusWindow());
  }

private:
  void carry(QWindow* now) {
    if (!now || now->modality() == Qt::NonModal || !now->transientParent()) return;
    const QWindow* top = now;
    while (top->transientParent()) top = top->transientParent();
    QWidget* child = widgetOf(now);
    const QWidget* window = widgetOf(top);
    if (!child || !window) return;
    ModalChildren::carryApplicationActions(*window, *child);
  }
};

}  // namespace

namespace ModalChildren {

QWidget* of(const QWidget* window) {
  if (!window) return nullptr;
  return widgetOf(WindowFocus::modalChild(window->window()->windowHandle()));
}

void carryApplicationActions(const QWidget& window, QWidget& to) {
  for (QAction* action : window.actions()) {
    if (action->property(kApplicationWide).toBool() && !to.actions().contains(action)) to.addAction(action);
  }
}

void carryToEveryModalChild() {
  // Started once; it goes with the application.
  static QPointer<ActionCarrier> started;
  if (qApp && !started) started = new ActionCarrier(qApp);
}

}  // namespace ModalChildren
