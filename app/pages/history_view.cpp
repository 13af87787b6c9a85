/*
 * Shows the browser's visit history as a page: a search field, a period picker, a clear button,
 * notice lines and a custom-drawn list of visits. HistoryView builds the page and re-filters the
 * store's entries into HistoryList whenever the query or the store changes. HistoryList paints
 * every row itself, works out which part (open or trash) lies under the pointer or keyboard, and
 * turns clicks and keys into open or remove requests that HistoryView passes on to the model and
 * the store. Assistive tools see the list through a factory-made list interface whose rows are
 * cached per-index interfaces that HistoryList drops each time its entries are replaced.
 */
#include "pages/history_view.h"

#include <QAccessibleWidget>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include "base/display_text.h"
#include "kit/focus_ring.h"
#include "kit/key_activation.h"
#include "kit/kit_fonts.h"
#include "kit/kit_label.h"
#include "kit/kit_symbols.h"
#include "kit/kivo_action_button.h"
#include "kit/kivo_select.h"
#include "kit/palette.h"
#include "kit/preferences_theme.h"
#include "model/browser_model.h"
#include "model/library_page.h"
#include "pages/history_clearing.h"
#include "pages/page_parts.h"
#include "pages/page_widgets.h"

namespace {

constexpr int kRowSpacing = 16;
// The trash hit area is a square of this side; rowHeight never goes below it plus padding.
constexpr int kTrashSide = 13 + 16;
// Opacities of the primary colour painted behind the hovered part, and behind it while the pointer
// is also pressed on it.
constexpr double kHoverFill = 0.065;
constexpr double kPressFill = 0.12;

QFont titleFont() { return KitFonts::system(13); }
QFont smallFont() { return KitFonts::system(11); }


// The assistive-technology view of the list: the rows as its children.
class HistoryListAccessible : public QAccessibleWidget {
public:
  // Created by historyListFactory for each HistoryList; rows are handed out by
  // HistoryList::accessibleRow, which caches them.
  explicit HistoryListAccessible(HistoryList* list) : QAccessibleWidget(list, QAccessible::List) {}

  int childCount() const override { return int(list()->entries().size()); }
  QAccessibleInterface* child(int index) const override { return list()->accessibleRow(index); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (qsizetype row = 0; row < list()->entries().size(); ++row) {
      if (list()->accessibleRow(row) == child) return int(row);
    }
    return -1;
  }
  // Tools pass global coordinates; they are mapped into the list and divided by row height, so y =
  // 130 with 60-pixel rows gives row 2. accessibleRow returns null past the last row.
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint point = list()->mapFromGlobal(QPoint(x, y));
    if (!list()->rect().contains(point)) return nullptr;
    return list()->accessibleRow(point.y() / list()->rowHeight());
  }
  // Only the focused list reports a focused child, and it is the keyboard's current row.
  QAccessibleInterface* focusChild() const override {
    return list()->hasFocus() ? list()->accessibleRow(list()->currentRow()) : nullptr;
  }

private:
  HistoryList* list() const { return static_cast<HistoryList*>(widget()); }
};

// One row for assistive tools: a list item named after the visit, with the
// two actions of the row.
class HistoryRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
  static QString deleteAction() { return QStringLiteral("Delete"); }

  // The list is held through a QPointer, so once the list is destroyed isValid turns false and
  // every query returns an empty answer.
  HistoryRowAccessible(HistoryList* list, qsizetype row) : m_list(list), m_row(row) {}

  // The row index is fixed at creation; HistoryList deletes these interfaces whenever its entries
  // are replaced, so an index never outlives the list it was made for.
  bool isValid() const override { return m_list && m_row < m_list->entries().size(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessible::Role role() const override { return QAccessible::ListItem; }

  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    const HistoryEntry& entry = m_list->entries().at(m_row);
    switch (kind) {
      case QAccessible::Name:
        return HistoryList::rowTitle(entry);
      case QAccessible::Description:
        return entry.address + QStringLiteral(" · ") + HistoryList::visitTime(entry.visitedAt);
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return {};
    // The row's height minus one leaves out the divider line painted at its bottom, matching the
    // area the list paints for the row.
    const QRect row(0, int(m_row) * m_list->rowHeight(), m_list->width(), m_list->rowHeight() - 1);
    return QRect(m_list->mapToGlobal(row.topLeft()), row.size());
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    state.focusable = true;
    state.selectable = true;
    const bool current = m_list->currentRow() == m_row;
    state.selected = current;
    // Selection follows the keyboard's current row even without focus; focus is reported only
    // while the list itself holds it.
    state.focused = current && m_list->hasFocus();
    return state;
  }

  // Only the action interface is offered; every other interface kind yields null.
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  // pressAction opens the visit and deleteAction removes it, the same two parts a click or a key
  // can reach.
  QStringList actionNames() const override { return {pressAction(), deleteAction()}; }
  QString localizedActionName(const QString& name) const override {
    if (name == pressAction()) return QStringLiteral("Aç");
    if (name == deleteAction()) return QStringLiteral("Sil");
    return {};
  }
  QString localizedActionDescription(const QString& name) const override {
    if (name == pressAction()) return QStringLiteral("Bu ziyareti aynı sekmede aç");
    if (name == deleteAction()) return QStringLiteral("Bu ziyareti geçmişten sil");
    return {};
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == pressAction()) return {QStringLiteral("Return")};
    if (name == deleteAction()) return {QStringLiteral("Delete")};
    return {};
  }
  void doAction(const QString& name) override {
    if (!isValid()) return;
    // Goes through trigger, as a click does, so the range check and signal emission are shared.
    if (name == pressAction()) m_list->trigger(m_row, HistoryList::Part::Open);
    else if (name == deleteAction()) m_list->trigger(m_row, HistoryList::Part::Trash);
  }

private:
  QPointer<HistoryList> m_list;
  qsizetype m_row;
};

// Installed once for the process; gives the custom list interface to HistoryList objects and
// declines every other object.
QAccessibleInterface* historyListFactory(const QString&, QObject* object) {
  if (auto* list = qobject_cast<HistoryList*>(object)) return new HistoryListAccessible(list);
  return nullptr;
}

}  // namespace

HistoryList::HistoryList(std::shared_ptr<BrowserPreferences> preferences, QWidget* parent)
    : QWidget(parent), m_theme(PreferencesTheme::of(preferences)) {
  // A function-local static runs the installation only on the first construction, however many
  // lists are made.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(historyListFactory);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  setMouseTracking(true);
  // The height is fixed to the rows' total in setEntries; an enclosing scroll area does the
  // scrolling.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Tab reaches the list as it reaches the kit's buttons; the list draws the
  // ring on its current part itself.
  setFocusPolicy(Qt::TabFocus);
  // A row's parts act as buttons do: a press on them leaves the keyboard
  // where it was, in the search field as much as in the list.
  KeyActivation::takeNoFocusOnPress(*this);
  // The ring's visibility decides whether paintEvent draws the keyboard highlight.
  m_ring = new FocusRing(this, m_theme);
  setAccessibleName(QStringLiteral("Ziyaretler"));
}

// Row interfaces are registered with Qt's accessibility registry, so they are deleted here rather
// than left pointing at a destroyed list.
HistoryList::~HistoryList() { forgetAccessibleRows(); }

// Replaces all rows. Hover and press are cleared because they name rows of the old list, and
// cached row interfaces are deleted and a reorder event sent so tools re-read the children.
void HistoryList::setEntries(const QList<HistoryEntry>& entries) {
  m_entries = entries;
  m_hovered = {};
  m_pressed = {};
  // The keyboard keeps its place: after a deletion the next row is current.
  if (m_entries.isEmpty()) m_current = {};
  else if (m_current.row >= 0) m_current.row = std::min(m_current.row, m_entries.size() - 1);
  forgetAccessibleRows();
  if (QAccessible::isActive()) {
    QAccessibleEvent reordered(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reordered);
  }
  // Height is rows times rowHeight, so the scroll area sees the whole list.
  setFixedHeight(sizeHint().height());
  updateGeometry();
  update();
}

// Two text lines with a 5-pixel gap, or the trash square when taller, plus padding above and below
// and one pixel for the divider.
int HistoryList::rowHeight() const {
  const int lines = QFontMetrics(titleFont()).height() + 5 + QFontMetrics(smallFont()).height();
  return kPadding * 2 + std::max(lines, kTrashSide) + 1;
}

QSize HistoryList::sizeHint() const { return QSize(400, int(m_entries.size()) * rowHeight()); }

QRect HistoryList::trashRect(qsizetype index) const {
  const int top = int(index) * rowHeight();
  // Right-aligned inside the padding and centred in the row's height without its divider.
  return QRect(width() - kPadding - kTrashSide, top + (rowHeight() - 1 - kTrashSide) / 2, kTrashSide, kTrashSide);
}

// The clickable title-and-address block: it starts after the 16-pixel globe icon and a gap, and
// ends a gap before the time text, which itself sits a gap before the trash square.
QRect HistoryList::openRect(qsizetype index) const {
  const int top = int(index) * rowHeight();
  const int left = kPadding + 16 + kRowSpacing;
  const QString time = visitTime(m_entries.at(index).visitedAt);
  const int timeWidth = QFontMetrics(smallFont()).horizontalAdvance(time);
  const int right = trashRect(index).left() - kRowSpacing - timeWidth - kRowSpacing;
  // A narrow list can push right past left; the width is clamped to zero instead of going
  // negative.
  return QRect(left, top + kPadding, std::max(0, right - left), rowHeight() - 1 - 2 * kPadding);
}

QRect HistoryList::partRect(const Target& target) const {
  // The open part's feedback is grown 6 pixels sideways and 4 vertically beyond its text; the
  // trash square is used as it is.
  return target.part == Part::Trash ? trashRect(target.row) : openRect(target.row).adjusted(-6, -4, 6, 4);
}

// visitedAt counts seconds from a fixed UTC reference moment; 1.5 becomes 1500 ms added to it
// before the result is turned into local time.
QString HistoryList::visitTime(double visitedAt) {
  static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
  const QDateTime local = reference.addMSecs(qint64(visitedAt * 1000.0)).toLocalTime();
  // The day, the month's short Turkish name and the time on the 24-hour
  // clock: "12 Ara 00:23".
  return PageParts::locale().toString(local, QStringLiteral("d MMM HH:mm"));
}

// Titles are reduced to one line; an empty result falls back to the address, so no row is
// nameless.
QString HistoryList::rowTitle(const HistoryEntry& entry) {
  const QString title = DisplayText::oneLine(entry.title);
  return title.isEmpty() ? entry.address : title;
}

// Row by integer division of y, then the trash square is tested before the open block; points in
// the gaps, such as on the globe or the time, hit nothing.
HistoryList::Target HistoryList::targetAt(const QPoint& point) const {
  if (m_entries.isEmpty() || point.y() < 0) return {};
  const qsizetype row = point.y() / rowHeight();
  if (row >= m_entries.size()) return {};
  if (trashRect(row).contains(point)) return {row, Part::Trash};
  if (openRect(row).contains(point)) return {row, Part::Open};
  return {};
}

// Unchanged targets return early to avoid repaints on every mouse move within one part.
void HistoryList::setHovered(const Target& target) {
  if (target == m_hovered) return;
  m_hovered = target;
  setCursor(target.row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

// Clamps the row into range, so Home, End and paging can overshoot freely: row -3 becomes 0. A
// focus event is sent to tools only when the target really moved and the list has focus.
void HistoryList::setCurrent(qsizetype row, Part part) {
  if (m_entries.isEmpty()) return;
  const Target target{std::clamp<qsizetype>(row, 0, m_entries.size() - 1), part};
  const bool moved = !(target == m_current);
  m_current = target;
  scrollToCurrent();
  update();
  if (moved && hasFocus() && QAccessible::isActive()) {
    QAccessibleEvent focused(accessibleRow(m_current.row), QAccessible::Focus);
    QAccessible::updateAccessibility(&focused);
  }
}

void HistoryList::trigger(qsizetype row, Part part) {
  if (row < 0 || row >= m_entries.size()) return;
  const HistoryEntry entry = m_entries.at(row);
  // The signal may replace this page, so nothing of it is touched after.
  if (part == Part::Trash) {
    Q_EMIT removeRequested(entry.id);
  } else {
    Q_EMIT openRequested(entry.address);
  }
}

// Needs both a current row and the ring being visible.
bool HistoryList::showsFocusRing() const { return m_current.row >= 0 && m_ring->isVisible(); }

// Lazily creates and caches one interface per row index. Qt's registry owns each interface; the
// cache keeps only its id and looks the interface up again on later calls.
QAccessibleInterface* HistoryList::accessibleRow(qsizetype index) const {
  if (index < 0 || index >= m_entries.size()) return nullptr;
  const auto found = m_accessibleRows.constFind(index);
  if (found != m_accessibleRows.constEnd()) return QAccessible::accessibleInterface(*found);
  auto* row = new HistoryRowAccessible(const_cast<HistoryList*>(this), index);
  m_accessibleRows.insert(index, QAccessible::registerAccessibleInterface(row));
  return row;
}

// Deletes every registered row interface and empties the cache; called before entries change and
// on destruction.
void HistoryList::forgetAccessibleRows() {
  for (const QAccessible::Id id : std::as_const(m_accessibleRows)) QAccessible::deleteAccessibleInterface(id);
  m_accessibleRows.clear();
}

// Rows moved by PageUp and PageDown: the viewport holds this many full rows less one, at least
// one. A 500-pixel viewport with 60-pixel rows gives 8 - 1 = 7.
int HistoryList::rowsPerPage() const {
  // The page scrolls the list; its visible height is the viewport's.
  int visible = height();
  // The nearest QScrollArea ancestor decides; without one the list's own height is used.
  for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(ancestor)) {
      visible = area->viewport()->height();
      break;
    }
  }
  return std::max(1, visible / rowHeight() - 1);
}

// Scrolls the nearest scroll area that has a content widget so the current part shows, with half a
// row and the padding as vertical margin.
void HistoryList::scrollToCurrent() {
  if (m_current.row < 0) return;
  const QRect part = partRect(m_current);
  for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(ancestor);
    if (!area || !area->widget()) continue;
    // The whole row, with a little of its neighbours, comes into view.
    const QPoint centre = mapTo(area->widget(), QPoint(part.center().x(), int(m_current.row) * rowHeight() +
                                                                             rowHeight() / 2));
    area->ensureVisible(centre.x(), centre.y(), 0, rowHeight() / 2 + kPadding);
    return;
  }
}

// Only rows crossing the dirty rectangle are painted. Each row draws, in order: hover or press
// feedback, globe, title, address, time, trash symbol, divider, then the focus ring on top.
void HistoryList::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const PaletteColors& colors = Palette::colors(m_theme.get());
  QPainterPath surface;
  surface.addRoundedRect(QRectF(rect()), 12, 12);
  painter.fillPath(surface, colors.surface);
  if (m_entries.isEmpty()) return;
  // Clipping to the rounded surface keeps feedback fills and dividers of the first and last rows
  // inside its corners.
  painter.setClipPath(surface);
  const int height = rowHeight();
  // Example: a dirty area from y = 130 to 250 with 60-pixel rows paints rows 2 to 4, capped at the
  // last entry.
  const qsizetype first = std::max(0, event->rect().top() / height);
  const qsizetype last = std::min<qsizetype>(m_entries.size() - 1, event->rect().bottom() / height);
  const QFontMetrics titleMetrics(titleFont());
  const QFontMetrics smallMetrics(smallFont());
  for (qsizetype index = first; index <= last; ++index) {
    const HistoryEntry& entry = m_entries.at(index);
    const int top = int(index) * height;
    const int middle = top + (height - 1) / 2;
    // Feedback behind the hovered or pressed part.
    if (m_hovered.row == index) {
      // Press colour only while the pressed target is also the one under the pointer, so dragging
      // off a part drops back to hover colour.
      const double fill = m_pressed == m_hovered ? kPressFill : kHoverFill;
      QPainterPath shape;
      shape.addRoundedRect(QRectF(partRect(m_hovered)), 6, 6);
      painter.fillPath(shape, Palette::withOpacity(colors.primary, fill));
    }
    KitSymbols::paint(painter, QStringLiteral("globe"), QRectF(kPadding, middle - 8, 16, 16), colors.muted);
    const QRect open = openRect(index);
    const QString title = rowTitle(entry);
    painter.setFont(titleFont());
    painter.setPen(colors.ink);
    // The two text lines and their gap are centred as one block around the row's middle.
    const int titleTop = middle - (titleMetrics.height() + 5 + smallMetrics.height()) / 2;
    painter.drawText(QRect(open.left(), titleTop, open.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title, Qt::ElideRight, open.width()));
    painter.setFont(smallFont());
    painter.setPen(colors.muted);
    painter.drawText(QRect(open.left(), titleTop + titleMetrics.height() + 5, open.width(), smallMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, smallMetrics.elidedText(entry.address, Qt::ElideRight, open.width()));
    const QRect trash = trashRect(index);
    const QString time = visitTime(entry.visitedAt);
    const int timeWidth = smallMetrics.horizontalAdvance(time);
    // The time is right-aligned by placing a box exactly as wide as the text a gap before the
    // trash square, the same spot openRect leaves free.
    painter.drawText(QRect(trash.left() - kRowSpacing - timeWidth, top, timeWidth, height - 1), Qt::AlignVCenter, time);
    KitSymbols::paint(painter, QStringLiteral("trash"), QRectF(trash).adjusted(8, 8, -8, -8), colors.ink);
    painter.fillRect(QRect(0, top + height - 1, width(), 1), colors.line);
    // The keyboard's ring just outside the part's feedback.
    if (index == m_current.row && showsFocusRing())
      FocusRing::paint(painter, QRectF(partRect(m_current)).adjusted(-3, -3, 3, 3), 9, m_theme.get());
  }
}

void HistoryList::mouseMoveEvent(QMouseEvent* event) { setHovered(targetAt(event->position().toPoint())); }

void HistoryList::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A press on no part still clears any earlier pressed target, so a later release cannot trigger
  // it.
  m_pressed = targetAt(event->position().toPoint());
  // The keyboard continues from the row the pointer used.
  if (m_pressed.row >= 0) m_current = m_pressed;
  update();
}

void HistoryList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const Target pressed = m_pressed;
  m_pressed = {};
  update();
  // A click counts only when the release lands on the same row and part as the press; moving off
  // before releasing cancels it.
  if (pressed.row < 0 || !(targetAt(event->position().toPoint()) == pressed)) return;
  trigger(pressed.row, pressed.part);
}

void HistoryList::leaveEvent(QEvent* event) {
  setHovered({});
  QWidget::leaveEvent(event);
}

void HistoryList::keyPressEvent(QKeyEvent* event) {
  // Keys with modifiers other than the keypad flag go to QWidget, leaving shortcuts and Shift+Tab
  // to their usual handlers.
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (!plain || m_entries.isEmpty() || m_current.row < 0) {
    QWidget::keyPressEvent(event);
    return;
  }
  const qsizetype row = m_current.row;
  switch (event->key()) {
    case Qt::Key_Up:
      setCurrent(row - 1, m_current.part);
      break;
    case Qt::Key_Down:
      setCurrent(row + 1, m_current.part);
      break;
    case Qt::Key_PageUp:
      setCurrent(row - rowsPerPage(), m_current.part);
      break;
    case Qt::Key_PageDown:
      setCurrent(row + rowsPerPage(), m_current.part);
      break;
    case Qt::Key_Home:
      setCurrent(0, m_current.part);
      break;
    case Qt::Key_End:
      setCurrent(m_entries.size() - 1, m_current.part);
      break;
    case Qt::Key_Left:
      setCurrent(row, Part::Open);
      break;
    case Qt::Key_Right:
      setCurrent(row, Part::Trash);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      event->accept();
      // Auto-repeat is ignored so holding the key opens or deletes once, not row after row as the
      // list shrinks.
      if (!event->isAutoRepeat()) trigger(row, m_current.part);
      return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      event->accept();
      // Delete and Backspace remove the current visit whichever part the keyboard is on.
      if (!event->isAutoRepeat()) trigger(row, Part::Trash);
      return;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void HistoryList::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // Entering the list starts at its first row, or where the keyboard was.
  if (!m_entries.isEmpty()) setCurrent(std::max<qsizetype>(m_current.row, 0), m_current.part);
}

void HistoryList::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // Repaints so the focus ring drawn for the current part disappears.
  update();
}

// Tooltips appear only over a trash square; elsewhere any shown tip is hidden. Tooltip events are
// reported handled in both cases.
bool HistoryList::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const Target target = targetAt(help->pos());
    if (target.row >= 0 && target.part == Part::Trash) {
      QToolTip::showText(help->globalPos(), QStringLiteral("Bu ziyareti geçmişten sil"), this, trashRect(target.row));
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

const QList<HistoryView::Period>& HistoryView::periods() {
  // Hour spans offered for clearing; 0 stands for all time.
  static const QList<Period> table{{0, QStringLiteral("Tüm zamanlar")},
                                   {1, QStringLiteral("Son saat")},
                                   {24, QStringLiteral("Son 24 saat")},
                                   {168, QStringLiteral("Son 7 gün")}};
  return table;
}

// Unknown hour counts fall back to the all-time label.
QString HistoryView::periodLabel(int hours) {
  for (const Period& period : periods()) {
    if (period.hours == hours) return period.label;
  }
  return QStringLiteral("Tüm zamanlar");
}

// Keeps entries whose folded title plus address contains the folded query; an empty query keeps
// everything. Folding uses LibraryPage::searchFolded with the given locale on both sides.
QList<HistoryEntry> HistoryView::matches(const QList<HistoryEntry>& entries, const QString& query,
                                         const QLocale& locale) {
  if (query.isEmpty()) return entries;
  const QString needle = LibraryPage::searchFolded(query, locale);
  const auto found = [&needle, &locale](const QString& text) {
    return LibraryPage::searchFolded(text, locale).contains(needle);
  };
  QList<HistoryEntry> kept;
  for (const HistoryEntry& entry : entries) {
    // The title as the store keeps it, and as its row shows it on one line
    // when that differs: words typed as the row reads find it too.
    const QString address = QLatin1Char(' ') + entry.address;
    const QString shown = DisplayText::oneLine(entry.title);
    if (found(entry.title + address) || (shown != entry.title && found(shown + address))) kept.append(entry);
  }
  return kept;
}

// Builds the page top to bottom inside a scrolling column. In a private window it stops after the
// note, so no controls, list or store connections exist and refresh is never called from here.
HistoryView::HistoryView(BrowserModel& model, HistoryStore& store, QWidget* parent)
    : QWidget(parent),
      m_model(&model),
      m_store(&store),
      m_preferences(model.preferences()),
      m_theme(PreferencesTheme::of(m_preferences)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* column = nullptr;
  outer->addWidget(PageLayout::scrollingColumn(this, m_theme, 980, 36, 24, &column));

  // Title and note.
  column->addWidget(PageParts::title(QStringLiteral("Geçmiş"), QStringLiteral("clock.arrow.circlepath"),
                                     m_preferences));
  m_note = model.isPrivate()
               ? QStringLiteral("Gizli pencere ziyaretleri geçmişe kaydedilmez.")
               : QStringLiteral("Ziyaretlerin yalnızca bu cihazda saklanır. En son 5.000 ziyaret gösterilir.");
  auto* note = new KitLabel(m_note, KitFonts::system(13), KitLabel::Tone::Muted, m_theme);
  note->setWordWrap(true);
  column->addWidget(note);
  if (model.isPrivate()) {
    column->addStretch(1);
    return;
  }

  // The control row.
  auto* controls = new QHBoxLayout;
  m_search = PageParts::searchField(QStringLiteral("Başlık veya adreste ara"), m_preferences);
  controls->addWidget(m_search, 1);
  controls->addWidget(new KitLabel(QStringLiteral("Dönem"), KitFonts::system(12), KitLabel::Tone::Muted,
                                   m_theme));
  QList<KivoSelectOption> options;
  for (const Period& period : periods()) options.append({period.hours, period.label});
  m_select = new KivoSelect(QStringLiteral("Geçmiş dönemi"), options, 0, m_theme);
  m_select->setFixedWidth(170);
  controls->addWidget(m_select);
  m_clear = new KivoActionButton(QStringLiteral("Geçmişi sil"), KivoActionStyle{}, m_theme);
  controls->addWidget(m_clear);
  column->addLayout(controls);

  // The error line, the empty state and the list.
  m_error = PageParts::errorLine(m_theme);
  column->addWidget(m_error);
  // A file that could not be read was moved aside at the start; the list
  // holds only this session's visits, and the page says where the file went.
  m_keptAsideLine = PageParts::errorLine(m_theme);
  column->addWidget(m_keptAsideLine);
  // A clear that could not remove a copy of the visits names it.
  m_clearFailureLine = PageParts::errorLine(m_theme);
  column->addWidget(m_clearFailureLine);
  m_empty = PageParts::emptyState(QStringLiteral("Kayıt bulunamadı"), QStringLiteral("clock"), m_preferences);
  column->addWidget(m_empty);
  m_list = new HistoryList(m_preferences);
  column->addWidget(m_list);
  column->addStretch(1);

  connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
    m_query = text;
    refresh();
  });
  // The period is only remembered here; it scopes the clear button's request and does not filter
  // the list.
  connect(m_select, &KivoSelect::selectionChanged, this, [this](qint64 value) { m_period = int(value); });
  connect(m_clear, &QAbstractButton::clicked, this, [this] {
    // HistoryClearing receives the period in hours together with its label.
    if (m_model) HistoryClearing::ask(*m_model, m_period, periodLabel(m_period));
  });
  connect(m_list, &HistoryList::openRequested, this, [this](const QString& address) {
    if (m_model) m_model->navigate(address);
  });
  connect(m_list, &HistoryList::removeRequested, this, [this](const QUuid& id) {
    if (m_store) m_store->remove(id);
  });
  // Every store change, including error, kept-aside and clear-failure notices, rebuilds the whole
  // page state through refresh.
  connect(&store, &HistoryStore::entriesChanged, this, &HistoryView::refresh);
  connect(&store, &HistoryStore::persistenceErrorChanged, this, &HistoryView::refresh);
  // A clear that removed the kept-aside copy takes its line away.
  connect(&store, &HistoryStore::keptAsideChanged, this, &HistoryView::refresh);
  connect(&store, &HistoryStore::clearFailureChanged, this, &HistoryView::refresh);
  // Colour changes only need a repaint of the tree; the palette is read again at paint time.
  const auto repaint = [this] { PageLayout::repaintTree(this); };
  connect(m_preferences.get(), &BrowserPreferences::appearanceChanged, this, repaint);
  connect(m_preferences.get(), &BrowserPreferences::previewAppearanceChanged, this, repaint);
  connect(m_preferences.get(), &BrowserPreferences::accentHexChanged, this, repaint);
  // Fills the list and notice lines before the page is first shown.
  refresh();
}

// Recomputes the shown rows from the store and the current query, updates the three notice lines,
// shows the empty state when nothing matches, and hands the rows to the list.
void HistoryView::refresh() {
  if (!m_store || !m_list) return;
  const QList<HistoryEntry> shown = matches(m_store->entries(), m_query, LibraryPage::searchLocale());
  PageParts::setLine(m_error, m_store->persistenceError());
  PageParts::setLine(m_keptAsideLine,
                     PageParts::keptAsideNotice(QStringLiteral("Geçmiş dosyası"), m_store->keptAside()));
  PageParts::setLine(m_clearFailureLine, m_store->clearFailure());
  m_empty->setVisible(shown.isEmpty());
  m_list->setEntries(shown);
}

// Paints the page background from the current theme behind the scrolling column.
void HistoryView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::colors(m_theme.get()).background);
}
