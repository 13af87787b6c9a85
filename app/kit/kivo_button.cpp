/*
 * Draws a borderless button whose fill, opacity and scale ease toward a target worked out from its
 * enabled, pressed and hover state. Each change of state (press, release, enter, leave, enable)
 * calls refresh(), which takes targetFeedback() and hands it to m_animation; every animation step
 * calls update(), and paintEvent() reads the animation's current values rather than the state
 * itself. Sizing goes through labelSize() and measuredLabel(), which subclasses can change along
 * with paintLabel().
 */
#include "kit/kivo_button.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "kit/focus_ring.h"
#include "kit/interaction_cursor.h"
#include "kit/key_activation.h"
#include "kit/kit_fonts.h"
#include "kit/kit_symbols.h"
#include "kit/palette.h"

namespace {
constexpr double kCornerRadius = 6;
}  // namespace

// Pressed wins over hovered, and a disabled button gets the rest values whatever else holds; for
// example enabled, pressed and hovered with reduce motion on gives fill 0.12, opacity 0.75, scale
// 1.
KivoButton::Feedback KivoButton::feedback(bool enabled, bool pressed, bool hovered, bool reduceMotion) {
  Feedback result;
  if (enabled && pressed) {
    result.fill = 0.12;
    result.opacity = 0.75;
    result.scale = reduceMotion ? 1 : 0.98;
  } else if (enabled && hovered) {
    result.fill = 0.065;
  }
  return result;
}

// The animation starts at rest (fill 0, opacity 1, scale 1, and a fourth slot that refresh() also
// keeps at 0) and repaints on every step; the ring reads m_theme, which is declared and so set
// before it.
KivoButton::KivoButton(std::shared_ptr<KitTheme> theme, QWidget* parent)
    : QAbstractButton(parent),
      m_theme(std::move(theme)),
      m_font(KitFonts::system(12)),
      m_animation({0, 1, 1, 0}, [this] { update(); }),
      m_focusRing(FocusRing::attach(this, m_theme, kCornerRadius)) {
  setAttribute(Qt::WA_Hover);
  KeyActivation::install(*this);
  InteractionCursor::handCursor(this);
  // Press and release reach the button through these signals, not through an event handler here,
  // so each one re-aims the animation.
  connect(this, &QAbstractButton::pressed, this, &KivoButton::refresh);
  connect(this, &QAbstractButton::released, this, &KivoButton::refresh);
  if (m_theme) {
    auto* theme = m_theme.get();
    connect(theme, &KitTheme::schemeChanged, this, qOverload<>(&QWidget::update));
    connect(theme, &KitTheme::accentChanged, this, qOverload<>(&QWidget::update));
  }
}

void KivoButton::setSymbol(const QString& name, double points) {
  m_symbol = name;
  m_symbolPoints = points;
  updateGeometry();
  update();
}

void KivoButton::setPadding(const QMargins& padding) {
  m_padding = padding;
  updateGeometry();
}

void KivoButton::setForeground(const std::optional<QColor>& color) {
  m_foreground = color;
  update();
}

void KivoButton::setLabelFont(const QFont& font) {
  m_font = font;
  updateGeometry();
}

void KivoButton::setFrameSize(const std::optional<QSize>& size) {
  m_frameSize = size;
  if (size) setFixedSize(*size);
  updateGeometry();
}

KivoButton::Feedback KivoButton::targetFeedback() const {
  return feedback(isEnabled(), isDown(), m_hoverInside, Motion::reduceMotion(m_theme.get()));
}

// Example: the palette's ink drawn on a disabled button becomes that ink at alpha 0.35, with
// feedback already at rest.
QColor KivoButton::foreground() const {
  const QColor color = m_foreground ? *m_foreground : Palette::colors(m_theme.get()).ink;
  return isEnabled() ? color : Palette::withOpacity(color, kDisabledLabelOpacity);
}

QSize KivoButton::labelSize() const {
  return measuredLabel(m_font, m_symbol.isEmpty() ? 0 : m_symbolPoints, text());
}

// Example: a 13-pt symbol and a text 40 wide and 16 high give 13 + 6 + 40 = 59 by max(13, 16) =
// 16; a symbol alone gives 13 by 13, and neither gives 0 by 0. A fractional size rounds up, so
// 12.5 counts as 13.
QSize KivoButton::measuredLabel(const QFont& font, double symbolPoints, const QString& text, int slack) {
  QFontMetrics metrics(font);
  int width = int(std::ceil(symbolPoints));
  int height = width;
  if (!text.isEmpty()) {
    if (width) width += int(kSymbolGap);
    width += metrics.horizontalAdvance(text) + slack;
    height = std::max(height, metrics.height());
  }
  return QSize(width, height);
}

// A fixed frame size wins outright; otherwise the label plus padding, so an 11-pt symbol with 5 on
// each side asks for 21 by 21.
QSize KivoButton::sizeHint() const {
  if (m_frameSize) return *m_frameSize;
  QSize label = labelSize();
  return QSize(label.width() + m_padding.left() + m_padding.right(),
               label.height() + m_padding.top() + m_padding.bottom());
}

// A label with text starts at the rect's left edge, while a symbol alone is centred across it
// using labelSize(). The symbol sits in a square of its own size centred vertically, and the text
// gets the rest of the rect after the symbol and the gap.
void KivoButton::paintLabel(QPainter& painter, const QRectF& rect) {
  QColor color = foreground();
  double x = rect.left();
  QSize label = labelSize();
  if (text().isEmpty()) x = rect.center().x() - label.width() / 2.0;
  if (!m_symbol.isEmpty()) {
    QRectF symbolRect(x, rect.center().y() - m_symbolPoints / 2, m_symbolPoints, m_symbolPoints);
    KitSymbols::paint(painter, m_symbol, symbolRect, color);
    x += m_symbolPoints + kSymbolGap;
  }
  if (!text().isEmpty()) {
    painter.setFont(m_font);
    painter.setPen(color);
    painter.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  }
}

// The slots of now are fill, opacity and scale in the order refresh() passes them. Scaling about
// the centre needs the translate, scale, translate back steps, and the opacity covers fill and
// label alike; a zero fill is skipped, so a resting button paints only its label.
void KivoButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& now = m_animation.current();
  QRectF frame = rect();
  QPointF centre = frame.center();
  painter.translate(centre);
  painter.scale(now[2], now[2]);
  painter.translate(-centre);
  painter.setOpacity(now[1]);
  if (now[0] > 0) {
    QPainterPath fill;
    fill.addRoundedRect(frame, kCornerRadius, kCornerRadius);
    painter.fillPath(fill, Palette::withOpacity(Palette::colors(m_theme.get()).primary, now[0]));
  }
  paintLabel(painter, frame.marginsRemoved(QMarginsF(m_padding)));
}

// Hover is recorded only while enabled, so the pointer over a disabled button shows no fill, and
// enabling the button under a still pointer turns no hover on until it leaves and comes back.
void KivoButton::enterEvent(QEnterEvent* event) {
  m_hoverInside = isEnabled();
  refresh();
  QAbstractButton::enterEvent(event);
}

void KivoButton::leaveEvent(QEvent* event) {
  m_hoverInside = false;
  refresh();
  QAbstractButton::leaveEvent(event);
}

// Disabling clears hover before re-aiming, so the target returns to rest; enabling re-aims as
// well.
void KivoButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    if (!isEnabled()) m_hoverInside = false;
    refresh();
  }
  QAbstractButton::changeEvent(event);
}

void KivoButton::refresh() {
  Feedback target = targetFeedback();
  // The reduce-motion flag is passed on each move so the change applies at once instead of easing.
  m_animation.moveTo({target.fill, target.opacity, target.scale, 0}, Motion::reduceMotion(m_theme.get()));
}
