// A text in one of the palette's text colours (ink or muted) or the accent's
// text tone (Palette::accentText), following the theme's scheme and accent:
// the colour is read from the theme whenever the label paints (see PageText). Rich text keeps the line spacing
// the kit's texts ask for. Main thread.
#pragma once

#include <memory>

#include "kit/kit_theme.h"
#include "kit/page_controls.h"

class KitLabel : public PageText {
  Q_OBJECT

public:
  enum class Tone { Ink, Muted, Accent };

  // A label of `text` in `font` and `tone`; `extraLineSpacing` points are
  // added between wrapped lines (0: plain text).
  KitLabel(const QString& text, const QFont& font, Tone tone, std::shared_ptr<KitTheme> theme,
           double extraLineSpacing = 0, QWidget* parent = nullptr);

  // The text as given, whatever markup shows it.
  const QString& plainText() const { return m_plain; }
  void setPlainText(const QString& text);

private:
  QString m_plain;
  double m_extraLineSpacing;
};
