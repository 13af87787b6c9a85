/*
 * Builds widgets that several pages share, each returned without a parent for the caller to place:
 * title rows, empty-state views, search fields and error lines. It also makes the notice for a
 * moved-aside file and gives the pages' fixed locale. Each builder reads its theme from the
 * preferences. Symbol and error colours are passed as lambdas over that theme rather than as fixed
 * values, and the search field restyles itself when the appearance signals fire.
 */
#include "pages/page_parts.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>

#include "kit/interaction_cursor.h"
#include "kit/kit_fonts.h"
#include "kit/kit_label.h"
#include "kit/palette.h"
#include "kit/preferences_theme.h"
#include "kit/text_field_focus.h"
#include "pages/page_widgets.h"

namespace PageParts {
namespace {

// A line edit that restyles itself for the current scheme; its border takes
// the accent while it has the keyboard.
class SchemedField : public QLineEdit {
public:
  // The field holds the preferences whose signals trigger restyle(). The connections use the field
  // as context, so they end when it is destroyed. kRadius also goes to the focus helper, so its
  // accent border has the same rounding as the stylesheet.
  explicit SchemedField(std::shared_ptr<BrowserPreferences> preferences)
      : m_preferences(std::move(preferences)), m_theme(PreferencesTheme::of(m_preferences)) {
    TextFieldFocus::attach(this, m_theme, kRadius);
    restyle();
    const auto again = [this] { restyle(); };
    connect(m_preferences.get(), &BrowserPreferences::appearanceChanged, this, again);
    connect(m_preferences.get(), &BrowserPreferences::previewAppearanceChanged, this, again);
    connect(m_preferences.get(), &BrowserPreferences::accentHexChanged, this, again);
  }

private:
  void restyle() {
    const PaletteColors& colors = Palette::colors(m_theme.get());
    const QColor line = Palette::withOpacity(colors.ink, 0.22);
    // The four-argument arg() fills %1 to %4, which leaves %5 for the second call with kRadius.
    // The border colour keeps its 22% alpha only because it is written as HexArgb.
    setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: %5px;"
                                 " padding: 4px 8px; selection-background-color: %4; }")
                      .arg(colors.surface.name(), colors.ink.name(), line.name(QColor::HexArgb),
                           Palette::accent(m_theme.get()).name())
                      .arg(kRadius));
  }
  static constexpr int kRadius = 6;
  std::shared_ptr<BrowserPreferences> m_preferences;
  std::shared_ptr<KitTheme> m_theme;
};

}  // namespace

QWidget* title(const QString& text, const QString& symbol, std::shared_ptr<BrowserPreferences> preferences,
               double tracking) {
  std::shared_ptr<KitTheme> theme = PreferencesTheme::of(preferences);
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(new PageSymbol(symbol, 28, [theme] { return Palette::colors(theme.get()).ink; }));
  QFont font = KitFonts::system(30, QFont::DemiBold);
  // A tracking of 0 keeps the font's own letter spacing.
  if (tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
  layout->addWidget(new KitLabel(text, font, KitLabel::Tone::Ink, theme));
  layout->addStretch(1);
  return row;
}

QWidget* emptyState(const QString& title, const QString& symbol, std::shared_ptr<BrowserPreferences> preferences) {
  std::shared_ptr<KitTheme> theme = PreferencesTheme::of(preferences);
  auto* view = new QWidget;
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 24, 0, 24);
  column->setSpacing(12);
  column->addWidget(new PageSymbol(symbol, 40, [theme] { return Palette::colors(theme.get()).muted; }),
                    0, Qt::AlignHCenter);
  auto* label = new KitLabel(title, KitFonts::system(17, QFont::DemiBold), KitLabel::Tone::Ink, theme);
  column->addWidget(label, 0, Qt::AlignHCenter);
  return view;
}

QLineEdit* searchField(const QString& placeholder, std::shared_ptr<BrowserPreferences> preferences) {
  auto* field = new SchemedField(std::move(preferences));
  field->setPlaceholderText(placeholder);
  field->setFont(KitFonts::system(13));
  field->setClearButtonEnabled(false);
  InteractionCursor::textCursor(field);
  return field;
}

PageText* errorLine(std::shared_ptr<KitTheme> theme) {
  // Starts empty and hidden; setLine() shows it once it has text.
  auto* line = new PageText({}, KitFonts::system(13), [theme] { return PageLayout::red(theme.get()); });
  line->setWordWrap(true);
  line->hide();
  return line;
}

void setLine(PageText* line, const std::optional<QString>& text) {
  // With no text the label is cleared as well as hidden, so no stale message is left for a later
  // show.
  line->setText(text.value_or(QString()));
  line->setVisible(text.has_value());
}

std::optional<QString> keptAsideNotice(const QString& subject, const std::optional<QString>& keptAside) {
  if (!keptAside) return std::nullopt;
  // Only the file name of the moved path is shown, so a keptAside of /a/b/x.json gives x.json.
  return subject + QStringLiteral(" okunamadı; ") + QFileInfo(*keptAside).fileName() +
         QStringLiteral(" olarak saklandı.");
}

QLocale locale() { return QLocale(QLocale::Turkish, QLocale::Turkey); }

}  // namespace PageParts
