/*
 * Builds a tab's home page: a backdrop under a scrolling, centred column (logo, search card, chip
 * row, lower section), with a footer bar below that stays outside the scroll area. The search
 * field and the model's search draft are kept in step in both directions, and Return or the arrow
 * button navigates to the draft. Preference signals refresh the chips, rebuild the lower section
 * (private note, site tiles or nothing) and repaint on colour changes. An event filter on the
 * stack lays the backdrop and scroll area over each other on every resize and recomputes the
 * column's top inset from the new height.
 */
#include "pages/home_view.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "kit/interaction_cursor.h"
#include "kit/kit_fonts.h"
#include "kit/kit_label.h"
#include "kit/kivo_dialog.h"
#include "kit/mark.h"
#include "kit/palette.h"
#include "kit/preferences_theme.h"
#include "kit/text_field_focus.h"
#include "model/browser_command.h"
#include "model/browser_model.h"
#include "pages/home_sites_view.h"
#include "pages/page_widgets.h"
#include "pages/tab_backdrop.h"
#include "profile/browsing_profile.h"

namespace {

// The corner radius of the search card.
constexpr double kSearchCardRadius = 18;

// The footer's stand-in for the platform's translucent material: the page
// colour at 0.82 over the backdrop, with a hairline on top.
class FooterBar : public QWidget {
public:
  explicit FooterBar(std::shared_ptr<BrowserPreferences> preferences, QWidget* parent = nullptr)
      : QWidget(parent), m_theme(PreferencesTheme::of(preferences)) {}

protected:
  // The translucent fill comes first and the one-pixel line second, so the line is drawn over the
  // fill.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const PaletteColors& colors = Palette::colors(m_theme.get());
    painter.fillRect(rect(), Palette::withOpacity(colors.background, 0.82));
    painter.fillRect(QRect(0, 0, width(), 1), colors.line);
  }

private:
  // The theme is fetched once at construction, but its colours are read on every paint, so a theme
  // change shows on the next repaint.
  std::shared_ptr<KitTheme> m_theme;
};

// `widget` between two springs, so it grows to its maximum width and then
// stays centred.
QHBoxLayout* centred(QWidget* widget) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  // The springs have stretch 0 and the widget has 1, so the widget takes the extra width until it
  // reaches its maximum; the springs then share what is left equally.
  row->addStretch(0);
  row->addWidget(widget, 1);
  row->addStretch(0);
  return row;
}

}  // namespace

HomeView::HomeView(BrowserModel& model, QWidget* parent)
    : QWidget(parent),
      m_model(&model),
      m_preferences(model.preferences()),
      m_theme(PreferencesTheme::of(m_preferences)) {
  // Every child widget and signal connection exists once the constructor returns.
  build();
}

// This is 16% of the height, rounded, with a floor of 45. For example, 1000 gives 160, while 200
// gives 32 and so returns 45.
int HomeView::topInset(int availableHeight) { return std::max(int(std::lround(0.16 * availableHeight)), 45); }

void HomeView::showAIPlaceholder(BrowserModel& model) {
  // With no browser window, the dialog gets a null parent.
  QWidget* window = model.browserWindow() ? model.browserWindow()->dialogParent() : nullptr;
  KivoDialog::show(window, PreferencesTheme::of(model.preferences()), QStringLiteral("Kivo AI · Yakında"),
                   QStringLiteral("AI modu henüz kullanıma açık değil. Bu düğme bir yapay zekâ hizmetine bağlanmaz "
                                  "ve hiçbir veri göndermez."),
                   std::nullopt);
}

void HomeView::build() {
  // Both lambdas read the theme when they are called, not when they are built, so each closure
  // handed to a card, symbol or button picks up the current colours on each repaint.
  const auto palette = [this] { return Palette::colors(m_theme.get()); };
  const auto accent = [this] { return Palette::accent(m_theme.get()); };
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // The area above the footer: the backdrop behind the scrolling column.
  m_stack = new QWidget(this);
  // placeStack runs on each of the stack's resize events and sizes the backdrop and scroll area by
  // hand to fill it.
  m_stack->installEventFilter(this);
  outer->addWidget(m_stack, 1);
  // The backdrop is created before the scroll area, so as a sibling it sits underneath it.
  m_backdrop = new TabBackdrop(m_preferences, std::nullopt, m_stack);
  QVBoxLayout* column = nullptr;
  m_scroll = PageLayout::scrollingColumn(m_stack, m_theme, QWIDGETSIZE_MAX, 0, 24, &column);
  // The scroll area and its inner widget are made transparent so the backdrop shows through the
  // column.
  m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  m_column = column;
  // placeStack replaces the top margin of 45 on every resize and keeps the other three margins.
  m_column->setContentsMargins(32, 45, 32, 40);
  m_column->setAlignment(Qt::AlignHCenter);

  // The logo row.
  auto* logoRow = new QHBoxLayout;
  logoRow->setSpacing(11);
  logoRow->addWidget(new Mark(m_theme, 42));
  QFont wordmarkFont = KitFonts::system(48, QFont::Medium);
  wordmarkFont.setLetterSpacing(QFont::AbsoluteSpacing, -2.4);
  logoRow->addWidget(new KitLabel(QStringLiteral("kivo"), wordmarkFont, KitLabel::Tone::Ink, m_theme));
  m_column->addLayout(logoRow);
  m_column->setAlignment(logoRow, Qt::AlignHCenter);

  // The search card.
  auto* card = new PageCard(
      kSearchCardRadius, [palette] { return Palette::withOpacity(palette().surface, 0.94); },
      [palette] { return Palette::withOpacity(palette().line, 0.5); });
  card->setFixedHeight(55);
  card->setMaximumWidth(620);
  // The card expands up to its 620 maximum; centred() then keeps it in the middle.
  card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* shadow = new QGraphicsDropShadowEffect(card);
  shadow->setColor(QColor(0, 0, 0, 10));
  shadow->setBlurRadius(40);
  shadow->setOffset(0, 8);
  card->setGraphicsEffect(shadow);
  auto* cardRow = new QHBoxLayout(card);
  cardRow->setContentsMargins(21, 0, 21, 0);
  cardRow->setSpacing(14);
  cardRow->addWidget(new PageSymbol(QStringLiteral("magnifyingglass"), 17, [palette] { return palette().muted; }));
  m_search = new QLineEdit(card);
  m_search->setFrame(false);
  m_search->setPlaceholderText(QStringLiteral("Kivo'da ara veya adres yaz"));
  m_search->setFont(KitFonts::system(14));
  // The field starts from the model's draft, so text typed before the view was built is kept.
  m_search->setText(m_model->searchDraft());
  InteractionCursor::textCursor(m_search);
  // The field has no border of its own: the card's outline shows its focus.
  TextFieldFocus::attach(m_search, m_theme, kSearchCardRadius, card);
  cardRow->addWidget(m_search, 1);
  m_go = new PageButton(m_preferences, {}, QStringLiteral("arrow.right"), 15);
  m_go->setFrameSize(QSize(28, 28));
  m_go->setInk(accent);
  m_go->setToolTip(QStringLiteral("Git"));
  m_go->setAccessibleName(QStringLiteral("Git"));
  cardRow->addWidget(m_go);
  m_column->addLayout(centred(card));
  // textEdited fires only for user edits, not for setText, so the update from the model below does
  // not echo back into setSearchDraft.
  connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (m_model) m_model->setSearchDraft(text);
  });
  // submit reads the model's draft rather than the field; the textEdited handler keeps the two
  // equal.
  connect(m_search, &QLineEdit::returnPressed, this, &HomeView::submit);
  connect(m_go, &QAbstractButton::clicked, this, &HomeView::submit);
  connect(m_model, &BrowserModel::searchDraftChanged, this, [this] {
    // Comparing before setText leaves the cursor and selection alone when the field already holds
    // the draft.
    if (m_model && m_search->text() != m_model->searchDraft()) m_search->setText(m_model->searchDraft());
  });

  // The chip row.
  auto* chips = new QHBoxLayout;
  chips->setSpacing(10);
  // The lambda captures `chips` by reference; it is only called here, while that layout is in
  // scope.
  const auto chip = [&](const QString& title, const QString& symbol) {
    auto* button = new PageButton(m_preferences, title, symbol, 11, QFont::Medium);
    button->setPadding(QMargins(15, 10, 15, 10));
    button->setBackground(
        PageButton::Shape::Capsule, 0, [palette] { return Palette::withOpacity(palette().surface, 0.65); },
        [palette] { return Palette::withOpacity(palette().line, 0.5); });
    chips->addWidget(button);
    return button;
  };
  // The creation order sets the chips' order from left to right.
  m_privateChip = chip(QStringLiteral("Gizli pencere"), QStringLiteral("eye.slash"));
  m_aiChip = chip(QStringLiteral("AI modu · Yakında"), QStringLiteral("sparkles"));
  m_fileChip = chip(QStringLiteral("Dosya aç"), QStringLiteral("folder"));
  connect(m_privateChip, &QAbstractButton::clicked, this, [this] {
    if (m_model) BrowserCommands::perform(BrowserCommand::PrivateWindow, *m_model);
  });
  connect(m_aiChip, &QAbstractButton::clicked, this, [this] {
    if (m_model) showAIPlaceholder(*m_model);
  });
  connect(m_fileChip, &QAbstractButton::clicked, this, [this] {
    if (m_model) m_model->openFile();
  });
  m_column->addLayout(chips);
  m_column->setAlignment(chips, Qt::AlignHCenter);

  // The lower section.
  m_lower = new QWidget;
  m_lowerLayout = new QVBoxLayout(m_lower);
  m_lowerLayout->setContentsMargins(0, 0, 0, 0);
  m_column->addWidget(m_lower);
  // The trailing stretch keeps the content at the top and gathers spare height below it.
  m_column->addStretch(1);

  // The footer bar.
  m_footer = new FooterBar(m_preferences, this);
  auto* footerRow = new QHBoxLayout(m_footer);
  footerRow->setContentsMargins(22, 12, 22, 12);
  footerRow->addWidget(new KitLabel(QStringLiteral("Web önizlemesi · Temel HTML · JavaScript henüz yok"),
                                    KitFonts::system(10), KitLabel::Tone::Muted, m_theme));
  footerRow->addStretch(1);
  m_customize = new PageButton(m_preferences, QStringLiteral("Özelleştir"), QStringLiteral("slider.horizontal.3"), 11);
  m_customize->setPadding(QMargins(8, 5, 8, 5));
  connect(m_customize, &QAbstractButton::clicked, this, [this] {
    if (m_model) m_model->openSettings();
  });
  footerRow->addWidget(m_customize);
  outer->addWidget(m_footer);

  // Toggling shortcuts changes the file chip's visibility and rebuilds the lower section.
  connect(m_preferences.get(), &BrowserPreferences::showShortcutsChanged, this, [this] {
    refreshChips();
    refreshLower();
  });
  const auto repaint = [this] {
    // The line edit's text colour is set through a stylesheet, so it is refreshed here together
    // with the rest of the tree.
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }")
                                .arg(Palette::colors(m_theme.get()).ink.name()));
    PageLayout::repaintTree(this);
  };
  connect(m_preferences.get(), &BrowserPreferences::accentHexChanged, this, repaint);
  connect(m_preferences.get(), &BrowserPreferences::appearanceChanged, this, repaint);
  connect(m_preferences.get(), &BrowserPreferences::previewAppearanceChanged, this, repaint);
  // The first calls bring the view in line with the current preferences without waiting for a
  // signal.
  repaint();
  refreshChips();
  refreshLower();
}

void HomeView::refreshChips() {
  // A null model counts as not private.
  const bool isPrivate = m_model && m_model->isPrivate();
  m_privateChip->setText(isPrivate ? QStringLiteral("Gizli pencere açık") : QStringLiteral("Gizli pencere"));
  // The chip's text length changes, so its size hint changes too and the layout must ask for it
  // again.
  m_privateChip->updateGeometry();
  m_fileChip->setVisible(m_preferences->showShortcuts());
}

void HomeView::refreshLower() {
  if (!m_model) return;
  // Exactly one of: the private note, the site tiles, nothing. The section is
  // emptied whole, the row that centres the tiles included, so toggling the
  // shortcuts leaves nothing behind.
  delete m_sites;
  m_sites = nullptr;
  delete m_privateNote;
  m_privateNote = nullptr;
  while (QLayoutItem* item = m_lowerLayout->takeAt(0)) delete item;
  if (m_model->isPrivate()) {
    m_privateNote = new QWidget;
    auto* row = new QHBoxLayout(m_privateNote);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(6);
    row->addWidget(new PageSymbol(QStringLiteral("lock"), 12,
                                  [this] { return Palette::colors(m_theme.get()).muted; }));
    row->addWidget(new KitLabel(QStringLiteral("Bu pencerede ziyaretler kaydedilmez; normal geçmiş gösterilmez."),
                                KitFonts::system(12), KitLabel::Tone::Muted, m_theme));
    m_lowerLayout->addWidget(m_privateNote, 0, Qt::AlignHCenter);
  } else if (m_preferences->showShortcuts()) {
    // The tiles are built from the profile's history store.
    m_sites = new HomeSitesView(m_model->profile()->history(), *m_model);
    m_sites->setContentsMargins(0, 10, 0, 0);
    m_lowerLayout->addLayout(centred(m_sites));
    // The tiles can be rebuilt later, so the tab order is set again each time they change, and
    // once now.
    connect(m_sites, &HomeSitesView::tilesChanged, this, &HomeView::orderFooterLast);
    orderFooterLast();
  }
}

void HomeView::orderFooterLast() {
  // This puts the footer's button straight after the last tile control in Tab order. Without
  // tiles, the order is left as it is.
  if (m_sites) QWidget::setTabOrder(m_sites->lastControl(), m_customize);
}

void HomeView::submit() {
  if (m_model) m_model->navigate(m_model->searchDraft());
}

bool HomeView::eventFilter(QObject* watched, QEvent* event) {
  // The base result is returned, so the stack still handles its own resize.
  if (watched == m_stack && event->type() == QEvent::Resize) placeStack();
  return QWidget::eventFilter(watched, event);
}

void HomeView::placeStack() {
  const QSize area = m_stack->size();
  m_backdrop->setGeometry(0, 0, area.width(), area.height());
  m_scroll->setGeometry(0, 0, area.width(), area.height());
  // The current margins are read first so only the top one changes.
  const QMargins margins = m_column->contentsMargins();
  m_column->setContentsMargins(margins.left(), topInset(area.height()), margins.right(), margins.bottom());
}

void HomeView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The footer's 0.82-opacity fill blends over this background.
  painter.fillRect(rect(), Palette::colors(m_theme.get()).background);
}
