/*
 * Exercises KivoDialog::show and KivoDialogCard through a fixture that gives each test a
 * preferences-backed theme and a window whose line edit holds focus, so that focus can be checked
 * once the sheet closes. Each test opens a sheet, either through ask or by calling show directly,
 * then drives it with key presses or mouse clicks. It then checks whether the panel is still
 * visible, how often the action ran and where focus went. Panels are held in QPointer because they
 * delete themselves after closing. Tests that send keys to the focus window first wait until the
 * window system has activated the right window.
 */
#include "kit/kivo_dialog.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

#include "kit/kit_symbols.h"
#include "kit/kit_test_support.h"
#include "kit/kivo_action_button.h"
#include "kit/kivo_button.h"
#include "kit/kivo_panel.h"
#include "kit/focus_ring.h"
#include "kit/palette.h"

namespace {

class KivoDialogTest : public testing::Test {
protected:
  void SetUp() override {
    // Preferences are stored under a test-only name, and TearDown removes all of them so that no
    // test sees another's settings.
    preferences = KitTest::preferences(QStringLiteral("kit-dialog-test"));
    theme = PreferencesTheme::of(preferences);
    window = KitTest::window();
    field = new QLineEdit(window.get());
    field->setGeometry(10, 10, 200, 30);
    field->show();
    field->setFocus();
    // Processing events here lets window->focusWidget() report the field before show records it as
    // the responder that gets focus back.
    QApplication::processEvents();
  }
  void TearDown() override { preferences->storage()->removeAll(); }

  // The action only increments actions, so actions counts confirmations: it stays 0 for every kind
  // of cancel.
  KivoPanel* ask(bool withCancel, bool destructive = false) {
    return KivoDialog::show(window.get(), theme, QStringLiteral("Başlık"), QStringLiteral("İleti"),
                            std::nullopt, QStringLiteral("Tamam"), destructive,
                            withCancel ? std::optional<QString>(QStringLiteral("Vazgeç")) : std::nullopt,
                            [this] { ++actions; });
  }
  // qobject_cast yields null if the panel's content is not a dialog card.
  static KivoDialogCard* card(KivoPanel* panel) { return qobject_cast<KivoDialogCard*>(panel->content()); }
  // Sends a key to the widget that has the panel's focus, as the keyboard would.
  static void press(KivoPanel* panel, Qt::Key key) {
    // Falls back to the panel itself when nothing in it has focus yet, so that Escape still
    // reaches the panel's dismiss handler.
    QWidget* target = panel->focusWidget() ? panel->focusWidget() : panel;
    QTest::keyClick(target, key);
  }

  std::shared_ptr<BrowserPreferences> preferences;
  std::shared_ptr<KitTheme> theme;
  std::unique_ptr<QWidget> window;
  QLineEdit* field = nullptr;
  int actions = 0;
};

// Runs both button styles; processEvents at the end lets the closed panel's deferred deletion run
// before the next round asks again.
TEST_F(KivoDialogTest, ReturnRightAfterOpeningCancelsWhenThereIsACancelButton) {
  for (bool destructive : {false, true}) {
    QPointer<KivoPanel> panel = ask(true, destructive);
    ASSERT_TRUE(panel);
    // Focus may arrive only after activation, so the panel's recorded focus widget being the
    // cancel button also counts.
    EXPECT_TRUE(card(panel)->cancelButton()->hasFocus() || panel->focusWidget() == card(panel)->cancelButton());
    press(panel, Qt::Key_Return);
    // The panel may already be gone, hence the null check before isVisible.
    EXPECT_FALSE(panel && panel->isVisible());
    EXPECT_EQ(actions, 0);
    QApplication::processEvents();
  }
}

// Without a cancel button the confirm button starts focused, so Return confirms; the card is kept
// in a raw pointer because no events run to delete it before the second click.
TEST_F(KivoDialogTest, ReturnConfirmsOnceWithoutACancelButton) {
  QPointer<KivoPanel> panel = ask(false);
  ASSERT_TRUE(panel);
  KivoDialogCard* shown = card(panel);
  press(panel, Qt::Key_Return);
  EXPECT_EQ(actions, 1);
  // A second confirmation of the same dialog does nothing.
  QTest::mouseClick(shown->confirmButton(), Qt::LeftButton);
  // The Completion's finished flag stops the second click from running the action again.
  EXPECT_EQ(actions, 1);
}

TEST_F(KivoDialogTest, TabToConfirmThenReturnConfirms) {
  QPointer<KivoPanel> panel = ask(true);
  ASSERT_TRUE(panel);
  // keyPressEvent compares the window's focus widget with the confirm button, so moving focus
  // there turns Return into a confirmation.
  card(panel)->confirmButton()->setFocus();
  press(panel, Qt::Key_Return);
  EXPECT_EQ(actions, 1);
}

TEST_F(KivoDialogTest, EscapeCancelsWhetherTheCardOrThePanelReceivesIt) {
  QPointer<KivoPanel> first = ask(true);
  ASSERT_TRUE(first);
  // This Escape goes to the focused button and is handled by the card's keyPressEvent.
  press(first, Qt::Key_Escape);
  EXPECT_FALSE(first && first->isVisible());
  QApplication::processEvents();
  QPointer<KivoPanel> second = ask(true);
  ASSERT_TRUE(second);
  // Sent to the panel directly, this Escape goes through the dismiss callback instead, which
  // reaches the same completion.
  QTest::keyClick(second.data(), Qt::Key_Escape);
  EXPECT_FALSE(second && second->isVisible());
  EXPECT_EQ(actions, 0);
}

TEST_F(KivoDialogTest, CloseButtonCancels) {
  QPointer<KivoPanel> panel = ask(true);
  ASSERT_TRUE(panel);
  QTest::mouseClick(card(panel)->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(panel && panel->isVisible());
  EXPECT_EQ(actions, 0);
}

TEST_F(KivoDialogTest, OneSheetPerWindowAndNoneWithoutAWindow) {
  QPointer<KivoPanel> first = ask(true);
  ASSERT_TRUE(first);
  EXPECT_EQ(ask(true), nullptr);
  EXPECT_TRUE(first->isVisible());
  // A null window is refused before anything is built.
  EXPECT_EQ(KivoDialog::show(nullptr, theme, QStringLiteral("x"), QStringLiteral("y"), std::nullopt), nullptr);
  EXPECT_EQ(first->windowModality(), Qt::WindowModal);
}

// The action records focus at the moment it runs, which shows that focus returned to the responder
// before the action.
TEST_F(KivoDialogTest, FocusReturnsToTheEarlierResponderBeforeTheActionRuns) {
  QWidget* focusedDuringAction = nullptr;
  QPointer<KivoPanel> panel =
      KivoDialog::show(window.get(), theme, QStringLiteral("t"), QStringLiteral("m"), std::nullopt,
                       QStringLiteral("Tamam"), false, std::nullopt,
                       [&] { focusedDuringAction = window->focusWidget(); });
  ASSERT_TRUE(panel);
  QTest::mouseClick(card(panel)->confirmButton(), Qt::LeftButton);
  EXPECT_EQ(focusedDuringAction, field);
  EXPECT_EQ(window->focusWidget(), field);
}

// The sheet has the keyboard and holds its window's commands: a shortcut of
// the window answers nothing while the sheet is up, one the application
// marks as its own still fires. The sheet stays centred on its window when
// the window's frame changes under it.
TEST_F(KivoDialogTest, TheSheetHoldsItsWindowsShortcutsButNotTheApplicationsAndFollowsTheWindow) {
  // Each call makes a window-scoped shortcut whose trigger count goes into the caller's counter;
  // kApplicationWide marks the one the sheet must let through.
  const auto action = [this](QKeySequence keys, bool applicationWide, int& fired) {
    auto* made = new QAction(window.get());
    made->setShortcut(keys);
    made->setShortcutContext(Qt::WindowShortcut);
    if (applicationWide) made->setProperty(KivoPanel::kApplicationWide, true);
    window->addAction(made);
    QObject::connect(made, &QAction::triggered, [&fired] { ++fired; });
  };
  int newTabs = 0;
  int newWindows = 0;
  action(QKeySequence(Qt::ControlModifier | Qt::Key_T), false, newTabs);
  action(QKeySequence(Qt::ControlModifier | Qt::Key_N), true, newWindows);
  QPointer<KivoPanel> panel = ask(true);
  ASSERT_TRUE(panel);
  // Waiting for activation makes QGuiApplication::focusWindow() the sheet's window before the keys
  // are sent.
  ASSERT_TRUE(KitTest::waitUntilActive(panel));
  QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(newTabs, 0) << "the window's key is held by its sheet";
  QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(newWindows, 1) << "the application's key still answers";
  EXPECT_TRUE(panel->isVisible());

  // For example, with a card 444 wide, sheetOrigin gives x = 40 + (1000 − 444) / 2 = 318; the
  // card's centre is (318 + 761) / 2 = 539, the same as the window's (40 + 1039) / 2. The
  // tolerance of 1 absorbs rounding.
  window->setGeometry(40, 60, 1000, 700);
  EXPECT_TRUE(runEventsUntil(
      [&] { return std::abs(panel->cardGeometry().center().x() - window->geometry().center().x()) <= 1; },
      KitTest::kHangBound))
      << panel->cardGeometry().x() << " on " << window->geometry().x();
  // sheetOrigin clamps the vertical offset at 0, so the card never starts above the window's top.
  EXPECT_GE(panel->cardGeometry().top(), window->geometry().top());

  QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
  EXPECT_FALSE(panel && panel->isVisible()) << "Escape is still the sheet's";
  EXPECT_EQ(actions, 0);
  // Without the sheet, the window's key answers again.
  ASSERT_TRUE(KitTest::waitUntilActive(window.get()));
  QTest::keyClick(window->windowHandle(), Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(newTabs, 1);
}

// The first button shows the ring from the moment the card opens, whichever
// it is, so that a keyboard user sees what Return does; Tab then moves
// around the card's three controls and stops on nothing else.
TEST_F(KivoDialogTest, TheFirstButtonShowsItsRingOnOpenAndTabVisitsOnlyTheControls) {
  for (const bool withCancel : {true, false}) {
    SCOPED_TRACE(withCancel ? "with a cancel button" : "without one");
    QPointer<KivoPanel> panel = ask(withCancel, true);
    ASSERT_TRUE(panel);
    KivoDialogCard* shown = card(panel);
    KivoActionButton* first = withCancel ? shown->cancelButton() : shown->confirmButton();
    ASSERT_TRUE(KitTest::waitUntilActive(panel));
    // Focus is set only once the sheet is active, so the test runs events until the first button
    // has it.
    ASSERT_TRUE(runEventsUntil([&] { return first->hasFocus(); }, KitTest::kHangBound));
    EXPECT_TRUE(first->focusRing()->isVisible());
    // The accent outline on the button's edge, halfway down.
    const QImage image = first->grab().toImage();
    // Samples one pixel in from the left edge at half height and accepts a summed RGB difference
    // of up to 18 from the accent colour.
    const QColor edge = image.pixelColor(1, image.height() / 2);
    const QColor accent = Palette::accent(theme.get());
    EXPECT_LE(std::abs(edge.red() - accent.red()) + std::abs(edge.green() - accent.green()) +
                  std::abs(edge.blue() - accent.blue()),
              18)
        << edge.name().toStdString() << " for " << accent.name().toStdString();

    QList<QWidget*> visited;
    // Six Tabs go round the two or three controls at least twice, so every stop on the cycle is
    // seen.
    for (int step = 0; step < 6; ++step) {
      QTest::keyClick(panel->focusWidget() ? panel->focusWidget() : panel.data(), Qt::Key_Tab);
      visited.append(panel->focusWidget());
    }
    QList<QWidget*> controls{shown->closeButton(), shown->confirmButton()};
    // The cancel button is inserted only when there is one; only membership is checked, not order.
    if (withCancel) controls.insert(1, shown->cancelButton());
    for (QWidget* stop : visited) {
      EXPECT_TRUE(controls.contains(stop)) << (stop ? stop->metaObject()->className() : "nothing");
    }
    for (QWidget* control : controls) EXPECT_TRUE(visited.contains(control)) << control->metaObject()->className();
    press(panel, Qt::Key_Escape);
    // The panel must be hidden and the window active again before the next round opens another
    // sheet.
    ASSERT_TRUE(runEventsUntil([&] { return !panel || !panel->isVisible(); }, KitTest::kHangBound));
    ASSERT_TRUE(KitTest::waitUntilActive(window.get()));
  }
}

TEST_F(KivoDialogTest, CardShowsTheGivenTextsAndSymbols) {
  QPointer<KivoPanel> panel =
      KivoDialog::show(window.get(), theme, QStringLiteral("Başlık"), QStringLiteral("İleti"),
                       QStringLiteral("Ayrıntı"), QStringLiteral("Sil"), true, QStringLiteral("Vazgeç"));
  ASSERT_TRUE(panel);
  KivoDialogCard* shown = card(panel);
  EXPECT_EQ(panel->windowTitle(), QStringLiteral("Başlık"));
  EXPECT_EQ(shown->detail(), QStringLiteral("Ayrıntı"));
  // A destructive dialog gets "trash" as its header symbol from the card's constructor.
  EXPECT_EQ(shown->headerSymbol(), QStringLiteral("trash"));
  // A question of its own may show another symbol of the registry.
  shown->setHeaderSymbol(QStringLiteral("clock"));
  EXPECT_EQ(shown->headerSymbol(), QStringLiteral("clock"));
  EXPECT_TRUE(KitSymbols::exists(QStringLiteral("clock")));
  EXPECT_EQ(shown->confirmButton()->style().destructive, true);
  EXPECT_EQ(shown->closeButton()->accessibleName(), QStringLiteral("Pencereyi kapat"));
  // The card's width is fixed to kWidth in its constructor.
  EXPECT_EQ(shown->width(), KivoDialogCard::kWidth);
}

}  // namespace
