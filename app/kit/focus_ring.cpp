#include "kit/focus_ring.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

#include "kit/focus_overlay.h"
#include "kit/palette.h"

namespace {

// What the application sees of the user's hands, for every ring at once:
// whether the last press was a key or the pointer, and whether the widget
// that last lost the focus had gone from view when it lost it.
class InputWatch : public QObject {
public:
  static InputWatch& instance() {
    static InputWatch* watch = [] {
      auto* made = new InputWatch;
      if (QCoreApplication* application = QCoreApplication::instance()) {
        made->setParent(application);
        application->installEventFilter(made);
      }
      return made;
    }();
    return *watch;
  }

  bool lastPressWasPointer() const { return m_pointer; }
  bool focusLeftAHiddenWidget() const { return m_leftHidden; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        m_pointer = false;
        m_leftHidden = false;
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::TouchBegin:
      case QEvent::TabletPress:
        m_pointer = true;
        m_leftHidden = false;
        break;
      case QEvent::FocusOut:
        if (auto* widget = qobject_cast<QWidget*>(watched)) m_leftHidden = !widget->isVisible();
        break;
      case QEvent::FocusIn:
        // Read by the rings' own filters, which run after this one; the
        // next change of focus starts afresh.
        QMetaObject::invokeMethod(this, [this] { m_leftHidden = false; }, Qt::QueuedConnection);
        break;
      default:
        break;
    }
    return false;
  }

private:
  bool m_pointer = false;
  bool m_leftHidden = false;
};

}  // namespace

FocusRing::FocusRing(QWidget* target, std::shared_ptr<KitTheme> theme)
    : QObject(target), m_target(target), m_theme(std::move(theme)) {
  InputWatch::instance();
  target->installEventFilter(this);
}

FocusRing* FocusRing::attach(QWidget* target, std::shared_ptr<KitTheme> theme, double radius) {
  auto* ring = new FocusRing(target, std::move(theme));
  ring->m_radius = radius;
  FocusOverlay::attach(
      target, [ring] { return ring->isVisible(); },
      [ring](QPainter& painter) {
        ring->paintRing(painter, ring->m_frame ? ring->m_frame() : QRectF(ring->m_target->rect()));
      },
      nullptr, ring);
  return ring;
}

bool FocusRing::showsFor(Qt::FocusReason reason, bool showed) {
  switch (reason) {
    case Qt::MouseFocusReason:
      return false;
    // Focus that returns after a popup or with the window keeps its look.
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
      return showed;
    default:
      return true;
  }
}

void FocusRing::paint(QPainter& painter, const QRectF& frame, double radius, const KitTheme* theme) {
  paint(painter, frame, radius, Palette::accent(theme), Palette::colors(theme).surface);
}

void FocusRing::paint(QPainter& painter, const QRectF& frame, double radius, const QColor& accent,
                      const QColor& surface) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const auto rounded = [&](double inset) {
    const QRectF rect = frame.adjusted(inset, inset, -inset, -inset);
    const double corner =
        radius < 0 ? std::min(rect.width(), rect.height()) / 2 : std::max(0.0, radius - inset);
    QPainterPath path;
    path.addRoundedRect(rect, corner, corner);
    return path;
  };
  // The accent outline centred one point inside the frame, then the surface
  // line right inside it.
  painter.strokePath(rounded(kWidth / 2), QPen(accent, kWidth));
  painter.strokePath(rounded(kWidth + 0.5), QPen(surface, 1));
  painter.restore();
}

bool FocusRing::isVisible() const { return m_fromKeyboard && m_target->hasFocus(); }

void FocusRing::showForComingFocus() {
  m_fromKeyboard = true;
  m_requested = true;
  m_target->update();
}

void FocusRing::hideUntilKeyboard() {
  if (!m_fromKeyboard) return;
  m_fromKeyboard = false;
  m_target->update();
}

void FocusRing::setRadius(double radius) {
  m_radius = radius;
  m_target->update();
}

void FocusRing::setFrame(std::function<QRectF()> frame) {
  m_frame = std::move(frame);
  m_target->update();
}

void FocusRing::takeColoursFromPalette() {
  m_fromPalette = true;
  m_target->update();
}

void FocusRing::paintIfVisible(QPainter& painter, const QRectF& frame) const {
  if (isVisible()) paintRing(painter, frame);
}

void FocusRing::paintRing(QPainter& painter, const QRectF& frame) const {
  if (m_fromPalette) {
    const QPalette& palette = m_target->palette();
    paint(painter, frame, m_radius, palette.color(QPalette::Highlight), palette.color(QPalette::Base));
  } else {
    paint(painter, frame, m_radius, m_theme.get());
  }
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_target) return false;
  switch (event->type()) {
    case QEvent::FocusIn: {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      m_fromKeyboard = showsFor(reason, m_fromKeyboard);
      // Focus that code moves (a pane that shows another page, a question
      // that closes), or that a widget going from view hands on to the next
      // one as Tab would, is the keyboard's only when the last press was a
      // key: after a click, no ring. A control asked to show it anyway
      // (showForComingFocus) does.
      const InputWatch& watch = InputWatch::instance();
      const bool handedOn = reason == Qt::OtherFocusReason ||
                            ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) &&
                             watch.focusLeftAHiddenWidget());
      if (m_requested) m_fromKeyboard = true;
      else if (handedOn && watch.lastPressWasPointer()) m_fromKeyboard = false;
      m_requested = false;
      m_target->update();
      return false;
    }
    case QEvent::FocusOut:
      m_target->update();
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      hideUntilKeyboard();
      return false;
    default:
      return false;
  }
}
