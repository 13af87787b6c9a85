// Hover after the widgets move under a pointer that stands still: a wheel
// that scrolls, a window that changes size, and a window that moves away
// from the pointer. Each child of the window below records whether the
// pointer is over it, as the kit's controls do from their enter and leave.
#include "kit/pointer_hover.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

#include "kit/kit_test_support.h"

namespace {

class Probe : public QWidget {
public:
  using QWidget::QWidget;
  bool hovered = false;
  std::function<void()> wheeled;

protected:
  void enterEvent(QEnterEvent*) override { hovered = true; }
  void leaveEvent(QEvent*) override { hovered = false; }
  void wheelEvent(QWheelEvent* event) override {
    wheeled();
    event->accept();
  }
};

// Two halves side by side; a wheel turn over either swaps them, as a scroll
// brings another row under the pointer.
class Halves : public QWidget {
public:
  Halves() : first(new Probe(this)), second(new Probe(this)) {
    for (Probe* probe : {first, second}) {
      probe->wheeled = [this] {
        std::swap(first, second);
        place();
      };
    }
  }
  Probe* first;
  Probe* second;

protected:
  void resizeEvent(QResizeEvent*) override { place(); }

private:
  void place() {
    first->setGeometry(0, 0, width() / 2, height());
    second->setGeometry(width() / 2, 0, width() - width() / 2, height());
  }
};

class PointerHoverTest : public testing::Test {
public:
  void SetUp() override {
    PointerHover::install();
    halves.setGeometry(100, 100, 300, 200);
    halves.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&halves));
    halves.activateWindow();
    ASSERT_TRUE(KitTest::waitUntilActive(&halves));
  }
  QWindow* window() { return halves.windowHandle(); }
  // The pointer comes into the window and rests at `point`.
  void rest(QPoint point) {
    QEnterEvent enter{QPointF(point), QPointF(point), QPointF(halves.mapToGlobal(point))};
    QApplication::sendEvent(window(), &enter);
    QTest::mouseMove(window(), point);
  }

  Halves halves;
};

TEST_F(PointerHoverTest, HoverFollowsWhatComesUnderAStillPointer) {
  const QPoint pointer(120, 50);
  struct Case {
    const char* name;
    std::function<void(PointerHoverTest&)> change;
    // Which probe is under the pointer after the change: the one that
    // started there, the other one, or none.
    enum class Under { Same, Other, None } under;
  };
  const std::vector<Case> cases{
      {"a wheel swaps the halves",
       [pointer](PointerHoverTest& t) {
         QWheelEvent wheel(QPointF(pointer), QPointF(t.halves.mapToGlobal(pointer)), QPoint(), QPoint(0, -120),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(t.window(), &wheel);
       },
       Case::Under::Other},
      {"the window narrows under it", [](PointerHoverTest& t) { t.halves.resize(200, 200); }, Case::Under::Other},
      {"the window moves away", [](PointerHoverTest& t) { t.halves.move(600, 400); }, Case::Under::None},
  };
  for (const Case& c : cases) {
    halves.setGeometry(100, 100, 300, 200);
    QApplication::processEvents();
    rest(pointer);
    Probe* started = halves.childAt(pointer) == halves.first ? halves.first : halves.second;
    Probe* other = started == halves.first ? halves.second : halves.first;
    ASSERT_TRUE(started->hovered) << c.name;
    c.change(*this);

    EXPECT_TRUE(QTest::qWaitFor([&] {
      return started->hovered == (c.under == Case::Under::Same) && other->hovered == (c.under == Case::Under::Other);
    }, KitTest::kHangBoundMs)) << c.name;
    // The pointer is left where it was; the next case brings it back in.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(window(), &leave);
  }
}

// Notes when a queued call, posted as `window` handles its next move or
// resize, has run: the watcher queues its hand-on for that change first (an
// application's event filters see an event before the object's own do), so
// by then the hand-on has had its turn as well.
class AfterNextChange : public QObject {
public:
  explicit AfterNextChange(QWindow* window) { window->installEventFilter(this); }
  bool ran = false;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && !m_posted) {
      m_posted = true;
      QMetaObject::invokeMethod(this, [this] { ran = true; }, Qt::QueuedConnection);
    }
    return false;
  }

private:
  bool m_posted = false;
};

TEST_F(PointerHoverTest, NothingIsHandedOnWhileAButtonIsHeld) {
  const QPoint pointer(120, 50);
  rest(pointer);
  Probe* started = halves.first;
  ASSERT_TRUE(started->hovered);
  QTest::mousePress(window(), Qt::LeftButton, {}, pointer);
  // The window moves away from the pointer (as a dragged one does): handed
  // on now, the pointer would be a leave.
  AfterNextChange after(window());
  halves.move(600, 400);
  ASSERT_TRUE(QTest::qWaitFor([&] { return after.ran; }, KitTest::kHangBoundMs));
  // The press keeps the pointer on the widget it went down on.
  EXPECT_TRUE(started->hovered);
  EXPECT_FALSE(halves.second->hovered);
  QTest::mouseRelease(window(), Qt::LeftButton, {}, pointer);
}

}  // namespace
