/*
 * Builds the Console pane's widgets: a fixed-height toolbar with a clear button and a muted note,
 * a full-width divider, and a scroll area whose content widget is replaced whole whenever the rows
 * are rebuilt. refresh() compares the selected tab's entry IDs and the theme's ink, muted and
 * accent colours with those of the last build, and calls rebuild() only when one of them differs.
 * rebuild() turns each entry's level into a LevelSymbol through symbol() and color(), places it
 * beside a wrapping, selectable message label, and records the messages and row widgets in entry
 * order for the accessors.
 */
#include "pages/console_pane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/kit_fonts.h"
#include "kit/kit_label.h"
#include "kit/kit_symbols.h"
#include "kit/kivo_button.h"
#include "kit/palette.h"
#include "kit/preferences_theme.h"
#include "pages/devtools_divider.h"
#include "pages/devtools_scroll_area.h"

namespace {

// Horizontal margin shared by the toolbar row and every entry row, so the clear button and the
// level symbols start at the same left edge.
constexpr int kSideInset = 14;
constexpr int kToolbarHeight = 31;
// Side of the square that a level symbol is painted in, and also the symbol widget's fixed width.
constexpr int kSymbolSize = 13;

// The level's symbol, drawn at the height of one line of the message so that
// it stays beside the first line of a long message.
class LevelSymbol : public QWidget {
public:
  LevelSymbol(const QString& name, const QColor& color, int lineHeight, QWidget* parent)
      : QWidget(parent), m_name(name), m_color(color) {
    setFixedSize(kSymbolSize, lineHeight);
    // The symbol name doubles as the object name, so findChild can locate a row's symbol by that
    // name.
    setObjectName(name);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Centres a kSymbolSize square in the widget. For example, a 13×17 widget gets its box at (0,
    // 2), because (13−13)/2 = 0 and (17−13)/2 = 2.
    const QRectF box((width() - kSymbolSize) / 2.0, (height() - kSymbolSize) / 2.0, kSymbolSize, kSymbolSize);
    KitSymbols::paint(painter, m_name, box, m_color, KitSymbols::Set::DeveloperTools);
  }

private:
  QString m_name;
  QColor m_color;
};

}  // namespace

// Each scheme gets a fixed RGB value; any scheme other than Dark gets the light value.
QColor ConsolePane::red(ColorScheme scheme) {
  return scheme == ColorScheme::Dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
}

QColor ConsolePane::orange(ColorScheme scheme) {
  return scheme == ColorScheme::Dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
}

// The comparison is exact and case-sensitive, so "Error" and "debug" both fall through to the info
// symbol.
QString ConsolePane::symbol(const QString& level) {
  if (level == QLatin1String("error")) return QStringLiteral("xmark.circle");
  if (level == QLatin1String("warning")) return QStringLiteral("exclamationmark.triangle");
  return QStringLiteral("info.circle");
}

// Uses the same string comparisons as symbol(), so a level's symbol and colour always agree; an
// unknown level takes the caller's accent.
QColor ConsolePane::color(const QString& level, ColorScheme scheme, const QColor& accent) {
  if (level == QLatin1String("error")) return red(scheme);
  if (level == QLatin1String("warning")) return orange(scheme);
  return accent;
}

// Stacks the toolbar, a divider and the scroll area with no margins or spacing. No rows are built
// here; m_built starts false, so the first refresh() builds them.
ConsolePane::ConsolePane(BrowserModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // 1. The toolbar.
  auto* toolbar = new QWidget(this);
  toolbar->setFixedHeight(kToolbarHeight);
  auto* row = new QHBoxLayout(toolbar);
  row->setContentsMargins(kSideInset, 0, kSideInset, 0);
  m_clear = new KivoButton(PreferencesTheme::of(model->preferences()), toolbar);
  m_clear->setText(QStringLiteral("Temizle"));
  m_clear->setSymbol(QStringLiteral("trash"), 10);
  m_clear->setLabelFont(KitFonts::system(10));
  m_clear->setPadding(QMargins(5, 3, 5, 3));
  m_clear->setToolTip(QStringLiteral("Temizle"));
  // The button only asks the model to clear the console; the rows change later, when refresh()
  // sees the new entry IDs.
  connect(m_clear, &KivoButton::clicked, this, [this] { m_model->clearConsole(); });
  m_note = new KitLabel(QStringLiteral("Motor tanıları · JavaScript çalıştırma henüz yok"), KitFonts::system(10),
                        KitLabel::Tone::Muted, PreferencesTheme::of(model->preferences()), 0, toolbar);
  row->addWidget(m_clear);
  // The stretch pushes the note to the right edge and keeps the clear button at the left inset.
  row->addStretch(1);
  row->addWidget(m_note);
  column->addWidget(toolbar);

  // 2. The divider.
  column->addWidget(new DevToolsDivider(model->preferences(), 1.0, this));

  // 3. The entries.
  m_scroll = DevToolsScrollArea::make(PreferencesTheme::of(model->preferences()), DevToolsScrollArea::Sideways::Never,
                                      this);
  // Stretch factor 1 gives the scroll area all the height left after the 31-pixel toolbar and the
  // divider.
  column->addWidget(m_scroll, 1);
}

// Requires selectedIndex() to be a valid index into tabs(). Entries are compared by ID rather than
// by text, so two entries with equal messages stay distinct, and a replaced list of the same
// length is still noticed.
void ConsolePane::refresh() {
  const KitTheme* theme = PreferencesTheme::of(m_model->preferences().get());
  const PaletteColors& colors = Palette::colors(theme);

  const BrowserTab& tab = m_model->tabs().at(m_model->selectedIndex());
  QList<QUuid> ids;
  ids.reserve(tab.console.size());
  for (const ConsoleEntry& entry : tab.console) ids.append(entry.id);
  const QRgb accent = Palette::accent(theme).rgba();
  // The colours count as well as the IDs, because each LevelSymbol keeps the colour it was given
  // at build time; a scheme or accent change with the same entries must still rebuild. On the
  // first call m_built is false, so an empty tab still builds and shows the empty text.
  if (m_built && ids == m_shownIDs && m_builtInk == colors.ink.rgba() && m_builtMuted == colors.muted.rgba() &&
      m_builtAccent == accent) {
    return;
  }
  // The cache is stored before rebuilding so that the next refresh compares against this build.
  m_built = true;
  m_shownIDs = ids;
  m_builtInk = colors.ink.rgba();
  m_builtMuted = colors.muted.rgba();
  m_builtAccent = accent;
  rebuild(tab.console);
}

// Builds a new content widget instead of editing the old one; QScrollArea::setWidget destroys the
// previous content along with its rows, labels and empty text.
void ConsolePane::rebuild(const QList<ConsoleEntry>& entries) {
  const std::shared_ptr<KitTheme> theme = PreferencesTheme::of(m_model->preferences());
  const ColorScheme scheme = Palette::scheme(theme.get());
  const QColor accent = Palette::accent(theme.get());
  const QFont messageFont = KitFonts::monospaced(11);
  // One monospaced font serves every message, so a single line height sizes every level symbol.
  const int lineHeight = QFontMetrics(messageFont).height();

  // These pointers refer to widgets that setWidget is about to destroy, so they are dropped first.
  // m_empty also drives showsEmptyText().
  m_messages.clear();
  m_rows.clear();
  m_empty = nullptr;
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(0);

  // An empty list gets one muted label and no rows, so rows() is empty while showsEmptyText() is
  // true.
  if (entries.isEmpty()) {
    m_empty = new KitLabel(QStringLiteral("Bu sekmede kayıtlı hata veya uyarı yok."), messageFont,
                           KitLabel::Tone::Muted, theme, 0, content);
    m_empty->setContentsMargins(14, 14, 14, 14);
    list->addWidget(m_empty);
  }
  for (const ConsoleEntry& entry : entries) {
    auto* rowWidget = new QWidget(content);
    auto* row = new QHBoxLayout(rowWidget);
    // Top and bottom margins of 9 make a one-line row about lineHeight + 18 high; the console test
    // checks this bound.
    row->setContentsMargins(kSideInset, 9, kSideInset, 9);
    row->setSpacing(10);
    // Stretch 0 keeps the symbol at its fixed size, so it does not grow with a multi-line message.
    row->addWidget(new LevelSymbol(symbol(entry.level), color(entry.level, scheme, accent), lineHeight, rowWidget), 0,
                   Qt::AlignTop);
    auto* message = new KitLabel(entry.message, messageFont, KitLabel::Tone::Ink, theme, 0, rowWidget);
    message->setWordWrap(true);
    message->setSelectable();
    // Expanding width together with stretch 1 gives the label all the row width left after the
    // symbol and the 10-pixel gap.
    message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The label fills the row without a layout alignment, so that the layout
    // asks it for its height at the row's real width and a short message
    // stays one line high.
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(message, 1);
    list->addWidget(rowWidget);
    m_rows.append(rowWidget);
    // A thin divider follows every entry, including the last one.
    list->addWidget(new DevToolsDivider(m_model->preferences(), 0.4, content));
    // m_messages and m_rows are appended in entry order, so index i of each list refers to the
    // same entry.
    m_messages.append(entry.message);
  }
  // The trailing stretch keeps the rows packed at the top when they are shorter than the viewport.
  list->addStretch(1);
  m_scroll->setWidget(content);
}

QStringList ConsolePane::messages() const {
  return m_messages;
}
