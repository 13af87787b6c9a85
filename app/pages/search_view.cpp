/*
 * Lists the shipped pages that LibraryPage::search returns for the current query, and opens one
 * when its row is clicked. refresh() does all the work. It rewrites the heading and count labels,
 * deletes the old rows and inserts one SearchResultRow per result between the count line and the
 * no-match hint. It shows the hint only when nothing matched. Each row paints its own three
 * stacked lines and reports a height that grows as its width shrinks. Theme changes repaint the
 * whole tree, because rows and background read their colours while painting.
 */
#include "pages/search_view.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/interaction_cursor.h"
#include "kit/kit_fonts.h"
#include "kit/kit_label.h"
#include "kit/palette.h"
#include "kit/preferences_theme.h"
#include "model/browser_model.h"
#include "pages/page_widgets.h"

namespace {
// Gap between two stacked lines of a row; three lines give two gaps, 16 points in all.
constexpr int kRowSpacing = 8;
constexpr int kRowPadding = 8;
// Measuring and drawing use the same flags, so the height textHeight reports is the height
// paintLabel fills.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
}  // namespace

SearchResultRow::SearchResultRow(const LibraryPage& page, std::shared_ptr<KitTheme> theme, QWidget* parent)
    : KivoButton(std::move(theme), parent), m_page(page) {
  setPadding(QMargins(0, kRowPadding, 0, kRowPadding));
  // Rows widen to fill the column. The height-for-width flag makes the layout ask heightForWidth
  // instead of taking one fixed height.
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleName(page.title);
  setAccessibleDescription(page.description);
}

// The order matters: paintLabel picks each line's ink by position, muted, accent, muted.
QList<SearchResultRow::Line> SearchResultRow::lines() const {
  return {{m_page.address(), KitFonts::system(10)},
          {m_page.title, KitFonts::system(18, QFont::Medium)},
          {m_page.description, KitFonts::system(12)}};
}

int SearchResultRow::textHeight(int width) const {
  int height = 0;
  const QList<Line> all = lines();
  for (const Line& line : all) {
    // The box is at least 1 wide, so a zero or negative width still measures, and 1<<20 tall, so
    // the wrapped text is never cut off.
    height += QFontMetrics(line.font).boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20), kTextFlags, line.text)
                  .height();
  }
  return height + kRowSpacing * int(all.size() - 1);
}

QSize SearchResultRow::labelSize() const {
  int width = 0;
  for (const Line& line : lines()) {
    // One point of slack: integer advances round fractional widths down.
    width = std::max(width, QFontMetrics(line.font).horizontalAdvance(line.text) + 1);
  }
  return QSize(width, textHeight(width));
}

int SearchResultRow::heightForWidth(int width) const { return textHeight(width) + 2 * kRowPadding; }

QSize SearchResultRow::sizeHint() const {
  const QSize label = labelSize();
  return QSize(label.width(), label.height() + 2 * kRowPadding);
}

// A zero minimum width lets the row shrink below its widest line; its text then wraps and
// heightForWidth supplies the taller height.
QSize SearchResultRow::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void SearchResultRow::paintLabel(QPainter& painter, const QRectF& rect) {
  const PaletteColors& colors = Palette::colors(theme().get());
  const QColor inks[] = {colors.muted, Palette::accentText(theme().get()), colors.muted};
  double y = rect.top();
  int index = 0;
  for (const Line& line : lines()) {
    painter.setFont(line.font);
    painter.setPen(inks[index++]);
    // Each line is measured exactly as textHeight measures it, so the lines stack into the height
    // the layout granted.
    const QRect bounds = QFontMetrics(line.font).boundingRect(QRect(0, 0, std::max(int(rect.width()), 1), 1 << 20),
                                                              kTextFlags, line.text);
    painter.drawText(QRectF(rect.left(), y, rect.width(), bounds.height()), kTextFlags, line.text);
    y += bounds.height() + kRowSpacing;
  }
}

QString SearchView::heading(const QString& query) {
  if (query.isEmpty()) return QStringLiteral("Yerel sayfalar");
  return QChar(0x201C) + query + QChar(0x201D);
}

QString SearchView::countLine(qsizetype count) {
  return QString::number(count) + QStringLiteral(" sonuç · Yalnızca Kivo'nun yerel sayfaları");
}

QString SearchView::noMatchHint() {
  return QStringLiteral("Eşleşme bulunamadı. “motor”, “Kivo” veya “ilkeler” sözcüklerini deneyebilirsin.");
}

SearchView::SearchView(const QString& query, BrowserModel& model, QWidget* parent)
    : QWidget(parent),
      m_model(&model),
      m_preferences(model.preferences()),
      m_theme(PreferencesTheme::of(m_preferences)),
      m_query(query) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  m_scroll = PageLayout::scrollingColumn(this, m_theme, kMaximumWidth, 45, 22, &m_column);
  outer->addWidget(m_scroll);

  m_heading = new KitLabel({}, KitFonts::system(28, QFont::DemiBold), KitLabel::Tone::Ink, m_theme);
  m_heading->setWordWrap(true);
  m_heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
  InteractionCursor::textCursor(m_heading);
  m_column->addWidget(m_heading);
  m_count = new KitLabel({}, KitFonts::system(12), KitLabel::Tone::Muted, m_theme);
  m_column->addWidget(m_count);
  m_hint = new KitLabel(noMatchHint(), KitFonts::system(13), KitLabel::Tone::Muted, m_theme);
  m_hint->setWordWrap(true);
  m_column->addWidget(m_hint);
  // The trailing stretch keeps the content at the top; rows are inserted before the hint, so the
  // stretch stays last.
  m_column->addStretch(1);

  connect(m_theme.get(), &KitTheme::schemeChanged, this, [this] { PageLayout::repaintTree(this); });
  connect(m_theme.get(), &KitTheme::accentChanged, this, [this] { PageLayout::repaintTree(this); });
  refresh();
}

void SearchView::setQuery(const QString& query) {
  if (query == m_query) return;
  m_query = query;
  refresh();
}

void SearchView::refresh() {
  const QList<LibraryPage> results = LibraryPage::search(m_query);
  m_heading->setPlainText(heading(m_query));
  m_count->setPlainText(countLine(results.size()));
  // Old rows leave the layout and hide at once, but deletion waits for the event loop, so a row
  // whose click led here is not destroyed while its signal is still running.
  for (SearchResultRow* row : std::as_const(m_rows)) {
    m_column->removeWidget(row);
    row->hide();
    row->deleteLater();
  }
  m_rows.clear();
  // The rows go between the count line and the hint.
  int at = m_column->indexOf(m_count) + 1;
  for (const LibraryPage& page : results) {
    auto* row = new SearchResultRow(page, m_theme);
    const QString address = page.address();
    // The address is copied into the lambda; m_model is a QPointer, so a click after the model is
    // gone does nothing.
    connect(row, &QAbstractButton::clicked, this, [this, address] {
      if (m_model) m_model->navigate(address);
    });
    m_column->insertWidget(at++, row);
    m_rows.append(row);
  }
  m_hint->setVisible(results.isEmpty());
}

void SearchView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::colors(m_theme.get()).background);
}
