#include "kit/page_scroll_keys.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

// Hands the keys that reach the area, by its own focus or left over by a
// control inside it, to the page keys.
class ScrollKeyFilter : public QObject {
public:
  explicit ScrollKeyFilter(QAbstractScrollArea* area) : QObject(area), m_area(area) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_area && event->type() == QEvent::KeyPress) {
      return PageScrollKeys::scroll(*m_area->verticalScrollBar(), m_area->viewport()->height(),
                                    static_cast<QKeyEvent*>(event));
    }
    return QObject::eventFilter(watched, event);
  }

private:
  QAbstractScrollArea* m_area;
};

// Scrolls its area to the control inside it that takes the keyboard.
class FocusFollower : public QObject {
public:
  explicit FocusFollower(QScrollArea* area) : QObject(area), m_area(area) {
    connect(qApp, &QApplication::focusChanged, this, &FocusFollower::focusChanged);
  }

private:
  void focusChanged(QWidget* old, QWidget* now) {
    QWidget* content = m_area->widget();
    if (!now || !content || !content->isAncestorOf(now)) return;
    // A press gave the focus to what is under the pointer: moving the page
    // now would move the control away from the pointer.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
    // The focus came back with the window, or from a popup or a sheet.
    if (!old || old->window() != now->window()) return;
    bringIntoView(now);
    // A control made just now (a card drawn anew) has its final place only
    // once the area has fitted the page's new height, on the next turn of
    // the loop: once more then.
    QMetaObject::invokeMethod(
        this,
        [this, target = QPointer<QWidget>(now)] {
          if (target && target->window()->focusWidget() == target) bringIntoView(target);
        },
        Qt::QueuedConnection);
  }

  void bringIntoView(QWidget* control) {
    if (!control->isVisible() || control->height() > m_area->viewport()->height()) return;
    m_area->ensureWidgetVisible(control);
  }

  QScrollArea* m_area;
};

}  // namespace

namespace PageScrollKeys {

int pageStep(int visible) {
  if (visible <= 1) return 1;
  const int overlap = std::min(std::max(visible / 10, kMinimumOverlap), visible / 2);
  return std::max(visible - overlap, 1);
}

std::optional<int> scrolled(int key, Qt::KeyboardModifiers modifiers, int value, int minimum, int maximum,
                            int visible) {
  const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
  const bool plain = held == Qt::NoModifier;
  std::optional<int> target;
  switch (key) {
    case Qt::Key_Space:
      if (plain) target = value + pageStep(visible);
      else if (held == Qt::ShiftModifier) target = value - pageStep(visible);
      break;
    case Qt::Key_PageDown:
      if (plain) target = value + pageStep(visible);
      break;
    case Qt::Key_PageUp:
      if (plain) target = value - pageStep(visible);
      break;
    case Qt::Key_Home:
      if (plain || held == Qt::ControlModifier) target = minimum;
      break;
    case Qt::Key_End:
      if (plain || held == Qt::ControlModifier) target = maximum;
      break;
    default:
      break;
  }
  if (!target) return std::nullopt;
  return std::clamp(*target, minimum, std::max(minimum, maximum));
}

bool scroll(QScrollBar& vertical, int visible, QKeyEvent* event) {
  const std::optional<int> target = scrolled(event->key(), event->modifiers(), vertical.value(), vertical.minimum(),
                                             vertical.maximum(), visible);
  if (!target) return false;
  vertical.setValue(*target);
  event->accept();
  return true;
}

void takeKeysOnClick(QAbstractScrollArea& area) {
  area.setFocusPolicy(Qt::ClickFocus);
  area.installEventFilter(new ScrollKeyFilter(&area));
}

void followFocus(QScrollArea& area) { new FocusFollower(&area); }

}  // namespace PageScrollKeys
