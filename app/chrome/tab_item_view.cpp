/*
 * Draws and drives the tab strip's cells. A TabItemView paints its background, divider, icon and
 * elided title from state the strip pushes in through present, setTheme, setLifted and setOpacity.
 * It turns mouse, key and wheel input into signals tagged with its id, and slides its geometry
 * with a QVariantAnimation of its own. Its child TabCloseButton reads the cell's opacity and theme
 * while painting, so changes on the cell repaint the button too. The first cell built registers an
 * accessibility factory that exposes every cell as a page tab. TabDropMarker is a click-through
 * bar filled with the desktop's highlight colour.
 */
#include "chrome/tab_item_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMetaMethod>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "base/display_text.h"
#include "chrome/tab_strip_geometry.h"
#include "kit/kit_fonts.h"
#include "kit/kit_symbols.h"
#include "kit/kit_theme.h"
#include "kit/kivo_symbol.h"
#include "kit/palette.h"

namespace {

// The platform's third text colour: the secondary one made fainter.
constexpr double kTertiaryOpacity = 0.55;

const QString& selectedValue() {
  static const QString text = QStringLiteral("Seçili sekme");
  return text;
}

const QString& unselectedValue() {
  static const QString text = QStringLiteral("Sekme");
  return text;
}

// Walks up from the widget to the nearest TabItemView and uses that cell's theme. A widget outside
// any cell gets the palette for a null theme. This lets the close button match its cell's scheme
// without holding a theme of its own.
const PaletteColors& colorsOf(const QWidget* widget) {
  for (const QWidget* walk = widget; walk; walk = walk->parentWidget()) {
    if (auto* cell = qobject_cast<const TabItemView*>(walk)) return Palette::colors(cell->theme().get());
  }
  return Palette::colors(static_cast<const KitTheme*>(nullptr));
}

// What assistive clients see of a cell: a page tab named by its title, its
// value telling whether it is the selected one, and a press action that
// selects it. The action is offered only while the cell's strip exists.
class TabItemAccessible : public QAccessibleWidget {
public:
  explicit TabItemAccessible(TabItemView* cell) : QAccessibleWidget(cell, QAccessible::PageTab) {}

  // Returns empty text for every kind once the object no longer casts to a cell, so a stale
  // interface reports nothing.
  QString text(QAccessible::Text kind) const override {
    const TabItemView* view = cell();
    if (!view) return {};
    switch (kind) {
      case QAccessible::Name:
        return view->title();
      case QAccessible::Value:
        return view->isSelected() ? selectedValue() : unselectedValue();
      default:
        return QAccessibleWidget::text(kind);
    }
  }

  // Adds selectable, and the cell's current selection, on top of the base widget state. Without a
  // cell the base state is returned as it is.
  QAccessible::State state() const override {
    QAccessible::State result = QAccessibleWidget::state();
    if (const TabItemView* view = cell()) {
      result.selectable = true;
      result.selected = view->isSelected();
    }
    return result;
  }

  QStringList actionNames() const override {
    const TabItemView* view = cell();
    if (!view || !view->canBePressed()) return {};
    return {QAccessibleActionInterface::pressAction()};
  }

  // Ignores every action name but press. accessibilityPress refuses again when nothing listens, so
  // a press action listed earlier does nothing if the strip has since gone.
  void doAction(const QString& name) override {
    if (name != QAccessibleActionInterface::pressAction()) return;
    if (TabItemView* view = cell()) view->accessibilityPress();
  }

private:
  TabItemView* cell() const { return qobject_cast<TabItemView*>(object()); }
};

// Returning null for anything that is not a TabItemView widget leaves those objects to the other
// installed factories.
QAccessibleInterface* tabItemAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("TabItemView") && object && object->isWidgetType()) {
    if (auto* cell = qobject_cast<TabItemView*>(object)) return new TabItemAccessible(cell);
  }
  return nullptr;
}

void installAccessibleFactory() {
  // The function-local static runs the lambda once per process, however many cells call this, so
  // the factory is registered only once.
  static const bool installed = [] {
    QAccessible::installFactory(tabItemAccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace

TabCloseButton::TabCloseButton(QWidget* parent) : QAbstractButton(parent) {
  setAttribute(Qt::WA_Hover);
  // NoFocus leaves keyboard focus with the cell, whose key handler does the selecting.
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(int(TabStripGeometry::kCloseSide), int(TabStripGeometry::kCloseSide));
  setToolTip(QStringLiteral("Sekmeyi kapat"));
  setAccessibleName(QStringLiteral("Sekmeyi kapat"));
  setCursor(Qt::PointingHandCursor);
}

void TabCloseButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Fades the button together with its cell, for example while the cell is dragged outside its
  // strip.
  if (auto* cell = qobject_cast<const TabItemView*>(parentWidget())) painter.setOpacity(cell->opacity());
  const PaletteColors& colors = colorsOf(this);
  // Pressed wins over hovered: 0.14 of the ink colour while down, 0.08 under the pointer, and no
  // circle otherwise. The circle is inset 3 px on every side.
  const double fill = isDown() ? 0.14 : m_hovered ? 0.08 : 0;
  if (fill > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::withOpacity(colors.ink, fill));
    painter.drawEllipse(QRectF(rect()).adjusted(3, 3, -3, -3));
  }
  const bool strong = isDown() || m_hovered;
  // The cross is full ink while hovered or pressed, else the muted colour at tertiary strength.
  // Its arms run 2.5 px each way from the centre, a 5 by 5 px cross.
  const QColor cross = strong ? colors.ink : Palette::withOpacity(colors.muted, kTertiaryOpacity);
  painter.setPen(QPen(cross, 1.1, Qt::SolidLine, Qt::RoundCap));
  const QPointF mid = QRectF(rect()).center();
  painter.drawLine(mid + QPointF(-2.5, -2.5), mid + QPointF(2.5, 2.5));
  painter.drawLine(mid + QPointF(-2.5, 2.5), mid + QPointF(2.5, -2.5));
}

void TabCloseButton::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void TabCloseButton::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

TabItemView::TabItemView(const QUuid& id, std::shared_ptr<KitTheme> theme, QWidget* parent)
    : QWidget(parent),
      m_id(id),
      m_theme(std::move(theme)),
      m_accent(Palette::accent(m_theme.get())),
      m_close(new TabCloseButton(this)),
      m_slide(new QVariantAnimation(this)) {
  // Every cell calls this, but only the first call installs the factory.
  installAccessibleFactory();
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::ClickFocus);
  refreshCursor();
  m_slide->setDuration(TabStripGeometry::kAnimationMilliseconds);
  m_slide->setEasingCurve(TabStripGeometry::slideCurve());
  // Each animation step sets the geometry directly, so a slide moves the cell without any layout.
  connect(m_slide, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setGeometry(value.toRect()); });
  // The strip may drop this cell while the click is still being delivered;
  // it only hides it then and deletes it later, so reading the id is safe.
  connect(m_close, &QAbstractButton::clicked, this, &TabItemView::closeTab);
  // Places the close control for the initial width; resizeEvent moves it again on every resize.
  m_close->move(TabStripGeometry::closeOrigin(width()).toPoint());
}

TabItemView::~TabItemView() = default;

void TabItemView::present(const QString& title, bool isSettings, bool selected, bool showsSeparator,
                          const QColor& accent) {
  // Compares the one-line form with m_title, so only a change that shows counts as a rename.
  const QString shown = DisplayText::oneLine(title);
  const bool renamed = shown != m_title;
  const bool reselected = selected != m_selected;
  m_title = shown;
  m_isSettings = isSettings;
  m_selected = selected;
  m_showsSeparator = showsSeparator;
  m_accent = accent;
  // Repaints on every call. The accessibility events below fire only for a real rename or a flip
  // of the selection. The state event flags only `selected` as changed.
  update();
  if (renamed) {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
  if (reselected) {
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
}

void TabItemView::setTheme(std::shared_ptr<KitTheme> theme) {
  m_theme = std::move(theme);
  update();
  m_close->update();
}

void TabItemView::setLifted(bool lifted) {
  // An unchanged value returns early, so the cursor is not reset and the cell is not repainted.
  if (m_lifted == lifted) return;
  m_lifted = lifted;
  refreshCursor();
  update();
}

void TabItemView::setOpacity(double opacity) {
  if (m_opacity == opacity) return;
  m_opacity = opacity;
  update();
  // The close button paints with the cell's opacity, so it must repaint as well.
  m_close->update();
}

void TabItemView::refreshCursor() { setCursor(m_lifted ? Qt::ClosedHandCursor : Qt::PointingHandCursor); }

void TabItemView::moveTo(const QRect& frame, bool animated) {
  // A first placement always jumps, so a new cell never slides in from its default position.
  if (!animated || !m_placed) {
    m_slide->stop();
    m_placed = true;
    setGeometry(frame);
    return;
  }
  // A running slide that already heads for this frame is left alone, so repeated layouts don't
  // restart it from the middle.
  if (m_slide->state() == QAbstractAnimation::Running && m_slide->endValue().toRect() == frame) return;
  m_slide->stop();
  // A cell already at the frame only stops; otherwise the slide restarts from wherever the cell is
  // now.
  if (geometry() == frame) return;
  m_slide->setStartValue(geometry());
  m_slide->setEndValue(frame);
  m_slide->start();
}

// Lets the strip lay out against where a sliding cell will end up, not its mid-slide frame.
QRect TabItemView::targetFrame() const { return isSliding() ? m_slide->endValue().toRect() : geometry(); }

bool TabItemView::isSliding() const { return m_slide->state() == QAbstractAnimation::Running; }

bool TabItemView::canBePressed() const {
  // True while any receiver is connected to selectRequested. This also decides whether assistive
  // clients see a press action.
  return isSignalConnected(QMetaMethod::fromSignal(&TabItemView::selectRequested));
}

bool TabItemView::accessibilityPress() {
  if (!canBePressed()) return false;
  Q_EMIT selectRequested(m_id);
  return true;
}

void TabItemView::closeTab() { Q_EMIT closeRequested(m_id); }

void TabItemView::resizeEvent(QResizeEvent* event) {
  // Keeps the close control at closeOrigin for the new width.
  m_close->move(TabStripGeometry::closeOrigin(width()).toPoint());
  QWidget::resizeEvent(event);
}

void TabItemView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The opacity applies to everything painted below. The backgrounds take priority in order:
  // lifted, then selected, then hovered.
  painter.setOpacity(m_opacity);
  const PaletteColors& colors = Palette::colors(m_theme.get());
  const double w = width();
  const double h = height();

  // The background: the raised card while dragged; the selected tab
  // standing on the toolbar, with rounded shoulders and feet that flare out
  // to the cell's full width; the light pill under the pointer.
  if (m_lifted) {
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    painter.fillPath(card, colors.surface);
    painter.strokePath(card, QPen(Palette::withOpacity(m_accent, 0.4), 1));
  } else if (m_selected) {
    QPainterPath shape;
    // Starting at the bottom-left corner, the foot curves up to x=5 at h-5. The side then rises to
    // y=9, and the shoulder rounds to x=14 on the top edge. The right half mirrors this, so the
    // top spans 14 to w-14 and the feet meet the bottom at 0 and w.
    shape.moveTo(0, h);
    shape.cubicTo(3, h, 5, h - 2, 5, h - 5);
    shape.lineTo(5, 9);
    shape.cubicTo(5, 4, 9, 0, 14, 0);
    shape.lineTo(w - 14, 0);
    shape.cubicTo(w - 9, 0, w - 5, 4, w - 5, 9);
    shape.lineTo(w - 5, h - 5);
    shape.cubicTo(w - 5, h - 2, w - 3, h, w, h);
    shape.closeSubpath();
    painter.fillPath(shape, colors.surface);
  } else if (m_hovered) {
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 7, 7);
    painter.fillPath(pill, Palette::withOpacity(colors.ink, 0.055));
  }

  // The divider at the right edge.
  if (m_showsSeparator && !m_hovered && !m_lifted) {
    // Skipped while hovered or lifted, where the pill or card already marks the cell. The bar is
    // 0.5 px wide and 12 px tall from y=10, at the very right edge.
    QPainterPath separator;
    separator.addRoundedRect(QRectF(w - 0.5, 10, 0.5, 12), 0.25, 0.25);
    painter.fillPath(separator, colors.line);
  }

  // The icon: a gear for the settings page, the product tile otherwise.
  const QRectF icon(14, 9, 14, 14);
  if (m_isSettings) {
    // The gear is inset 1 px in the 14 px icon box. It takes the accent colour only on the
    // selected tab.
    KitSymbols::paint(painter, QStringLiteral("gearshape"), icon.adjusted(1, 1, -1, -1),
                      m_selected ? m_accent : colors.muted);
  } else {
    QPainterPath tile;
    tile.addRoundedRect(icon, 4, 4);
    painter.fillPath(tile, Palette::withOpacity(m_accent, m_selected ? 0.16 : 0.09));
    painter.save();
    QPainterPath glyph = KivoSymbol::path(icon);
    // Winding fill makes overlapping subpaths of the glyph fill solid instead of cancelling out as
    // holes.
    glyph.setFillRule(Qt::WindingFill);
    painter.fillPath(glyph, m_accent);
    painter.restore();
  }

  // The title, cut with an ellipsis where its area ends.
  const QFont font = KitFonts::system(11, m_selected ? QFont::Medium : QFont::Normal);
  // The title starts at x=36, right of the icon's 14..28, and stops 34 px before the right edge.
  // The width is clamped at 0: a 100 px cell gives 30 px of text, and a 60 px cell gives none.
  const QRectF titleRect(36, 8, std::max(w - 70, 0.0), 17);
  painter.setFont(font);
  painter.setPen(m_selected ? colors.ink : colors.muted);
  const QString shown = QFontMetrics(font).elidedText(m_title, Qt::ElideRight, int(std::floor(titleRect.width())));
  painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void TabItemView::mousePressEvent(QMouseEvent* event) {
  // Every press on a tab is the tab's: none reaches the window's drag area.
  event->accept();
  // A middle click closes the tab, as its close control does; it counts
  // only while no other button is held.
  if (event->button() == Qt::MiddleButton) m_middlePressed = event->buttons() == Qt::MiddleButton;
  // Only left presses go to the strip. A left press also clears any pending middle click, so
  // releasing the middle button afterwards does not close.
  if (event->button() != Qt::LeftButton) return;
  m_middlePressed = false;
  Q_EMIT pressed(m_id, event);
}

void TabItemView::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  // Moves without the left button held are swallowed but not reported.
  if (!(event->buttons() & Qt::LeftButton)) return;
  Q_EMIT dragged(m_id, event);
}

void TabItemView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::MiddleButton) {
    // A middle click counts only if it went down alone and comes up inside the cell. The flag
    // clears either way.
    const bool click = m_middlePressed && rect().contains(event->position().toPoint());
    m_middlePressed = false;
    // The strip may drop this cell now; it is only hidden and deleted later.
    if (click) closeTab();
    return;
  }
  // Releases of other buttons are accepted and dropped.
  if (event->button() != Qt::LeftButton) return;
  Q_EMIT released(m_id, event);
}

void TabItemView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape) {
    Q_EMIT cancelRequested();
    return;
  }
  // Masking out the keypad modifier lets keypad Enter count, while any other modifier turns the
  // key over to the base class.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    Q_EMIT selectRequested(m_id);
    return;
  }
  QWidget::keyPressEvent(event);
}

void TabItemView::wheelEvent(QWheelEvent* event) {
  // Marked ignored before emitting. A listener that accepts the event ends its propagation;
  // otherwise Qt passes it on to the parent.
  event->ignore();
  Q_EMIT wheelTurned(event);
}

void TabItemView::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  update();
  QWidget::enterEvent(event);
}

void TabItemView::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QWidget::leaveEvent(event);
}

TabDropMarker::TabDropMarker(QWidget* parent) : QWidget(parent) {
  // Starts hidden and click-through; the strip decides where and when to show it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
}

void TabDropMarker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath bar;
  bar.addRoundedRect(QRectF(rect()), 1.5, 1.5);
  // The desktop's own accent, not the browser's: the bar is the system's
  // sign for a drop position.
  painter.fillPath(bar, QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight));
}
