#include "kit/key_activation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include <utility>

#include "kit/window_front.h"

namespace {

// Marks a button under the rule.
constexpr char kInstalled[] = "kivoKeyActivation";
// Marks a control a press gives no focus: the buttons under the rule and
// the controls given to takeNoFocusOnPress().
constexpr char kNoPressFocus[] = "kivoNoPressFocus";

bool plainKey(const QKeyEvent* event) { return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier; }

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

// The rule's part over the whole application: a press on a button under the
// rule, or on a control given to takeNoFocusOnPress(), moves no focus,
// whether it is enabled or not. The desktop moves the focus for a press
// before any widget sees it, walking up from the widget under the pointer,
// past the disabled widgets and those that take no focus from a click (the
// buttons), to the first that does: a popup's panel, a scrolling page. So
// while the press is still its window's, the widgets on that walk are held
// from taking the focus from a click, and they are given their own way back
// as soon as the press reaches a widget, when the walk is over (or on the
// next turn of the loop, should it never).
class PressGuard final : public QObject {
public:
  static void watch() {
    static PressGuard* guard = [] {
      auto* made = new PressGuard;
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
    release();
    if (!watched->isWindowType()) return false;
    QWidget* top = KitWindows::widgetOf(static_cast<QWindow*>(watched));
    if (!top) return false;
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    const QWidget* control = nullptr;
    for (QWidget* widget = top->childAt(at); widget && widget != top && !control; widget = widget->parentWidget()) {
      if (widget->property(kNoPressFocus).toBool()) control = widget;
    }
    if (!control) return false;
    for (QWidget* widget = control->parentWidget(); widget; widget = widget->parentWidget()) {
      // A widget whose focus goes to another is left alone: setting its
      // policy would set that other's too.
      const Qt::FocusPolicy policy = widget->focusPolicy();
      if (!widget->focusProxy() && (policy & Qt::ClickFocus)) {
        m_held.append({widget, policy});
        widget->setFocusPolicy(Qt::FocusPolicy(policy & ~Qt::ClickFocus));
      }
      if (widget->isWindow()) break;
    }
    if (!m_held.isEmpty()) QMetaObject::invokeMethod(this, &PressGuard::release, Qt::QueuedConnection);
    return false;
  }

private:
  // Gives the held widgets their own policies back.
  void release() {
    for (const auto& [widget, policy] : std::exchange(m_held, {})) {
      if (widget) widget->setFocusPolicy(policy);
    }
  }

  QList<std::pair<QPointer<QWidget>, Qt::FocusPolicy>> m_held;
};

// The focus of a button disabled while it held it, kept by the button's
// parent until the button is enabled again. Owned by the button.
class FocusHold final : public QObject {
public:
  FocusHold(QAbstractButton& button, QWidget& holder) : QObject(&button), m_holder(&holder) {
    holder.installEventFilter(this);
  }
  ~FocusHold() override {
    if (m_holder) m_holder->removeEventFilter(this);
  }
  // Whether the holder still has the focus it took for the button.
  bool holds() const { return m_holder && m_holder->window()->focusWidget() == m_holder; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != m_holder || event->type() != QEvent::KeyPress || !holds()) return false;
    // The keys that would press the button, meant as a second press of it,
    // reach nothing else (a page scrolls on Space, a window acts on Return).
    auto* key = static_cast<QKeyEvent*>(event);
    const bool presses =
        key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
    if (!presses || !plainKey(key)) return false;
    key->accept();
    return true;
  }

private:
  QPointer<QWidget> m_holder;
};

}  // namespace

namespace KeyActivation {

void install(QAbstractButton& button) {
  if (installed(button)) return;
  button.setProperty(kInstalled, true);
  button.setProperty(kNoPressFocus, true);
  button.setFocusPolicy(Qt::TabFocus);
  new ButtonKeys(button);
  PressGuard::watch();
}

bool installed(const QAbstractButton& button) { return button.property(kInstalled).toBool(); }

bool clickOnReturn(QAbstractButton& button, QKeyEvent* event) {
  if (!plainKey(event) || (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)) return false;
  if (!event->isAutoRepeat()) button.click();
  event->accept();
  return true;
}

void takeNoFocusOnPress(QWidget& control) {
  control.setProperty(kNoPressFocus, true);
  PressGuard::watch();
}

void setEnabled(QAbstractButton& button, bool enabled) {
  FocusHold* hold = nullptr;
  for (QObject* child : button.children()) {
    if (!hold) hold = dynamic_cast<FocusHold*>(child);
  }
  if (!enabled) {
    QWidget* holder = button.parentWidget();
    if (!hold && holder && button.isEnabled() && button.window()->focusWidget() == &button) {
      hold = new FocusHold(button, *holder);
      // Taken before the button goes out of use, which would hand the focus
      // on along the Tab chain.
      holder->setFocus(Qt::OtherFocusReason);
    }
    button.setEnabled(false);
    return;
  }
  button.setEnabled(true);
  if (!hold) return;
  const bool holds = hold->holds();
  delete hold;
  if (holds) button.setFocus(Qt::OtherFocusReason);
}

}  // namespace KeyActivation
