/*
 * Tests for ApplicationMenus, driven through a FakeTarget that records new-window requests, hides
 * and quits and hands out the active model and dialog parent. The tests check the menu titles and
 * their order, that shortcuts are distinct and also live on the window, and that enabled states
 * and commands follow the target's active model. RevealedMenuBarTest adds a focused field and a
 * fixed-height chrome row in a column layout. It checks which keys reveal the hidden bar, how the
 * bar leaves again and returns the keyboard to the field, and how it pushes the chrome down while
 * shown.
 */
#include "chrome/application_menus.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

#include "model/command_test_support.h"
#include "kit/kivo_action_button.h"
#include "kit/kivo_dialog.h"
#include "kit/kivo_panel.h"
#include "kit/kit_test_support.h"

namespace {

// Every override either records the call or returns a field the test set; newWindows keeps each
// request's privateMode flag in order, so {false, true} means a normal window then a private one.
class FakeTarget : public MenuTarget {
public:
  BrowserModel* activeModel() const override { return active; }
  void openNewWindow(bool privateMode) override { newWindows.append(privateMode); }
  QWidget* aboutDialogParent() const override { return dialogParent; }
  void hideApplication() override { ++hides; }
  void quitApplication() override { ++quits; }

  // Stays null unless a test sets it; NewWindowsNeedNoActiveWindow relies on that null to find
  // every command but the two new-window ones unavailable.
  BrowserModel* active = nullptr;
  QWidget* dialogParent = nullptr;
  QList<bool> newWindows;
  int hides = 0;
  int quits = 0;
};

// The titles of a menu's items, a rule written as "—".
QStringList titles(const QMenu* menu) {
  QStringList list;
  // Separators become the dash so an expected list can show where a rule falls among the item
  // texts.
  for (const QAction* item : menu->actions()) list.append(item->isSeparator() ? QStringLiteral("—") : item->text());
  return list;
}

class ApplicationMenusTest : public testing::Test {
protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->setGeometry(100, 100, 800, 600);
    model = CommandTest::model(QStringLiteral("chrome-menus-test"));
  }

  // Shows the window and waits until it is the active one, as shortcuts
  // fire only there.
  void showActive() {
    window->show();
    window->activateWindow();
    // An ASSERT inside a helper returns only from the helper, so a test keeps running after this
    // fails; the 10000 ms bound keeps a missing activation from hanging the run.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 10000));
  }

  // Declared before window and model, so it is destroyed after them; local ApplicationMenus
  // objects in the test bodies go before any of these.
  FakeTarget target;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<BrowserModel> model;
};

// The window of the revealed-bar tests: a field that has the keyboard, in
// an active window whose bar is hidden. As in a browser window, a column
// lays out the window's content; its top row stands for the chrome.
class RevealedMenuBarTest : public ApplicationMenusTest {
public:
  void SetUp() override {
    ApplicationMenusTest::SetUp();
    // Both are set before the menus are built, so the menus see an active model and a dialog
    // parent from the start.
    target.active = model.get();
    target.dialogParent = window.get();
    // The fixed 40-pixel chrome row on top and the stretch below mean a revealed bar can only push
    // the chrome down; the field is left out of the layout and placed by hand, so it does not
    // move.
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    chrome = new QWidget(window.get());
    chrome->setFixedHeight(40);
    column->addWidget(chrome);
    column->addStretch(1);
    menus = std::make_unique<ApplicationMenus>(target, window.get(), model.get());
    field = new QLineEdit(window.get());
    field->setGeometry(20, 200, 300, 30);
    showActive();
    field->setFocus();
    // Each revealed-bar test ends by checking the keyboard went back to this field, so the field
    // must hold it before the test starts.
    ASSERT_TRUE(QTest::qWaitFor([this] { return field->hasFocus(); }, KitTest::kHangBoundMs));
  }
  void TearDown() override {
    // The menus go while the window and target still exist; processing events then lets queued
    // work from their removal run before the fixture members are destroyed.
    menus.reset();
    QCoreApplication::processEvents();
  }

  QWindow* handle() { return window->windowHandle(); }
  void alt() {
    // A press carrying only the Alt modifier followed by a bare release, with nothing between: the
    // lone Alt that reveals the bar.
    QTest::keyPress(handle(), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(handle(), Qt::Key_Alt);
  }
  // Waits until the bar has left the window (it does after the bar's own
  // handling of the key or press has run).
  bool concealed() {
    // Waits for both the menus' own flag and the widget's visibility, since the bar hides after
    // its own handling of the key or press has run.
    return QTest::qWaitFor([this] { return !menus->isMenuBarRevealed() && !menus->menuBar()->isVisible(); }, KitTest::kHangBoundMs);
  }
  // Index 0 is the "Kivo" title and 1 is "Dosya", in the order BuildsTheFourMenusInOrder checks.
  QAction* title(int index) { return menus->menus()[index]->menuAction(); }

  std::unique_ptr<ApplicationMenus> menus;
  QWidget* chrome = nullptr;
  QLineEdit* field = nullptr;
};

TEST_F(ApplicationMenusTest, BuildsTheFourMenusInOrder) {
  ApplicationMenus menus(target, window.get(), model.get());
  QStringList bar;
  for (const QAction* item : menus.menuBar()->actions()) bar.append(item->text());
  EXPECT_EQ(bar, (QStringList{"Kivo", "Dosya", "Düzen", "Gezinme"}));
  const QList<QMenu*> list = menus.menus();
  ASSERT_EQ(list.size(), 4);
  EXPECT_EQ(titles(list[0]), (QStringList{"Kivo Hakkında", "Ayarlar", "—", "Kivo'yu Gizle", "Kivo'dan Çık"}));
  EXPECT_EQ(titles(list[1]), (QStringList{"Yeni pencere", "Yeni gizli pencere", "Yeni sekme",
                                          "Sekmeyi yeni pencereye taşı", "Sekmeyi kapat", "Kapatılan sekmeyi aç",
                                          "Yerel dosya aç…", "Bağlantıyı dosya olarak indir…"}));
  EXPECT_EQ(titles(list[2]), (QStringList{"Geri Al", "—", "Kes", "Kopyala", "Yapıştır", "Tümünü Seç"}));
  EXPECT_EQ(titles(list[3]),
            (QStringList{"Adres çubuğuna git", "Geri", "İleri", "Yenile", "Önbelleği temizle ve yenile", "—", "Geçmiş",
                         "İndirmeler", "Önceki sekme", "Sonraki sekme", "Geliştirici araçları",
                         "Tam ekranı aç / kapat", "Sekmeye git"}));
  // The last Gezinme item opens the tabs submenu rather than running a command.
  EXPECT_EQ(list[3]->actions().last()->menu(), menus.tabsMenu());
  EXPECT_EQ(menus.tabsMenu()->objectName(), "Sekmeler");
  EXPECT_EQ(titles(menus.tabsMenu()), (QStringList{"1. sekme", "2. sekme", "3. sekme", "4. sekme", "5. sekme",
                                                   "6. sekme", "7. sekme", "8. sekme", "Son sekme"}));
  // Command items carry the command's case name.
  EXPECT_EQ(menus.commandItem(BrowserCommand::Settings)->data().toString(), "settings");
  // The Settings item belongs to the first menu, not to a separate settings menu.
  EXPECT_EQ(menus.commandItem(BrowserCommand::Settings)->parent(), list[0]);
}

TEST_F(ApplicationMenusTest, ShortcutsAreDistinctAndLiveOnTheWindowToo) {
  ApplicationMenus menus(target, window.get(), model.get());
  EXPECT_EQ(menus.commandItem(BrowserCommand::NewTab)->shortcut().toString(QKeySequence::NativeText), "Ctrl+T");
  EXPECT_EQ(menus.commandItem(BrowserCommand::ReopenTab)->shortcut().toString(QKeySequence::NativeText),
            "Ctrl+Shift+T");
  EXPECT_TRUE(menus.commandItem(BrowserCommand::DetachTab)->shortcuts().isEmpty());
  // The last numbered item, "Son sekme", takes Ctrl+9.
  EXPECT_EQ(menus.numberedTabItems().last()->shortcut(), QKeySequence(Qt::ControlModifier | Qt::Key_9));

  QSet<QString> seen;
  qsizetype count = 0;
  const QList<QAction*> own = window->actions();
  for (QAction* item : menus.items()) {
    // Each item must also be an action of the window, so its shortcut works while the bar is
    // hidden.
    EXPECT_TRUE(own.contains(item)) << item->text().toStdString();
    for (const QKeySequence& sequence : item->shortcuts()) {
      // PortableText strings make equal sequences compare equal in the set; the set's size then
      // equals the count only if no sequence appears twice, across items or within one.
      seen.insert(sequence.toString(QKeySequence::PortableText));
      ++count;
    }
  }
  EXPECT_EQ(seen.size(), count);
  // Hiding has no shortcut here.
  for (QAction* item : menus.items()) {
    // Hide items are found by their ItemAction, not by their position or text.
    if (menus.itemAction(item) == ApplicationMenus::ItemAction::Hide) {
      EXPECT_TRUE(item->shortcuts().isEmpty());
    }
  }
}

TEST_F(ApplicationMenusTest, TheBarIsHiddenWithoutAGlobalMenu) {
  ApplicationMenus menus(target, window.get(), model.get());
  window->show();
  // The offscreen platform has no global menu.
  EXPECT_FALSE(menus.menuBar()->isNativeMenuBar());
  EXPECT_FALSE(menus.menuBar()->isVisible());
}

TEST_F(ApplicationMenusTest, RemovingTheMenusTakesTheirShortcutsAway) {
  target.active = model.get();
  auto menus = std::make_unique<ApplicationMenus>(target, window.get(), model.get());
  QPointer<QMenuBar> bar = menus->menuBar();
  ASSERT_FALSE(window->actions().isEmpty());
  menus.reset();
  // The QPointer turns null, so destroying ApplicationMenus also destroyed its bar.
  EXPECT_FALSE(bar);
  EXPECT_TRUE(window->actions().isEmpty());
}

TEST_F(ApplicationMenusTest, NewWindowsNeedNoActiveWindow) {
  // No window and no model: the target's active model is null too.
  ApplicationMenus menus(target, nullptr, nullptr);
  ASSERT_EQ(target.activeModel(), nullptr);
  for (BrowserCommand command : {BrowserCommand::NewWindow, BrowserCommand::PrivateWindow}) {
    EXPECT_TRUE(menus.validateMenuItem(menus.commandItem(command)));
    EXPECT_TRUE(menus.commandItem(command)->isEnabled());
    menus.executeCommand(menus.commandItem(command));
  }
  // Both commands reached the target, the normal window first and then the private one.
  EXPECT_EQ(target.newWindows, (QList<bool>{false, true}));
  // Every other command waits for a window.
  EXPECT_FALSE(menus.validateMenuItem(menus.commandItem(BrowserCommand::NewTab)));
  EXPECT_FALSE(menus.validateMenuItem(menus.numberedTabItems().last()));
  // These three calls have no active model to work on; only the count of new-window requests is
  // checked afterwards.
  menus.executeCommand(menus.commandItem(BrowserCommand::NewTab));
  menus.selectNumberedTab(menus.numberedTabItems().first());
  menus.about();
  EXPECT_EQ(target.newWindows.size(), 2);
}

TEST_F(ApplicationMenusTest, CommandsRunOnTheActiveModel) {
  ApplicationMenus menus(target, window.get(), model.get());
  auto other = CommandTest::model(QStringLiteral("chrome-menus-other"));
  // The active model changes after construction, so the commands below must follow the target, not
  // the model given to the constructor.
  target.active = other.get();
  menus.executeCommand(menus.commandItem(BrowserCommand::NewTab));
  // The other model started with one tab and gained the new one; the constructing model kept its
  // single tab.
  EXPECT_EQ(other->tabs().size(), 2);
  EXPECT_EQ(model->tabs().size(), 1);

  // An item whose data names no command does nothing.
  QAction stray(QStringLiteral("Yenile"));
  // The data is not a command's case name such as "settings", so executing does nothing and
  // validation lets the item stay enabled.
  stray.setData(QStringLiteral("Yenile"));
  menus.executeCommand(&stray);
  EXPECT_EQ(other->tabs().size(), 2);
  EXPECT_TRUE(menus.validateMenuItem(&stray));
}

TEST_F(ApplicationMenusTest, NumberedTabsFollowTheTabCount) {
  model->newTab();
  // Three tabs now, so items 1 to 3 and the last-tab item (tag 9) are enabled; tags 4 to 8 name no
  // tab.
  model->newTab();
  target.active = model.get();
  ApplicationMenus menus(target, window.get(), model.get());
  const QList<QAction*>& items = menus.numberedTabItems();
  ASSERT_EQ(items.size(), 9);
  for (int tag = 1; tag <= 9; ++tag) {
    const bool expected = tag <= 3 || tag == 9;
    EXPECT_EQ(menus.validateMenuItem(items[tag - 1]), expected) << tag;
    EXPECT_EQ(items[tag - 1]->isEnabled(), expected) << tag;
  }
  menus.selectNumberedTab(items[0]);
  EXPECT_EQ(model->selectedIndex(), 0);
  // The last-tab item picks index 2, the third of three tabs.
  menus.selectNumberedTab(items[8]);
  EXPECT_EQ(model->selectedIndex(), 2);
  // Tab 5 does not exist, so the selection stays at index 2.
  menus.selectNumberedTab(items[4]);
  EXPECT_EQ(model->selectedIndex(), 2);
  // Closing a tab disables its item at once.
  model->close(model->selectedID());
  EXPECT_FALSE(items[2]->isEnabled());
  EXPECT_TRUE(items[1]->isEnabled());
}

TEST_F(ApplicationMenusTest, EnabledStatesFollowTheWindowsModel) {
  target.active = model.get();
  ApplicationMenus menus(target, window.get(), model.get());
  QAction* back = menus.commandItem(BrowserCommand::Back);
  QAction* reopen = menus.commandItem(BrowserCommand::ReopenTab);
  QAction* next = menus.commandItem(BrowserCommand::NextTab);
  EXPECT_FALSE(back->isEnabled());
  EXPECT_FALSE(reopen->isEnabled());
  EXPECT_FALSE(next->isEnabled());
  EXPECT_TRUE(menus.commandItem(BrowserCommand::NewWindow)->isEnabled());

  model->navigate(QStringLiteral("kivo://history"));
  EXPECT_TRUE(back->isEnabled());
  // The new tab has no history, so Back turns off while Next turns on.
  model->newTab();
  EXPECT_TRUE(next->isEnabled());
  EXPECT_FALSE(back->isEnabled());
  // Closing the new tab returns to the first one, whose history enables Back again, and the closed
  // tab enables Reopen.
  model->close(model->selectedID());
  EXPECT_TRUE(reopen->isEnabled());
  EXPECT_TRUE(back->isEnabled());
}

TEST_F(ApplicationMenusTest, ShortcutsFireInTheActiveWindow) {
  target.active = model.get();
  ApplicationMenus menus(target, window.get(), model.get());
  showActive();
  QWindow* handle = window->windowHandle();
  // Ctrl+T opens a second tab; Ctrl+1 then selects index 0 and Ctrl+Shift+Tab moves to index 1.
  QTest::keyClick(handle, Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(model->tabs().size(), 2);
  QTest::keyClick(handle, Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(model->selectedIndex(), 0);
  QTest::keyClick(handle, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(model->selectedIndex(), 1);
  // Ctrl+W closes a tab and Ctrl+Shift+T brings it back, from one tab to two.
  QTest::keyClick(handle, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(model->tabs().size(), 1);
  QTest::keyClick(handle, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(model->tabs().size(), 2);
  QTest::keyClick(handle, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(target.quits, 1);
}

TEST_F(ApplicationMenusTest, AFocusedFieldKeepsItsEditingKeys) {
  target.active = model.get();
  ApplicationMenus menus(target, window.get(), model.get());
  auto* field = new QLineEdit(QStringLiteral("kivo://home"), window.get());
  showActive();
  field->setFocus();
  field->deselect();
  // A fallback so the spy always has an item; the loop replaces it with the actual select-all
  // item.
  QAction* selectAll = menus.items()[0];
  for (QAction* item : menus.items()) {
    if (menus.itemAction(item) == ApplicationMenus::ItemAction::SelectAll) selectAll = item;
  }
  QSignalSpy fired(selectAll, &QAction::triggered);
  QWindow* handle = window->windowHandle();
  // With the field focused, Ctrl+A selects the field's text and the menu's select-all item never
  // fires.
  QTest::keyClick(handle, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(field->selectedText(), "kivo://home");
  EXPECT_EQ(fired.count(), 0);
  // Typing replaces the selection; command keys still reach the menus.
  QTest::keyClick(handle, 'a');
  QTest::keyClick(handle, 'b');
  EXPECT_EQ(field->text(), "ab");
  // Ctrl+T is no editing key, so it still reaches the menus and opens a tab.
  QTest::keyClick(handle, Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(model->tabs().size(), 2);
}

TEST_F(ApplicationMenusTest, EditItemsActOnTheFieldFocusedWhenTheMenuOpened) {
  ApplicationMenus menus(target, window.get(), model.get());
  auto* field = new QLineEdit(QStringLiteral("kopya"), window.get());
  auto* button = new QPushButton(QStringLiteral("x"), window.get());
  button->move(0, 100);
  showActive();
  field->setFocus();
  QMenu* edit = menus.menus()[2];
  // Emitted by hand, as the menu is never shown; this is when the menus note which widget has the
  // focus.
  Q_EMIT edit->aboutToShow();
  // The open menu may take the focus; the items still act on the field.
  button->setFocus();
  Q_EMIT edit->aboutToHide();
  QAction* selectAll = edit->actions().last();
  ASSERT_EQ(menus.itemAction(selectAll), ApplicationMenus::ItemAction::SelectAll);
  selectAll->trigger();
  EXPECT_EQ(field->selectedText(), "kopya");
  // Once the choice has run, the items act on the focus of the moment.
  QCoreApplication::processEvents();
  field->deselect();
  selectAll->trigger();
  EXPECT_TRUE(field->selectedText().isEmpty());
}

TEST_F(ApplicationMenusTest, HideAndQuitGoToTheTarget) {
  ApplicationMenus menus(target, window.get(), model.get());
  for (QAction* item : menus.menus()[0]->actions()) {
    // Every non-separator item of the first menu is triggered, About and Settings included; only
    // the hide and quit counts are checked.
    if (!item->isSeparator()) item->trigger();
  }
  EXPECT_EQ(target.hides, 1);
  EXPECT_EQ(target.quits, 1);
}

TEST_F(ApplicationMenusTest, AboutShowsTheVersionOnceOnTheActiveWindow) {
  // The version appears in the sheet title, "Kivo 0.4", and is reset at the end so other tests see
  // none.
  QCoreApplication::setApplicationVersion(QStringLiteral("0.4"));
  target.active = model.get();
  target.dialogParent = window.get();
  ApplicationMenus menus(target, window.get(), model.get());
  showActive();
  menus.about();
  QPointer<KivoPanel> sheet = KivoPanel::attachedSheet(window.get());
  ASSERT_TRUE(sheet);
  auto* card = qobject_cast<KivoDialogCard*>(sheet->content());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->title(), "Kivo 0.4");
  EXPECT_EQ(card->message(), ApplicationMenus::kAboutMessage);
  EXPECT_EQ(card->detail(), ApplicationMenus::kAboutDetail);
  // The about sheet offers a single confirm button.
  EXPECT_EQ(card->cancelButton(), nullptr);
  // A second request while the sheet shows changes nothing.
  menus.about();
  EXPECT_EQ(KivoPanel::attachedSheet(window.get()), sheet.data());
  // Confirming and processing events closes the sheet before the fixture destroys the window.
  card->confirmButton()->click();
  QCoreApplication::processEvents();
  QCoreApplication::setApplicationVersion(QString());
}

TEST_F(RevealedMenuBarTest, OnlyALoneAltOrF10ShowsTheBar) {
  struct Case {
    const char* name;
    std::function<void(RevealedMenuBarTest&)> input;
    bool reveals;
  };
  const std::vector<Case> cases = {
      {"lone Alt", [](RevealedMenuBarTest& t) { t.alt(); }, true},
      {"F10", [](RevealedMenuBarTest& t) { QTest::keyClick(t.handle(), Qt::Key_F10); }, true},
      {"Alt with a key between",
       [](RevealedMenuBarTest& t) {
         QTest::keyPress(t.handle(), Qt::Key_Alt, Qt::AltModifier);
         QTest::keyClick(t.handle(), Qt::Key_Left, Qt::AltModifier);
         QTest::keyRelease(t.handle(), Qt::Key_Alt);
       },
       false},
      {"Alt with Control held",
       [](RevealedMenuBarTest& t) {
         QTest::keyPress(t.handle(), Qt::Key_Control, Qt::ControlModifier);
         QTest::keyPress(t.handle(), Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
         QTest::keyRelease(t.handle(), Qt::Key_Alt, Qt::ControlModifier);
         QTest::keyRelease(t.handle(), Qt::Key_Control);
       },
       false},
      {"Alt with a click between",
       [](RevealedMenuBarTest& t) {
         QTest::keyPress(t.handle(), Qt::Key_Alt, Qt::AltModifier);
         // A click between the press and the release also cancels the reveal.
         QTest::mouseClick(t.handle(), Qt::LeftButton, Qt::AltModifier, t.field->geometry().center());
         QTest::keyRelease(t.handle(), Qt::Key_Alt);
       },
       false},
  };
  // The cases share one fixture; each revealed case ends with Escape and waits for the bar to
  // leave, so the next case starts with the bar hidden and the field focused.
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    test.input(*this);
    EXPECT_EQ(menus->isMenuBarRevealed(), test.reveals);
    EXPECT_EQ(menus->menuBar()->isVisible(), test.reveals);
    if (test.reveals) {
      // The first title is active for the keyboard, and no menu is open.
      EXPECT_EQ(menus->menuBar()->activeAction(), title(0));
      // The revealed bar takes the keyboard itself, with the first title active and no popup open.
      EXPECT_EQ(QApplication::focusWidget(), menus->menuBar());
      EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
      QTest::keyClick(handle(), Qt::Key_Escape);
      EXPECT_TRUE(concealed());
    }
    EXPECT_TRUE(field->hasFocus());
  }
}

TEST_F(RevealedMenuBarTest, TheRevealedBarTakesARowAboveTheChromeAndGivesItBack) {
  alt();
  ASSERT_TRUE(menus->isMenuBarRevealed());
  QMenuBar* bar = menus->menuBar();
  EXPECT_TRUE(QTest::qWaitFor([&] { return chrome->y() > 0; }, KitTest::kHangBoundMs));
  // The bar spans the window's full width at the top and takes its size hint's height.
  EXPECT_EQ(bar->geometry(), QRect(0, 0, window->width(), bar->sizeHint().height()));
  // The chrome lies wholly below the bar's bottom edge.
  EXPECT_EQ(chrome->y(), bar->geometry().bottom() + 1);
  EXPECT_EQ(chrome->height(), 40);
  QTest::keyClick(handle(), Qt::Key_Escape);
  ASSERT_TRUE(concealed());
  // The chrome row returns to the top once the bar is gone.
  EXPECT_TRUE(QTest::qWaitFor([&] { return chrome->y() == 0; }, KitTest::kHangBoundMs));
}

TEST_F(RevealedMenuBarTest, EscapeASecondAltOrAPressElsewhereHidesIt) {
  const std::vector<std::pair<const char*, std::function<void(RevealedMenuBarTest&)>>> cases = {
      {"Escape", [](RevealedMenuBarTest& t) { QTest::keyClick(t.handle(), Qt::Key_Escape); }},
      {"second Alt", [](RevealedMenuBarTest& t) { t.alt(); }},
      {"F10 again", [](RevealedMenuBarTest& t) { QTest::keyClick(t.handle(), Qt::Key_F10); }},
      {"press elsewhere",
       [](RevealedMenuBarTest& t) { QTest::mouseClick(t.handle(), Qt::LeftButton, {}, QPoint(400, 400)); }},
  };
  for (const auto& [name, input] : cases) {
    SCOPED_TRACE(name);
    alt();
    ASSERT_TRUE(menus->isMenuBarRevealed());
    input(*this);
    // Each way of hiding ends with the bar gone and the field focused again, ready for the next
    // case's Alt.
    EXPECT_TRUE(concealed());
    // The keyboard is back where it was, not on the next widget along.
    EXPECT_TRUE(field->hasFocus());
  }
}

TEST_F(RevealedMenuBarTest, APressOnTheChromeClicksWhatItPressedAndTheBarGoesAtTheRelease) {
  // A button that leaves the keyboard on the bar, as the chrome's own buttons do,
  // and one that takes it at the press.
  const std::vector<std::pair<const char*, Qt::FocusPolicy>> cases = {
      {"a button without the click focus", Qt::TabFocus},
      {"a button that takes the keyboard", Qt::StrongFocus},
  };
  for (const auto& [name, focusPolicy] : cases) {
    SCOPED_TRACE(name);
    // The button sits inside the chrome at (10, 5), so it moves down with the chrome while the bar
    // is shown.
    auto* button = new QPushButton(QStringLiteral("+"), chrome);
    button->setFocusPolicy(focusPolicy);
    button->setGeometry(10, 5, 30, 30);
    button->show();
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    alt();
    ASSERT_TRUE(menus->isMenuBarRevealed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return chrome->y() > 0; }, KitTest::kHangBoundMs));
    // The button's centre in window coordinates, taken once the chrome has moved below the bar.
    const QPoint at = button->mapTo(window.get(), button->rect().center());
    QTest::mousePress(handle(), Qt::LeftButton, {}, at);
    // Whatever the press set going runs before the button comes up.
    QCoreApplication::processEvents();
    // Two turns of the event loop let whatever the press queued run while the button is still
    // held.
    QCoreApplication::processEvents();
    EXPECT_TRUE(menus->isMenuBarRevealed());
    // The bar must stay while the button is held, or the chrome would slide up and the release
    // would land elsewhere.
    EXPECT_EQ(button->mapTo(window.get(), button->rect().center()), at) << "the chrome moved under the held button";
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(clicks.count(), 1);
    // The bar leaves only at the release, after the click has been delivered once.
    EXPECT_TRUE(concealed());
    EXPECT_TRUE(QTest::qWaitFor([&] { return chrome->y() == 0; }, KitTest::kHangBoundMs));
    delete button;
    // The next case starts like the fixture does: the bar hidden and the field focused.
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return field->hasFocus(); }, KitTest::kHangBoundMs));
  }
}

TEST_F(RevealedMenuBarTest, TheKeysMoveOpenAndChooseAboutIncluded) {
  QCoreApplication::setApplicationVersion(QStringLiteral("0.4"));
  alt();
  // Right and Left move between titles on the revealed bar without opening a menu.
  QTest::keyClick(handle(), Qt::Key_Right);
  EXPECT_EQ(menus->menuBar()->activeAction(), title(1));
  QTest::keyClick(handle(), Qt::Key_Left);
  EXPECT_EQ(menus->menuBar()->activeAction(), title(0));
  // Escape in an open menu closes it and keeps the bar on its title.
  QTest::keyClick(handle(), Qt::Key_Down);
  ASSERT_TRUE(QTest::qWaitFor([this] { return menus->menus()[0]->isVisible(); }, KitTest::kHangBoundMs));
  QTest::keyClick(handle(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !menus->menus()[0]->isVisible(); }, KitTest::kHangBoundMs));
  // One more pass lets the closed menu hand the keyboard back to the bar before its state is
  // checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(menus->isMenuBarRevealed());
  EXPECT_EQ(menus->menuBar()->activeAction(), title(0));
  // Return opens the menu on its first item, "Kivo Hakkında"; Return chooses.
  QTest::keyClick(handle(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([this] { return menus->menus()[0]->isVisible(); }, KitTest::kHangBoundMs));
  EXPECT_EQ(menus->menus()[0]->activeAction()->text(), "Kivo Hakkında");
  // The open menu's own window gets the key, as the popup holds the keyboard; choosing About hides
  // the bar and attaches the about sheet to the window.
  QTest::keyClick(menus->menus()[0]->windowHandle(), Qt::Key_Return);
  EXPECT_TRUE(concealed());
  QPointer<KivoPanel> sheet = KivoPanel::attachedSheet(window.get());
  ASSERT_TRUE(sheet);
  auto* card = qobject_cast<KivoDialogCard*>(sheet->content());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->title(), "Kivo 0.4");
  card->confirmButton()->click();
  QCoreApplication::processEvents();
  QCoreApplication::setApplicationVersion(QString());
}

}  // namespace

