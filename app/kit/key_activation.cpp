#include "kit/key_activation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace {

// Marks a button under the rule.
constexpr char kInstalled[] = "kivoKeyActivation";

// The rule's part on one button: Return and Enter, before the button's own
// key handler.
class ButtonKeys final : public QObject {
public:
  explicit ButtonKeys(QAbstractButton& button) : QObject(&button), m_button(button) {
    button.installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &m_button || event->type() != QEvent::KeyPress) return false;
    return KeyActivation::clickOnReturn(m_button, static_cast<QKeyEvent*>(event));
  }

private:
  QAbstractButton& m_button;
};

// The rule's part over the whole application: a press on a disabled button
// ends where it lands. The desktop moves the focus for a press before any
// widget sees it, walking up from the widget under the pointer past the
// disabled ones to the first that takes clicks; so the press is caught while
// it is still its window's, before it is handed to a widget.
class DisabledPressGuard final : public QObject {
public:
  static void watch() {
    static DisabledPressGuard* guard = [] {
      auto* made = new DisabledPressGuard;
      if (QCoreApplication* application = QCoreApplication::instance()) {
        made->setParent(application);
        application->installEventFilter(made);
      }
      return made;
    }();
    (void)guard;
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) return false;
    if (!watched->isWindowType()) return false;
    QWidget* top = widgetOf(static_cast<QWindow*>(watched));
    if (!top) return false;
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    for (QWidget* widget = top->childAt(at); widget && widget != top; widget = widget->parentWidget()) {
      const auto* button = qobject_cast<QAbstractButton*>(widget);
      if (button && KeyActivation::installed(*button)) return !button->isEnabled();
    }
    return false;
  }

private:
  static QWidget* widgetOf(const QWindow* window) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->windowHandle() == window) return top;
    }
    return nullptr;
  }
};

}  // namespace

namespace KeyActivation {

void install(QAbstractButton& button) {
  if (installed(button)) return;
  button.setProperty(kInstalled, true);
  button.setFocusPolicy(Qt::TabFocus);
  new ButtonKeys(button);
  DisabledPressGuard::watch();
}

bool installed(const QAbstractButton& button) { return button.property(kInstalled).toBool(); }

bool clickOnReturn(QAbstractButton& button, QKeyEvent* event) {
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (!plain || (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)) return false;
  if (!event->isAutoRepeat()) button.click();
  event->accept();
  return true;
}

}  // namespace KeyActivation
