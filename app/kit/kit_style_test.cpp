// The kit's look for what Qt draws itself, in the drawn pixels: a tooltip is
// the surface inside the edge with the kit's font and readable ink, in the
// scheme it shows in and in the one it is switched to while it shows; a menu
// bar and a menu take the same look, the highlighted title the accent's
// tint. tools/pictures draws them for a person to see.
#include "kit/kit_style.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "kit/kit_fonts.h"
#include "kit/kit_test_support.h"
#include "kit/palette.h"

namespace {

// Within two steps per channel: the tint's composition rounds on its way to
// the pixels.
bool near(const QColor& seen, const QColor& expected) {
  return std::abs(seen.red() - expected.red()) <= 2 && std::abs(seen.green() - expected.green()) <= 2 &&
         std::abs(seen.blue() - expected.blue()) <= 2;
}

QWidget* shownToolTip() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->inherits("QTipLabel") && widget->isVisible()) return widget;
  }
  return nullptr;
}

class KitStyleTest : public testing::TestWithParam<BrowserAppearance> {
protected:
  void SetUp() override {
    preferences = KitTest::preferences(QStringLiteral("kit-style-test"));
    preferences->setAppearance(GetParam());
    theme = PreferencesTheme::of(preferences);
  }
  void TearDown() override {
    QToolTip::hideText();
    KitStyle::styleToolTips(nullptr);
    preferences->storage()->removeAll();
  }
  BrowserAppearance other() const {
    return GetParam() == BrowserAppearance::Dark ? BrowserAppearance::Light : BrowserAppearance::Dark;
  }

  std::shared_ptr<BrowserPreferences> preferences;
  std::shared_ptr<KitTheme> theme;
};

TEST_P(KitStyleTest, ToolTipsAreKitCardsInTheSchemeTheyShowIn) {
  KitStyle::styleToolTips(theme);
  auto window = KitTest::window();
  QToolTip::showText(window->mapToGlobal(QPoint(100, 100)), QStringLiteral("Sekmeyi kapat"), window.get());
  QWidget* tip = shownToolTip();
  ASSERT_NE(tip, nullptr);
  EXPECT_NE(qobject_cast<KitStyle*>(tip->style()), nullptr);
  EXPECT_EQ(tip->font().family(), KitFonts::system(11).family());

  // Drawn in the scheme it shows in, and again after a switch while it shows.
  for (const BrowserAppearance appearance : {GetParam(), other()}) {
    preferences->setAppearance(appearance);
    QApplication::processEvents();
    const PaletteColors& colors = Palette::colors(theme.get());
    const QImage image = tip->grab().toImage();
    EXPECT_EQ(image.pixelColor(0, image.height() / 2).rgb(), Palette::edge().rgb());
    EXPECT_EQ(image.pixelColor(2, image.height() / 2).rgb(), colors.surface.rgb());
    const QColor text = tip->palette().color(QPalette::ToolTipText);
    EXPECT_GE(Palette::contrast(text, colors.surface), 7.0);
    // The text itself is drawn in that ink: some pixel of it is nearly as
    // far from the surface as the ink is.
    double strongest = 1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x)
        strongest = std::max(strongest, Palette::contrast(image.pixelColor(x, y), colors.surface));
    }
    EXPECT_GE(strongest, 4.5);
  }
}

TEST_P(KitStyleTest, MenuBarAndMenusDrawInTheKitsColours) {
  auto window = KitTest::window();
  auto* bar = new QMenuBar(window.get());
  QMenu* menu = bar->addMenu(QStringLiteral("Dosya"));
  menu->addAction(QStringLiteral("Yeni sekme"));
  menu->addSeparator();
  menu->addAction(QStringLiteral("Sekmeyi kapat"));
  bar->addMenu(QStringLiteral("Düzen"));
  KitStyle::applyTo(bar, theme);
  KitStyle::applyTo(menu, theme);
  bar->setGeometry(0, 0, 400, bar->sizeHint().height());
  bar->show();

  for (const BrowserAppearance appearance : {GetParam(), other()}) {
    preferences->setAppearance(appearance);
    const PaletteColors& colors = Palette::colors(theme.get());
    EXPECT_EQ(bar->font().family(), KitFonts::system(12).family());
    EXPECT_EQ(menu->font().family(), KitFonts::system(12).family());
    EXPECT_GE(Palette::contrast(menu->palette().color(QPalette::Text), colors.surface), 7.0);

    // The bar's ground is the tab row's; the active title is tinted with the
    // accent.
    bar->setActiveAction(nullptr);
    const QColor ground = Palette::over(colors.chrome, colors.background);
    const QImage idle = bar->grab().toImage();
    EXPECT_TRUE(near(idle.pixelColor(idle.width() - 4, idle.height() / 2), ground));
    const QRect title = bar->actionGeometry(menu->menuAction());
    EXPECT_TRUE(near(idle.pixelColor(title.left() + 2, title.center().y()), ground));
    bar->setActiveAction(menu->menuAction());
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, KitTest::kHangBoundMs));
    const QImage active = bar->grab().toImage();
    const QColor tint = Palette::over(Palette::withOpacity(Palette::accent(theme.get()), 0.12), ground);
    EXPECT_TRUE(near(active.pixelColor(title.left() + 2, title.center().y()), tint));

    // The open menu is a card: the edge, then the surface.
    const QImage card = menu->grab().toImage();
    EXPECT_EQ(card.pixelColor(0, card.height() / 2).rgb(), Palette::edge().rgb());
    EXPECT_EQ(card.pixelColor(2, card.height() - 3).rgb(), colors.surface.rgb());
    menu->hide();
    QApplication::processEvents();
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, KitStyleTest, testing::Values(BrowserAppearance::Light, BrowserAppearance::Dark),
                         [](const auto& info) { return info.param == BrowserAppearance::Dark ? "Dark" : "Light"; });

}  // namespace
