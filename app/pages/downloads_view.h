// The page of "kivo://downloads": one card per entry of the profile's
// download list, newest first, with the file name, the source, a progress
// bar while running, the status with the received size and any error text,
// and the buttons that fit the state (cancel; show in the file manager;
// remove from the list). A header button removes every finished entry. No
// file on disk is touched. Cards are updated in place on progress, so a
// running download repaints only its own card. When the card that holds the
// keyboard goes from the list, the focus goes to the same button of the
// next card, or of the previous one after the last card, and to the page's
// first control when no card has one; never to a running download's
// "İptal", which a Return meant for the removed card would press. Main
// thread.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

#include "kit/kit_theme.h"
#include "kit/kivo_bordered_button.h"
#include "model/browser_preferences.h"
#include "profile/download_entry.h"

class DownloadStore;
class ElidedLabel;
class KivoProgressBar;
class PageButton;
class PageSymbol;
class PageText;
class QVBoxLayout;

// One entry's card.
class DownloadCard : public QWidget {
  Q_OBJECT
public:
  DownloadCard(DownloadStore& store, std::shared_ptr<BrowserPreferences> preferences, QWidget* parent = nullptr);
  void setEntry(const DownloadEntry& entry);
  const DownloadEntry& entry() const { return m_entry; }
  // The place among the card's buttons (cancel, reveal, remove) of the one
  // that holds the keyboard's focus: the window's focus, also while another
  // window is active. None when the focus is elsewhere.
  std::optional<int> focusedButton() const;
  // Gives the keyboard's focus to the card's button at `place`, or, when the
  // card does not show that one, to the first it shows.
  void takeFocus(int place);
  // The card's button at `place` (0 cancel, 1 reveal, 2 remove) while the
  // card shows it; null otherwise.
  QAbstractButton* shownButton(int place) const;

  // The status line: status, " · " and the received size.
  static QString statusLine(const DownloadEntry& entry);
  // "checkmark.circle" for a complete download, "arrow.down.doc" otherwise.
  static QString symbolName(DownloadEntry::State state);
  // The notice under a card whose folder nothing could show.
  static QString revealFailedText();

  QString symbol() const;
  KivoProgressBar* progress() const { return m_progress; }
  KivoBorderedButton* cancelButton() const { return m_cancel; }
  KivoBorderedButton* revealButton() const { return m_reveal; }
  PageButton* removeButton() const { return m_remove; }
  PageText* detailLine() const { return m_detail; }
  PageText* revealNotice() const { return m_revealNotice; }
  ElidedLabel* statusLabel() const { return m_status; }
  ElidedLabel* nameLabel() const { return m_name; }
  ElidedLabel* addressLabel() const { return m_address; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  // The buttons in their order on the card.
  std::array<QAbstractButton*, 3> buttons() const;

  QPointer<DownloadStore> m_store;
  std::shared_ptr<BrowserPreferences> m_preferences;
  std::shared_ptr<KitTheme> m_theme;
  DownloadEntry m_entry;
  PageSymbol* m_symbol = nullptr;
  ElidedLabel* m_name = nullptr;
  ElidedLabel* m_address = nullptr;
  KivoProgressBar* m_progress = nullptr;
  ElidedLabel* m_status = nullptr;
  PageText* m_detail = nullptr;
  PageText* m_revealNotice = nullptr;
  KivoBorderedButton* m_cancel = nullptr;
  KivoBorderedButton* m_reveal = nullptr;
  PageButton* m_remove = nullptr;
};

class DownloadsView : public QWidget {
  Q_OBJECT
public:
  DownloadsView(DownloadStore& store, bool isPrivate, std::shared_ptr<BrowserPreferences> preferences,
                QWidget* parent = nullptr);

  KivoBorderedButton* clearFinishedButton() const { return m_clearFinished; }
  const QList<DownloadCard*>& cards() const { return m_cards; }
  QWidget* emptyState() const { return m_empty; }
  PageText* errorLine() const { return m_error; }
  // The line that names a download list moved aside at the start.
  PageText* keptAsideLine() const { return m_keptAsideLine; }
  const QString& noteText() const { return m_note; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void refresh();
  // Gives the keyboard, whose card went from the list, to the button at
  // `place` (as DownloadCard::shownButton counts) of the first of
  // `neighbours` that shows one, else to another button of theirs but a
  // running download's "İptal", else to the page's first control.
  void focusAfterRemoval(const QList<DownloadCard*>& neighbours, int place);

  QPointer<DownloadStore> m_store;
  std::shared_ptr<BrowserPreferences> m_preferences;
  std::shared_ptr<KitTheme> m_theme;
  QString m_note;
  KivoBorderedButton* m_clearFinished = nullptr;
  PageText* m_error = nullptr;
  PageText* m_keptAsideLine = nullptr;
  QWidget* m_empty = nullptr;
  QVBoxLayout* m_list = nullptr;
  QList<DownloadCard*> m_cards;
};
