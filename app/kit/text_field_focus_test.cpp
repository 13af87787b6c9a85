// A text field's focus outline: it shows on its frame's edge for as long as
// the field has the keyboard, however the focus came, and goes with the
// focus, also when the window loses the keyboard; nothing inside the edge
// changes.
#include "kit/text_field_focus.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

#include "kit/kit_test_support.h"
#include "kit/palette.h"

namespace {

// A card filled with the surface, holding a borderless field, as the home
// page's search card and the colour editor's code row do.
class Card : public QWidget {
public:
  explicit Card(std::shared_ptr<KitTheme> theme, QWidget* parent) : QWidget(parent), m_theme(std::move(theme)) {}

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::colors(m_theme.get()).surface);
  }

private:
  std::shared_ptr<KitTheme> m_theme;
};

bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
         std::abs(a.blue() - b.blue()) <= 6;
}

class TextFieldFocusTest : public testing::Test {
protected:
  void SetUp() override {
    preferences = KitTest::preferences(QStringLiteral("kit-text-field-focus-test"));
    theme = PreferencesTheme::of(preferences);
    window = KitTest::window();
    card = new Card(theme, window.get());
    card->setGeometry(20, 20, 300, 48);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 0, 16, 0);
    field = new QLineEdit(card);
    field->setFrame(false);
    row->addWidget(field);
    other = new QLineEdit(window.get());
    other->setGeometry(20, 100, 300, 30);
    outline = TextFieldFocus::attach(field, theme, 10, card);
    card->show();
    other->show();
    QApplication::processEvents();
  }
  void TearDown() override { preferences->storage()->removeAll(); }

  // The card as drawn now, and the colour of its top edge halfway along.
  QImage picture() const { return card->grab().toImage(); }
  QColor edge() const { return picture().pixelColor(card->width() / 2, 0); }

  std::shared_ptr<BrowserPreferences> preferences;
  std::shared_ptr<KitTheme> theme;
  std::unique_ptr<QWidget> window;
  Card* card = nullptr;
  QLineEdit* field = nullptr;
  QLineEdit* other = nullptr;
  TextFieldFocus* outline = nullptr;
};

TEST_F(TextFieldFocusTest, ShowsOnTheFramesEdgeForFocusFromAnyWhere) {
  EXPECT_EQ(TextFieldFocus::of(field), outline);
  EXPECT_EQ(TextFieldFocus::of(other), nullptr);
  const QImage rest = picture();
  ASSERT_FALSE(near(rest.pixelColor(card->width() / 2, 0), Palette::accent(theme.get())));
  for (Qt::FocusReason reason :
       {Qt::TabFocusReason, Qt::BacktabFocusReason, Qt::MouseFocusReason, Qt::PopupFocusReason, Qt::OtherFocusReason}) {
    SCOPED_TRACE(reason);
    field->setFocus(reason);
    ASSERT_TRUE(field->hasFocus());
    EXPECT_TRUE(outline->isVisible());
    const QImage focused = picture();
    const QColor accent = Palette::accent(theme.get());
    EXPECT_TRUE(near(focused.pixelColor(card->width() / 2, 0), accent));
    EXPECT_TRUE(near(focused.pixelColor(card->width() / 2, card->height() - 1), accent));
    EXPECT_TRUE(near(focused.pixelColor(0, card->height() / 2), accent));
    EXPECT_TRUE(near(focused.pixelColor(card->width() - 1, card->height() / 2), accent));
    // Within the outline's point and the point of its edge's coverage, the
    // card is as it was, apart from the field (its caret and selection).
    QPainterPath within;
    within.addRoundedRect(QRectF(card->rect()).adjusted(2, 2, -2, -2), 8, 8);
    const QRect fieldArea(field->pos(), field->size());
    int changed = 0;
    for (int y = 0; y < rest.height(); ++y)
      for (int x = 0; x < rest.width(); ++x)
        if (within.contains(QPointF(x + 0.5, y + 0.5)) && !fieldArea.contains(x, y))
          changed += rest.pixel(x, y) != focused.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(changed, 0);
    // Another field takes the keyboard: the card is as it was.
    other->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(outline->isVisible());
    EXPECT_EQ(picture().pixel(card->width() / 2, 0), rest.pixel(card->width() / 2, 0));
  }
}

TEST_F(TextFieldFocusTest, FollowsTheAccentAndGoesWithTheWindowsKeyboard) {
  field->setFocus(Qt::TabFocusReason);
  preferences->setAccentHex(QStringLiteral("00a060"));
  EXPECT_TRUE(near(edge(), QColor(0x00, 0xa0, 0x60)));
  // Another window takes the keyboard: the field keeps the window's focus
  // but no longer has the keyboard, and shows no outline.
  auto another = KitTest::window();
  ASSERT_FALSE(field->hasFocus());
  EXPECT_FALSE(outline->isVisible());
  EXPECT_FALSE(near(edge(), QColor(0x00, 0xa0, 0x60)));
  // It comes back with the window.
  window->activateWindow();
  ASSERT_TRUE(KitTest::waitUntilActive(window.get()));
  ASSERT_TRUE(field->hasFocus());
  EXPECT_TRUE(near(edge(), QColor(0x00, 0xa0, 0x60)));
}

}  // namespace
