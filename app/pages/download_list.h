// The list of the downloads page: the cards of the profile's download
// list, made only near the part of the page in view, kept where the user
// looks at them while the list changes, and the keyboard's way among them.
// Main thread.
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "model/browser_preferences.h"
#include "profile/download_entry.h"

class DownloadCard;
class DownloadStore;
class QAbstractButton;
class QScrollArea;

// The cards of the download list, one under the other with 12 between
// them, in a page's scroll area. The list is as tall as all its cards, but
// makes only those in or near the part of the area in view; besides them,
// the first and the last card and the two neighbours of the card that holds
// the keyboard are always made, so that Tab, Shift+Tab and a removal find
// the card they go to, which the list then scrolls wholly into view. A card
// not made is as tall as its card would be: its height is measured once per
// kind of card (running, finished with its button, failure text, notice)
// and width.
//
// A change of the list updates, adds and removes cards in place, so a
// running download repaints only its own card and a removal leaves the
// cards around it where they stand. A download that arrives while the page
// is scrolled away from its top, by a single pixel or far into the list,
// comes above the cards in view, which stay where they stand, also when its
// card then grows, shrinks or goes; at the page's top it shows at the top of
// the list, where the user looks for it. The card with the keyboard stays
// wholly in view.
// When the card that holds the keyboard goes from the list, the focus goes
// to the same button of the next card, or of the previous one after the
// last card, and to the page's first control when no card has one; never to
// a running download's "İptal", which a Return meant for the removed card
// would press.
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
  // The cards the list keeps in place: the entries in view, top first, and
  // where the first stands in the view.
  struct Held {
    QList<QUuid> inView;
    int top = 0;
  };

  // What the user looks at, taken before the list changes, so that it
  // stands where it stood after the change.
  struct Sight {
    // Away from the page's top, the cards kept in place.
    Held held;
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
  // What the user looks at now. The cards kept in place are those the list
  // held through its last change, as long as nothing else has moved the
  // view since; else the cards in view now.
  Sight sight() const;
  // Scrolls the page so that what `sight` saw stands where it stood: the
  // first entry in view that is still listed, at the place of the first in
  // view, and the card with the keyboard wholly in view.
  void keep(const Sight& sight);
  // The view moved other than by keep(): the cards in view from now on are
  // those the next change keeps in place.
  void viewMoved();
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
  // The cards keep() held in place, while nothing else has moved the view:
  // a download that came in above them shows partly under the page's top,
  // and they stay, rather than it, when its card changes or goes.
  std::optional<Held> m_held;
  bool m_keeping = false;
  // The made cards' order and Tab chain wait for the list's change.
  bool m_orderStale = false;
};
