#include "kit/page_scroll_keys.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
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

}  // namespace PageScrollKeys
