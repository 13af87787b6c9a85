// The page of "kivo://downloads": one card per entry of the profile's
// download list, newest first, with the file name, the source, a progress
// bar while running, the status with the received size and any error text,
// and the buttons that fit the state (cancel; show in the file manager;
// remove from the list). A header button removes every finished entry. No
// file on disk is touched.
//
// The list may hold hundreds of entries, and only the cards in or near the
// part of the page in view are made (DownloadList). A change of the list updates,
// adds and removes cards in place, so a running download repaints only its
// own card and a removal leaves the cards around it where they stand. A
// download that arrives while the page is scrolled into the list comes
// above what is in view, which stays where it stands; at the page's top it
// shows at the top of the list, where the user looks for it, and the card
// with the keyboard stays wholly in view. When the card that holds the
// keyboard goes from the list, the focus goes to the same button of the
// next card, or of the previous one after the last card, and to the page's
// first control when no card has one; never to a running download's
// "İptal", which a Return meant for the removed card would press. A card
// that takes the keyboard comes wholly into view, and a click on the page
// where no control is keeps the keyboard's place for the next Tab. Main
// thread.
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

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
class QKeyEvent;
class QScrollArea;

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

// The cards of the download list, one under the other with 12 between
// them, in a page's scroll area. The list is as tall as all its cards, but
// makes only those in or near the part of the area in view; besides them,
// the first and the last card and the two neighbours of the card that holds
// the keyboard are always made, so that Tab, Shift+Tab and a removal find
// the card they go to, which the list then scrolls wholly into view. A card
// not made is as tall as its card would be: its height is measured once per
// kind of card (running, finished with its button, failure text, notice)
// and width. When the cards' places change, the list scrolls the page so
// that the cards in view stay where they stood.
class DownloadList : public QWidget {
  Q_OBJECT
public:
  static constexpr int kSpacing = 12;

  // Cards of `store`'s entries, shown in `area`'s widget; `before` is the
  // control ahead of the cards in the Tab chain, which takes the keyboard
  // when a removed card leaves no card that can.
  DownloadList(DownloadStore& store, std::shared_ptr<BrowserPreferences> preferences, QScrollArea& area,
               QWidget* before, QWidget* parent = nullptr);

  // Takes the list's new entries: the cards of entries that stay are
  // updated where they are, those of entries that went are removed, and
  // cards come for new entries in view.
  void setEntries(const QList<DownloadEntry>& entries);
  const QList<DownloadEntry>& entries() const { return m_entries; }
  // The cards made now, in the list's order.
  const QList<DownloadCard*>& cards() const { return m_cards; }
  // The card of the entry at `index`, made now when it was not.
  DownloadCard* card(qsizetype index);
  // Where the card of the entry at `index` stands in the list.
  QRect entryRect(qsizetype index) const;
  // The entry and the place among its card's buttons (as
  // DownloadCard::focusedButton()) of the card button `widget`; none for
  // any other widget.
  std::optional<std::pair<QUuid, int>> buttonPlace(const QWidget* widget) const;
  // The button at `place` of the entry `id`'s card, made now when it was
  // not, or the card's first button when it does not show that one; null
  // when the entry left the list.
  QAbstractButton* button(const QUuid& id, int place);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

private:
  // What the user looks at, taken before the list changes, so that it
  // stands where it stood after the change.
  struct Sight {
    // Away from the page's top: the entries in view, top first, and where
    // the first stands in the view.
    QList<QUuid> inView;
    int top = 0;
    // The entry whose card holds the keyboard, while that card is wholly in
    // view.
    std::optional<QUuid> focused;
  };

  // What a card's height depends on besides the width.
  struct Shape {
    int buttons;  // 0 running, 1 complete, 2 any other state
    bool notice;
    QString detail;
    bool operator==(const Shape&) const = default;
    friend size_t qHash(const Shape& shape, size_t seed = 0) {
      return qHashMulti(seed, shape.buttons, shape.notice, shape.detail);
    }
  };

  // The height of the entry at `index`'s card at `width`.
  int entryHeight(qsizetype index, int width) const;
  // The card made for the entry at `index`; null when there is none.
  DownloadCard* madeCard(qsizetype index) const;
  // Measures the heights at the present width, places the cards made and
  // asks the page for the new height when it changed; answers whether any
  // card's place changed.
  bool place();
  // Places the cards again after one of them grew or shrank, keeping what
  // is in view where it stands.
  void relayout();
  Sight sight() const;
  // Scrolls the page so that what `sight` saw stands where it stood: the
  // first entry in view that is still listed, at the place of the first in
  // view, and the card with the keyboard wholly in view.
  void keep(const Sight& sight);
  // Brings the card of the button `now`, which took the keyboard from
  // `old`, wholly into view.
  void showFocusedCard(QWidget* old, QWidget* now);
  // The page's scroll area takes the list's new height at once, rather
  // than some turns of the loop later, so that the page can be scrolled
  // before it is drawn again.
  void fitArea();
  // Scrolls the page so that the card of the entry at `index` shows
  // wholly, with the gap around it; its top when it is taller than the
  // view.
  void bringIntoView(qsizetype index);
  // The place of the entry at `index` in the page's scroll area's widget.
  QRect placeInPage(qsizetype index) const;
  // Whether the card of the entry at `index` is wholly in view.
  bool whollyInView(qsizetype index) const;
  // Makes the cards wanted now and lets go of those no longer near.
  void updateCards();
  DownloadCard* make(qsizetype index);
  void discard(DownloadCard* card);
  // The index of the card that holds the window's focus; -1 for none.
  qsizetype focusedIndex() const;
  // Orders m_cards as the list and the Tab chain as the cards.
  void orderCards();
  // Gives the keyboard, whose card at `index` in `old` went, to the button
  // at `place` of the nearest of the others that shows it, the cards after
  // it first; else to another of their buttons but a running download's
  // "İptal"; else to the control before the cards.
  void focusAfterRemoval(const QList<DownloadEntry>& old, qsizetype index, int place);

  QPointer<DownloadStore> m_store;
  std::shared_ptr<BrowserPreferences> m_preferences;
  QScrollArea* m_area;
  QPointer<QWidget> m_before;
  QList<DownloadEntry> m_entries;
  QHash<QUuid, qsizetype> m_index;
  QHash<QUuid, DownloadCard*> m_made;
  QList<DownloadCard*> m_cards;
  // The entries whose cards are not made now that wait for the answer to
  // "Dosya yöneticisinde göster", and those whose folder could not be
  // shown, for the cards made again.
  QSet<QUuid> m_revealAsked;
  QSet<QUuid> m_revealFailed;
  // Measures the cards not made; never shown.
  DownloadCard* m_measure = nullptr;
  mutable QHash<int, QHash<Shape, int>> m_shapeHeights;
  // The tops and heights at m_width.
  std::vector<int> m_tops;
  std::vector<int> m_heights;
  int m_width = -1;
  int m_total = 0;
  bool m_updating = false;
  // The made cards' order and Tab chain wait for the list's change.
  bool m_orderStale = false;
};

class DownloadsView : public QWidget {
  Q_OBJECT
public:
  DownloadsView(DownloadStore& store, bool isPrivate, std::shared_ptr<BrowserPreferences> preferences,
                QWidget* parent = nullptr);

  KivoBorderedButton* clearFinishedButton() const { return m_clearFinished; }
  // The cards made now, in the list's order: those in or near the view.
  const QList<DownloadCard*>& cards() const { return m_list->cards(); }
  DownloadList* list() const { return m_list; }
  QScrollArea* scrollArea() const { return m_area; }
  QWidget* emptyState() const { return m_empty; }
  PageText* errorLine() const { return m_error; }
  // The line that names a download list moved aside at the start.
  PageText* keptAsideLine() const { return m_keptAsideLine; }
  const QString& noteText() const { return m_note; }

protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void refresh();
  // Notes where the keyboard was when a click on the page where no control
  // is gave the page the keys that scroll it; any other move of the focus
  // forgets it.
  void notePlace(QWidget* old, QWidget* now);
  // Moves the focus from the noted place on as `key` (Tab or Shift+Tab)
  // does; answers false when there is no place to go on from.
  bool goOnFromPlace(const QKeyEvent& key);

  QPointer<DownloadStore> m_store;
  std::shared_ptr<BrowserPreferences> m_preferences;
  std::shared_ptr<KitTheme> m_theme;
  QString m_note;
  QScrollArea* m_area = nullptr;
  KivoBorderedButton* m_clearFinished = nullptr;
  PageText* m_error = nullptr;
  PageText* m_keptAsideLine = nullptr;
  QWidget* m_empty = nullptr;
  DownloadList* m_list = nullptr;
  // The control that had the keyboard before a click on the page took it:
  // a card's button by its entry and place, as the card may be let go
  // meanwhile, any other control as it is.
  std::optional<std::pair<QUuid, int>> m_placeButton;
  QPointer<QWidget> m_placeControl;
};
