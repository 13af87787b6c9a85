/*
 * Assembles the developer tools panel and keeps it in step with the model. The constructor stacks
 * a painted header, a divider and a QStackedWidget holding the three panes, then connects every
 * model and preference signal it observes to refresh(). refresh() is the one update path: it sets
 * the palette roles, marks the tab button that matches the model's inspector tab, refreshes that
 * pane alone and brings it to the front. The tab and close buttons only call model setters, and
 * the view follows through those signals.
 */
#include "pages/developer_tools_view.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "kit/kit_fonts.h"
#include "kit/kit_label.h"
#include "kit/kit_symbols.h"
#include "kit/palette.h"
#include "kit/preferences_theme.h"
#include "pages/console_pane.h"
#include "pages/devtools_divider.h"
#include "pages/devtools_text.h"
#include "pages/elements_pane.h"
#include "pages/network_pane.h"

namespace {

// Gap between the visible texts of adjacent header items; the spacers beside tab buttons take
// their ring room off it.
constexpr int kHeaderSpacing = 20;
constexpr int kSymbolLeading = 14;
// Side of the square frame of the close button.
constexpr int kCloseSide = 30;

// A widget that fills itself with one palette colour chosen at paint time.
class FilledBar : public QWidget {
public:
  FilledBar(std::shared_ptr<KitTheme> theme, QWidget* parent) : QWidget(parent), m_theme(std::move(theme)) {}

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The theme's chrome colour is read at each paint, so a scheme change shows on the next
    // repaint without rebuilding the bar.
    painter.fillRect(rect(), Palette::colors(m_theme.get()).chrome);
  }

private:
  std::shared_ptr<KitTheme> m_theme;
};

// The header's leading symbol in the accent colour.
class HeaderSymbol : public QWidget {
public:
  HeaderSymbol(std::shared_ptr<KitTheme> theme, QWidget* parent) : QWidget(parent), m_theme(std::move(theme)) {
    // The symbol is painted into the whole rect, so this fixed 18×15 size is the size it is drawn
    // at.
    setFixedSize(18, 15);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The accent is read at paint time, so an accent change needs only a repaint.
    KitSymbols::paint(painter, QStringLiteral("chevron.left.forwardslash.chevron.right"), QRectF(rect()),
                      Palette::accent(m_theme.get()), KitSymbols::Set::DeveloperTools);
  }

private:
  std::shared_ptr<KitTheme> m_theme;
};

}  // namespace

// ---------------------------------------------------------------------------
// DevToolsTabButton

DevToolsTabButton::DevToolsTabButton(InspectorTab tab, std::shared_ptr<BrowserPreferences> preferences,
                                     QWidget* parent)
    : KivoButton(PreferencesTheme::of(preferences), parent), m_tab(tab) {
  // The label is the tab's raw value, which the tests expect to be "Elements", "Console" and
  // "Network".
  setText(InspectorTabs::rawValue(tab));
  setToolTip(text());
  // Horizontal padding of kRingRoom widens the frame past the text on each side. Vertical padding
  // is zero because labelSize() already returns the full kHeight.
  setPadding(QMargins(kRingRoom, 0, kRingRoom, 0));
}

void DevToolsTabButton::setSelected(bool selected) {
  // Returns early when nothing changes, so refresh() can call this on every button each time
  // without relayout.
  if (m_selected == selected) return;
  m_selected = selected;
  // updateGeometry() is needed because the selected label is drawn DemiBold and can be wider,
  // which changes labelSize().
  updateGeometry();
  update();
}

QFont DevToolsTabButton::labelFont() const {
  return KitFonts::system(11, m_selected ? QFont::DemiBold : QFont::Normal);
}

QSize DevToolsTabButton::labelSize() const {
  // The width is measured in the font of the current state, plus one pixel; the height is the full
  // button height, so the accent bar is drawn at the frame's foot.
  return QSize(QFontMetrics(labelFont()).horizontalAdvance(text()) + 1, kHeight);
}

void DevToolsTabButton::paintLabel(QPainter& painter, const QRectF& rect) {
  const KitTheme* theme = this->theme().get();
  painter.setFont(labelFont());
  painter.setPen(m_selected ? Palette::accentText(theme) : Palette::colors(theme).muted);
  painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text());
  // The 2-pixel accent bar spans the label rect's width along its bottom; only a selected button
  // draws it.
  if (m_selected) painter.fillRect(QRectF(rect.left(), rect.bottom() - 2, rect.width(), 2), Palette::accent(theme));
}

// ---------------------------------------------------------------------------
// DeveloperToolsView

DeveloperToolsView::DeveloperToolsView(BrowserModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
  auto* column = new QVBoxLayout(this);
  // The panel's first point is the hairline that separates it from the page.
  column->setContentsMargins(0, 1, 0, 0);
  column->setSpacing(0);

  // 1. The header bar.
  m_header = buildHeader();
  column->addWidget(m_header);
  // 2. The divider.
  column->addWidget(new DevToolsDivider(model->preferences(), 1.0, this));
  // 3. The chosen pane, filling the rest.
  m_panes = new QStackedWidget(this);
  m_elements = new ElementsPane(model, m_panes);
  m_console = new ConsolePane(model, m_panes);
  m_network = new NetworkPane(model, m_panes);
  m_panes->addWidget(m_elements);
  m_panes->addWidget(m_console);
  m_panes->addWidget(m_network);
  // Stretch 1 makes the pane stack fill all the height below the header and the divider.
  column->addWidget(m_panes, 1);

  // Each of these signals runs a full refresh(); the Console pane's own cache decides whether its
  // rows are rebuilt.
  connect(model, &BrowserModel::tabsChanged, this, &DeveloperToolsView::refresh);
  connect(model, &BrowserModel::selectedIDChanged, this, &DeveloperToolsView::refresh);
  connect(model, &BrowserModel::inspectorTabChanged, this, &DeveloperToolsView::refresh);
  // When there are no preferences, only the model's signals drive refresh().
  if (const auto& preferences = model->preferences()) {
    BrowserPreferences* observed = preferences.get();
    connect(observed, &BrowserPreferences::appearanceChanged, this, &DeveloperToolsView::refresh);
    connect(observed, &BrowserPreferences::previewAppearanceChanged, this, &DeveloperToolsView::refresh);
    connect(observed, &BrowserPreferences::accentHexChanged, this, &DeveloperToolsView::refresh);
  }
  // The first refresh picks the pane and fills it before the view is shown.
  refresh();
}

// Called once, from the constructor. The bar, the symbol, the title and the close button all share
// the theme resolved here.
QWidget* DeveloperToolsView::buildHeader() {
  const std::shared_ptr<KitTheme> theme = PreferencesTheme::of(m_model->preferences());
  auto* header = new FilledBar(theme, this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(kSymbolLeading, 0, 0, 0);
  // The items stand 20 apart; a tab button's frame reaches past its text by
  // the room its focus ring takes, so the space beside a tab is that much
  // less and the texts stay 20 apart.
  row->setSpacing(0);
  constexpr int room = DevToolsTabButton::kRingRoom;

  row->addWidget(new HeaderSymbol(theme, header), 0, Qt::AlignVCenter);
  // 16 pixels of spacing plus the first button's 4 of ring room put the first tab's text 20 pixels
  // after the symbol.
  row->addSpacing(kHeaderSpacing - room);
  for (const InspectorTab tab : InspectorTabs::all()) {
    auto* button = new DevToolsTabButton(tab, m_model->preferences(), header);
    // The tab is captured by value. A click only sets the model's inspector tab; the button's
    // selected state follows from refresh().
    connect(button, &KivoButton::clicked, this, [this, tab] { m_model->setInspectorTab(tab); });
    // Between tabs the spacer is 20 − 2×4 = 12, and the two ring rooms add 8, so neighbouring
    // texts stand 20 apart.
    if (!m_tabButtons.isEmpty()) row->addSpacing(kHeaderSpacing - 2 * room);
    m_tabButtons.append(button);
    row->addWidget(button, 0, Qt::AlignVCenter);
  }
  row->addSpacing(kHeaderSpacing - room);
  row->addStretch(1);
  m_title = new KitLabel(QStringLiteral("Kivo DevTools"), KitFonts::system(10), KitLabel::Tone::Muted, theme, 0, header);
  row->addWidget(m_title, 0, Qt::AlignVCenter);
  // No spacer follows the close button, and the row's right margin is 0, so its 30-pixel frame
  // sits flush with the right edge.
  row->addSpacing(kHeaderSpacing);

  m_close = new KivoButton(theme, header);
  m_close->setSymbol(QStringLiteral("xmark"), 10);
  m_close->setFrameSize(QSize(kCloseSide, kCloseSide));
  m_close->setToolTip(QStringLiteral("Geliştirici araçlarını kapat"));
  m_close->setAccessibleName(QStringLiteral("Geliştirici araçlarını kapat"));
  // The button only hides the panel, so clicking it while the panel is hidden leaves it hidden.
  connect(m_close, &KivoButton::clicked, this, [this] { m_model->setDevToolsVisible(false); });
  row->addWidget(m_close, 0, Qt::AlignVCenter);
  // The header's height is fixed to the tab button height of 35.
  header->setFixedHeight(DevToolsTabButton::kHeight);
  return header;
}

// DevToolsText::visibleRows yields indices into nodes for the tab's collapsed set; the nodes at
// those indices are copied out in order. Like refresh(), this needs a valid selected index.
QList<InspectedNode> DeveloperToolsView::visible(const QList<InspectedNode>& nodes) const {
  const BrowserTab& tab = m_model->tabs().at(m_model->selectedIndex());
  QList<InspectedNode> shown;
  for (const qsizetype index : DevToolsText::visibleRows(nodes, tab.collapsedInspectorNodes)) {
    shown.append(nodes.at(index));
  }
  return shown;
}

QWidget* DeveloperToolsView::currentPane() const {
  return m_panes->currentWidget();
}

void DeveloperToolsView::refresh() {
  // The panes' texts and drawings read the scheme and accent when they
  // paint; text that Qt draws without a colour of its own (a field's, an
  // editor's) takes these roles.
  const PaletteColors& colors = Palette::colors(PreferencesTheme::of(m_model->preferences().get()));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, colors.surface);
  palette.setColor(QPalette::Base, colors.surface);
  palette.setColor(QPalette::WindowText, colors.ink);
  palette.setColor(QPalette::Text, colors.ink);
  palette.setColor(QPalette::ButtonText, colors.ink);
  // setPalette is called only when a role changed, because it spreads to the children and triggers
  // repaints.
  if (palette != this->palette()) setPalette(palette);

  const InspectorTab shown = m_model->inspectorTab();
  // Every button is set on each refresh, so the previously selected tab is cleared when another is
  // chosen.
  for (DevToolsTabButton* button : std::as_const(m_tabButtons)) button->setSelected(button->tab() == shown);

  // Only the pane on show reads the model; the others catch up when shown.
  switch (shown) {
    case InspectorTab::Elements:
      m_elements->refresh();
      m_panes->setCurrentWidget(m_elements);
      break;
    case InspectorTab::Console:
      m_console->refresh();
      m_panes->setCurrentWidget(m_console);
      break;
    case InspectorTab::Network:
      m_network->refresh();
      m_panes->setCurrentWidget(m_network);
      break;
  }
  // Repaints the panel's own background and top line, which read the theme at paint time.
  update();
}

void DeveloperToolsView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const PaletteColors& colors = Palette::colors(PreferencesTheme::of(m_model->preferences().get()));
  painter.fillRect(rect(), colors.surface);
  // This 1-pixel line falls in the layout's top margin of 1, so no child widget covers it.
  painter.fillRect(QRect(0, 0, width(), 1), colors.line);
}
