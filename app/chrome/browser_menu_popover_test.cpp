/*
 * Tests the popover menu built from a browser model: the rows it lists for the main and tabs
 * menus, their enabled and selected states, how the highlight moves, what keys and clicks run, how
 * rows follow model changes, and how the list scrolls. Each test gets a fresh model from the
 * fixture, and the tests that send real keys or clicks first call show() so the popover is the
 * active window holding the keyboard. The first test checks that every symbol name used in the
 * window, from commands and fixed chrome names, has a drawing.
 */
#include "chrome/browser_menu_popover.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "model/browser_command.h"
#include "model/command_test_support.h"
#include "kit/kivo_button.h"
#include "kit/kivo_panel.h"
#include "kit/kivo_popup.h"
#include "kit/preferences_theme.h"
#include "kit/kit_symbols.h"
#include "kit/kit_test_support.h"

namespace {

// Keeps the entries' ids in menu order, so a comparison checks both which rows exist and their
// order.
QStringList ids(const QList<BrowserMenuPopover::Entry>& entries) {
  QStringList list;
  for (const auto& entry : entries) list.append(entry.id);
  return list;
}

// A missing drawing fails with the offending name streamed into the message.
TEST(BrowserCommandSymbols, EverySymbolOfTheWindowHasADrawing) {
  QStringList names;
  for (BrowserCommand command : BrowserCommands::allCases()) names.append(BrowserCommands::symbol(command));
  // The chrome's, the root view's and the popover menu's own.
  names << "chevron.down" << "lock" << "exclamationmark.triangle" << "globe" << "doc.text" << "house" << "ellipsis"
        << "eye.slash.fill" << "arrow.down.doc" << "square.on.square" << "circle.lefthalf.filled" << "gearshape"
        << "checkmark";
  for (const QString& name : names) EXPECT_TRUE(KitSymbols::exists(name)) << name.toStdString();
}

class BrowserMenuPopoverTest : public testing::Test {
protected:
  // gtest builds a new fixture for each test, so tabs, menus and dev-tools state set in one test
  // never reach another.
  std::unique_ptr<BrowserModel> model = CommandTest::model(QStringLiteral("chrome-popover-test"));
  // Handed to the model only by the click test; until then no workspace is set, which keeps the
  // window rows disabled.
  CommandTest::FakeWorkspace workspace;

  // Shows `popover` on its own and gives it the keyboard, once the window
  // system has made it the active window.
  static void show(BrowserMenuPopover& popover) {
    popover.show();
    popover.activateWindow();
    // An EXPECT rather than an ASSERT: after the 10-second bound the test goes on and its own
    // checks then fail; processEvents lets activation events settle first.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&popover, 10000));
    QApplication::processEvents();
  }
};

TEST_F(BrowserMenuPopoverTest, MainMenuListsFourteenCommandsWithTheirStates) {
  BrowserMenuPopover popover(*model, BrowserMenu::Main);
  const auto entries = popover.entries();
  EXPECT_EQ(ids(entries), (QStringList{"newTab", "newWindow", "privateWindow", "detachTab", "reopenTab", "history",
                                       "downloads", "saveDownload", "openFile", "reload", "hardReload", "settings",
                                       "developerTools", "fullScreen"}));
  // One home tab, no workspace and nothing closed.
  QStringList disabled;
  for (const auto& entry : entries) {
    if (!entry.enabled) disabled.append(entry.id);
    EXPECT_FALSE(entry.subtitle.has_value());
    EXPECT_FALSE(entry.selected);
  }
  // Built in the same loop as the rows, so this list also keeps menu order.
  EXPECT_EQ(disabled, (QStringList{"newWindow", "privateWindow", "detachTab", "reopenTab", "saveDownload"}));
  EXPECT_EQ(entries[0].title, "Yeni sekme");
  EXPECT_EQ(entries[0].shortcut, "Ctrl+T");
  EXPECT_EQ(entries[0].symbol, "plus");
  // Nothing is selected, so the highlight starts on the first enabled row, row 0.
  EXPECT_EQ(popover.highlighted(), 0);
  // The rows are drawn the same way.
  ASSERT_EQ(popover.rowButtons().size(), 14);
  // Row 1 is newWindow, disabled above, and its button mirrors that.
  EXPECT_FALSE(popover.rowButtons()[1]->isEnabled());
  EXPECT_TRUE(popover.rowButtons()[0]->isEnabled());
}

TEST_F(BrowserMenuPopoverTest, VisibleDeveloperToolsAreTheFirstHighlight) {
  model->setDevToolsVisible(true);
  BrowserMenuPopover popover(*model, BrowserMenu::Main);
  const auto entries = popover.entries();
  ASSERT_EQ(entries[12].id, "developerTools");
  EXPECT_TRUE(entries[12].selected);
  // A selected entry takes the first highlight instead of row 0.
  EXPECT_EQ(popover.highlighted(), 12);
}

TEST_F(BrowserMenuPopoverTest, TabsMenuListsTheTabsAndHighlightsTheSelectedOne) {
  model->openSettings();
  model->newTab();
  // With settings opened and a new tab, there are three tabs and index 1 is the settings tab
  // selected here.
  model->select(model->tabs()[1].id());
  BrowserMenuPopover popover(*model, BrowserMenu::Tabs);
  const auto entries = popover.entries();
  ASSERT_EQ(entries.size(), 3);
  // A tab row's id is its tab's uuid without braces.
  EXPECT_EQ(entries[1].id, model->tabs()[1].id().toString(QUuid::WithoutBraces));
  EXPECT_EQ(entries[1].subtitle, "kivo://settings");
  EXPECT_EQ(entries[1].symbol, "gearshape");
  EXPECT_EQ(entries[0].symbol, "globe");
  EXPECT_TRUE(entries[1].selected);
  EXPECT_TRUE(entries[0].shortcut.isEmpty());
  EXPECT_EQ(popover.highlighted(), 1);
}

// A page's title may hold line feeds and direction marks (the history keeps
// it as given, a tab from another window brings its own): the tabs menu
// shows it on one line, cut with an ellipsis, and the arrows move the
// highlight without scrolling the list sideways.
TEST_F(BrowserMenuPopoverTest, TabTitlesShowOnOneLine) {
  BrowserTab tab({QStringLiteral("https://gcc.gnu.org/gcc-12/changes.html")}, 0);
  // Holds a line feed and a right-to-left override mark; the expected title below shows the feed
  // as a space and the mark removed.
  tab.title = QStringLiteral("GCC 12 Release Series \u2014 Changes, New Features, and Fixes\n- GNU Project "
                             "\u202Eand a great deal more text than the row can hold");
  auto titled = std::make_unique<BrowserModel>(ModelTestSupport::preferences(QStringLiteral("chrome-popover-title")),
                                               nullptr, tab, std::make_shared<BrowsingProfile>(false));
  titled->setServices(ModelTestSupport::offlineServices());
  titled->newTab();
  BrowserMenuPopover popover(*titled, BrowserMenu::Tabs);
  EXPECT_EQ(popover.entries().first().title.toStdString(),
            "GCC 12 Release Series \u2014 Changes, New Features, and Fixes - GNU Project "
            "and a great deal more text than the row can hold");
  show(popover);
  QScrollArea* list = popover.list();
  // A content width within the viewport leaves nothing to scroll sideways.
  EXPECT_LE(list->widget()->width(), list->viewport()->width());
  popover.move(-1);
  popover.move(-1);
  EXPECT_EQ(list->horizontalScrollBar()->value(), 0);
}

TEST_F(BrowserMenuPopoverTest, ListHeightIsCapped) {
  // The expected values grow by 56 a tab row (72 for one, 408 for seven), so eight would give 464
  // and is capped at 440, as the fourteen main rows are.
  EXPECT_EQ(BrowserMenuPopover::listHeight(BrowserMenu::Main, 14), 440);
  EXPECT_EQ(BrowserMenuPopover::listHeight(BrowserMenu::Tabs, 7), 408);
  EXPECT_EQ(BrowserMenuPopover::listHeight(BrowserMenu::Tabs, 8), 440);
  EXPECT_EQ(BrowserMenuPopover::listHeight(BrowserMenu::Tabs, 1), 72);
}

TEST_F(BrowserMenuPopoverTest, ArrowsSkipDisabledRowsAndWrap) {
  BrowserMenuPopover popover(*model, BrowserMenu::Main);
  // Rows 1 to 4 are disabled: Down from "Yeni sekme" lands on "Geçmiş".
  popover.move(+1);
  // Rows 1 to 4 are skipped, so Down from row 0 lands on row 5.
  EXPECT_EQ(popover.highlighted(), 5);
  popover.move(-1);
  EXPECT_EQ(popover.highlighted(), 0);
  popover.move(-1);
  // Up from the first row wraps to row 13, fullScreen, which is enabled.
  EXPECT_EQ(popover.highlighted(), 13);
  popover.move(+1);
  EXPECT_EQ(popover.highlighted(), 0);
  // Hovering a disabled row leaves the highlight; an enabled one takes it.
  popover.hover(3);
  // Row 3 is detachTab, disabled with a single tab.
  EXPECT_EQ(popover.highlighted(), 0);
  popover.hover(9);
  EXPECT_EQ(popover.highlighted(), 9);
}

TEST_F(BrowserMenuPopoverTest, KeysMoveRunAndClose) {
  model->newTab();
  // Selecting tab 0 of two puts the first highlight on row 0.
  model->select(model->tabs()[0].id());
  model->setOpenMenu(BrowserMenu::Tabs);
  {
    BrowserMenuPopover popover(*model, BrowserMenu::Tabs);
    show(popover);
    ASSERT_TRUE(popover.hasFocus());
    // Left and Right leave the highlight where it is.
    QTest::keyClick(&popover, Qt::Key_Left);
    QTest::keyClick(&popover, Qt::Key_Right);
    EXPECT_EQ(popover.highlighted(), 0);
    QTest::keyClick(&popover, Qt::Key_Down);
    // Return runs the highlighted row: tab 1 becomes selected and the open menu is cleared.
    QTest::keyClick(&popover, Qt::Key_Return);
    EXPECT_EQ(model->selectedIndex(), 1);
    EXPECT_EQ(model->openMenu(), std::nullopt);
  }
  model->setOpenMenu(BrowserMenu::Tabs);
  {
    BrowserMenuPopover popover(*model, BrowserMenu::Tabs);
    show(popover);
    QTest::keyClick(&popover, Qt::Key_Up);
    // Escape clears the open menu without running the highlighted row, so the selection stays on
    // tab 1.
    QTest::keyClick(&popover, Qt::Key_Escape);
    EXPECT_EQ(model->openMenu(), std::nullopt);
    EXPECT_EQ(model->selectedIndex(), 1);
  }
  model->setOpenMenu(BrowserMenu::Main);
  {
    BrowserMenuPopover popover(*model, BrowserMenu::Main);
    show(popover);
    // Space runs row 0, newTab, taking two tabs to three.
    QTest::keyClick(&popover, Qt::Key_Space);
    EXPECT_EQ(model->tabs().size(), 3);
    EXPECT_EQ(model->openMenu(), std::nullopt);
  }
}

TEST_F(BrowserMenuPopoverTest, InsideAPopupTheMenuTakesTheKeyboard) {
  model->newTab();
  model->select(model->tabs()[0].id());
  QWidget window;
  window.setGeometry(100, 100, 800, 600);
  auto* anchor = new QWidget(&window);
  anchor->setGeometry(700, 10, 30, 30);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
  KivoPopup popup(anchor, [this] { return new BrowserMenuPopover(*model, BrowserMenu::Tabs); },
                  PreferencesTheme::of(model->preferences()));
  model->setOpenMenu(BrowserMenu::Tabs);
  popup.setPresented(true);
  // The keys below go to the panel's native window, so the panel must be active first.
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup.panel() && popup.panel()->isActiveWindow(); }, KitTest::kHangBoundMs));
  QWindow* panel = popup.panel()->windowHandle();
  // Delivered through the panel, these reach the popover inside it, as the selection change shows.
  QTest::keyClick(panel, Qt::Key_Down);
  QTest::keyClick(panel, Qt::Key_Return);
  EXPECT_EQ(model->selectedIndex(), 1);
  EXPECT_EQ(model->openMenu(), std::nullopt);
  popup.setPresented(false);
  QApplication::processEvents();
}

TEST_F(BrowserMenuPopoverTest, ClicksRunEnabledRowsOnly) {
  // A workspace enables newWindow (row 1); detachTab (row 3) still needs a second tab.
  model->setWorkspace(&workspace);
  model->setOpenMenu(BrowserMenu::Main);
  BrowserMenuPopover popover(*model, BrowserMenu::Main);
  show(popover);
  const QList<KivoButton*> rows = popover.rowButtons();
  // "Sekmeyi yeni pencereye taşı" needs a second tab.
  QTest::mouseClick(rows[3], Qt::LeftButton);
  // The disabled row ran nothing: the menu stays open and nothing was detached.
  EXPECT_EQ(model->openMenu(), BrowserMenu::Main);
  EXPECT_TRUE(workspace.detached.isEmpty());
  QTest::mouseClick(rows[1], Qt::LeftButton);
  EXPECT_EQ(model->openMenu(), std::nullopt);
  // One new-window request is recorded, with the flag false.
  EXPECT_EQ(workspace.newWindows, (QList<bool>{false}));
  // Members are destroyed in reverse order, so the workspace goes before the model; clearing it
  // here keeps the model from holding a dangling pointer.
  model->setWorkspace(nullptr);
}

TEST_F(BrowserMenuPopoverTest, RowsFollowTheModelAndAStaleHighlightRunsNothing) {
  model->newTab();
  model->newTab();
  BrowserMenuPopover popover(*model, BrowserMenu::Tabs);
  // The last new tab is selected, so the highlight is on row 2.
  EXPECT_EQ(popover.highlighted(), 2);
  model->close(model->tabs()[2].id());
  model->close(model->tabs()[1].id());
  // Closing tabs rebuilds the rows at once, without an event turn.
  EXPECT_EQ(popover.rowButtons().size(), 1);
  EXPECT_EQ(popover.entries().size(), 1);
  model->setOpenMenu(BrowserMenu::Tabs);
  // The highlight still points at old row 2, which no longer exists, so nothing runs and the menu
  // stays open.
  popover.activate();
  EXPECT_EQ(model->openMenu(), BrowserMenu::Tabs);
  // A new tab shows as a new row.
  model->newTab();
  EXPECT_EQ(popover.rowButtons().size(), 2);
  QApplication::processEvents();
}

TEST_F(BrowserMenuPopoverTest, MovingPastTheVisibleRowsScrolls) {
  BrowserMenuPopover popover(*model, BrowserMenu::Main);
  show(popover);
  QScrollArea* list = popover.list();
  QScrollBar* bar = list->verticalScrollBar();
  // Fourteen main rows are taller than the capped list, so the bar has room to move.
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), 0);
  const auto shown = [&](int index) {
    const QRect row = popover.rowButtons()[index]->geometry();
    // True only when the whole row lies inside the visible part of the list's content.
    return row.top() >= bar->value() && row.bottom() < bar->value() + list->viewport()->height();
  };
  ASSERT_FALSE(shown(13));
  popover.move(-1);  // wraps to the last row, below the visible ones
  EXPECT_TRUE(shown(13));
  EXPECT_GT(bar->value(), 0);
  popover.move(+1);
  // Down from the last row wraps to row 0 and scrolls back up to show it.
  EXPECT_TRUE(shown(0));
}

}  // namespace
