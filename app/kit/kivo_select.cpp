/*
 * Implements a drop-down button and the option list it opens in a popup. KivoSelect keeps the
 * options and the selected value, and paints the current label, an outline and a chevron. Each
 * time the popup opens, KivoSelect's factory builds a fresh KivoSelectOptions from those two
 * values, so a later setOptions shows only at the next opening. The list keeps one highlighted
 * index, and its SelectRow buttons read it through a callback. Picking goes back through the
 * factory's callback into setSelection and then setOpen(false). Both classes refuse an empty list,
 * because the arrow keys step the highlight modulo its size.
 */
#include "kit/kivo_select.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "kit/focus_ring.h"
#include "kit/kit_fonts.h"
#include "kit/kit_symbols.h"
#include "kit/kivo_popup.h"
#include "kit/palette.h"
#include "platform/check.h"

namespace {

// Corner radius of the button, shared by its fill, its outline and the focus ring.
constexpr double kButtonRadius = 10;
constexpr int kButtonInset = 13;
// Side of the chevron's square; labelSize and paintLabel both reserve this width plus kLabelGap.
constexpr int kChevronPoints = 10;
constexpr int kLabelGap = 16;

// One option of the list: its label, a checkmark when selected, and the
// accent highlight when it is the keyboard's row.
class SelectRow : public KivoButton {
public:
  // The row keeps no highlight state of its own: `highlighted` asks the list whether this row's
  // index is the current one, and `hovered` moves that index here.
  SelectRow(const KivoSelectOption& option, bool selected, std::function<bool()> highlighted,
            std::function<void()> hovered, std::shared_ptr<KitTheme> theme, QWidget* parent)
      : KivoButton(std::move(theme), parent),
        m_selected(selected),
        m_highlighted(std::move(highlighted)),
        m_hovered(std::move(hovered)) {
    setText(option.label);
    setLabelFont(KitFonts::system(12));
    setPadding(QMargins(11, 11, 11, 11));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The list takes the keys and moves its highlight; the rows stay out of
    // the Tab chain.
    setFocusPolicy(Qt::NoFocus);
  }
  bool selected() const { return m_selected; }

protected:
  void paintLabel(QPainter& painter, const QRectF& rect) override {
    QColor accent = Palette::accent(theme().get());
    if (m_highlighted()) {
      QPainterPath background;
      background.addRoundedRect(QRectF(this->rect()), 8, 8);
      painter.fillPath(background, Palette::withOpacity(accent, 0.12));
    }
    painter.setFont(KitFonts::system(12));
    painter.setPen(foreground());
    // The 18 points held back on the right take the 12-point checkmark and a 6-point gap, so long
    // labels never run under it.
    painter.drawText(rect.adjusted(0, 0, -18, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (m_selected)
      KitSymbols::paint(painter, QStringLiteral("checkmark"), QRectF(rect.right() - 12, rect.center().y() - 6, 12, 12),
                        accent);
  }
  void enterEvent(QEnterEvent* event) override {
    // Hovering moves the keyboard's highlight, so Return after a hover picks the hovered row.
    m_hovered();
    KivoButton::enterEvent(event);
  }

private:
  bool m_selected;
  std::function<bool()> m_highlighted;
  std::function<void()> m_hovered;
};

}  // namespace

KivoSelectOptions::KivoSelectOptions(QList<KivoSelectOption> options, qint64 selection,
                                     std::function<void(qint64)> pick, std::function<void()> close,
                                     std::shared_ptr<KitTheme> theme, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_selection(selection),
      m_pick(std::move(pick)),
      m_close(std::move(close)),
      m_theme(std::move(theme)) {
  // The keyboard's wrapping highlight counts modulo the number of options.
  KIVO_CHECK(!m_options.isEmpty());
  setFixedWidth(kWidth);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(7, 7, 7, 7);
  column->setSpacing(4);
  // The first option with the selected value starts highlighted.
  for (int i = 0; i < m_options.size(); ++i) {
    // If nothing matches, m_highlighted keeps its default of 0, so the first row starts
    // highlighted.
    if (m_options[i].value == selection) {
      m_highlighted = i;
      break;
    }
  }
  for (int i = 0; i < m_options.size(); ++i) {
    // The callbacks capture the row's index by value, so each row compares its own i against the
    // list's one m_highlighted.
    auto* row = new SelectRow(
        m_options[i], m_options[i].value == selection, [this, i] { return m_highlighted == i; },
        [this, i] { setHighlighted(i); }, m_theme, this);
    // Copying the value out lets the click handler work without holding the option's index.
    qint64 value = m_options[i].value;
    connect(row, &QAbstractButton::clicked, this, [this, value] { m_pick(value); });
    column->addWidget(row);
    m_rows.append(row);
  }
}

void KivoSelectOptions::setHighlighted(int index) {
  m_highlighted = index;
  // All rows repaint, because the row that lost the highlight must clear its background as well.
  for (auto* row : m_rows) row->update();
}

void KivoSelectOptions::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Taking focus as soon as the list is shown sends the arrows, Return and Escape to keyPressEvent
  // without a click first.
  setFocus(Qt::PopupFocusReason);
}

void KivoSelectOptions::keyPressEvent(QKeyEvent* event) {
  const int count = int(m_options.size());
  switch (event->key()) {
    case Qt::Key_Down:
      // With 4 options, Down from index 3 gives (3 + 1) % 4 = 0, which wraps to the top.
      setHighlighted((m_highlighted + 1) % count);
      break;
    case Qt::Key_Up:
      // Adding count before subtracting keeps the operand non-negative: Up from 0 with 4 options
      // gives (0 + 4 - 1) % 4 = 3.
      setHighlighted((m_highlighted + count - 1) % count);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      m_pick(m_options[m_highlighted].value);
      break;
    case Qt::Key_Escape:
      m_close();
      break;
    default:
      // Unhandled keys such as Left go to the base class and skip the accept below.
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

KivoSelect::KivoSelect(const QString& title, QList<KivoSelectOption> options, qint64 selection,
                       std::shared_ptr<KitTheme> theme, QWidget* parent)
    : KivoButton(theme, parent), m_title(title), m_options(std::move(options)), m_selection(selection) {
  // An empty list could open a list with no row to highlight or pick.
  KIVO_CHECK(!m_options.isEmpty());
  setLabelFont(KitFonts::system(12, QFont::Medium));
  setPadding(QMargins(kButtonInset, 0, kButtonInset, 0));
  setAccessibleName(title);
  setAccessibleDescription(accessibleValue());
  focusRing()->setRadius(kButtonRadius);
  // The factory reads m_options and m_selection when the popup opens, not now, so each opening
  // reflects the latest setOptions and setSelection.
  m_popup = new KivoPopup(
      this,
      [this] {
        return new KivoSelectOptions(
            m_options, m_selection,
            [this](qint64 value) {
              // The selection is set before the popup closes, so selectionChanged fires while the
              // list still exists.
              setSelection(value);
              setOpen(false);
            },
            [this] { setOpen(false); }, this->theme());
      },
      theme);
  connect(this, &QAbstractButton::clicked, this, [this] { setOpen(!isOpen()); });
  // The outline colour and the chevron's direction depend on isOpen(), so the button repaints on
  // every change in the popup's state.
  connect(m_popup, &KivoPopup::presentedChanged, this, qOverload<>(&QWidget::update));
}

void KivoSelect::setOptions(QList<KivoSelectOption> options) {
  KIVO_CHECK(!options.isEmpty());
  m_options = std::move(options);
  updateGeometry();
  update();
}

void KivoSelect::setSelection(qint64 value) {
  // No comparison with the old value: setting the same value again still emits selectionChanged.
  m_selection = value;
  setAccessibleDescription(accessibleValue());
  // The label's width can change with the selection, so the size hint is recomputed.
  updateGeometry();
  update();
  Q_EMIT selectionChanged(value);
}

QString KivoSelect::currentLabel() const {
  for (const auto& option : m_options)
    if (option.value == m_selection) return option.label;
  // A selection that matches no option shows the title in its place. Duplicate values resolve to
  // the first match.
  return m_title;
}

QString KivoSelect::accessibleValue() const {
  for (const auto& option : m_options)
    if (option.value == m_selection) return option.label;
  return {};
}

// The open state lives only in the popup, so clicks, keys and the popup's own closing all agree on
// it.
bool KivoSelect::isOpen() const { return m_popup->isPresented(); }

void KivoSelect::setOpen(bool open) {
  m_popup->setPresented(open);
  update();
}

void KivoSelect::keyPressEvent(QKeyEvent* event) {
  // The keypad modifier is masked out so the arrows on the number pad count as plain, while
  // Shift+Down or Ctrl+Up go to the base class.
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)) {
    // The list, once open, takes the arrows and moves its highlight.
    if (!isOpen() && !event->isAutoRepeat()) setOpen(true);
    event->accept();
    return;
  }
  KivoButton::keyPressEvent(event);
}

QSize KivoSelect::labelSize() const {
  QFontMetrics metrics(KitFonts::system(12, QFont::Medium));
  // Width is the label's advance plus the gap and the chevron; height is fixed at kHeight (38).
  return QSize(metrics.horizontalAdvance(currentLabel()) + kLabelGap + kChevronPoints, kHeight);
}

void KivoSelect::paintLabel(QPainter& painter, const QRectF& rect) {
  const PaletteColors& colors = Palette::colors(theme().get());
  QRectF frame = this->rect();
  QPainterPath shape;
  shape.addRoundedRect(frame, kButtonRadius, kButtonRadius);
  painter.fillPath(shape, colors.chrome);
  QPainterPath outline;
  // Insetting by half a point puts the 1-point stroke on whole pixels inside the frame rather than
  // half outside it.
  outline.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), kButtonRadius, kButtonRadius);
  painter.strokePath(outline, QPen(isOpen() ? Palette::accent(theme().get()) : colors.line, 1));
  painter.setFont(KitFonts::system(12, QFont::Medium));
  painter.setPen(colors.ink);
  painter.drawText(rect.adjusted(0, 0, -(kLabelGap + kChevronPoints), 0), Qt::AlignLeft | Qt::AlignVCenter,
                   currentLabel());
  // The chevron turns upside down while the list is open.
  QRectF chevron(rect.right() - kChevronPoints, rect.center().y() - kChevronPoints / 2.0, kChevronPoints, kChevronPoints);
  painter.save();
  if (isOpen()) {
    // The rotation turns about the chevron's centre, so the flipped symbol stays in the same
    // square.
    painter.translate(chevron.center());
    painter.rotate(180);
    painter.translate(-chevron.center());
  }
  KitSymbols::paint(painter, QStringLiteral("chevron.down"), chevron, colors.ink);
  painter.restore();
}
