/*
 * Drives KivoSelect through its real popup with the mouse and the keyboard. The fixture offers
 * four options with values 0, 1, 24 and 168 (indices 0 to 3), selects 0, and shows the button in a
 * test window. openList clicks the button and waits for the popup panel to become active before
 * handing back its KivoSelectOptions, so keys sent to the list arrive with focus settled. A
 * separate death test checks that each entry point refuses an empty option list.
 */
#include "kit/kivo_select.h"

#include <QTest>
#include <gtest/gtest.h>

#include "kit/kit_test_support.h"
#include "kit/kivo_panel.h"
#include "kit/kivo_popup.h"

namespace {

class KivoSelectTest : public testing::Test {
protected:
  void SetUp() override {
    // Set for every test here and cleared again in TearDown, so it does not leak into other
    // suites.
    Motion::setReduceMotionOverride(true);
    preferences = KitTest::preferences(QStringLiteral("kit-select-test"));
    window = KitTest::window();
    select = new KivoSelect(QStringLiteral("Geçmiş dönemi"),
                            {{0, QStringLiteral("Tüm zamanlar")}, {1, QStringLiteral("Son 1 saat")},
                             {24, QStringLiteral("Son 24 saat")}, {168, QStringLiteral("Son 7 gün")}},
                            0, PreferencesTheme::of(preferences), window.get());
    select->move(400, 100);
    select->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    Motion::setReduceMotionOverride(std::nullopt);
    // The preferences are stored under a per-suite name and emptied after each test.
    preferences->storage()->removeAll();
  }
  KivoSelectOptions* openList() {
    // A list closed just before gives the activation back to the window
    // some loop turns later on a real display; a list opened before that
    // would lose it again.
    EXPECT_TRUE(KitTest::waitUntilActive(window.get()));
    QTest::mouseClick(select, Qt::LeftButton);
    QApplication::processEvents();
    KivoPanel* panel = select->popup()->panel();
    if (panel) {
      EXPECT_TRUE(KitTest::waitUntilActive(panel));
    }
    // The panel is looked up again after the wait rather than reusing the earlier pointer.
    panel = select->popup()->panel();
    return panel ? panel->findChild<KivoSelectOptions*>() : nullptr;
  }
  void key(KivoSelectOptions* list, Qt::Key which) {
    QTest::keyClick(list, which);
    QApplication::processEvents();
  }

  std::shared_ptr<BrowserPreferences> preferences;
  std::unique_ptr<QWidget> window;
  KivoSelect* select = nullptr;
};

TEST_F(KivoSelectTest, DownTwiceAndReturnPicksTheThirdOptionAndCloses) {
  KivoSelectOptions* list = openList();
  ASSERT_TRUE(list);
  EXPECT_TRUE(select->isOpen());
  EXPECT_TRUE(list->hasFocus() || list->window()->focusWidget() == list);
  // The selection 0 matches the first option, so the highlight starts at index 0.
  EXPECT_EQ(list->highlighted(), 0);
  key(list, Qt::Key_Down);
  key(list, Qt::Key_Down);
  key(list, Qt::Key_Return);
  // Two Downs move 0 → 1 → 2, and index 2 holds the value 24.
  EXPECT_EQ(select->selection(), 24);
  EXPECT_EQ(select->currentLabel(), QStringLiteral("Son 24 saat"));
  EXPECT_FALSE(select->isOpen());
  EXPECT_FALSE(select->popup()->isOpen());
}

TEST_F(KivoSelectTest, HighlightWrapsBothWaysAndStartsAtTheSelection) {
  select->setSelection(168);
  KivoSelectOptions* list = openList();
  ASSERT_TRUE(list);
  // The value 168 sits at index 3, so the list opens highlighting the last row.
  EXPECT_EQ(list->highlighted(), 3);
  key(list, Qt::Key_Down);
  EXPECT_EQ(list->highlighted(), 0);
  key(list, Qt::Key_Up);
  EXPECT_EQ(list->highlighted(), 3);
  // Left falls to the list's default branch and leaves the highlight where it was.
  key(list, Qt::Key_Left);
  EXPECT_EQ(list->highlighted(), 3);
}

TEST_F(KivoSelectTest, SpacePicksAndEscapeClosesWithoutChanging) {
  KivoSelectOptions* list = openList();
  ASSERT_TRUE(list);
  // From index 0, Up wraps to 3, so Space picks 168.
  key(list, Qt::Key_Up);
  key(list, Qt::Key_Space);
  EXPECT_EQ(select->selection(), 168);
  list = openList();
  ASSERT_TRUE(list);
  key(list, Qt::Key_Down);
  // Escape only closes the list; the moved highlight is dropped with it, since the next opening
  // builds a new list.
  key(list, Qt::Key_Escape);
  EXPECT_EQ(select->selection(), 168);
  EXPECT_FALSE(select->isOpen());
}

TEST_F(KivoSelectTest, ClickingARowPicksItAndTheButtonWhileOpenCloses) {
  KivoSelectOptions* list = openList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->width(), KivoSelectOptions::kWidth);
  // Row 1 carries the value 1.
  QTest::mouseClick(list->rows()[1], Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(select->selection(), 1);
  EXPECT_FALSE(select->isOpen());
  ASSERT_TRUE(openList());
  // A click on the button while the list is open toggles it closed.
  QTest::mouseClick(select, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(select->isOpen());
  EXPECT_FALSE(select->popup()->isOpen());
}

TEST_F(KivoSelectTest, HoverThenReturnPicksTheHoveredRow) {
  KivoSelectOptions* list = openList();
  ASSERT_TRUE(list);
  // Sending the enter event directly triggers the row's hover callback without moving the real
  // pointer.
  QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
  QApplication::sendEvent(list->rows()[2], &enter);
  EXPECT_EQ(list->highlighted(), 2);
  key(list, Qt::Key_Return);
  EXPECT_EQ(select->selection(), 24);
}

// On the closed button, Down and Up open the list, which then takes the
// arrows, rather than moving the focus to the next control.
TEST_F(KivoSelectTest, DownAndUpOnTheClosedButtonOpenTheList) {
  auto* next = new KivoButton(PreferencesTheme::of(preferences), window.get());
  next->setText(QStringLiteral("Geçmişi sil"));
  next->move(400, 200);
  next->show();
  select->setSelection(1);
  for (const Qt::Key opening : {Qt::Key_Down, Qt::Key_Up}) {
    SCOPED_TRACE(opening == Qt::Key_Down ? "down" : "up");
    ASSERT_TRUE(KitTest::waitUntilActive(window.get()));
    select->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(select->hasFocus());
    // The key goes to the window, not to the widget, so it travels the normal focus route and
    // would move focus if the button did not accept it.
    QTest::keyClick(window->windowHandle(), opening);
    QApplication::processEvents();
    ASSERT_TRUE(select->isOpen());
    EXPECT_NE(window->focusWidget(), next);
    KivoPanel* panel = select->popup()->panel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(KitTest::waitUntilActive(panel));
    auto* list = panel->findChild<KivoSelectOptions*>();
    ASSERT_TRUE(list);
    // The list opens on the selected row; the next arrow moves from there.
    EXPECT_EQ(list->highlighted(), 1);
    key(list, opening);
    // The selection 1 sits at index 1, so Down reaches 2 and Up reaches 0.
    EXPECT_EQ(list->highlighted(), opening == Qt::Key_Down ? 2 : 0);
    key(list, Qt::Key_Escape);
    EXPECT_FALSE(select->isOpen());
    EXPECT_EQ(select->selection(), 1);
    ASSERT_TRUE(KitTest::waitUntilActive(window.get()));
    // After Escape, focus returns to the button that opened the list.
    EXPECT_EQ(window->focusWidget(), select);
  }
}

TEST_F(KivoSelectTest, UnmatchedSelectionShowsTheTitleAndDuplicatesUseTheFirst) {
  // The value 5 matches no option: the button shows its title, and the accessible value is empty.
  select->setSelection(5);
  EXPECT_EQ(select->currentLabel(), QStringLiteral("Geçmiş dönemi"));
  EXPECT_EQ(select->accessibleValue(), QString());
  // Both options share the value 7; the first one's label wins.
  select->setOptions({{7, QStringLiteral("ilk")}, {7, QStringLiteral("ikinci")}});
  select->setSelection(7);
  EXPECT_EQ(select->currentLabel(), QStringLiteral("ilk"));
  EXPECT_EQ(select->accessibleName(), QStringLiteral("Geçmiş dönemi"));
}

// An empty list used to reach the keyboard's modulo and divide by zero on the
// first Up or Down; it is refused where it is given instead.
TEST(KivoSelectDeathTest, AnEmptyOptionListIsRefusedWhereItIsSet) {
  // The child process starts afresh: forking a process with Qt's threads
  // running is not safe.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto preferences = KitTest::preferences(QStringLiteral("kit-select-empty-test"));
  const std::shared_ptr<KitTheme> theme = PreferencesTheme::of(preferences);
  // Each EXPECT_DEATH runs in a child process, so the object built on the next line is unaffected
  // by the refused call.
  EXPECT_DEATH(KivoSelect(QStringLiteral("Dönem"), {}, 0, theme), "isEmpty");
  KivoSelect select(QStringLiteral("Dönem"), {{1, QStringLiteral("Bir")}}, 1, theme);
  EXPECT_DEATH(select.setOptions({}), "isEmpty");
  EXPECT_DEATH(KivoSelectOptions({}, 0, [](qint64) {}, [] {}, theme), "isEmpty");
  // The refused setOptions ran in the child, so the object here still holds its single option.
  EXPECT_EQ(select.options().size(), 1);
  preferences->storage()->removeAll();
}

}  // namespace
