// The kit's surfaces and accent texts in both schemes, checked in the drawn
// pixels: a dialog card and an open popup panel fill with the scheme's
// surface colour, a card's confirm button with its own fill, and a label in
// the accent reads on the scheme's grounds whatever accent is chosen. The
// pictures of every control are drawn by tools/pictures.
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "kit/kit_fonts.h"
#include "kit/kit_label.h"
#include "kit/kit_test_support.h"
#include "kit/kivo_action_button.h"
#include "kit/kivo_dialog.h"
#include "kit/kivo_panel.h"
#include "kit/kivo_popup.h"
#include "kit/kivo_select.h"
#include "kit/motion.h"
#include "kit/palette.h"

namespace {

class KitSchemes : public testing::TestWithParam<BrowserAppearance> {
protected:
  void SetUp() override {
    Motion::setReduceMotionOverride(true);
    preferences = KitTest::preferences(QStringLiteral("kit-schemes-test"));
    preferences->setAppearance(GetParam());
    colors = &Palette::colors(PreferencesTheme::of(preferences.get()));
  }
  void TearDown() override {
    Motion::setReduceMotionOverride(std::nullopt);
    preferences->storage()->removeAll();
  }

  std::shared_ptr<BrowserPreferences> preferences;
  const PaletteColors* colors = nullptr;
};

// A point a few pixels inside the leading edge, halfway down: past the
// hairline and the rounding, before any content.
QRgb leadingPixel(QWidget& widget) {
  return widget.grab().toImage().pixelColor(4, widget.height() / 2).rgb();
}

TEST_P(KitSchemes, DialogCardsFillWithTheSurfaceAndTheirConfirmColour) {
  struct Case {
    const char* name;
    bool destructive;
    QColor confirmFill;
  };
  const std::vector<Case> cases{{"destructive", true, Palette::destructive()},
                                {"plain", false, Palette::accent(PreferencesTheme::of(preferences.get()))}};
  for (const Case& c : cases) {
    KivoDialogCard card(QStringLiteral("Geçmiş silinsin mi?"), QStringLiteral("Bu işlem geri alınamaz."),
                        std::nullopt, QStringLiteral("Tamam"), c.destructive, QStringLiteral("Vazgeç"),
                        [](bool) {}, PreferencesTheme::of(preferences));
    card.adjustSize();
    EXPECT_EQ(card.width(), KivoDialogCard::kWidth) << c.name;
    EXPECT_EQ(leadingPixel(card), colors->surface.rgb()) << c.name;
    EXPECT_EQ(leadingPixel(*card.confirmButton()), c.confirmFill.rgb()) << c.name;
  }
}

TEST_P(KitSchemes, OpenSelectListIsASurfacePanel) {
  auto window = KitTest::window();
  auto* select = new KivoSelect(QStringLiteral("Geçmiş dönemi"),
                                {{0, QStringLiteral("Tüm zamanlar")}, {24, QStringLiteral("Son 24 saat")}}, 24,
                                PreferencesTheme::of(preferences), window.get());
  select->move(300, 60);
  select->show();
  QTest::mouseClick(select, Qt::LeftButton);
  QApplication::processEvents();
  KivoPanel* panel = select->popup()->panel();
  ASSERT_TRUE(panel);
  EXPECT_GE(panel->width(), select->width());
  EXPECT_EQ(leadingPixel(*panel), colors->surface.rgb());
}

// A ground of the scheme read when it paints: the background or the surface.
class Ground : public QWidget {
public:
  Ground(std::shared_ptr<KitTheme> theme, bool surface) : m_theme(std::move(theme)), m_surface(surface) {}

protected:
  void paintEvent(QPaintEvent*) override {
    const PaletteColors& colors = Palette::colors(m_theme.get());
    QPainter(this).fillRect(rect(), m_surface ? colors.surface : colors.background);
  }

private:
  std::shared_ptr<KitTheme> m_theme;
  bool m_surface;
};

TEST_P(KitSchemes, AccentLabelsReadInTheirDrawnPixelsForEveryAccent) {
  // Each label is first polished under a style sheet in the other scheme and
  // then put into its ground, which polishes it again: the style sheet puts
  // back the palette of that first polish, so only a colour read when it
  // paints is right.
  const BrowserAppearance other =
      GetParam() == BrowserAppearance::Dark ? BrowserAppearance::Light : BrowserAppearance::Dark;
  const std::shared_ptr<KitTheme> theme = PreferencesTheme::of(preferences);
  struct Face {
    const char* name;
    QFont font;
  };
  const std::vector<Face> faces{{"system 11", KitFonts::system(11)}, {"monospaced 11", KitFonts::monospaced(11)},
                                {"system 18 medium", KitFonts::system(18, QFont::Medium)}};
  for (const QString& accent : KitTest::pickerAccents()) {
    for (const bool surface : {false, true}) {
      for (const Face& face : faces) {
        preferences->setAccentHex(accent);
        preferences->setAppearance(other);
        QWidget holder;
        holder.setStyleSheet(QStringLiteral("QWidget { background: transparent; }"));
        auto* label = new KitLabel(QStringLiteral("Geçmiş · 1184 × 54 px"), face.font, KitLabel::Tone::Accent, theme,
                                   0, &holder);
        holder.grab();
        preferences->setAppearance(GetParam());
        Ground ground(theme, surface);
        auto* column = new QVBoxLayout(&ground);
        column->setContentsMargins(12, 12, 12, 12);
        column->addWidget(label);
        ground.adjustSize();
        const KitTest::DrawnText drawn =
            KitTest::drawnText(ground.grab().toImage(), label->geometry(), Palette::scheme(theme.get()));
        const std::string name = accent.toStdString() + (surface ? " on the surface, " : " on the background, ") +
                                 face.name + ": " + drawn.text.name().toStdString() + " on " +
                                 drawn.ground.name().toStdString();
        EXPECT_EQ(drawn.ground.rgb(), (surface ? colors->surface : colors->background).rgb()) << name;
        EXPECT_GE(drawn.contrast, Palette::kTextContrast) << name;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, KitSchemes, testing::Values(BrowserAppearance::Light, BrowserAppearance::Dark),
                         [](const auto& info) { return info.param == BrowserAppearance::Dark ? "Dark" : "Light"; });

}  // namespace
