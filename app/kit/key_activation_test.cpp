#include "kit/key_activation.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

#include "kit/focus_ring.h"
#include "kit/kit_test_support.h"
#include "kit/kivo_action_button.h"
#include "kit/kivo_bordered_button.h"
#include "kit/kivo_button.h"

namespace {

TEST(KeyActivationTest, ReturnAndEnterClickOnceWithoutModifiers) {
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool repeat;
    bool taken;
    int clicks;
  };
  const Case cases[] = {
      {"return", Qt::Key_Return, Qt::NoModifier, false, true, 1},
      {"enter", Qt::Key_Enter, Qt::NoModifier, false, true, 1},
      {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier, false, true, 1},
      {"repeated return", Qt::Key_Return, Qt::NoModifier, true, true, 0},
      {"control return", Qt::Key_Return, Qt::ControlModifier, false, false, 0},
      {"shift enter", Qt::Key_Enter, Qt::ShiftModifier, false, false, 0},
      {"space", Qt::Key_Space, Qt::NoModifier, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPushButton button;
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString(), c.repeat);
    event.ignore();
    EXPECT_EQ(KeyActivation::clickOnReturn(button, &event), c.taken);
    EXPECT_EQ(event.isAccepted(), c.taken);
    EXPECT_EQ(clicked.count(), c.clicks);
  }
}

// A press on a button lands first on its window, which hands the focus out
// before the button sees it: the press goes through the window here, as
// the pointer's does.
void pressThroughWindow(QWidget* widget) {
  const QPoint at = widget->mapTo(widget->window(), widget->rect().center());
  QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
  QApplication::processEvents();
}

// A button inside a container that takes the focus on a click (as a popup's
// panel or a scrolling page does) leaves the keyboard in the text field when
// it is clicked, disabled or enabled. A desktop button outside the rule
// shows what the rule prevents.
TEST(KeyActivationTest, APressOnAButtonLeavesTheFocusWhereItWas) {
  const auto theme = PreferencesTheme::of(KitTest::preferences(QStringLiteral("kit-key-activation-test")));
  struct Case {
    const char* name;
    std::function<QAbstractButton*(QWidget*)> make;
    bool underTheRule;
  };
  const Case cases[] = {
      {"quiet", [&](QWidget* parent) {
         auto* button = new KivoButton(theme, parent);
         button->setText(QStringLiteral("Uygula"));
         return button;
       }, true},
      {"action", [&](QWidget* parent) {
         return new KivoActionButton(QStringLiteral("Geçmişi sil"), KivoActionStyle{}, theme, parent);
       }, true},
      {"bordered", [&](QWidget* parent) {
         return new KivoBorderedButton(QStringLiteral("İptal"), false, theme, parent);
       }, true},
      {"prominent", [&](QWidget* parent) {
         return new KivoBorderedButton(QStringLiteral("Dosyayı indir…"), true, theme, parent);
       }, true},
      {"desktop's", [](QWidget* parent) { return new QPushButton(QStringLiteral("Tamam"), parent); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<QWidget> window = KitTest::window();
    window->setFocusPolicy(Qt::ClickFocus);
    auto* column = new QVBoxLayout(window.get());
    auto* field = new QLineEdit(window.get());
    column->addWidget(field);
    QAbstractButton* button = c.make(window.get());
    column->addWidget(button);
    column->addStretch(1);
    QApplication::processEvents();
    EXPECT_EQ(KeyActivation::installed(*button), c.underTheRule);
    QSignalSpy clicks(button, &QAbstractButton::clicked);

    button->setEnabled(false);
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(field->hasFocus());
    pressThroughWindow(button);
    if (!c.underTheRule) {
      // The desktop hands the focus to the window around the button.
      EXPECT_EQ(QApplication::focusWidget(), window.get());
      continue;
    }
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(window->windowHandle(), Qt::Key_A);
    EXPECT_EQ(field->text(), QStringLiteral("a"));
    EXPECT_EQ(clicks.count(), 0);

    // Enabled, the button acts on the press and leaves the focus where it
    // was too.
    button->setEnabled(true);
    pressThroughWindow(button);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(QApplication::focusWidget(), field);
    // The window still takes the focus from a click where no control is.
    EXPECT_EQ(window->focusPolicy(), Qt::ClickFocus);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(window->width() / 2, window->height() - 10));
    EXPECT_EQ(QApplication::focusWidget(), window.get());
  }
}

// A control that is not a button but acts on a press (a list of rows a page
// paints) leaves the keyboard in the text field too once it is under the
// rule; without it, the container around it takes the focus.
TEST(KeyActivationTest, APressOnARowControlLeavesTheFocusWhereItWas) {
  for (const bool underTheRule : {true, false}) {
    SCOPED_TRACE(underTheRule ? "under the rule" : "left to the desktop");
    const std::unique_ptr<QWidget> window = KitTest::window();
    window->setFocusPolicy(Qt::ClickFocus);
    auto* column = new QVBoxLayout(window.get());
    auto* field = new QLineEdit(window.get());
    column->addWidget(field);
    auto* rows = new QWidget(window.get());
    rows->setFocusPolicy(Qt::TabFocus);
    rows->setMinimumHeight(200);
    if (underTheRule) KeyActivation::takeNoFocusOnPress(*rows);
    column->addWidget(rows);
    QApplication::processEvents();
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(field->hasFocus());
    pressThroughWindow(rows);
    EXPECT_EQ(QApplication::focusWidget(), underTheRule ? static_cast<QWidget*>(field) : window.get());
  }
}

// A button disabled while it holds the keyboard (a check that runs) keeps
// it: Return, Enter and Space meant for it press nothing else meanwhile,
// and it has the focus and its ring again once it can be used. Disabled as
// the desktop does it, the button hands the focus to the next control,
// which a second Return would press.
TEST(KeyActivationTest, AButtonDisabledWithTheFocusKeepsItUntilItCanBeUsedAgain) {
  const auto theme = PreferencesTheme::of(KitTest::preferences(QStringLiteral("kit-key-activation-test")));
  enum class Meanwhile { Nothing, TabOn, DesktopDisables };
  struct Case {
    const char* name;
    Meanwhile meanwhile;
  };
  const Case cases[] = {
      {"kept through", Meanwhile::Nothing},
      {"moved on meanwhile", Meanwhile::TabOn},
      {"the desktop's own", Meanwhile::DesktopDisables},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<QWidget> window = KitTest::window();
    auto* column = new QVBoxLayout(window.get());
    auto* group = new QWidget(window.get());
    auto* groupLayout = new QVBoxLayout(group);
    auto* check = new KivoActionButton(QStringLiteral("Güncellemeleri kontrol et"), KivoActionStyle{}, theme, group);
    groupLayout->addWidget(check);
    column->addWidget(group);
    auto* next = new KivoButton(theme, window.get());
    next->setText(QStringLiteral("Geliştirici araçlarını aç"));
    column->addWidget(next);
    column->addStretch(1);
    QApplication::processEvents();
    QSignalSpy nextClicks(next, &QAbstractButton::clicked);
    QSignalSpy checkClicks(check, &QAbstractButton::clicked);
    check->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(check->focusRing()->isVisible());

    if (c.meanwhile == Meanwhile::DesktopDisables) {
      check->setEnabled(false);
      EXPECT_EQ(QApplication::focusWidget(), next);
      continue;
    }
    KeyActivation::setEnabled(*check, false);
    EXPECT_FALSE(check->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), group);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
      QTest::keyClick(window->windowHandle(), key);
    EXPECT_EQ(nextClicks.count(), 0);
    EXPECT_EQ(checkClicks.count(), 0);
    if (c.meanwhile == Meanwhile::TabOn) {
      QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
      ASSERT_EQ(QApplication::focusWidget(), next);
    }
    KeyActivation::setEnabled(*check, true);
    if (c.meanwhile == Meanwhile::TabOn) {
      EXPECT_EQ(QApplication::focusWidget(), next);
      continue;
    }
    EXPECT_EQ(QApplication::focusWidget(), check);
    EXPECT_TRUE(check->focusRing()->isVisible());
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(checkClicks.count(), 1);
    // Disabled without the focus, it moves none.
    next->setFocus(Qt::TabFocusReason);
    KeyActivation::setEnabled(*check, false);
    EXPECT_EQ(QApplication::focusWidget(), next);
  }
}

}  // namespace
