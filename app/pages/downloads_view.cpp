#include "pages/downloads_view.h"

#include <QHash>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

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
    if (destination != m_entry.destination) return;
    m_revealNotice->setText(revealFailedText());
    m_revealNotice->show();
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
      {m_cancel, running}, {m_reveal, entry.state == DownloadEntry::State::Complete}, {m_remove, !running}};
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

DownloadsView::DownloadsView(DownloadStore& store, bool isPrivate, std::shared_ptr<BrowserPreferences> preferences,
                             QWidget* parent)
    : QWidget(parent),
      m_store(&store),
      m_preferences(std::move(preferences)),
      m_theme(PreferencesTheme::of(m_preferences)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* column = nullptr;
  outer->addWidget(PageLayout::scrollingColumn(this, m_theme, 980, 36, 24, &column));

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
  m_list = new QVBoxLayout;
  m_list->setSpacing(12);
  column->addLayout(m_list);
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
  // The same ids in the same order: update the cards in place (progress).
  bool same = entries.size() == m_cards.size();
  for (qsizetype index = 0; same && index < entries.size(); ++index) {
    same = m_cards.at(index)->entry().id == entries.at(index).id;
  }
  if (same) {
    for (qsizetype index = 0; index < entries.size(); ++index) m_cards.at(index)->setEntry(entries.at(index));
    return;
  }
  // New cards. The card that holds the keyboard keeps it through the change
  // when its entry stays: its new card takes the focus before the old one
  // goes, which would hand it on along the Tab chain.
  std::optional<std::pair<QUuid, int>> focused;
  qsizetype focusedIndex = -1;
  for (qsizetype index = 0; index < m_cards.size(); ++index) {
    const DownloadCard* card = m_cards.at(index);
    if (const std::optional<int> place = card->focusedButton()) {
      focused = {card->entry().id, *place};
      focusedIndex = index;
    }
  }
  const QList<DownloadCard*> old = std::exchange(m_cards, {});
  QHash<QUuid, DownloadCard*> made;
  bool kept = false;
  for (qsizetype index = 0; index < entries.size(); ++index) {
    auto* card = new DownloadCard(*m_store, m_preferences);
    m_list->addWidget(card);
    card->setEntry(entries.at(index));
    card->show();
    if (focused && entries.at(index).id == focused->first) {
      card->takeFocus(focused->second);
      kept = true;
    }
    made.insert(entries.at(index).id, card);
    m_cards.append(card);
  }
  // The focused card went: its neighbours take the keyboard, the cards
  // after it first, then those before it, nearest first.
  if (focused && !kept) {
    QList<DownloadCard*> neighbours;
    const auto add = [&](qsizetype index) {
      if (DownloadCard* card = made.value(old.at(index)->entry().id)) neighbours.append(card);
    };
    for (qsizetype index = focusedIndex + 1; index < old.size(); ++index) add(index);
    for (qsizetype index = focusedIndex - 1; index >= 0; --index) add(index);
    focusAfterRemoval(neighbours, focused->second);
  }
  // The old cards go later: this may run inside one of their buttons.
  for (DownloadCard* card : old) {
    card->hide();
    card->deleteLater();
  }
}

void DownloadsView::focusAfterRemoval(const QList<DownloadCard*>& neighbours, int place) {
  // "İptal" shows only on a running download: it is never a landing place.
  constexpr int kCancel = 0;
  QAbstractButton* target = nullptr;
  // The same button on the nearest card that shows it.
  for (const DownloadCard* card : neighbours) {
    if (place != kCancel && !target) target = card->shownButton(place);
  }
  // Else any other button of the nearest card that has one.
  for (const DownloadCard* card : neighbours) {
    for (int other = kCancel + 1; other < 3 && !target; ++other) target = card->shownButton(other);
  }
  // Else the page's first control.
  if (!target) target = m_clearFinished;
  target->setFocus(Qt::OtherFocusReason);
}

void DownloadsView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::colors(m_theme.get()).background);
}
