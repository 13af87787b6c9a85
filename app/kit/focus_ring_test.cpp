// The focus ring and the keyboard reach of the kit's buttons: Tab reaches
// them, the ring shows for keyboard focus only, and Return and Space act.
#include "kit/focus_ring.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "kit/kit_test_support.h"
#include "kit/kivo_action_button.h"
#include "kit/kivo_bordered_button.h"
#include "kit/kivo_button.h"
#include "kit/motion.h"
#include "kit/palette.h"

namespace {

struct ReasonCase {
  Qt::FocusReason reason;
  bool showed;
  bool shows;
};

TEST(FocusRing, KeyboardFocusShowsPointerFocusHidesReturningFocusKeeps) {
  const std::vector<ReasonCase> cases{
      {Qt::TabFocusReason, false, true},         {Qt::BacktabFocusReason, false, true},
      {Qt::ShortcutFocusReason, false, true},    {Qt::OtherFocusReason, false, true},
      {Qt::MouseFocusReason, true, false},       {Qt::PopupFocusReason, true, true},
      {Qt::PopupFocusReason, false, false},      {Qt::ActiveWindowFocusReason, true, true},
      {Qt::ActiveWindowFocusReason, false, false},
  };
  for (const ReasonCase& c : cases) EXPECT_EQ(FocusRing::showsFor(c.reason, c.showed), c.shows) << c.reason << c.showed;
}

class FocusRingWidgets : public testing::TestWithParam<BrowserAppearance> {
protected:
  void SetUp() override {
    Motion::setReduceMotionOverride(true);
    preferences = KitTest::preferences(QStringLiteral("kit-focus-ring-test"));
    preferences->setAppearance(GetParam());
    theme = PreferencesTheme::of(preferences);
    window = KitTest::window();
  }
  void TearDown() override {
    Motion::setReduceMotionOverride(std::nullopt);
    preferences->storage()->removeAll();
  }
  // The colour halfway down the widget, `x` points in.
  static QColor at(QWidget* widget, int x) { return widget->grab().toImage().pixelColor(x, widget->height() / 2); }
  // Equal up to the rasteriser's rounding of an edge's coverage.
  static bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
           std::abs(a.blue() - b.blue()) <= 6;
  }

  std::shared_ptr<BrowserPreferences> preferences;
  std::shared_ptr<KitTheme> theme;
  std::unique_ptr<QWidget> window;
};

TEST_P(FocusRingWidgets, TabReachesKitButtonsWhichActOnReturnAndSpace) {
  auto* quiet = new KivoButton(theme, window.get());
  quiet->setText(QStringLiteral("Satır"));
  auto* action = new KivoActionButton(QStringLiteral("Geçmişi sil"), KivoActionStyle{}, theme, window.get());
  auto* bordered = new KivoBorderedButton(QStringLiteral("İptal"), false, theme, window.get());
  auto* prominent = new KivoBorderedButton(QStringLiteral("Başlangıca dön"), true, theme, window.get());
  quiet->setGeometry(10, 10, 120, 30);
  action->setGeometry(10, 60, 120, 38);
  bordered->setGeometry(10, 110, 120, 30);
  prominent->setGeometry(10, 160, 140, 30);
  const std::vector<QAbstractButton*> buttons{quiet, action, bordered, prominent};
  for (QAbstractButton* button : buttons) button->show();
  for (QAbstractButton* button : buttons) {
    // Tab reaches the button; a click does not take the focus.
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    window->setFocus();
    QTest::keyClick(window.get(), Qt::Key_Tab);
    for (size_t step = 0; step < buttons.size() && !button->hasFocus(); ++step)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus()) << button->text().toStdString();
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 1);
    QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicks.count(), 2);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 3);
    // A modified Return is someone else's shortcut.
    QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks.count(), 3);
  }
}

TEST_P(FocusRingWidgets, RingShowsForKeyboardFocusAndReadsOnAnAccentFill) {
  auto* prominent = new KivoActionButton(QStringLiteral("Tamam"), KivoActionStyle{true, false}, theme, window.get());
  prominent->setGeometry(10, 10, 120, 38);
  prominent->show();
  const QColor accent = Palette::accent(theme.get());
  const QColor surface = Palette::colors(theme.get()).surface;
  // At rest: the fill runs to the hairline.
  EXPECT_FALSE(near(at(prominent, 2), surface));
  // Focused from the keyboard: the accent outline, and the surface line
  // inside it that sets the ring apart from the accent fill.
  prominent->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(prominent->hasFocus());
  EXPECT_TRUE(prominent->focusRing()->isVisible());
  EXPECT_TRUE(near(at(prominent, 1), accent));
  EXPECT_TRUE(near(at(prominent, 2), surface));
  // A press of the pointer hides it; focus that returns after a popup keeps
  // that.
  QTest::mousePress(prominent, Qt::LeftButton);
  QTest::mouseRelease(prominent, Qt::LeftButton);
  EXPECT_FALSE(prominent->focusRing()->isVisible());
  prominent->clearFocus();
  prominent->setFocus(Qt::PopupFocusReason);
  EXPECT_FALSE(prominent->focusRing()->isVisible());
  EXPECT_FALSE(near(at(prominent, 2), surface));
}

// The bordered buttons, plain and prominent, show the keyboard's focus as
// every other control does: the accent ring with the surface line inside it,
// and nothing else; the desktop's own focus frame inside the label would
// change pixels further in.
TEST_P(FocusRingWidgets, BorderedButtonsShowTheRingAndNoOtherFocusFrame) {
  for (const bool isProminent : {false, true}) {
    SCOPED_TRACE(isProminent ? "prominent" : "plain");
    auto* button = new KivoBorderedButton(QStringLiteral("Dosyayı indir…"), isProminent, theme, window.get());
    button->setGeometry(10, 10, button->sizeHint().width(), button->sizeHint().height());
    button->show();
    const QImage rest = button->grab().toImage();
    // Tab, as the keyboard gives the focus.
    window->setFocus();
    QTest::keyClick(window.get(), Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus());
    ASSERT_TRUE(button->focusRing()->isVisible());
    const QImage focused = button->grab().toImage();
    ASSERT_EQ(rest.size(), focused.size());
    EXPECT_TRUE(near(focused.pixelColor(1, focused.height() / 2), Palette::accent(theme.get())));
    EXPECT_TRUE(near(focused.pixelColor(2, focused.height() / 2), Palette::colors(theme.get()).surface));
    // Inside the ring's band (its 2-pt outline and 1-pt line, and a point
    // of their edges' coverage) the focused button is the button at rest.
    const int band = 4;
    int changed = 0;
    for (int y = band; y < rest.height() - band; ++y) {
      for (int x = band; x < rest.width() - band; ++x) changed += rest.pixel(x, y) != focused.pixel(x, y) ? 1 : 0;
    }
    EXPECT_EQ(changed, 0);
    delete button;
  }
}

TEST_P(FocusRingWidgets, AttachedRingDrawsOverAWidgetTheKitDidNotDraw) {
  auto* push = new QPushButton(QStringLiteral("Önbelleği temizle"), window.get());
  push->setGeometry(10, 10, 160, 30);
  push->show();
  FocusRing* ring = FocusRing::attach(push, theme, 6);
  push->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(ring->isVisible());
  EXPECT_TRUE(near(at(push, 1), Palette::accent(theme.get())));
  push->clearFocus();
  EXPECT_FALSE(ring->isVisible());
  EXPECT_FALSE(near(at(push, 1), Palette::accent(theme.get())));
}

// A ring over a control of one of Qt's own windows, whose palette the
// theme sets, takes the palette's highlight and base, and follows them when
// the palette changes with the scheme or the accent.
TEST_P(FocusRingWidgets, AttachedRingCanTakeItsColoursFromThePalette) {
  auto* push = new QPushButton(QStringLiteral("Kaydet"), window.get());
  push->setGeometry(10, 10, 160, 30);
  push->show();
  FocusRing* ring = FocusRing::attach(push, nullptr, 3);
  ring->takeColoursFromPalette();
  push->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(ring->isVisible());
  for (const auto& [highlight, base] : {std::pair{QColor(0xd0, 0x40, 0x20), QColor(0xf0, 0xf0, 0xe0)},
                                        std::pair{QColor(0x20, 0x90, 0x60), QColor(0x20, 0x20, 0x28)}}) {
    QPalette palette = push->palette();
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::Base, base);
    push->setPalette(palette);
    EXPECT_TRUE(near(at(push, 1), highlight)) << highlight.name().toStdString();
    EXPECT_TRUE(near(at(push, 2), base)) << base.name().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, FocusRingWidgets, testing::Values(BrowserAppearance::Light, BrowserAppearance::Dark),
                         [](const auto& info) { return info.param == BrowserAppearance::Dark ? "Dark" : "Light"; });

}  // namespace
