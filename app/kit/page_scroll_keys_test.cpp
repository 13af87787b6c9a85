#include "kit/page_scroll_keys.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <vector>

#include "kit/arrival_test_support.h"
#include "kit/kit_test_support.h"

namespace {

TEST(PageScrollKeysTest, APageStepKeepsAStripOfTheOldViewInSight) {
  struct Case {
    int visible;
    int step;
  };
  const Case cases[] = {
      {810, 729},   // a tenth stays
      {1000, 900},  // a tenth stays
      {300, 260},   // the least strip, more than a tenth
      {60, 30},     // never more than half stays
      {1, 1},       // always some movement
      {0, 1},
      {-5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.visible);
    EXPECT_EQ(PageScrollKeys::pageStep(c.visible), c.step);
  }
  // Whatever the height, the line at the fold stays in sight and the page
  // still moves on.
  for (int visible = 2; visible <= 3000; ++visible) {
    const int step = PageScrollKeys::pageStep(visible);
    ASSERT_LT(step, visible) << visible;
    ASSERT_GE(step, visible / 2) << visible;
  }
}

TEST(PageScrollKeysTest, KeysMoveWithinTheRange) {
  // An area 500 high (a step of 450) over a range 0 ... 2000, at 1000.
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    std::optional<int> target;
  };
  const Case cases[] = {
      {"space", Qt::Key_Space, Qt::NoModifier, 1450},
      {"shift space", Qt::Key_Space, Qt::ShiftModifier, 550},
      {"page down", Qt::Key_PageDown, Qt::NoModifier, 1450},
      {"keypad page down", Qt::Key_PageDown, Qt::KeypadModifier, 1450},
      {"page up", Qt::Key_PageUp, Qt::NoModifier, 550},
      {"home", Qt::Key_Home, Qt::NoModifier, 0},
      {"end", Qt::Key_End, Qt::NoModifier, 2000},
      {"ctrl home", Qt::Key_Home, Qt::ControlModifier, 0},
      {"ctrl end", Qt::Key_End, Qt::ControlModifier, 2000},
      // Other commands' keys, or the arrows, which the area keeps.
      {"ctrl page down", Qt::Key_PageDown, Qt::ControlModifier, std::nullopt},
      {"ctrl page up", Qt::Key_PageUp, Qt::ControlModifier, std::nullopt},
      {"ctrl space", Qt::Key_Space, Qt::ControlModifier, std::nullopt},
      {"shift end", Qt::Key_End, Qt::ShiftModifier, std::nullopt},
      {"alt home", Qt::Key_Home, Qt::AltModifier, std::nullopt},
      {"down", Qt::Key_Down, Qt::NoModifier, std::nullopt},
      {"letter", Qt::Key_A, Qt::NoModifier, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PageScrollKeys::scrolled(c.key, c.modifiers, 1000, 0, 2000, 500), c.target);
  }
  // Near the ends a step stops at them.
  EXPECT_EQ(PageScrollKeys::scrolled(Qt::Key_Space, Qt::NoModifier, 1900, 0, 2000, 500), 2000);
  EXPECT_EQ(PageScrollKeys::scrolled(Qt::Key_PageUp, Qt::NoModifier, 100, 0, 2000, 500), 0);
  // A page that does not scroll stays where it is.
  EXPECT_EQ(PageScrollKeys::scrolled(Qt::Key_End, Qt::NoModifier, 0, 0, 0, 500), 0);
}

// A page in a scroll area: a click on a blank part of it gives it the
// keyboard, and the keys scroll it; Tab passes it by for the controls.
TEST(PageScrollKeysTest, AClickOnABlankPartGivesThePageTheKeys) {
  std::unique_ptr<QWidget> window = KitTest::window();
  auto* layout = new QVBoxLayout(window.get());
  auto* outside = new QPushButton(QStringLiteral("outside"), window.get());
  layout->addWidget(outside);
  auto* area = new QScrollArea(window.get());
  layout->addWidget(area, 1);
  auto* content = new QWidget;
  content->setFixedSize(600, 5000);
  auto* inside = new QPushButton(QStringLiteral("inside"), content);
  inside->move(10, 10);
  area->setWidget(content);
  PageScrollKeys::takeKeysOnClick(*area);
  window->show();
  outside->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return outside->hasFocus() && area->viewport()->height() > 100; }, KitTest::kHangBoundMs));
  QScrollBar* bar = area->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  QWindow* handle = window->windowHandle();

  QTest::mouseClick(handle, Qt::LeftButton, {}, content->mapTo(window.get(), QPoint(300, 300)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return area->hasFocus(); }, KitTest::kHangBoundMs)) << "the click gave the page the keyboard";
  QTest::keyClick(handle, Qt::Key_End);
  EXPECT_EQ(bar->value(), bar->maximum());
  QTest::keyClick(handle, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(bar->value(), 0);
  QTest::keyClick(handle, Qt::Key_Space);
  EXPECT_EQ(bar->value(), PageScrollKeys::pageStep(area->viewport()->height()));
  QTest::keyClick(handle, Qt::Key_PageDown);
  EXPECT_EQ(bar->value(), 2 * PageScrollKeys::pageStep(area->viewport()->height()));
  QTest::keyClick(handle, Qt::Key_Home);

  // A key a control inside leaves over scrolls the page too.
  inside->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return inside->hasFocus(); }, KitTest::kHangBoundMs));
  QTest::keyClick(handle, Qt::Key_End);
  EXPECT_EQ(bar->value(), bar->maximum());
  // Tab goes from the control on, never to the area.
  EXPECT_FALSE(area->focusPolicy() & Qt::TabFocus);
}

// Wherever the keyboard comes from into a scrolled page, the control it
// lands on is in sight: Tab and Shift+Tab from a field outside the page, a
// pane that closes with the focus in it, and a control made and focused in
// the same turn, whose place the page knows only once it is laid out.
TEST(PageScrollKeysTest, TheControlTheKeyboardLandsOnComesIntoView) {
  using KitTest::Arrival;
  std::vector<KitTest::ArrivalCase> cases = KitTest::arrivalsFromOutside();
  cases.push_back({"a control made just now", Arrival::MadeJustNow, false});
  for (const KitTest::ArrivalCase& c : cases) {
    SCOPED_TRACE(c.name);
    KitTest::ArrivalWindow scene(KitTest::window(), c.arrival);
    auto* area = new QScrollArea(&scene.window());
    area->setWidgetResizable(true);
    scene.addPage(area);
    // A column in a row, as a page centres its column, of controls.
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    auto* columnWidget = new QWidget(content);
    row->addWidget(columnWidget);
    auto* column = new QVBoxLayout(columnWidget);
    QList<QPushButton*> controls;
    for (int index = 0; index < 40; ++index) {
      controls.append(new QPushButton(QStringLiteral("control %1").arg(index), columnWidget));
      column->addWidget(controls.last());
    }
    area->setWidget(content);
    PageScrollKeys::takeKeysOnClick(*area);
    PageScrollKeys::followFocus(*area);
    QScrollBar* bar = area->verticalScrollBar();
    // Widgets added to a shown window show a loop turn later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controls.last()->isVisible() && bar->maximum() > 0; }, KitTest::kHangBoundMs));
    bar->setValue(c.startAtEnd ? bar->maximum() : 0);

    scene.arrive();
    QPushButton* expected = c.arrival == Arrival::Backtab ? controls.last() : controls.first();
    if (c.arrival == Arrival::MadeJustNow) {
      // A card with its button, as a list draws one anew.
      auto* card = new QWidget(columnWidget);
      auto* cardLayout = new QHBoxLayout(card);
      auto* made = new QPushButton(QStringLiteral("made"), card);
      cardLayout->addWidget(made);
      column->addWidget(card);
      card->show();
      made->setFocus(Qt::OtherFocusReason);
      expected = made;
    }
    ASSERT_NO_FATAL_FAILURE(KitTest::expectLandedInSight(expected, *area));
  }
}

// A press that gives a control the focus leaves the page where it is, the
// control half in sight at its edge too: the page moving under the pointer
// would move the control away from it.
TEST(PageScrollKeysTest, APressThatFocusesAControlLeavesThePageWhereItIs) {
  std::unique_ptr<QWidget> window = KitTest::window();
  auto* layout = new QVBoxLayout(window.get());
  auto* outside = new QLineEdit(window.get());
  layout->addWidget(outside);
  auto* area = new QScrollArea(window.get());
  layout->addWidget(area);
  auto* content = new QWidget;
  content->setFixedSize(600, 5000);
  auto* field = new QLineEdit(content);
  area->setWidget(content);
  PageScrollKeys::takeKeysOnClick(*area);
  PageScrollKeys::followFocus(*area);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return outside->isVisible() && area->isVisible() && area->viewport()->height() > 100; }, KitTest::kHangBoundMs));
  // The field's upper half shows at the foot of the area.
  field->setGeometry(10, area->viewport()->height() - field->height() / 2, 200, field->height());
  outside->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(outside->hasFocus());
  const QPoint at = field->mapTo(window.get(), QPoint(20, 2));
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
  QApplication::processEvents();
  ASSERT_TRUE(field->hasFocus());
  EXPECT_EQ(area->verticalScrollBar()->value(), 0);
}

}  // namespace
