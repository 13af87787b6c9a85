#include "kit/palette.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

#include "model/browser_preferences.h"

namespace {

QColor translucent(int grey, double opacity) {
  QColor color(grey, grey, grey);
  color.setAlphaF(static_cast<float>(opacity));
  return color;
}

PaletteColors makeLight() {
  PaletteColors colors;
  colors.primary = QColor(0, 0, 0);
  colors.ink = translucent(0, 0.85);
  colors.muted = translucent(0, 0.6);
  colors.background = QColor(0xEC, 0xEC, 0xEC);
  colors.surface = QColor(0xFF, 0xFF, 0xFF);
  colors.chrome = translucent(0, Palette::kChromeOpacity);
  colors.line = translucent(0, Palette::kLineOpacity);
  // Darker than the background under a hovered control (#DDDDDD) and than
  // the home page's backdrops anywhere (about #DDDDDD at Dawn's darkest).
  colors.textGround = QColor(0xDC, 0xDC, 0xDC);
  return colors;
}

PaletteColors makeDark() {
  PaletteColors colors;
  colors.primary = QColor(255, 255, 255);
  colors.ink = translucent(255, 0.85);
  colors.muted = translucent(255, 0.55);
  colors.background = QColor(0x2B, 0x2B, 0x2D);
  colors.surface = QColor(0x1E, 0x1E, 0x20);
  colors.chrome = translucent(255, Palette::kChromeOpacity);
  colors.line = translucent(255, Palette::kLineOpacity);
  // Lighter than the background under a hovered control (#393939) and than
  // the home page's backdrops anywhere (about #454545 at Forest's lightest).
  colors.textGround = QColor(0x46, 0x46, 0x46);
  return colors;
}

// Relative luminance of an opaque sRGB colour.
double luminance(const QColor& color) {
  auto channel = [](double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

}  // namespace

namespace Palette {

const PaletteColors& colors(ColorScheme scheme) {
  static const PaletteColors light = makeLight();
  static const PaletteColors dark = makeDark();
  return scheme == ColorScheme::Dark ? dark : light;
}

ColorScheme systemScheme() {
  QColor window = QGuiApplication::palette().color(QPalette::Window);
  return window.lightnessF() < 0.5 ? ColorScheme::Dark : ColorScheme::Light;
}

ColorScheme resolve(const std::optional<ColorScheme>& scheme) { return scheme ? *scheme : systemScheme(); }

ColorScheme scheme(const KitTheme* theme) { return theme ? theme->scheme() : systemScheme(); }

const PaletteColors& colors(const KitTheme* theme) { return colors(scheme(theme)); }

QColor accent(const KitTheme* theme) { return theme ? theme->accent() : BrowserPreferences::color(QString()); }

QColor accentText(const QColor& accent, ColorScheme scheme) {
  const QColor ground = colors(scheme).textGround;
  const QColor opaque = QColor::fromRgb(accent.rgb());
  if (contrast(opaque, ground) >= kTextContrast) return opaque;
  float hue = 0;
  float saturation = 0;
  float lightness = 0;
  opaque.getHslF(&hue, &saturation, &lightness);
  // A grey has no hue; any will do at zero saturation.
  hue = std::max(hue, 0.0f);
  // At a fixed hue and saturation the luminance grows with the lightness, so
  // halving the interval between the accent's lightness and white (dark) or
  // black (light), which always read, finds the tone nearest the accent.
  // Each tone is taken in 8 bits per channel, as it is drawn.
  const auto tone = [hue, saturation](double value) {
    return QColor::fromRgb(QColor::fromHslF(hue, saturation, float(value)).rgb());
  };
  double reads = scheme == ColorScheme::Dark ? 1.0 : 0.0;
  double fails = lightness;
  for (int step = 0; step < 20; ++step) {
    const double middle = (reads + fails) / 2;
    (contrast(tone(middle), ground) >= kTextContrast ? reads : fails) = middle;
  }
  return tone(reads);
}

QColor accentText(const KitTheme* theme) { return accentText(accent(theme), scheme(theme)); }

QColor destructive() { return QColor::fromRgbF(0.76f, 0.22f, 0.30f); }

QColor edge() { return QColor(0x80, 0x80, 0x84); }

double contrast(const QColor& foreground, const QColor& background) {
  double a = luminance(over(foreground, background));
  double b = luminance(background);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor over(const QColor& top, const QColor& bottom) {
  double alpha = top.alphaF();
  auto mix = [alpha](double a, double b) { return a * alpha + b * (1 - alpha); };
  return QColor::fromRgbF(static_cast<float>(mix(top.redF(), bottom.redF())),
                          static_cast<float>(mix(top.greenF(), bottom.greenF())),
                          static_cast<float>(mix(top.blueF(), bottom.blueF())));
}

QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

}  // namespace Palette
