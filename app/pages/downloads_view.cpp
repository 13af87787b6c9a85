#include "pages/downloads_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "base/byte_size.h"
#include "kit/focus_ring.h"
#include "kit/interaction_cursor.h"
#include "kit/kit_fonts.h"
#include "kit/kit_label.h"
#include "kit/kivo_progress_bar.h"
#include "kit/palette.h"
#include "kit/preferences_theme.h"
#include "pages/page_parts.h"
#include "pages/page_widgets.h"
#include "profile/download_store.h"

DownloadCard::DownloadCard(DownloadStore& store, std::shared_ptr<BrowserPreferences> preferences, QWidget* parent)
    : QWidget(parent),
      m_store(&store),
      m_preferences(std::move(preferences)),
      m_theme(PreferencesTheme::of(m_preferences)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(22, 22, 22, 22);
  row->setSpacing(18);
  m_symbol = new PageSymbol(QStringLiteral("arrow.down.doc"), 24,
                            [this] { return Palette::colors(m_theme.get()).muted; });
  row->addWidget(m_symbol, 0, Qt::AlignTop);

  // The text column takes whatever width the symbol and the buttons leave:
  // every line of it may shrink to nothing, so a long name or address never
  // pushes the buttons out of the card.
  auto* text = new QVBoxLayout;
  text->setSpacing(9);
  m_name = new ElidedLabel(Qt::ElideMiddle, KitFonts::system(15, QFont::Medium), KitLabel::Tone::Ink, m_theme);
  m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->addWidget(m_name);
  m_address = new ElidedLabel(Qt::ElideRight, KitFonts::system(11), KitLabel::Tone::Muted, m_theme);
  m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->addWidget(m_address);
  m_progress = new KivoProgressBar(m_theme);
  text->addWidget(m_progress);
  m_status = new ElidedLabel(Qt::ElideRight, KitFonts::system(12), KitLabel::Tone::Muted, m_theme);
  text->addWidget(m_status);
  m_detail = new PageText({}, KitFonts::system(11), [this] { return PageLayout::red(m_theme.get()); });
  m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_detail->setWordWrap(true);
  m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  text->addWidget(m_detail);
  m_revealNotice = new PageText({}, KitFonts::system(11), [this] { return PageLayout::red(m_theme.get()); });
  m_revealNotice->setWordWrap(true);
  m_revealNotice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  m_revealNotice->hide();
  text->addWidget(m_revealNotice);
  row->addLayout(text, 1);

  m_cancel = makeBorderedButton(QStringLiteral("İptal"), m_preferences);
  m_reveal = makeBorderedButton(QStringLiteral("Dosya yöneticisinde göster"), m_preferences);
  m_remove = new PageButton(m_preferences, {}, QStringLiteral("xmark"), 12);
  m_remove->setPadding(QMargins(7, 7, 7, 7));
  m_remove->setToolTip(QStringLiteral("Listeden kaldır"));
  m_remove->setAccessibleName(QStringLiteral("Listeden kaldır"));
  row->addWidget(m_cancel, 0, Qt::AlignTop);
  row->addWidget(m_reveal, 0, Qt::AlignTop);
  row->addWidget(m_remove, 0, Qt::AlignTop);
  connect(m_cancel, &QPushButton::clicked, this, [this] {
    if (m_store) m_store->cancel(m_entry.id);
  });
  connect(m_reveal, &QPushButton::clicked, this, [this] {
    // A notice of an earlier try goes; a new one may follow.
    m_revealNotice->hide();
    if (m_store) m_store->reveal(m_entry);
  });
  connect(&store, &DownloadStore::revealFailed, this, [this](const QUrl& destination) {
    if (destination == m_entry.destination) setRevealNoticeShown(true);
  });
  connect(m_remove, &QAbstractButton::clicked, this, [this] {
    // The store's signal may delete this card; the id is copied first.
    const QUuid id = m_entry.id;
    if (m_store) m_store->remove(id);
  });
}

QString DownloadCard::revealFailedText() {
  return QStringLiteral("Klasör gösterilemedi: bu sistemde klasörleri açabilecek bir dosya yöneticisi ya da "
                        "xdg-open bulunamadı.");
}

QString DownloadCard::statusLine(const DownloadEntry& entry) {
  return entry.status() + QStringLiteral(" · ") + ByteSize::file(entry.received);
}

QString DownloadCard::symbolName(DownloadEntry::State state) {
  return state == DownloadEntry::State::Complete ? QStringLiteral("checkmark.circle")
                                                 : QStringLiteral("arrow.down.doc");
}

QString DownloadCard::symbol() const { return m_symbol->name(); }

void DownloadCard::setEntry(const DownloadEntry& entry) {
  m_entry = entry;
  const bool running = entry.state == DownloadEntry::State::Running;
  m_symbol->setName(symbolName(entry.state));
  m_name->setFullText(entry.shownName());
  m_address->setFullText(entry.address);
  m_progress->setVisible(running);
  if (running) {
    if (entry.expected < 1) {
      m_progress->setRange(0, 0);
    } else {
      // The bar counts in thousandths, so sizes past 2 GiB fit its int range.
      m_progress->setRange(0, 1000);
      m_progress->setValue(int(std::clamp(double(entry.received) / double(entry.expected), 0.0, 1.0) * 1000));
    }
  }
  m_status->setFullText(statusLine(entry));
  m_detail->setText(entry.detail);
  m_detail->setVisible(!entry.detail.isEmpty());
  // The buttons that fit the new state come before those that no longer do
  // go: a focused button that goes would hand the keyboard on along the Tab
  // chain, to the next card's buttons or out of the page. The focus stays
  // on this card instead, on its first button that remains.
  const std::pair<QAbstractButton*, bool> buttons[] = {
      {m_cancel, shows(entry, 0)}, {m_reveal, shows(entry, 1)}, {m_remove, shows(entry, 2)}};
  // The window's focus widget, also while another window is active: the
  // focus comes back to it with the window.
  const QWidget* focused = window()->focusWidget();
  QAbstractButton* first = nullptr;
  bool handOver = false;
  for (const auto& [button, shown] : buttons) {
    if (!shown) {
      handOver = handOver || (focused && focused == button);
      continue;
    }
    button->show();
    if (!first) first = button;
  }
  if (handOver && first) first->setFocus(Qt::OtherFocusReason);
  for (const auto& [button, shown] : buttons) {
    if (!shown) button->hide();
  }
}

std::array<QAbstractButton*, 3> DownloadCard::buttons() const { return {m_cancel, m_reveal, m_remove}; }

bool DownloadCard::shows(const DownloadEntry& entry, int place) {
  const bool running = entry.state == DownloadEntry::State::Running;
  switch (place) {
    case 0:
      return running;
    case 1:
      return entry.state == DownloadEntry::State::Complete;
    case 2:
      return !running;
    default:
      return false;
  }
}

void DownloadCard::setRevealNoticeShown(bool shown) {
  if (shown) m_revealNotice->setText(revealFailedText());
  m_revealNotice->setVisible(shown);
}

std::optional<int> DownloadCard::focusedButton() const {
  const QWidget* focused = window()->focusWidget();
  const std::array<QAbstractButton*, 3> all = buttons();
  for (int place = 0; place < int(all.size()); ++place) {
    if (focused && all[place] == focused) return place;
  }
  return std::nullopt;
}

QAbstractButton* DownloadCard::shownButton(int place) const {
  const std::array<QAbstractButton*, 3> all = buttons();
  if (place < 0 || place >= int(all.size()) || !all[place]->isVisibleTo(this)) return nullptr;
  return all[place];
}

void DownloadCard::takeFocus(int place) {
  const std::array<QAbstractButton*, 3> all = buttons();
  const auto shown = [this](const QAbstractButton* button) { return button->isVisibleTo(this); };
  QAbstractButton* target = nullptr;
  if (place >= 0 && place < int(all.size()) && shown(all[place])) target = all[place];
  for (QAbstractButton* button : all) {
    if (!target && shown(button)) target = button;
  }
  if (target) target->setFocus(Qt::OtherFocusReason);
}

void DownloadCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const PaletteColors& colors = Palette::colors(m_theme.get());
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  painter.fillPath(shape, colors.surface);
  painter.strokePath(shape, QPen(colors.line, 1));
}

namespace {

// Drops what `layout` and the layouts in it know of their items' sizes: a
// widget that never shows tells its layouts nothing of children it shows or
// hides.
void forgetSizes(QLayout* layout) {
  for (int index = 0; index < layout->count(); ++index) {
    if (QLayout* inner = layout->itemAt(index)->layout()) forgetSizes(inner);
  }
  layout->invalidate();
}

// The height a card takes at `width`, as a column of cards gives it.
int cardHeight(QWidget& card, int width) {
  if (!card.isVisible()) forgetSizes(card.layout());
  return card.hasHeightForWidth() ? card.heightForWidth(width) : card.sizeHint().height();
}

// The kind of buttons a card of `entry` shows, which sets the width left to
// its text.
int buttonKind(const DownloadEntry& entry) {
  if (entry.state == DownloadEntry::State::Running) return 0;
  return entry.state == DownloadEntry::State::Complete ? 1 : 2;
}

}  // namespace

DownloadList::DownloadList(DownloadStore& store, std::shared_ptr<BrowserPreferences> preferences, QScrollArea& area,
                           QWidget* before, QWidget* parent)
    : QWidget(parent), m_store(&store), m_preferences(std::move(preferences)), m_area(&area), m_before(before) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The measuring card sits in the list, so that it draws its texts with
  // the fonts and style the cards have, but never shows.
  m_measure = new DownloadCard(store, m_preferences, this);
  m_measure->hide();
  connect(&store, &DownloadStore::revealFailed, this, [this](const QUrl& destination) {
    m_revealFailed.insert(destination);
  });
  connect(area.verticalScrollBar(), &QScrollBar::valueChanged, this, &DownloadList::updateCards);
  area.viewport()->installEventFilter(this);
  // The card the keyboard moves to brings its neighbours, so that the next
  // Tab, Shift+Tab or removal finds the card it goes to.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if ((now && isAncestorOf(now)) || (old && isAncestorOf(old))) updateCards();
  });
}

void DownloadList::setEntries(const QList<DownloadEntry>& entries) {
  std::optional<std::pair<QUuid, int>> focused;
  if (const qsizetype index = focusedIndex(); index >= 0) {
    if (const std::optional<int> place = madeCard(index)->focusedButton())
      focused = {m_entries.at(index).id, *place};
  }
  const QList<DownloadEntry> old = std::exchange(m_entries, entries);
  m_index.clear();
  m_index.reserve(m_entries.size());
  for (qsizetype index = 0; index < m_entries.size(); ++index) m_index.insert(m_entries.at(index).id, index);
  QList<DownloadCard*> gone;
  {
    // A card's own focus hand-over (DownloadCard::setEntry) waits for the
    // list to be whole again.
    QScopedValueRollback<bool> updating(m_updating, true);
    for (auto it = m_made.begin(); it != m_made.end();) {
      const auto found = m_index.constFind(it.key());
      if (found == m_index.cend()) {
        gone.append(it.value());
        it = m_made.erase(it);
        continue;
      }
      it.value()->setEntry(m_entries.at(*found));
      ++it;
    }
    place();
    // The card that held the keyboard went: the focus moves on before the
    // card goes, which would hand it on along the Tab chain.
    if (focused && !m_index.contains(focused->first)) {
      qsizetype index = 0;
      while (index < old.size() && old.at(index).id != focused->first) ++index;
      focusAfterRemoval(old, index, focused->second);
    }
  }
  for (DownloadCard* card : gone) discard(card);
  // The order of the cards changes with the list's, also when no card
  // comes or goes.
  m_orderStale = true;
  updateCards();
}

DownloadCard* DownloadList::card(qsizetype index) {
  if (index < 0 || index >= m_entries.size()) return nullptr;
  if (DownloadCard* made = madeCard(index)) return made;
  DownloadCard* card = make(index);
  orderCards();
  return card;
}

DownloadCard* DownloadList::madeCard(qsizetype index) const {
  return m_made.value(m_entries.at(index).id, nullptr);
}

QRect DownloadList::entryRect(qsizetype index) const {
  if (index < 0 || index >= qsizetype(m_tops.size())) return {};
  return QRect(0, m_tops.at(index), width(), m_heights.at(index));
}

int DownloadList::entryHeight(qsizetype index, int width) const {
  if (DownloadCard* card = madeCard(index)) return cardHeight(*card, width);
  const DownloadEntry& entry = m_entries.at(index);
  Shape shape{buttonKind(entry), m_revealFailed.contains(entry.destination), entry.detail};
  // The heights of a few widths are kept: those a layout asks about on its
  // way to the one it gives.
  if (!m_shapeHeights.contains(width) && m_shapeHeights.size() >= 4) m_shapeHeights.clear();
  QHash<Shape, int>& heights = m_shapeHeights[width];
  const auto found = heights.constFind(shape);
  if (found != heights.cend()) return *found;
  m_measure->setEntry(entry);
  m_measure->setRevealNoticeShown(shape.notice);
  const int height = cardHeight(*m_measure, width);
  heights.insert(std::move(shape), height);
  return height;
}

int DownloadList::heightForWidth(int width) const {
  if (width == m_width) return m_total;
  int total = 0;
  for (qsizetype index = 0; index < m_entries.size(); ++index) total += entryHeight(index, width);
  return total + kSpacing * int(std::max<qsizetype>(m_entries.size() - 1, 0));
}

QSize DownloadList::sizeHint() const { return QSize(0, heightForWidth(width())); }

QSize DownloadList::minimumSizeHint() const { return QSize(0, 0); }

void DownloadList::place() {
  m_width = width();
  const auto count = std::size_t(m_entries.size());
  m_tops.resize(count);
  m_heights.resize(count);
  int top = 0;
  for (std::size_t index = 0; index < count; ++index) {
    m_tops[index] = top;
    m_heights[index] = entryHeight(qsizetype(index), m_width);
    top += m_heights[index] + kSpacing;
  }
  for (auto it = m_made.cbegin(); it != m_made.cend(); ++it) {
    const qsizetype index = m_index.value(it.key());
    it.value()->setGeometry(entryRect(index));
  }
  const int total = count > 0 ? top - kSpacing : 0;
  if (total != m_total) {
    m_total = total;
    updateGeometry();
  }
}

void DownloadList::updateCards() {
  if (m_updating) return;
  QScopedValueRollback<bool> updating(m_updating, true);
  if (m_entries.isEmpty()) {
    if (m_orderStale) orderCards();
    return;
  }
  if (m_tops.size() != std::size_t(m_entries.size())) place();
  const qsizetype count = m_entries.size();
  // The part in view, in the list's own coordinates, and a page's worth
  // (at least a few cards) above and below it. A card near enough is made;
  // one that went twice as far is let go, so that a small scroll back and
  // forth makes none.
  QWidget* viewport = m_area->viewport();
  const QRect view(mapFrom(viewport, QPoint(0, 0)), viewport->size());
  const int near = std::max(viewport->height(), 600);
  const auto first = [&](int y) {
    // The first entry whose card reaches below `y`.
    qsizetype low = 0, high = count;
    while (low < high) {
      const qsizetype middle = (low + high) / 2;
      if (m_tops[middle] + m_heights[middle] > y) high = middle;
      else low = middle + 1;
    }
    return low;
  };
  const auto past = [&](int y) {
    // The first entry whose card starts below `y`.
    return qsizetype(std::upper_bound(m_tops.begin(), m_tops.end(), y) - m_tops.begin());
  };
  const qsizetype makeFrom = first(view.top() - near), makeTo = past(view.bottom() + near);
  const qsizetype keepFrom = first(view.top() - 2 * near), keepTo = past(view.bottom() + 2 * near);
  const qsizetype focused = focusedIndex();
  const auto always = [&](qsizetype index) {
    return index == 0 || index == count - 1 || (focused >= 0 && std::abs(index - focused) <= 1);
  };
  bool changed = false;
  for (auto it = m_made.begin(); it != m_made.end();) {
    const qsizetype index = m_index.value(it.key());
    if ((index >= keepFrom && index < keepTo) || always(index)) {
      ++it;
      continue;
    }
    discard(it.value());
    it = m_made.erase(it);
    changed = true;
  }
  const auto want = [&](qsizetype index) {
    if (index < 0 || index >= count || madeCard(index)) return;
    make(index);
    changed = true;
  };
  for (qsizetype index = makeFrom; index < makeTo; ++index) want(index);
  want(0);
  want(count - 1);
  if (focused >= 0) {
    want(focused - 1);
    want(focused + 1);
  }
  if (changed || m_orderStale) orderCards();
}

DownloadCard* DownloadList::make(qsizetype index) {
  auto* card = new DownloadCard(*m_store, m_preferences, this);
  const DownloadEntry& entry = m_entries.at(index);
  card->setEntry(entry);
  card->setRevealNoticeShown(m_revealFailed.contains(entry.destination));
  m_made.insert(entry.id, card);
  // A card's height is its own once made; it is the one measured for its
  // kind, so nothing under it moves.
  card->setGeometry(entryRect(index));
  card->show();
  return card;
}

void DownloadList::discard(DownloadCard* card) {
  // A folder that could not be shown is said again when the card comes
  // back.
  if (card->revealNotice()->isHidden()) m_revealFailed.remove(card->entry().destination);
  else m_revealFailed.insert(card->entry().destination);
  card->hide();
  // This may run inside one of the card's buttons.
  card->deleteLater();
}

qsizetype DownloadList::focusedIndex() const {
  const QWidget* focus = window()->focusWidget();
  if (!focus || !isAncestorOf(focus)) return -1;
  for (auto it = m_made.cbegin(); it != m_made.cend(); ++it) {
    if (it.value()->isAncestorOf(focus)) return m_index.value(it.key(), -1);
  }
  return -1;
}

void DownloadList::orderCards() {
  m_orderStale = false;
  QList<std::pair<qsizetype, DownloadCard*>> ordered;
  ordered.reserve(m_made.size());
  for (auto it = m_made.cbegin(); it != m_made.cend(); ++it) ordered.append({m_index.value(it.key()), it.value()});
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  m_cards.clear();
  // A card made later than those under it would come last in the Tab
  // chain: the chain follows the list.
  QWidget* previous = m_before;
  for (const auto& [index, card] : ordered) {
    m_cards.append(card);
    for (QAbstractButton* button : card->buttons()) {
      if (previous) QWidget::setTabOrder(previous, button);
      previous = button;
    }
  }
}

void DownloadList::focusAfterRemoval(const QList<DownloadEntry>& old, qsizetype index, int place) {
  // The others, the cards after the removed one first, nearest first.
  QList<qsizetype> neighbours;
  const auto add = [&](qsizetype at) {
    const auto found = m_index.constFind(old.at(at).id);
    if (found != m_index.cend()) neighbours.append(*found);
  };
  for (qsizetype at = index + 1; at < old.size(); ++at) add(at);
  for (qsizetype at = index - 1; at >= 0; --at) add(at);
  // "İptal" shows only on a running download: it is never a landing place.
  constexpr int kCancel = 0;
  std::optional<std::pair<qsizetype, int>> target;
  // The same button on the nearest card that shows it.
  for (const qsizetype neighbour : neighbours) {
    if (place != kCancel && !target && DownloadCard::shows(m_entries.at(neighbour), place))
      target = {neighbour, place};
  }
  // Else any other button of the nearest card that has one.
  for (const qsizetype neighbour : neighbours) {
    for (int other = kCancel + 1; other < 3 && !target; ++other) {
      if (DownloadCard::shows(m_entries.at(neighbour), other)) target = {neighbour, other};
    }
  }
  if (target) {
    if (DownloadCard* made = card(target->first)) {
      made->takeFocus(target->second);
      return;
    }
  }
  // Else the page's first control.
  if (m_before) m_before->setFocus(Qt::OtherFocusReason);
}

bool DownloadList::event(QEvent* event) {
  // A card grew or shrank (a notice under it, a failure text).
  if (event->type() == QEvent::LayoutRequest) {
    place();
    updateCards();
    return true;
  }
  return QWidget::event(event);
}

bool DownloadList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_area->viewport() && event->type() == QEvent::Resize) updateCards();
  return QWidget::eventFilter(watched, event);
}

void DownloadList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (event->size().width() != m_width) place();
  updateCards();
}

void DownloadList::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  updateCards();
}

DownloadsView::DownloadsView(DownloadStore& store, bool isPrivate, std::shared_ptr<BrowserPreferences> preferences,
                             QWidget* parent)
    : QWidget(parent),
      m_store(&store),
      m_preferences(std::move(preferences)),
      m_theme(PreferencesTheme::of(m_preferences)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* column = nullptr;
  m_area = PageLayout::scrollingColumn(this, m_theme, 980, 36, 24, &column);
  outer->addWidget(m_area);

  // The header row.
  auto* header = new QHBoxLayout;
  header->addWidget(PageParts::title(QStringLiteral("İndirmeler"), QStringLiteral("arrow.down.circle"),
                                     m_preferences), 1);
  m_clearFinished = makeBorderedButton(QStringLiteral("Tamamlananları listeden temizle"), m_preferences);
  header->addWidget(m_clearFinished);
  column->addLayout(header);
  connect(m_clearFinished, &QPushButton::clicked, this, [this] {
    if (m_store) m_store->clearFinished();
  });

  // The note, the error line and the empty state.
  m_note = isPrivate ? QStringLiteral("Gizli oturum kapanınca liste temizlenir ve devam eden indirmeler iptal "
                                      "edilir. Kaydettiğin dosyalar cihazda kalır.")
                     : QStringLiteral("Dosyalar otomatik açılmaz. Listeden kaldırmak, diskteki dosyayı silmez.");
  auto* note = new KitLabel(m_note, KitFonts::system(13), KitLabel::Tone::Muted, m_theme);
  note->setWordWrap(true);
  column->addWidget(note);
  m_error = PageParts::errorLine(m_theme);
  column->addWidget(m_error);
  // A list file that could not be read was moved aside at the start; the
  // page says where it went (refresh()).
  m_keptAsideLine = PageParts::errorLine(m_theme);
  column->addWidget(m_keptAsideLine);
  m_empty = PageParts::emptyState(QStringLiteral("Henüz indirme yok"), QStringLiteral("arrow.down.circle"),
                                  m_preferences);
  column->addWidget(m_empty);

  // The cards.
  m_list = new DownloadList(store, m_preferences, *m_area, m_clearFinished);
  column->addWidget(m_list);
  column->addStretch(1);

  connect(&store, &DownloadStore::entriesChanged, this, &DownloadsView::refresh);
  connect(&store, &DownloadStore::persistenceErrorChanged, this, &DownloadsView::refresh);
  connect(&store, &DownloadStore::keptAsideChanged, this, &DownloadsView::refresh);
  const auto repaint = [this] { PageLayout::repaintTree(this); };
  connect(m_preferences.get(), &BrowserPreferences::appearanceChanged, this, repaint);
  connect(m_preferences.get(), &BrowserPreferences::previewAppearanceChanged, this, repaint);
  refresh();
}

void DownloadsView::refresh() {
  if (!m_store) return;
  const QList<DownloadEntry>& entries = m_store->entries();
  PageParts::setLine(m_error, m_store->persistenceError());
  PageParts::setLine(m_keptAsideLine,
                     PageParts::keptAsideNotice(QStringLiteral("İndirme listesi"), m_store->keptAside()));
  m_empty->setVisible(entries.isEmpty());
  m_list->setEntries(entries);
  // An empty list takes no room, nor the spacing before it.
  m_list->setVisible(!entries.isEmpty());
}

void DownloadsView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::colors(m_theme.get()).background);
}
