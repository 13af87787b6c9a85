#include "pages/download_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "base/byte_size.h"
#include "kit/kit_fonts.h"
#include "kit/kit_label.h"
#include "kit/kivo_progress_bar.h"
#include "kit/palette.h"
#include "kit/preferences_theme.h"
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
    m_revealAsked = true;
    if (m_store) m_store->reveal(m_entry);
  });
  // The store names the folder it could not show by the file's path, which
  // another download may share: the card that asked takes the answer.
  connect(&store, &DownloadStore::revealFailed, this, [this](const QUrl& destination) {
    if (!m_revealAsked || destination != m_entry.destination) return;
    m_revealAsked = false;
    setRevealNoticeShown(true);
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
  // A card that shows another download waits for no answer of the one
  // before.
  if (entry.id != m_entry.id) m_revealAsked = false;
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
