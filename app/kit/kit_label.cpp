/*
 * Builds a label whose colour is looked up by tone each time it is read, and whose text is set as
 * plain text, or as escaped rich text with a line-height percentage when extra spacing is asked
 * for.
 */
#include "kit/kit_label.h"

#include <QFontMetricsF>

#include "kit/palette.h"

namespace {

// The returned function keeps the tone and a share of the theme, and reads the palette on every
// call, so a scheme or accent change shows without rebuilding the label.
PageColor toneColor(KitLabel::Tone tone, std::shared_ptr<KitTheme> theme) {
  return [tone, theme = std::move(theme)] {
    switch (tone) {
      case KitLabel::Tone::Ink:
        return Palette::colors(theme.get()).ink;
      case KitLabel::Tone::Muted:
        return Palette::colors(theme.get()).muted;
      case KitLabel::Tone::Accent:
        break;
    }
    return Palette::accentText(theme.get());
  };
}

}  // namespace

KitLabel::KitLabel(const QString& text, const QFont& font, Tone tone, std::shared_ptr<KitTheme> theme,
                   double extraLineSpacing, QWidget* parent)
    : PageText(QString(), font, toneColor(tone, theme), parent), m_extraLineSpacing(extraLineSpacing) {
  setTextInteractionFlags(Qt::NoTextInteraction);
  setPlainText(text);
  // A null theme makes no connections.
  if (theme) {
    connect(theme.get(), &KitTheme::schemeChanged, this, &KitLabel::applyColor);
    connect(theme.get(), &KitTheme::accentChanged, this, &KitLabel::applyColor);
  }
}

void KitLabel::setPlainText(const QString& text) {
  m_plain = text;
  if (m_extraLineSpacing <= 0) {
    setTextFormat(Qt::PlainText);
    setText(text);
    return;
  }
  // Rich text takes the spacing as a percentage of the font's line height.
  double line = QFontMetricsF(font()).lineSpacing();
  // With a line height of 20 and 4 extra points, 100 × 24 / 20 gives 120%.
  int percent = qRound(100.0 * (line + m_extraLineSpacing) / line);
  // Escaping first makes any markup in the text show as written; newlines become breaks because
  // rich text would fold them into spaces.
  QString escaped = text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  setTextFormat(Qt::RichText);
  setText(QStringLiteral("<p style=\"line-height:%1%; margin:0\">%2</p>").arg(percent).arg(escaped));
}
