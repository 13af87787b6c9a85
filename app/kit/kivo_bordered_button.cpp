/*
 * Builds a QPushButton whose whole look comes from a style sheet that restyle() writes from the
 * theme's current palette and accent. The constructor sets the font, hand cursor, key rule and
 * focus ring, writes the sheet once, then connects restyle() to the theme's scheme and accent
 * signals so the sheet is rewritten whenever either changes. fillColor() and labelColor() give the
 * resting colours, and restyle() derives the border, hover and pressed shades from them.
 */
#include "kit/kivo_bordered_button.h"

#include "kit/focus_ring.h"
#include "kit/interaction_cursor.h"
#include "kit/key_activation.h"
#include "kit/kit_fonts.h"
#include "kit/palette.h"

// The ring is attached with m_theme, which already holds the moved pointer because it is declared
// before m_focusRing; reordering those fields would hand attach() an empty pointer.
KivoBorderedButton::KivoBorderedButton(const QString& title, bool prominent, std::shared_ptr<KitTheme> theme,
                                       QWidget* parent)
    : QPushButton(title, parent),
      m_prominent(prominent),
      m_theme(std::move(theme)),
      m_focusRing(FocusRing::attach(this, m_theme, kCornerRadius)) {
  setFont(KitFonts::system(kPoints));
  InteractionCursor::handCursor(this);
  KeyActivation::install(*this);
  restyle();
  // With no theme nothing is connected, so the sheet from the first restyle() stays for the
  // button's life.
  if (m_theme) {
    auto* theme = m_theme.get();
    connect(theme, &KitTheme::schemeChanged, this, &KivoBorderedButton::restyle);
    connect(theme, &KitTheme::accentChanged, this, &KivoBorderedButton::restyle);
  }
}

QColor KivoBorderedButton::fillColor() const {
  return m_prominent ? Palette::accent(m_theme.get()) : Palette::colors(m_theme.get()).surface;
}

QColor KivoBorderedButton::labelColor() const {
  return m_prominent ? QColor(Qt::white) : Palette::colors(m_theme.get()).ink;
}

void KivoBorderedButton::restyle() {
  const PaletteColors& colors = Palette::colors(m_theme.get());
  const QColor fill = fillColor();
  QColor border, hovered, pressed;
  if (m_prominent) {
    // Prominent shades scale the accent's value: darker(115) divides it by 1.15, lighter(108)
    // multiplies it by 1.08.
    border = fill.darker(115);
    hovered = fill.lighter(108);
    pressed = fill.darker(112);
  } else {
    // These shades are translucent; their alpha reaches the sheet only because every colour below
    // is written with HexArgb.
    border = Palette::withOpacity(colors.ink, 0.2);
    hovered = Palette::withOpacity(colors.primary, 0.065);
    pressed = Palette::withOpacity(colors.primary, 0.12);
  }
  // No outline: the ring shows the keyboard's focus, not the desktop's
  // focus frame inside the label.
  setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
                               " padding: 5px 12px; outline: none; }"
                               "QPushButton:hover { background: %5; }"
                               "QPushButton:pressed { background: %6; }")
                    .arg(fill.name(QColor::HexArgb), labelColor().name(QColor::HexArgb),
                         border.name(QColor::HexArgb), QString::number(int(kCornerRadius)),
                         hovered.name(QColor::HexArgb), pressed.name(QColor::HexArgb)));
}
