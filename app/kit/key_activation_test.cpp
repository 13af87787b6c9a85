#include "kit/key_activation.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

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

}  // namespace
