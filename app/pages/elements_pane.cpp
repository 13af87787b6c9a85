/*
 * Shows the selected tab's inspected DOM nodes as a tree beside a column with the chosen node's
 * computed style and attributes, or an empty state when the shown document has no nodes.
 * ElementsPane::refresh picks the stacked page and, for the split view, refreshes ElementsTree and
 * then ElementsDetail; both read the selected tab from BrowserModel each time rather than holding
 * their own copy. The tree paints its rows itself on the viewport and tracks three parts: the
 * hovered part, the pressed part and the keyboard's current part, each a row plus a
 * disclosure-or-label flag. Clicks and keys become toggleInspectorNode or inspect calls on the
 * model, and the tree picks the result up on its next refresh. The detail rebuilds its widgets
 * only when the node list's data, the inspected id or whether that id was found changes.
 */
#include "pages/elements_pane.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/focus_ring.h"
#include "kit/kit_fonts.h"
#include "kit/kit_symbols.h"
#include "kit/kivo_button.h"
#include "kit/overlay_scroll_bar.h"
#include "kit/palette.h"
#include "kit/preferences_theme.h"
#include "model/builtin_pages.h"
#include "pages/devtools_divider.h"
#include "pages/devtools_scroll_area.h"
#include "pages/devtools_text.h"

namespace {

const QString kTruncationNote = QStringLiteral("İlk 2.000 düğüm gösteriliyor.");
// Padding on every side of the truncation note, used both to size the content and to place the
// note below the last row.
constexpr int kNotePadding = 10;

// Label widths are measured once with this font in adoptNodes, so painting must use the same font
// for the cached widths to hold.
QFont rowFont() {
  return KitFonts::monospaced(11);
}

QFont noteFont() {
  return KitFonts::system(10);
}

// The document shown by the selected tab, without copying it.
const PageDocument* shownDocument(const BrowserModel* model) {
  // Assumes selectedIndex() names an existing tab; a null result means no document, and every
  // caller checks for it.
  return model->tabs().at(model->selectedIndex()).content.documentValue();
}

const BrowserTab& selectedTab(const BrowserModel* model) {
  return model->tabs().at(model->selectedIndex());
}

// The desktop's plain bordered push button, drawn in the palette's colours
// so that it reads in both schemes: a raised fill with a hairline outline.
class BorderedButton : public KivoButton {
public:
  // The label font set here must match the one labelSize measures and paintLabel draws with, or
  // the button is sized for other text.
  BorderedButton(const QString& title, std::shared_ptr<BrowserPreferences> preferences, QWidget* parent)
      : KivoButton(PreferencesTheme::of(preferences), parent) {
    setText(title);
    setLabelFont(KitFonts::system(12));
  }

protected:
  // Text advance plus kSideInset on each side, at a fixed height: a label 100 px wide gives 124 by
  // 26.
  QSize labelSize() const override {
    return QSize(QFontMetrics(KitFonts::system(12)).horizontalAdvance(text()) + 2 * kSideInset, kHeight);
  }
  void paintLabel(QPainter& painter, const QRectF& rect) override {
    const PaletteColors& colors = Palette::colors(theme().get());
    const bool dark = Palette::scheme(theme().get()) == ColorScheme::Dark;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.line, 1));
    // Dark scheme fills with the primary colour at 12% opacity, the light scheme with the surface
    // colour.
    painter.setBrush(dark ? Palette::withOpacity(colors.primary, 0.12) : colors.surface);
    // Inset by half a pixel so the 1 px outline covers whole pixels instead of blurring across
    // two.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.setFont(KitFonts::system(12));
    painter.setPen(colors.ink);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text());
  }

private:
  static constexpr int kSideInset = 12;
  static constexpr int kHeight = 26;
};

// The split view's divider: a hairline in the palette's line colour, read
// when it paints, so that it follows the scheme.
class HairlineHandle : public QSplitterHandle {
public:
  HairlineHandle(Qt::Orientation orientation, QSplitter* parent, std::shared_ptr<KitTheme> theme)
      : QSplitterHandle(orientation, parent), m_theme(std::move(theme)) {}

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::colors(m_theme.get()).line);
  }

private:
  std::shared_ptr<KitTheme> m_theme;
};

class HairlineSplitter : public QSplitter {
public:
  HairlineSplitter(std::shared_ptr<KitTheme> theme, QWidget* parent)
      : QSplitter(Qt::Horizontal, parent), m_theme(std::move(theme)) {}

protected:
  // QSplitter calls this for each handle it makes; handing each one the shared theme keeps the
  // divider's colour in step with the scheme.
  QSplitterHandle* createHandle() override { return new HairlineHandle(orientation(), this, m_theme); }

private:
  std::shared_ptr<KitTheme> m_theme;
};

}  // namespace

// ---------------------------------------------------------------------------
// ElementsTree

ElementsTree::ElementsTree(BrowserModel* model, QWidget* parent) : QAbstractScrollArea(parent), m_model(model) {
  setFrameShape(QFrame::NoFrame);
  setMinimumWidth(300);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  // One arrow step on the vertical bar moves exactly one row.
  verticalScrollBar()->setSingleStep(kRowHeight);
  new OverlayScrollBars(this, PreferencesTheme::of(model->preferences()));
  // The tree takes the focus and draws the ring on its current part itself.
  setFocusPolicy(Qt::StrongFocus);
  // The ring is drawn by paintEvent around the current part; this object only says whether it
  // shows (see showsFocusRing).
  m_ring = new FocusRing(this, PreferencesTheme::of(m_model->preferences()));
}

int ElementsTree::leadingInset(qint64 depth) {
  // Depth is clamped to 0..kIndentDepthLimit, so a negative depth indents like the root and very
  // deep nodes stop moving right; depth 3 gives 3 * kIndentStep + kLeadingInset.
  return static_cast<int>(std::clamp<qint64>(depth, 0, kIndentDepthLimit)) * kIndentStep + kLeadingInset;
}

void ElementsTree::adoptNodes(const QList<InspectedNode>& nodes) {
  // A list handed over again from the same document shares its data with m_nodes, so the same data
  // pointer and size mean the caches still hold and nothing is reset.
  if (nodes.constData() == m_nodesIdentity && nodes.size() == m_nodes.size()) return;
  m_nodes = nodes;
  m_nodesIdentity = m_nodes.constData();
  // Label texts and their pixel widths are cached per node, index for index with m_nodes, so
  // refresh and paintEvent never measure text again.
  m_labels.clear();
  m_labelWidths.clear();
  m_labels.reserve(m_nodes.size());
  m_labelWidths.reserve(m_nodes.size());
  const QFontMetrics metrics(rowFont());
  for (const InspectedNode& node : m_nodes) {
    m_labels.append(node.label());
    m_labelWidths.append(metrics.horizontalAdvance(m_labels.constLast()));
  }
  // Holds the ids that have at least one child; rowHasChildren looks a node's id up here.
  m_parents = DevToolsText::parentIDs(m_nodes);
  // Hover and press hold row numbers of the old list, which mean nothing for the new one.
  m_hover.reset();
  m_pressed.reset();
}

void ElementsTree::refresh() {
  const PageDocument* document = shownDocument(m_model);
  const BrowserTab& tab = selectedTab(m_model);
  adoptNodes(document && document->nodes ? *document->nodes : QList<InspectedNode>{});
  m_collapsed = tab.collapsedInspectorNodes;
  m_inspected = tab.inspectedNodeID;
  m_truncated = document && document->inspectorTruncated.value_or(false);
  // Each entry of m_rows is an index into m_nodes; rows under collapsed nodes are left out.
  m_rows = DevToolsText::visibleRows(m_nodes, m_collapsed);

  // The content width is the widest visible row, never less than kMinimumContentWidth; hidden rows
  // do not count, so collapsing a deep branch can shrink the horizontal range.
  int widest = kMinimumContentWidth;
  for (const qsizetype index : std::as_const(m_rows)) {
    const int needed = leadingInset(m_nodes.at(index).depth) + kDisclosureWidth + kItemSpacing +
                       m_labelWidths.at(index) + kTrailingInset;
    widest = std::max(widest, needed);
  }
  if (m_truncated) {
    widest = std::max(widest, QFontMetrics(noteFont()).horizontalAdvance(kTruncationNote) + 2 * kNotePadding);
  }
  m_contentWidth = widest;
  // A hover past the new last row is dropped; a press is always dropped, so a release after a
  // refresh triggers nothing.
  if (m_hover && m_hover->row >= m_rows.size()) m_hover.reset();
  m_pressed.reset();
  // The keyboard keeps its row where it can; a part that went away falls
  // back to the label.
  if (m_rows.isEmpty()) {
    m_current.reset();
  } else if (m_current) {
    // The current row is clamped to the last row, and a current disclosure on a row that lost its
    // children moves to the label.
    m_current->row = std::min(m_current->row, m_rows.size() - 1);
    if (m_current->disclosure && !rowHasChildren(m_current->row)) m_current->disclosure = false;
  }
  updateScrollBars();
  viewport()->update();
}

bool ElementsTree::rowHasChildren(qsizetype row) const {
  return m_parents.contains(rowNode(row).id);
}

QString ElementsTree::rowDisclosureSymbol(qsizetype row) const {
  if (!rowHasChildren(row)) return QString();
  // A collapsed node shows the right chevron and an expanded one the down chevron; a row without
  // children gets an empty string, which paintEvent skips.
  return m_collapsed.contains(rowNode(row).id) ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down");
}

QSize ElementsTree::contentSize() const {
  // Height is padding above and below plus one band per visible row, plus the note and its padding
  // when truncated; width is at least the viewport's so rows span it.
  int height = 2 * kVerticalPadding + static_cast<int>(m_rows.size()) * kRowHeight;
  if (m_truncated) height += QFontMetrics(noteFont()).height() + 2 * kNotePadding;
  return QSize(std::max(m_contentWidth, viewport()->width()), height);
}

QRect ElementsTree::rowRect(qsizetype row) const {
  // Rows are placed in viewport coordinates, the content position less both scroll values, and
  // span the full content width.
  const int width = std::max(m_contentWidth, viewport()->width());
  return QRect(-horizontalScrollBar()->value(),
               kVerticalPadding + static_cast<int>(row) * kRowHeight - verticalScrollBar()->value(), width,
               kRowHeight);
}

QRect ElementsTree::disclosureRect(qsizetype row) const {
  const QRect whole = rowRect(row);
  const int x = whole.left() + leadingInset(rowNode(row).depth);
  // The disclosure sits right of the row's indent, centred vertically in the row band.
  return QRect(x, whole.top() + (kRowHeight - kDisclosureHeight) / 2, kDisclosureWidth, kDisclosureHeight);
}

QRect ElementsTree::labelRect(qsizetype row) const {
  const QRect whole = rowRect(row);
  const int left = disclosureRect(row).right() + 1 + kItemSpacing;
  // The label starts one pixel past the disclosure plus kItemSpacing and ends at the trailing
  // inset; its width is clamped at 0 when the row is narrower than that.
  return QRect(left, whole.top(), std::max(0, whole.right() + 1 - kTrailingInset - left), kRowHeight);
}

void ElementsTree::updateScrollBars() {
  const QSize content = contentSize();
  const QSize view = viewport()->size();
  verticalScrollBar()->setPageStep(view.height());
  // Both ranges are the content extent less the viewport, never below 0; a page step scrolls one
  // viewport.
  verticalScrollBar()->setRange(0, std::max(0, content.height() - view.height()));
  horizontalScrollBar()->setPageStep(view.width());
  horizontalScrollBar()->setRange(0, std::max(0, m_contentWidth - view.width()));
}

void ElementsTree::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new viewport size changes both ranges and page steps.
  updateScrollBars();
}

bool ElementsTree::viewportEvent(QEvent* event) {
  // Scrolling moves every row, so the hover follows the pointer again.
  if (event->type() == QEvent::Wheel) {
    const bool handled = QAbstractScrollArea::viewportEvent(event);
    // The rows moved under a still pointer, so the hover is found again from the cursor's current
    // position.
    setHover(hitAt(viewport()->mapFromGlobal(QCursor::pos())));
    return handled;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void ElementsTree::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const KitTheme* theme = PreferencesTheme::of(m_model->preferences().get());
  const PaletteColors& colors = Palette::colors(theme);
  const QColor accent = Palette::accent(theme);
  const QColor tagInk = Palette::accentText(theme);
  const QRect exposed = event->rect();
  const int scrollY = verticalScrollBar()->value();

  // Only the rows that meet the exposed area are drawn.
  const int firstY = exposed.top() + scrollY - kVerticalPadding;
  // The exposed band is turned into content y; with kRowHeight 20, padding 0 and scroll 0, an
  // exposed y of 45 to 90 draws rows 2 up to but not including 5.
  const int lastY = exposed.bottom() + scrollY - kVerticalPadding;
  const qsizetype first = std::clamp<qsizetype>(firstY / kRowHeight, 0, m_rows.size());
  const qsizetype last = std::clamp<qsizetype>(lastY / kRowHeight + 1, 0, m_rows.size());
  // Counted as drawn, so that the figure follows the loop below.
  m_lastPaintedRows = {first, first};

  painter.setFont(rowFont());
  for (qsizetype row = first; row < last; ++row) {
    if (m_lastPaintedRows.second == m_lastPaintedRows.first) m_lastPaintedRows.first = row;
    m_lastPaintedRows.second = row + 1;
    const InspectedNode& node = rowNode(row);
    const QRect whole = rowRect(row);
    // The inspected node's whole row is tinted with the accent at 12% opacity.
    if (m_inspected && *m_inspected == node.id) painter.fillRect(whole, Palette::withOpacity(accent, 0.12));
    // Text nodes draw in the muted colour, elements in the accent text colour.
    const QColor foreground = node.name == QLatin1String("#text") ? colors.muted : tagInk;

    const QString symbol = rowDisclosureSymbol(row);
    if (!symbol.isEmpty()) {
      const QRect disclosure = disclosureRect(row);
      const bool hovered = m_hover && m_hover->row == row && m_hover->disclosure;
      // The pressed look needs the press and the hover on the same part, so dragging off a pressed
      // part shows it only as unpressed.
      const bool pressed = hovered && m_pressed && *m_pressed == *m_hover;
      // A pressed part is filled at 12%, a hovered one at 6.5%, others not at all.
      const double fill = pressed ? 0.12 : (hovered ? 0.065 : 0);
      painter.setRenderHint(QPainter::Antialiasing);
      if (fill > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::withOpacity(colors.primary, fill));
        painter.drawRoundedRect(QRectF(disclosure), 6, 6);
      }
      // The chevron is an 8 by 8 symbol centred in the disclosure rectangle.
      KitSymbols::paint(painter, symbol,
                        QRectF(QPointF(0, 0), QSizeF(8, 8)).translated(QRectF(disclosure).center() - QPointF(4, 4)),
                        pressed ? Palette::withOpacity(foreground, 0.75) : foreground, KitSymbols::Set::DeveloperTools);
    }

    const QRect label = labelRect(row);
    const bool labelHovered = m_hover && m_hover->row == row && !m_hover->disclosure;
    const bool labelPressed = labelHovered && m_pressed && *m_pressed == *m_hover;
    const double labelFill = labelPressed ? 0.12 : (labelHovered ? 0.065 : 0);
    if (labelFill > 0) {
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(Palette::withOpacity(colors.primary, labelFill));
      painter.drawRoundedRect(QRectF(label).adjusted(0, 1, 0, -1), 6, 6);
    }
    painter.setPen(labelPressed ? Palette::withOpacity(foreground, 0.75) : foreground);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(painter.font()).elidedText(rowLabel(row), Qt::ElideRight, label.width()));
    // The ring is drawn inside the loop, so it shows only when the current row is among the rows
    // drawn.
    if (m_current && m_current->row == row && showsFocusRing())
      FocusRing::paint(painter, QRectF(focusRingRect()), 6, theme);
  }

  if (m_truncated) {
    // The note sits right below the last row in content coordinates, moved by both scroll values,
    // and is drawn only where it meets the exposed area.
    const int top = kVerticalPadding + static_cast<int>(m_rows.size()) * kRowHeight - scrollY;
    const QFontMetrics metrics(noteFont());
    const QRect note(kNotePadding - horizontalScrollBar()->value(), top + kNotePadding,
                     metrics.horizontalAdvance(kTruncationNote) + 1, metrics.height());
    if (note.intersects(exposed)) {
      painter.setFont(noteFont());
      painter.setPen(colors.muted);
      painter.drawText(note, Qt::AlignLeft | Qt::AlignVCenter, kTruncationNote);
    }
  }
}

std::optional<ElementsTree::Hit> ElementsTree::hitAt(const QPoint& point) const {
  // The pointer's y is turned into content y; a point in the top padding hits nothing.
  const int y = point.y() + verticalScrollBar()->value() - kVerticalPadding;
  if (y < 0) return std::nullopt;
  const qsizetype row = y / kRowHeight;
  if (row >= m_rows.size()) return std::nullopt;
  // The disclosure counts only on rows with children; points in the indent or the trailing inset
  // hit nothing.
  if (rowHasChildren(row) && disclosureRect(row).contains(point)) return Hit{row, true};
  if (labelRect(row).contains(point)) return Hit{row, false};
  return std::nullopt;
}

void ElementsTree::setHover(const std::optional<Hit>& hit) {
  // Unchanged hover costs neither a cursor change nor a repaint.
  if (hit == m_hover) return;
  m_hover = hit;
  viewport()->setCursor(hit ? Qt::PointingHandCursor : Qt::ArrowCursor);
  viewport()->update();
}

void ElementsTree::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  m_pressed = hitAt(event->position().toPoint());
  // The keyboard continues from the part the pointer used, without a ring.
  m_ring->hideUntilKeyboard();
  // A press on a part moves the keyboard's current part there; a press on empty space leaves it
  // where it was.
  if (m_pressed) m_current = m_pressed;
  setHover(m_pressed);
  viewport()->update();
}

void ElementsTree::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
  const std::optional<Hit> pressed = m_pressed;
  m_pressed.reset();
  viewport()->update();
  // A click is a press and a release on the same button, as with real buttons.
  if (!pressed || hitAt(event->position().toPoint()) != pressed) return;
  trigger(*pressed);
}

void ElementsTree::trigger(const Hit& hit) {
  const qint64 id = rowNode(hit.row).id;
  // The disclosure toggles whether the node is collapsed; the label makes the node the inspected
  // one.
  if (hit.disclosure) m_model->toggleInspectorNode(id);
  else m_model->inspect(id);
}

QRect ElementsTree::partRect(const Hit& hit) const {
  // The label part loses a pixel at top and bottom, matching its painted hover fill.
  return hit.disclosure ? disclosureRect(hit.row) : labelRect(hit.row).adjusted(0, 1, 0, -1);
}

// The ring hides after a pointer press (hideUntilKeyboard) and shows again once the keyboard is
// used.
bool ElementsTree::showsFocusRing() const { return m_current && m_ring->isVisible(); }

QRect ElementsTree::focusRingRect() const {
  if (!m_current) return {};
  const QRect part = partRect(*m_current);
  // The label's text starts at the label's leading edge and may run to its
  // trailing edge, so the ring stands out beside it, in the space before
  // the label and the row's trailing inset, clear of the first and last
  // letters.
  return m_current->disclosure ? part : part.adjusted(-kRingRoom, 0, kRingRoom, 0);
}

void ElementsTree::setCurrent(qsizetype row, bool disclosure) {
  if (m_rows.isEmpty()) return;
  // Clamping keeps Up on row 0, Down on the last row and long PageUp or PageDown moves inside the
  // list.
  const qsizetype clamped = std::clamp<qsizetype>(row, 0, m_rows.size() - 1);
  // A disclosure is kept only on rows with children, so moving from a disclosure onto a leaf lands
  // on its label.
  m_current = Hit{clamped, disclosure && rowHasChildren(clamped)};
  scrollToCurrent();
  viewport()->update();
}

void ElementsTree::scrollToCurrent() {
  if (!m_current) return;
  // In content coordinates: the row's band, and the part's left edge.
  const int top = kVerticalPadding + static_cast<int>(m_current->row) * kRowHeight;
  const int viewHeight = viewport()->height();
  QScrollBar* vertical = verticalScrollBar();
  // A row above the view is brought to padding below the top edge, a row below it to padding above
  // the bottom; the scroll bar clamps either value to its range.
  if (top < vertical->value()) vertical->setValue(top - kVerticalPadding);
  else if (top + kRowHeight > vertical->value() + viewHeight) vertical->setValue(top + kRowHeight - viewHeight + kVerticalPadding);
  // The part's left edge in content coordinates; the view scrolls when it lies left of the view or
  // within one row height of the right edge.
  const QRect part = partRect(*m_current).translated(horizontalScrollBar()->value(), 0);
  QScrollBar* horizontal = horizontalScrollBar();
  if (part.left() < horizontal->value() || part.left() > horizontal->value() + viewport()->width() - kRowHeight)
    horizontal->setValue(part.left() - leadingInset(0));
}

void ElementsTree::keyPressEvent(QKeyEvent* event) {
  // The keypad modifier is ignored so keypad arrows count as plain; any other modifier, or no
  // current part, leaves the key to the base class.
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (!plain || !m_current) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  const qsizetype row = m_current->row;
  const bool disclosure = m_current->disclosure;
  // A page is one viewport of rows less one, at least 1: a 220 px viewport with 22 px rows moves 9
  // rows.
  const qsizetype page = std::max(1, viewport()->height() / kRowHeight - 1);
  switch (event->key()) {
    case Qt::Key_Up:
      setCurrent(row - 1, disclosure);
      break;
    case Qt::Key_Down:
      setCurrent(row + 1, disclosure);
      break;
    case Qt::Key_PageUp:
      setCurrent(row - page, disclosure);
      break;
    case Qt::Key_PageDown:
      setCurrent(row + page, disclosure);
      break;
    case Qt::Key_Home:
      setCurrent(0, disclosure);
      break;
    case Qt::Key_End:
      setCurrent(m_rows.size() - 1, disclosure);
      break;
    case Qt::Key_Left:
      // Left picks the row's disclosure, Right its label; setCurrent turns Left into the label on
      // a row without children.
      setCurrent(row, true);
      break;
    case Qt::Key_Right:
      setCurrent(row, false);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      event->accept();
      // The model's change refreshes the tree, which keeps the row.
      if (!event->isAutoRepeat()) trigger(*m_current);
      return;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  event->accept();
}

void ElementsTree::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // Entering the tree starts at the inspected node, else at the first row.
  if (!m_current && !m_rows.isEmpty()) {
    qsizetype start = 0;
    // A node hidden under a collapsed parent, or not in the list, has no row, so the search ends
    // at row 0.
    for (qsizetype row = 0; m_inspected && row < m_rows.size(); ++row) {
      if (rowNode(row).id == *m_inspected) {
        start = row;
        break;
      }
    }
    setCurrent(start, false);
  }
  // Repaints so the ring follows the focus in and out.
  viewport()->update();
}

void ElementsTree::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void ElementsTree::mouseMoveEvent(QMouseEvent* event) {
  setHover(hitAt(event->position().toPoint()));
  QAbstractScrollArea::mouseMoveEvent(event);
}

void ElementsTree::leaveEvent(QEvent* event) {
  // Leaving the viewport clears the hover and restores the arrow cursor.
  setHover(std::nullopt);
  QAbstractScrollArea::leaveEvent(event);
}

// ---------------------------------------------------------------------------
// ElementsDetail

ElementsDetail::ElementsDetail(BrowserModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
  setMinimumWidth(270);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_scroll = DevToolsScrollArea::make(PreferencesTheme::of(model->preferences()), DevToolsScrollArea::Sideways::Never,
                                      this);
  layout->addWidget(m_scroll);
}

void ElementsDetail::refresh() {
  const PageDocument* document = shownDocument(m_model);
  const BrowserTab& tab = selectedTab(m_model);

  // The inspected node is looked up by id in the shown document every time.
  const InspectedNode* found = nullptr;
  // The search covers every node, not only the visible rows, so a node inside a collapsed branch
  // still shows its details.
  if (document && document->nodes && tab.inspectedNodeID) {
    for (const InspectedNode& node : *document->nodes) {
      if (node.id == *tab.inspectedNodeID) {
        found = &node;
        break;
      }
    }
  }
  // The key is the node list's data pointer, the inspected id and whether that id was found; an
  // equal key skips the rebuild.
  const Key key{document && document->nodes ? document->nodes->constData() : nullptr, tab.inspectedNodeID,
                found != nullptr};
  if (m_key && *m_key == key) return;
  m_key = key;
  rebuild(found ? std::optional<InspectedNode>(*found) : std::nullopt);
}

KitLabel* ElementsDetail::addLabel(const QString& text, const QFont& font, KitLabel::Tone tone, bool selectable) {
  // Labels are parented to m_content, so this may only be called after rebuild has made the new
  // content widget.
  auto* label = new KitLabel(text, font, tone, PreferencesTheme::of(m_model->preferences()), 0, m_content);
  label->setWordWrap(true);
  if (selectable) label->setSelectable();
  // Texts are recorded in creation order; texts() returns them in that order.
  m_texts.append(text);
  return label;
}

void ElementsDetail::rebuild(const std::optional<InspectedNode>& node) {
  using Tone = KitLabel::Tone;
  m_texts.clear();
  // Each rebuild makes a whole new content widget rather than editing the old one.
  m_content = new QWidget;
  m_content->setAutoFillBackground(false);
  m_column = new QVBoxLayout(m_content);
  m_column->setContentsMargins(16, 16, 16, 16);
  m_column->setSpacing(12);

  // 1. The heading, always first.
  QFont heading = KitFonts::system(9, QFont::DemiBold);
  heading.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  m_column->addWidget(addLabel(QStringLiteral("COMPUTED"), heading, Tone::Muted, false));

  if (node) {
    // 2. The node's label, its box and its style.
    m_column->addWidget(addLabel(node->label(), KitFonts::monospaced(11), Tone::Ink, true));
    // The box line appears only when the node carries bounds.
    if (node->bounds) {
      m_column->addWidget(addLabel(DevToolsText::boxLine(*node->bounds), KitFonts::monospaced(11), Tone::Accent, false));
    }
    const QFont small = KitFonts::monospaced(10);
    // QMap iterates its keys in ascending order already.
    for (auto it = node->computed.constBegin(); it != node->computed.constEnd(); ++it) {
      auto* row = new QHBoxLayout;
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(8);
      QLabel* name = addLabel(it.key(), small, Tone::Muted, false);
      // The name keeps one line, so all of the row's spare width goes to the value.
      name->setWordWrap(false);
      QLabel* value = addLabel(it.value(), small, Tone::Ink, true);
      // The value takes the rest of the row without a layout alignment, so
      // that a long value wraps at the row's real width.
      value->setAlignment(Qt::AlignRight | Qt::AlignTop);
      value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
      row->addWidget(name, 0, Qt::AlignTop);
      row->addWidget(value, 1);
      m_column->addLayout(row);
    }
    // The attributes section, with its divider, appears only when the node has attributes.
    if (!node->attributes.isEmpty()) {
      m_column->addWidget(new DevToolsDivider(m_model->preferences(), 1.0, m_content));
      m_column->addWidget(addLabel(QStringLiteral("ATTRIBUTES"), KitFonts::system(9, QFont::DemiBold), Tone::Muted,
                                   false));
      for (auto it = node->attributes.constBegin(); it != node->attributes.constEnd(); ++it) {
        // Each attribute is one selectable line of the form "key = value".
        m_column->addWidget(addLabel(it.key() + QStringLiteral(" = ") + it.value(), small, Tone::Ink, true));
      }
    }
  } else {
    // 3. The placeholder, with 5 pt between its two lines.
    QLabel* placeholder = addLabel(QString(), KitFonts::system(12), Tone::Muted, false);
    // The label is made with an empty text, so the recorded entry is replaced below by the plain
    // two-line text.
    placeholder->setTextFormat(Qt::RichText);
    placeholder->setText(QStringLiteral("<div style=\"line-height: 140%\">DOM ağacından bir öğe seç.<br>Kutu konumu ve "
                                        "hesaplanan stilleri burada görünür.</div>"));
    m_texts.last() = QStringLiteral("DOM ağacından bir öğe seç.\nKutu konumu ve hesaplanan stilleri burada görünür.");
    m_column->addWidget(placeholder);
  }
  m_column->addStretch(1);
  // The old content is deleted by the scroll area.
  m_scroll->setWidget(m_content);
  // QScrollArea::setWidget turns autoFillBackground on, so it is turned off again to let the
  // pane's background show through.
  m_content->setAutoFillBackground(false);
}

QStringList ElementsDetail::texts() const {
  return m_texts;
}

// ---------------------------------------------------------------------------
// ElementsPane

ElementsPane::ElementsPane(BrowserModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
  m_stack = new QStackedLayout(this);
  m_stack->setContentsMargins(0, 0, 0, 0);

  // The empty state, centred in the whole pane.
  m_empty = new QWidget(this);
  auto* emptyColumn = new QVBoxLayout(m_empty);
  emptyColumn->setSpacing(10);
  emptyColumn->addStretch(1);
  const std::shared_ptr<KitTheme> theme = PreferencesTheme::of(model->preferences());
  m_emptyTitle = new KitLabel(QStringLiteral("Bu sekme tarayıcının kendi arayüzü."),
                              KitFonts::system(13, QFont::Medium), KitLabel::Tone::Ink, theme, 0, m_empty);
  m_emptyDetail = new KitLabel(QStringLiteral("DOM ve CSS incelemek için bir HTML belgesi aç."), KitFonts::system(11),
                               KitLabel::Tone::Muted, theme, 0, m_empty);
  m_sampleButton = new BorderedButton(QStringLiteral("Örnek belgeyi aç"), model->preferences(), m_empty);
  emptyColumn->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
  emptyColumn->addWidget(m_emptyDetail, 0, Qt::AlignHCenter);
  emptyColumn->addWidget(m_sampleButton, 0, Qt::AlignHCenter);
  emptyColumn->addStretch(1);
  // The button sends the selected tab to the built-in welcome page.
  connect(m_sampleButton, &QAbstractButton::clicked, this,
          [this] { m_model->navigate(BuiltinPages::kWelcome); });

  // The split view.
  m_split = new HairlineSplitter(theme, this);
  // Neither side can be dragged to zero width, so the tree's 300 px and the detail's 270 px
  // minimums hold.
  m_split->setChildrenCollapsible(false);
  m_split->setHandleWidth(1);
  m_tree = new ElementsTree(model, m_split);
  m_detail = new ElementsDetail(model, m_split);
  m_split->addWidget(m_tree);
  m_split->addWidget(m_detail);
  // Extra width is shared 560 to 360 between tree and detail, the same ratio as the starting
  // sizes.
  m_split->setStretchFactor(0, 560);
  m_split->setStretchFactor(1, 360);
  m_split->setSizes({560, 360});

  m_stack->addWidget(m_empty);
  m_stack->addWidget(m_split);
}

bool ElementsPane::showsSplitView() const {
  return m_stack->currentWidget() == m_split;
}

void ElementsPane::refresh() {
  const PageDocument* document = shownDocument(m_model);
  // Without a document or without nodes the empty state shows, and the tree and the detail are not
  // refreshed, keeping their last state until the split view returns.
  if (document && document->nodes) {
    m_stack->setCurrentWidget(m_split);
    m_tree->refresh();
    m_detail->refresh();
  } else {
    m_stack->setCurrentWidget(m_empty);
  }
}
