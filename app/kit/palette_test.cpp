#include "kit/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include "kit/kit_test_support.h"
#include "kit/preferences_theme.h"

namespace {

struct NamedColour {
  const char* name;
  QColor PaletteColors::*member;
};

const std::vector<NamedColour> kNamedColours = {
    {"ink", &PaletteColors::ink},         {"muted", &PaletteColors::muted}, {"background", &PaletteColors::background},
    {"surface", &PaletteColors::surface}, {"chrome", &PaletteColors::chrome}, {"line", &PaletteColors::line},
};

TEST(Palette, EveryNamedColourIsSetInBothSchemesAndDiffersBetweenThem) {
  for (const auto& named : kNamedColours) {
    const QColor& light = Palette::colors(ColorScheme::Light).*named.member;
    const QColor& dark = Palette::colors(ColorScheme::Dark).*named.member;
    EXPECT_TRUE(light.isValid()) << named.name;
    EXPECT_TRUE(dark.isValid()) << named.name;
    EXPECT_NE(light, dark) << named.name;
  }
}

TEST(Palette, ChromeAndLineArePrimaryAtFixedOpacities) {
  for (ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
    const PaletteColors& colors = Palette::colors(scheme);
    EXPECT_EQ(colors.chrome.rgb(), colors.primary.rgb());
    EXPECT_EQ(colors.line.rgb(), colors.primary.rgb());
    EXPECT_NEAR(colors.chrome.alphaF(), 0.045, 1e-4);
    EXPECT_NEAR(colors.line.alphaF(), 0.1, 1e-4);
    EXPECT_EQ(colors.background.alpha(), 255);
    EXPECT_EQ(colors.surface.alpha(), 255);
  }
  EXPECT_EQ(Palette::colors(ColorScheme::Light).primary, QColor(Qt::black));
  EXPECT_EQ(Palette::colors(ColorScheme::Dark).primary, QColor(Qt::white));
}

TEST(Palette, TextsAreReadableOnEverySurfaceTheyAreDrawnOn) {
  for (ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
    const PaletteColors& colors = Palette::colors(scheme);
    for (const QColor& ground : {colors.surface, colors.background}) {
      EXPECT_GE(Palette::contrast(colors.ink, ground), 7.0);
      EXPECT_GE(Palette::contrast(colors.muted, ground), 4.5);
    }
  }
  // White labels on the default accent and on the destructive red.
  EXPECT_GE(Palette::contrast(Qt::white, BrowserPreferences::color(QStringLiteral("6658d3"))), 4.5);
  EXPECT_GE(Palette::contrast(Qt::white, Palette::destructive()), 4.5);
}

// The grounds text lies on in `scheme`: the background and the surface, bare
// and under a hovered control's fill.
std::vector<QColor> textGrounds(ColorScheme scheme) {
  const PaletteColors& colors = Palette::colors(scheme);
  const QColor hover = Palette::withOpacity(colors.primary, 0.065);
  return {colors.background, colors.surface, Palette::over(hover, colors.background),
          Palette::over(hover, colors.surface)};
}

TEST(Palette, TheTextGroundIsNoEasierThanAnyGroundOfItsScheme) {
  // A text tone that reads on the text ground reads on every ground: it lies
  // on the text's side of each, or is each.
  const QColor black(Qt::black);
  for (ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
    const double bound = Palette::contrast(Palette::colors(scheme).textGround, black);
    for (const QColor& ground : textGrounds(scheme)) {
      const double light = Palette::contrast(ground, black);
      if (scheme == ColorScheme::Dark) {
        EXPECT_LE(light, bound) << ground.name().toStdString();
      } else {
        EXPECT_GE(light, bound) << ground.name().toStdString();
      }
    }
  }
}

// The hue of `color` in degrees, or nothing for a grey or one too near grey
// for 8-bit channels to hold its hue.
std::optional<double> hueOf(const QColor& color) {
  const int chroma = std::max({color.red(), color.green(), color.blue()}) -
                     std::min({color.red(), color.green(), color.blue()});
  if (chroma < 40) return std::nullopt;
  return color.hslHueF() * 360.0;
}

TEST(Palette, AccentTextReadsInBothSchemesForEveryAccentThePickerOffers) {
  // The editor's sliders reach every 8-bit colour; every fifteenth step of
  // each channel, both ends included, samples them all.
  for (ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
    const QColor ground = Palette::colors(scheme).textGround;
    const std::vector<QColor> grounds = textGrounds(scheme);
    const QColor black(Qt::black);
    int adjusted = 0;
    for (int red = 0; red <= 255; red += 15) {
      for (int green = 0; green <= 255; green += 15) {
        for (int blue = 0; blue <= 255; blue += 15) {
          const QColor accent(red, green, blue);
          const QColor text = Palette::accentText(accent, scheme);
          const std::string name = accent.name().toStdString() + " → " + text.name().toStdString();
          ASSERT_EQ(text.alpha(), 255) << name;
          ASSERT_GE(Palette::contrast(text, ground), Palette::kTextContrast) << name;
          for (const QColor& each : grounds) ASSERT_GE(Palette::contrast(text, each), Palette::kTextContrast) << name;
          if (Palette::contrast(accent, ground) >= Palette::kTextContrast) {
            // An accent that reads is drawn as it is.
            ASSERT_EQ(text.rgb(), accent.rgb()) << name;
            continue;
          }
          ++adjusted;
          // Lighter in dark, darker in light, of the accent's own hue.
          const double moved = Palette::contrast(text, black) - Palette::contrast(accent, black);
          ASSERT_TRUE(scheme == ColorScheme::Dark ? moved > 0 : moved < 0) << name;
          if (const std::optional<double> hue = hueOf(text); hue && hueOf(accent)) {
            const double apart = std::abs(*hue - *hueOf(accent));
            ASSERT_LE(std::min(apart, 360 - apart), 3.0) << name;
          }
          // No farther than it needs: a step of lightness back towards the
          // accent no longer reads.
          const double step = scheme == ColorScheme::Dark ? -0.02 : 0.02;
          const QColor back = QColor::fromHslF(std::max(text.hslHueF(), 0.0f), text.hslSaturationF(),
                                               std::clamp(text.lightnessF() + float(step), 0.0f, 1.0f));
          ASSERT_LT(Palette::contrast(back, ground), Palette::kTextContrast) << name;
        }
      }
    }
    EXPECT_GT(adjusted, 0) << "some accents need a text tone in each scheme";
  }
  // The default accent, which was 2.6:1 on the dark background.
  EXPECT_NE(Palette::accentText(QColor(0x66, 0x58, 0xD3), ColorScheme::Dark), QColor(0x66, 0x58, 0xD3));
}

TEST(Palette, PanelEdgeStandsApartFromBothSchemesSurfaces) {
  // A panel without a shadow sits on a page or a list of either scheme; its
  // border must show against its own fill and against what lies behind.
  EXPECT_EQ(Palette::edge().alpha(), 255);
  for (ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
    const PaletteColors& colors = Palette::colors(scheme);
    for (const QColor& ground : {colors.surface, colors.background})
      EXPECT_GE(Palette::contrast(Palette::edge(), ground), 3.0) << ground.name().toStdString();
  }
}

TEST(Palette, TablesAreSharedAndBuiltOnceAcrossThreads) {
  std::vector<const PaletteColors*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = &Palette::colors(i % 2 ? ColorScheme::Dark : ColorScheme::Light); });
  for (auto& thread : threads) thread.join();
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(seen[i], &Palette::colors(i % 2 ? ColorScheme::Dark : ColorScheme::Light));
}

TEST(Palette, PreferencesChooseTheSchemeAndThePreviewWins) {
  auto store = SettingsStore::open(KitTest::storeName(QStringLiteral("kit-palette-test")));
  store->removeAll();
  BrowserPreferences preferences(store);
  preferences.setAppearance(BrowserAppearance::Light);
  EXPECT_EQ(&Palette::colors(PreferencesTheme::of(&preferences)), &Palette::colors(ColorScheme::Light));
  preferences.setPreviewAppearance(BrowserAppearance::Dark);
  EXPECT_EQ(&Palette::colors(PreferencesTheme::of(&preferences)), &Palette::colors(ColorScheme::Dark));
  EXPECT_EQ(Palette::scheme(nullptr), Palette::systemScheme());
  EXPECT_EQ(Palette::accent(nullptr), QColor(0x66, 0x58, 0xD3));
  EXPECT_EQ(Palette::destructive(), QColor::fromRgbF(0.76f, 0.22f, 0.30f));
  store->removeAll();
}

}  // namespace
