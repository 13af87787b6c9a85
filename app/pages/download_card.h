// One download's card on the downloads page: the state's symbol, the file
// name, the source, a progress bar while the download runs, the status with
// the received size, any failure text and the notice that the folder could
// not be shown, and the buttons that fit the state (cancel; show in the
// file manager; remove from the list), which act on the profile's download
// store. The card keeps the keyboard on itself when its state changes the
// buttons it shows. Main thread.
#pragma once

#include <QPointer>
#include <QString>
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
class QAbstractButton;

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
  // Whether a card of `entry` shows its button at `place`.
  static bool shows(const DownloadEntry& entry, int place);
  // The buttons in their order on the card, shown or not.
  std::array<QAbstractButton*, 3> buttons() const;
  // Shows or hides the notice that the folder could not be shown.
  void setRevealNoticeShown(bool shown);
  // Whether the card waits for the answer to its "Dosya yöneticisinde
  // göster": only the card that asked shows the notice when nothing could
  // show the folder, never another download saved under the same name.
  bool revealAsked() const { return m_revealAsked; }
  void setRevealAsked(bool asked) { m_revealAsked = asked; }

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
  bool m_revealAsked = false;
};
