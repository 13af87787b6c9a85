// The one step of every sign of the keyboard drawn over a control: the
// control's own paint first, the sign on top, only while it shows; a change
// of the focus it follows repaints the control, also when another widget
// holds that focus; and the sign goes with its owner.
#include "kit/focus_overlay.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "kit/kit_test_support.h"

namespace {

// Fills itself red and counts its paints.
class Filled : public QWidget {
public:
  using QWidget::QWidget;
  int paints = 0;

protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter(this).fillRect(rect(), Qt::red);
  }
};

// A blue square in the middle of the control.
void drawSign(QPainter& painter) { painter.fillRect(QRect(40, 10, 20, 20), Qt::blue); }

TEST(FocusOverlayTest, TheSignGoesOverTheControlsOwnPaintWhileItShows) {
  Filled control;
  control.resize(100, 40);
  bool shows = true;
  FocusOverlay::attach(&control, [&] { return shows; }, drawSign);
  const QImage shown = control.grab().toImage();
  EXPECT_EQ(shown.pixelColor(50, 20), QColor(Qt::blue));
  EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::red));
  EXPECT_EQ(control.paints, 1) << "the control paints once per paint, under the sign";
  shows = false;
  EXPECT_EQ(control.grab().toImage().pixelColor(50, 20), QColor(Qt::red));
}

TEST(FocusOverlayTest, TheFocusOfItsHolderRepaintsTheControl) {
  const std::unique_ptr<QWidget> window = KitTest::window();
  auto* control = new Filled(window.get());
  control->setGeometry(10, 10, 100, 40);
  auto* holder = new QLineEdit(control);
  holder->setGeometry(4, 4, 30, 20);
  auto* other = new QLineEdit(window.get());
  other->setGeometry(10, 80, 100, 30);
  FocusOverlay::attach(control, [holder] { return holder->hasFocus(); }, drawSign, holder);
  control->show();
  other->show();
  other->setFocus();
  ASSERT_TRUE(other->hasFocus());
  for (QWidget* next : {static_cast<QWidget*>(holder), static_cast<QWidget*>(other)}) {
    const int before = control->paints;
    next->setFocus();
    // The repaint comes on the way back to the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return control->paints > before; }, KitTest::kHangBoundMs));
    EXPECT_EQ(control->grab().toImage().pixelColor(50, 20),
              QColor(holder->hasFocus() ? Qt::blue : Qt::red));
  }
}

TEST(FocusOverlayTest, TheSignGoesWithItsOwner) {
  Filled control;
  control.resize(100, 40);
  auto owner = std::make_unique<QObject>();
  const QPointer<FocusOverlay> overlay =
      FocusOverlay::attach(&control, [] { return true; }, drawSign, nullptr, owner.get());
  EXPECT_EQ(control.grab().toImage().pixelColor(50, 20), QColor(Qt::blue));
  owner.reset();
  EXPECT_TRUE(overlay.isNull());
  EXPECT_EQ(control.grab().toImage().pixelColor(50, 20), QColor(Qt::red));
}

}  // namespace
