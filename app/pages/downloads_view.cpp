#include "pages/downloads_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/kit_fonts.h"
#include "kit/kit_label.h"
#include "kit/palette.h"
#include "kit/preferences_theme.h"
#include "pages/page_parts.h"
#include "pages/page_widgets.h"
#include "profile/download_store.h"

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
  connect(qApp, &QApplication::focusChanged, this, &DownloadsView::notePlace);
  m_area->installEventFilter(this);
  refresh();
}

void DownloadsView::notePlace(QWidget* old, QWidget* now) {
  // The window lost the keyboard for a while, or a popup or another window
  // has it: the place stays for when it comes back.
  if (!now || now->window() != window()) return;
  if (now != m_area) {
    m_placeButton.reset();
    m_placeControl.clear();
    return;
  }
  if (!old || !m_area->widget()->isAncestorOf(old)) return;
  m_placeButton = m_list->buttonPlace(old);
  m_placeControl = m_placeButton ? nullptr : old;
}

bool DownloadsView::goOnFromPlace(const QKeyEvent& key) {
  QWidget* control = nullptr;
  if (m_placeButton) control = m_list->button(m_placeButton->first, m_placeButton->second);
  else control = m_placeControl;
  if (!control || !control->isVisible() || !control->isEnabled()) return false;
  // The control takes the keyboard back and hands it on as the key would
  // have done from it.
  const bool forward = key.key() == Qt::Key_Tab;
  control->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  QKeyEvent press(QEvent::KeyPress, key.key(), key.modifiers());
  QCoreApplication::sendEvent(control, &press);
  return true;
}

bool DownloadsView::eventFilter(QObject* watched, QEvent* event) {
  // A click on the page where no control is gave it the keys that scroll
  // it: Tab and Shift+Tab go on from where the keyboard was before.
  if (watched == m_area && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && goOnFromPlace(*key)) return true;
  }
  return QWidget::eventFilter(watched, event);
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
