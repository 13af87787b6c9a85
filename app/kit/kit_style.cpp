#include "kit/kit_style.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOptionMenuItem>
#include <QToolTip>
#include <QWidget>

#include "kit/kit_fonts.h"
#include "kit/palette.h"

namespace {

// The size of tooltip texts, in points; menus and the bar use
// KitStyle::kTextPoints.
constexpr double kToolTipPoints = 11;
// Room around a tip's text inside its edge, on every side.
constexpr int kToolTipPadding = 4;
// The accent's tint under a highlighted title or item, as under the popover
// menus' highlighted rows, and the rounding of that tint.
constexpr double kHighlightOpacity = 0.12;
constexpr double kHighlightRadius = 6;

// The opaque card of a top-level part: the surface inside a one-pixel edge.
void paintCard(QPainter* painter, const QRect& rect, const KitTheme* theme) {
  painter->save();
  painter->fillRect(rect, Palette::colors(theme).surface);
  painter->setPen(QPen(Palette::edge(), 1));
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
  painter->restore();
}

// The bar's ground: the tab row's colour, so the revealed bar reads as part
// of the window's top.
void paintBarGround(QPainter* painter, const QRect& rect, const KitTheme* theme) {
  const PaletteColors& colors = Palette::colors(theme);
  painter->fillRect(rect, colors.background);
  painter->fillRect(rect, colors.chrome);
}

void paintHighlight(QPainter* painter, const QRectF& rect, const KitTheme* theme) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(Palette::withOpacity(Palette::accent(theme), kHighlightOpacity));
  painter->drawRoundedRect(rect, kHighlightRadius, kHighlightRadius);
  painter->restore();
}

// Gives every tooltip the kit's look: the tip is a new widget each time Qt
// shows one, so it is caught as it is polished, before it measures itself
// with its style.
// Follows one theme: apply() runs when the theme is given and again
// whenever its scheme or accent changes.
class ThemeFollower : public QObject {
public:
  using QObject::QObject;

  void follow(std::shared_ptr<KitTheme> theme) {
    for (const QMetaObject::Connection& connection : std::as_const(m_connections)) disconnect(connection);
    m_connections.clear();
    m_theme = std::move(theme);
    if (m_theme) {
      m_connections.append(connect(m_theme.get(), &KitTheme::schemeChanged, this, [this] { apply(); }));
      m_connections.append(connect(m_theme.get(), &KitTheme::accentChanged, this, [this] { apply(); }));
    }
    apply();
  }

protected:
  const std::shared_ptr<KitTheme>& theme() const { return m_theme; }
  virtual void apply() = 0;

private:
  std::shared_ptr<KitTheme> m_theme;
  QList<QMetaObject::Connection> m_connections;
};

class ToolTipStyler : public ThemeFollower {
public:
  explicit ToolTipStyler(QObject* parent) : ThemeFollower(parent), m_style(new KitStyle(nullptr)) {
    m_style->setParent(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish && watched->inherits("QTipLabel"))
      static_cast<QWidget*>(watched)->setStyle(m_style);
    return false;
  }

private:
  // Qt hands a new tip the tooltip palette and font, and passes a new
  // palette on to the tip on show.
  void apply() override {
    m_style->setTheme(theme());
    QToolTip::setPalette(KitStyle::palette(theme().get()));
    QToolTip::setFont(KitFonts::system(kToolTipPoints));
  }

  KitStyle* m_style;
};

// Gives every file panel and the windows it opens the panel palette of one
// theme, and those windows the panel font: each is caught as it is polished, before it is first shown, and is
// given the palette anew whenever the theme's scheme or accent changes.
class FilePanelStyler : public ThemeFollower {
public:
  using ThemeFollower::ThemeFollower;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Polish || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->isWindow() && inFilePanel(widget)) {
      m_windows.append(widget);
      widget->setPalette(KitStyle::filePanelPalette(theme().get()));
      // The windows a panel opens take its font here; the panel itself is
      // polished while Qt builds it and sizes it by the font it has then,
      // so its own font is set by whoever shows it, once it is built.
      if (!qobject_cast<QFileDialog*>(widget)) widget->setFont(KitStyle::filePanelFont());
    }
    return false;
  }

private:
  // A window is the panel itself, or one it opened: a window's palette
  // does not pass on to the windows it opens.
  static bool inFilePanel(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget()) {
      if (qobject_cast<const QFileDialog*>(widget)) return true;
    }
    return false;
  }

  void apply() override {
    m_windows.removeAll(nullptr);
    const QPalette palette = KitStyle::filePanelPalette(theme().get());
    for (const QPointer<QWidget>& window : std::as_const(m_windows)) window->setPalette(palette);
  }

  QList<QPointer<QWidget>> m_windows;
};

// The application's one `Styler`, made and set to watch every object the
// first time; it then follows `theme`. Nothing without an application.
template <typename Styler>
void styleWith(std::shared_ptr<KitTheme> theme) {
  static QPointer<Styler> styler;
  if (!styler) {
    if (!QCoreApplication::instance()) return;
    styler = new Styler(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(styler);
  }
  styler->follow(std::move(theme));
}

}  // namespace

KitStyle::KitStyle(std::shared_ptr<KitTheme> theme) : m_theme(std::move(theme)) {}

void KitStyle::setTheme(std::shared_ptr<KitTheme> theme) { m_theme = std::move(theme); }

namespace {

// The colours of `group` that text is drawn in: `text`, `muted` for
// placeholders, and white on the accent for a selection.
void setTextColors(QPalette& palette, QPalette::ColorGroup group, const QColor& text, const QColor& muted,
                   const KitTheme* theme) {
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
    palette.setColor(group, role, text);
  palette.setColor(group, QPalette::PlaceholderText, muted);
  palette.setColor(group, QPalette::Highlight, Palette::accent(theme));
  palette.setColor(group, QPalette::HighlightedText, Qt::white);
}

}  // namespace

QPalette KitStyle::palette(const KitTheme* theme) {
  const PaletteColors& colors = Palette::colors(theme);
  const QColor ink = Palette::over(colors.ink, colors.surface);
  const QColor muted = Palette::over(colors.muted, colors.surface);
  QPalette palette;
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const QColor& text = group == QPalette::Disabled ? muted : ink;
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::ToolTipBase})
      palette.setColor(group, role, colors.surface);
    setTextColors(palette, group, text, muted, theme);
  }
  return palette;
}

void KitStyle::applyTo(QWidget* widget, std::shared_ptr<KitTheme> theme) {
  auto* style = new KitStyle(theme);
  style->setParent(widget);
  widget->setStyle(style);
  const auto apply = [widget, raw = theme.get()] {
    widget->setPalette(palette(raw));
    widget->setFont(KitFonts::system(kTextPoints));
    widget->update();
  };
  apply();
  if (theme) {
    connect(theme.get(), &KitTheme::schemeChanged, widget, apply);
    connect(theme.get(), &KitTheme::accentChanged, widget, apply);
  }
}

void KitStyle::styleToolTips(std::shared_ptr<KitTheme> theme) { styleWith<ToolTipStyler>(std::move(theme)); }

QPalette KitStyle::filePanelPalette(const KitTheme* theme) {
  const PaletteColors& colors = Palette::colors(theme);
  const QColor& window = colors.background;
  const QColor& base = colors.surface;
  const QColor button = Palette::over(colors.chrome, base);
  // The bevels and frames the style draws are worked out from the button's
  // and the window's colours.
  QPalette palette(button, window);
  const QColor ink = Palette::over(colors.ink, base);
  const QColor muted = Palette::over(colors.muted, base);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const QColor& text = group == QPalette::Disabled ? muted : ink;
    palette.setColor(group, QPalette::Window, window);
    palette.setColor(group, QPalette::Base, base);
    palette.setColor(group, QPalette::AlternateBase, Palette::over(colors.chrome, base));
    palette.setColor(group, QPalette::Button, button);
    palette.setColor(group, QPalette::ToolTipBase, base);
    setTextColors(palette, group, text, muted, theme);
    palette.setColor(group, QPalette::Link, Palette::accentText(theme));
    palette.setColor(group, QPalette::LinkVisited, Palette::accentText(theme));
  }
  return palette;
}

QFont KitStyle::filePanelFont() { return KitFonts::system(kTextPoints); }

void KitStyle::styleFilePanels(std::shared_ptr<KitTheme> theme) { styleWith<FilePanelStyler>(std::move(theme)); }

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  switch (element) {
    case PE_PanelTipLabel:
    case PE_PanelMenu:
    case PE_FrameMenu:
      paintCard(painter, option->rect, m_theme.get());
      return;
    case PE_PanelMenuBar:
      paintBarGround(painter, option->rect, m_theme.get());
      return;
    default:
      QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
}

void KitStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
  const KitTheme* theme = m_theme.get();
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  switch (element) {
    case CE_MenuBarEmptyArea:
      paintBarGround(painter, option->rect, theme);
      return;
    case CE_MenuBarItem: {
      if (!item) break;
      paintBarGround(painter, option->rect, theme);
      // The title the keyboard has reached shows as much as an open one:
      // some styles mark a title only while its menu is open.
      if ((item->state & State_Selected) && (item->state & State_Enabled))
        paintHighlight(painter, QRectF(option->rect).adjusted(0, 2, 0, -2), theme);
      const PaletteColors& colors = Palette::colors(theme);
      int alignment = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
      if (!proxy()->styleHint(SH_UnderlineShortcut, item, widget)) alignment |= Qt::TextHideMnemonic;
      painter->save();
      painter->setFont(item->font);
      painter->setPen(item->state & State_Enabled ? colors.ink : colors.muted);
      painter->drawText(option->rect, alignment, item->text);
      painter->restore();
      return;
    }
    case CE_MenuEmptyArea:
      painter->fillRect(option->rect, Palette::colors(theme).surface);
      return;
    case CE_MenuItem: {
      if (!item) break;
      if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        const QRect& rect = option->rect;
        painter->fillRect(QRectF(rect.left() + 8, rect.center().y(), rect.width() - 16, 1),
                          Palette::colors(theme).line);
        return;
      }
      if (!(item->state & State_Selected) || !(item->state & State_Enabled)) break;
      paintHighlight(painter, QRectF(option->rect).adjusted(4, 0, -4, 0), theme);
      // The desktop's style draws the text and marks of the item as if it
      // were not selected: in the ink of the palette, over the tint.
      QStyleOptionMenuItem plain(*item);
      plain.state &= ~State_Selected;
      QProxyStyle::drawControl(element, &plain, painter, widget);
      return;
    }
    default:
      break;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

int KitStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_ToolTipLabelFrameWidth:
      return kToolTipPadding;
    case PM_MenuPanelWidth:
      return 1;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

int KitStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
  // Tips are opaque cards: a translucent window shows black where nothing
  // composites.
  if (hint == SH_ToolTipLabel_Opacity) return 255;
  // A disabled item is the muted text alone, without the desktop's etched
  // copy under it, which shows as a second outline on a dark card.
  if (hint == SH_EtchDisabledText) return 0;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}
