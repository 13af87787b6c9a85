// The kit's look for the parts that Qt itself draws: tooltips, the menu bar
// that Alt or F10 reveals in a window, with its menus, and the file panels.
// Left to the desktop's style they would come out in its font and colours
// (yellow tips, a blue highlight, a light panel under a dark appearance)
// whatever the browser's scheme and accent.
//
// KitStyle stands in front of the application's style and draws those parts
// from the theme at paint time: tips and menus as the kit's opaque cards (the
// surface with a one-pixel edge, since they are top-level windows that may
// have no compositor behind them), the bar in the colours of the tab row, and
// the highlighted title or item in the accent's tint, as the popover menus
// highlight their rows. Everything else is the application's style. The
// texts those parts draw take their colours from the palette that palette()
// builds, and their font from KitFonts. The file panels keep the
// application's style and take the scheme's colours through their palette
// (filePanelPalette()). Main thread.
#pragma once

#include <QFont>
#include <QPalette>
#include <QProxyStyle>

#include <memory>

#include "kit/kit_theme.h"

class QWidget;

class KitStyle : public QProxyStyle {
  Q_OBJECT

public:
  // The text size of tips, menus and the bar, in points.
  static constexpr double kTextPoints = 12;

  // A style for `theme`'s parts; the desktop's scheme without a theme.
  explicit KitStyle(std::shared_ptr<KitTheme> theme);

  // The palette the texts of those parts are drawn from: the scheme's ink
  // and muted text over its surface, the accent as the highlight.
  static QPalette palette(const KitTheme* theme);

  // Gives `widget` (a menu bar or a menu) this look and keeps it in step
  // with the theme's scheme and accent. The style is the widget's child
  // when it has no other owner.
  static void applyTo(QWidget* widget, std::shared_ptr<KitTheme> theme);

  // Makes every tooltip of the application take this look for `theme` from
  // now on, following its scheme and accent; a later call hands the tips to
  // another theme.
  static void styleToolTips(std::shared_ptr<KitTheme> theme);

  // The palette of a file panel for `theme`: the scheme's background around
  // the surface of its lists and fields, its ink, and the accent as the
  // highlight.
  static QPalette filePanelPalette(const KitTheme* theme);
  // The font of a file panel and of the windows it opens: the application's
  // own, at the size of the other parts Qt draws. styleFilePanels() gives
  // it to the windows a panel opens; the panel sets its own once built.
  static QFont filePanelFont();

  // Makes every file panel of the application (Qt's own file dialog, the
  // open and the save panel alike) and every window it opens (the question
  // before a file is replaced, its menus) take filePanelPalette() for
  // `theme` from now on, and the windows it opens filePanelFont(),
  // following the theme's scheme and accent while open as the pages do; a
  // later call hands the panels to another theme.
  static void styleFilePanels(std::shared_ptr<KitTheme> theme);

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;

  const std::shared_ptr<KitTheme>& theme() const { return m_theme; }
  // Draws for `theme` from now on.
  void setTheme(std::shared_ptr<KitTheme> theme);

private:
  std::shared_ptr<KitTheme> m_theme;
};
