#include "pages/download_list.h"

#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

#include "kit/focus_ring.h"
#include "pages/download_card.h"
#include "pages/downloads_test_support.h"
#include "pages/downloads_view.h"
#include "pages/keyboard_test_support.h"
#include "pages/page_widgets.h"
#include "pages/pages_test_support.h"
#include "profile/download_store.h"

namespace {

using namespace DownloadsTest;

// The list's cards on the page that shows them.
class DownloadListTest : public testing::Test {
protected:
  std::shared_ptr<BrowserPreferences> preferences = PagesTest::preferences(QStringLiteral("pages-downloads-test"));
};

// "İptal" from the keyboard keeps the focus on its card once the download
// has ended, on the card's remove button, wherever the card stands: a
// second Return then acts on that card, never on another download or
// outside the page.
TEST_F(DownloadListTest, CancelFromTheKeyboardKeepsTheFocusOnItsCard) {
  struct Case {
    const char* name;
    int finishedBefore;  // finished downloads in the list when it starts
  };
  const Case cases[] = {{"a card after it", 1}, {"the only card", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyboardDownloads downloads(preferences, c.finishedBefore);
    DownloadStore& store = downloads.store();
    ASSERT_EQ(store.entries().size(), c.finishedBefore);
    downloads.startDownload();
    DownloadsView& view = downloads.show();
    ASSERT_EQ(view.cards().size(), c.finishedBefore + 1);
    DownloadCard* running = view.cards().at(0);
    const QUuid id = running->entry().id;
    KeyboardTest::focus(running->cancelButton());
    QTest::keyClick(running->cancelButton(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.runningJobs() == 0; }, 60'000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return running->entry().state == DownloadEntry::State::Cancelled; }, 60'000));
    ASSERT_EQ(view.cards().at(0), running);
    EXPECT_EQ(QApplication::focusWidget(), running->removeButton());
    EXPECT_TRUE(running->removeButton()->focusRing()->isVisible());
    // The second Return removes the cancelled download, and only it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(store.entries().size(), c.finishedBefore);
    for (const DownloadEntry& entry : store.entries()) EXPECT_NE(entry.id, id);
  }
}

// The card that holds the keyboard keeps it when the list changes around
// it, as when a new download comes to the top of the list.
TEST_F(DownloadListTest, TheFocusedCardKeepsTheFocusWhenANewDownloadArrives) {
  KeyboardDownloads downloads(preferences, 1);
  DownloadsView& view = downloads.show();
  ASSERT_EQ(view.cards().size(), 1);
  const QUuid complete = view.cards().at(0)->entry().id;
  KeyboardTest::focus(view.cards().at(0)->removeButton());
  // The user works from the keyboard: the last input was a key, whatever
  // an earlier test clicked.
  QTest::keyClick(view.cards().at(0)->removeButton(), Qt::Key_Shift);
  downloads.startDownload();
  ASSERT_EQ(view.cards().size(), 2);
  DownloadCard* card = view.cards().at(1);
  EXPECT_EQ(card->entry().id, complete);
  EXPECT_EQ(QApplication::focusWidget(), card->removeButton());
  EXPECT_TRUE(card->removeButton()->focusRing()->isVisible());
}

// A card removed from the keyboard hands the focus to the same button of
// the next card, of the previous one after the last card, and to the page's
// first control when no card is left to take it; never to a running
// download's "İptal", which the next Return would press.
TEST_F(DownloadListTest, ACardRemovedFromTheKeyboardHandsTheFocusToItsNeighbour) {
  struct Case {
    const char* name;
    bool running;     // a running download stands at the top of the list
    int finished;     // finished downloads under it
    int removed;      // the card whose remove button Return presses
    int expected;     // the card whose remove button has the focus after; -1: the header's button
  };
  const Case cases[] = {
      {"a middle card: the next one", false, 3, 1, 1},
      {"the last card: the previous one", false, 2, 1, 0},
      {"past a running download", true, 2, 1, 1},
      {"above nothing but a running download", true, 1, 1, -1},
      {"the only card: the page's first control", false, 1, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyboardDownloads downloads(preferences, c.finished);
    if (c.running) downloads.startDownload();
    DownloadsView& view = downloads.show();
    ASSERT_EQ(view.cards().size(), c.finished + (c.running ? 1 : 0));
    const QUuid removed = view.cards().at(c.removed)->entry().id;
    KeyboardTest::focus(view.cards().at(c.removed)->removeButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(view.cards().size(), c.finished + (c.running ? 1 : 0) - 1);
    for (const DownloadCard* card : view.cards()) EXPECT_NE(card->entry().id, removed);
    if (c.expected < 0) {
      EXPECT_EQ(QApplication::focusWidget(), view.clearFinishedButton());
      EXPECT_TRUE(view.clearFinishedButton()->focusRing()->isVisible());
    } else {
      PageButton* remove = view.cards().at(c.expected)->removeButton();
      EXPECT_EQ(QApplication::focusWidget(), remove);
      EXPECT_TRUE(remove->focusRing()->isVisible());
    }
  }
}

// The page over the longest list the store keeps makes only the cards in
// and near the view, wherever it is scrolled, and each where the whole list
// would put it: the page is as tall as all the cards, and making a card as
// it comes near moves nothing.
TEST_F(DownloadListTest, ALongListMakesOnlyTheCardsNearTheView) {
  KeyboardDownloads downloads(preferences, int(DownloadStore::kEntryLimit), ListKind::Mixed);
  ASSERT_EQ(downloads.store().entries().size(), DownloadStore::kEntryLimit);
  DownloadsView& view = downloads.show();
  QScrollBar* bar = view.scrollArea()->verticalScrollBar();
  const int maximum = bar->maximum();
  // A card of 500 is at least the height of its three lines.
  EXPECT_GT(view.list()->height(), 500 * 80);
  EXPECT_EQ(view.list()->entryRect(499).bottom(), view.list()->height() - 1);
  expectCardsOfTheView(view, downloads.store());
  // Down in steps of most of a view, then back up in leaps of three views.
  for (const auto& [from, to, step] : {std::tuple{0, maximum, 700}, std::tuple{maximum, 0, -2400}}) {
    for (int value = from; step > 0 ? value <= to : value >= to; value += step) {
      SCOPED_TRACE(value);
      bar->setValue(value);
      settle();
      ASSERT_EQ(bar->value(), value);
      expectCardsOfTheView(view, downloads.store());
      ASSERT_EQ(bar->maximum(), maximum);
    }
  }
}

// A change of the list leaves the cards of the entries it does not touch as
// they were: the same cards, updated where they stand.
TEST_F(DownloadListTest, AChangeOfTheListKeepsTheCardsOfTheOtherEntries) {
  KeyboardDownloads downloads(preferences, 40);
  DownloadStore& store = downloads.store();
  DownloadsView& view = downloads.show();
  struct Step {
    const char* name;
    std::function<void()> change;
    std::optional<QUuid> gone;  // the entry whose card goes
  };
  const QUuid removed = store.entries().at(2).id;
  const Step steps[] = {
      {"a download comes to the top", [&] { downloads.startDownload(); }, std::nullopt},
      {"the running download is cancelled",
       [&] {
         store.cancel(store.entries().at(0).id);
         ASSERT_TRUE(QTest::qWaitFor([&] { return store.runningJobs() == 0; }, 60'000));
         ASSERT_EQ(store.entries().at(0).state, DownloadEntry::State::Cancelled);
       },
       std::nullopt},
      {"an entry in view is removed", [&] { store.remove(removed); }, removed},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const QHash<QUuid, DownloadCard*> before = cardsById(view);
    ASSERT_GE(before.size(), 5);
    step.change();
    settle();
    const QHash<QUuid, DownloadCard*> after = cardsById(view);
    int kept = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
      if (step.gone && it.key() == *step.gone) {
        EXPECT_FALSE(after.contains(it.key()));
        continue;
      }
      if (!after.contains(it.key())) continue;  // now far from the view
      EXPECT_EQ(after.value(it.key()), it.value());
      ++kept;
    }
    // Only a card or two at the far edge of what is made may go.
    EXPECT_GE(kept, before.size() - 3);
    expectCardsOfTheView(view, store);
    for (DownloadCard* card : view.cards()) {
      const auto entry = std::find_if(store.entries().begin(), store.entries().end(),
                                      [&](const DownloadEntry& e) { return e.id == card->entry().id; });
      ASSERT_NE(entry, store.entries().end());
      EXPECT_EQ(card->entry().state, entry->state);
    }
  }
  // The cancelled download's card is the one that showed it running.
  EXPECT_FALSE(view.cards().at(0)->removeButton()->isHidden());
  EXPECT_TRUE(view.cards().at(0)->cancelButton()->isHidden());
}

// The notice under a card whose folder could not be shown makes room for
// itself, and comes back with the card when the page was scrolled far away
// from it and back.
TEST_F(DownloadListTest, ARevealNoticeMovesTheCardsUnderItAndStaysWithItsEntry) {
  KeyboardDownloads downloads(preferences, 60);
  DownloadStore& store = downloads.store();
  store.setRevealHandler([](const QUrl&, const std::function<void()>& notShown) { notShown(); });
  DownloadsView& view = downloads.show();
  QScrollBar* bar = view.scrollArea()->verticalScrollBar();
  const int maximum = bar->maximum();
  const QUuid id = store.entries().at(1).id;
  DownloadCard* card = cardsById(view).value(id);
  ASSERT_TRUE(card);
  const int height = card->height();
  card->revealButton()->click();
  settle();
  ASSERT_FALSE(card->revealNotice()->isHidden());
  EXPECT_GT(card->height(), height);
  EXPECT_EQ(bar->maximum(), maximum + card->height() - height);
  expectCardsOfTheView(view, store);

  bar->setValue(bar->maximum());
  settle();
  ASSERT_FALSE(cardsById(view).contains(id));
  bar->setValue(0);
  settle();
  card = cardsById(view).value(id);
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->revealNotice()->isHidden());
  EXPECT_EQ(card->revealNotice()->text(), DownloadCard::revealFailedText());
  expectCardsOfTheView(view, store);
}

// A card removed with Space from the keyboard, in a list of 500, leaves the
// page where it was: the same scroll value, the cards above it where they
// stood, the next card in its place and the keyboard on that card's remove
// button.
TEST_F(DownloadListTest, ARemovalKeepsTheViewAndTheNextCardTakesThePlace) {
  struct Case {
    const char* name;
    int scrolledTo;  // the entry at the top of the view, roughly
    int removed;
  };
  const Case cases[] = {{"in the middle of the list", 200, 202}, {"at the top of the page", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyboardDownloads downloads(preferences, int(DownloadStore::kEntryLimit));
    DownloadStore& store = downloads.store();
    DownloadsView& view = downloads.show();
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    if (c.scrolledTo > 0) {
      bar->setValue(view.list()->mapTo(view.scrollArea()->widget(),
                                       view.list()->entryRect(c.scrolledTo).topLeft()).y());
      settle();
    }
    DownloadCard* removed = view.list()->card(c.removed);
    const QUuid next = store.entries().at(c.removed + 1).id;
    KeyboardTest::focus(removed->removeButton());
    settle();
    const int value = bar->value();
    const QRect place = inView(view, removed);
    ASSERT_TRUE(view.scrollArea()->viewport()->rect().contains(place));
    QHash<QUuid, std::pair<DownloadCard*, QRect>> shown;
    for (DownloadCard* card : view.cards()) {
      if (card != removed && inView(view, card).intersects(view.scrollArea()->viewport()->rect()))
        shown.insert(card->entry().id, {card, inView(view, card)});
    }
    const int rise = place.height() + DownloadList::kSpacing;

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_EQ(store.entries().size(), DownloadStore::kEntryLimit - 1);
    settle();

    EXPECT_EQ(bar->value(), value);
    const QHash<QUuid, DownloadCard*> made = cardsById(view);
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
      const auto& [card, was] = it.value();
      EXPECT_EQ(made.value(it.key()), card);
      // The cards above stay; those under it move up by its place.
      EXPECT_EQ(inView(view, card), was.top() < place.top() ? was : was.translated(0, -rise));
    }
    ASSERT_TRUE(made.contains(next));
    EXPECT_EQ(inView(view, made.value(next)), place);
    EXPECT_EQ(QApplication::focusWidget(), made.value(next)->removeButton());
    EXPECT_TRUE(made.value(next)->removeButton()->focusRing()->isVisible());
    expectCardsOfTheView(view, store);
  }
}

// A download that arrives while the page is scrolled into the list comes
// above what the user looks at: every card in view stays where it stood,
// and the keyboard stays on its card. At the top of the page the new
// download shows at the top of the list, where the user looks for it, and
// the cards move down; the card with the keyboard stays wholly in view.
TEST_F(DownloadListTest, ANewDownloadKeepsWhatIsInView) {
  struct Case {
    const char* name;
    int scrolledTo;  // the entry at the top of the view, a little cut; -1: the page's top; -2: its end
    int focused;     // the entry whose remove button has the keyboard; -1: none; -2: the lowest card wholly in view
  };
  const Case cases[] = {
      {"scrolled into the list", 40, -1},
      {"scrolled, the keyboard on a card in view", 40, 42},
      {"scrolled to the first card", 0, -1},
      {"scrolled to the end", -2, -1},
      {"at the top of the page", -1, -1},
      {"at the top, the keyboard on the lowest card in view", -1, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyboardDownloads downloads(preferences, 100);
    DownloadStore& store = downloads.store();
    DownloadsView& view = downloads.show();
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    const QRect seen = view.scrollArea()->viewport()->rect();
    if (c.scrolledTo >= 0) scrollToEntry(view, c.scrolledTo, 30);
    if (c.scrolledTo == -2) {
      bar->setValue(bar->maximum());
      settle();
    }
    const bool scrolled = c.scrolledTo != -1;
    int focused = c.focused;
    if (focused == -2) {
      focused = 0;
      while (seen.contains(placeInView(view, focused + 1))) ++focused;
    }
    PageButton* button = nullptr;
    if (focused >= 0) {
      button = view.list()->card(focused)->removeButton();
      KeyboardTest::focus(button);
      // The user works from the keyboard: the last input was a key.
      QTest::keyClick(button, Qt::Key_Shift);
      settle();
      ASSERT_TRUE(seen.contains(inView(view, cardOf(button))));
    }
    const int value = bar->value();
    QHash<QUuid, std::pair<DownloadCard*, QRect>> shown;
    for (DownloadCard* card : view.cards()) {
      if (inView(view, card).intersects(seen)) shown.insert(card->entry().id, {card, inView(view, card)});
    }
    ASSERT_GE(shown.size(), 3);

    const auto expectInPlace = [&] {
      const QHash<QUuid, DownloadCard*> made = cardsById(view);
      for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        const auto& [card, was] = it.value();
        EXPECT_EQ(made.value(it.key()), card);
        EXPECT_EQ(inView(view, card), was);
      }
    };
    downloads.startDownload();
    ASSERT_EQ(store.entries().size(), 101);
    // Before the page is drawn again.
    if (scrolled) expectInPlace();
    settle();

    const QRect arrived = placeInView(view, 0);
    if (scrolled) {
      EXPECT_GT(bar->value(), value);
      EXPECT_FALSE(arrived.intersects(seen));
      expectInPlace();
    } else {
      EXPECT_TRUE(seen.contains(arrived) || focused >= 0);
      EXPECT_TRUE(arrived.intersects(seen));
      if (!button) {
        EXPECT_EQ(bar->value(), 0);
      }
    }
    if (button) {
      EXPECT_EQ(QApplication::focusWidget(), button);
      EXPECT_TRUE(seen.contains(inView(view, cardOf(button))));
      EXPECT_TRUE(button->focusRing()->isVisible());
    }
    expectCardsOfTheView(view, store);
  }
}

// A card that takes the keyboard comes wholly into view: Tab down the list,
// Shift+Tab up it, and Shift+Tab from the page's first control round to the
// last card, in a list whose cards reach far below their buttons (failure
// texts of several lines).
TEST_F(DownloadListTest, ACardThatTakesTheKeyboardComesWhollyIntoView) {
  KeyboardDownloads downloads(preferences, 120, ListKind::Mixed);
  const QList<DownloadEntry>& entries = downloads.store().entries();
  DownloadsView& view = downloads.show(QSize(900, 500));
  const QRect seen = view.scrollArea()->viewport()->rect();
  const auto expectWhole = [&](const char* how, int step) {
    DownloadCard* card = cardOf(QApplication::focusWidget());
    ASSERT_TRUE(card) << how << " " << step;
    EXPECT_TRUE(seen.contains(inView(view, card))) << how << " " << step;
  };
  KeyboardTest::focus(view.clearFinishedButton());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  settle();
  expectWhole("Shift+Tab round to the last card", 0);
  ASSERT_EQ(cardOf(QApplication::focusWidget())->entry().id, entries.last().id);
  KeyboardTest::focus(view.clearFinishedButton());
  settle();
  for (int step = 0; step < 60; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle();
    expectWhole("Tab", step);
    if (testing::Test::HasFatalFailure()) return;
  }
  for (int step = 0; step < 30; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    settle();
    expectWhole("Shift+Tab", step);
    if (testing::Test::HasFatalFailure()) return;
  }
}

// The notice that a folder could not be shown stays with the download whose
// card asked: another download saved under the same name never shows it,
// neither one listed beside it nor one started after the first left the
// list. An answer that comes while the card is not made waits for it.
TEST_F(DownloadListTest, ARevealNoticeStaysWithTheDownloadThatAsked) {
  KeyboardDownloads downloads(preferences, [](const QTemporaryDir& folder) {
    QList<DownloadEntry> entries;
    for (int index = 0; index < 60; ++index) {
      const QString name = index < 2 ? QStringLiteral("arsiv.zip") : QStringLiteral("rapor-%1.pdf").arg(index);
      entries.append(finishedIn(folder, name));
    }
    return entries;
  });
  DownloadStore& store = downloads.store();
  std::function<void()> answer;
  store.setRevealHandler([&](const QUrl&, const std::function<void()>& notShown) { answer = notShown; });
  DownloadsView& view = downloads.show();
  QScrollBar* bar = view.scrollArea()->verticalScrollBar();
  const auto noticeOf = [&](const QUuid& id) {
    DownloadCard* card = cardsById(view).value(id);
    return card && !card->revealNotice()->isHidden();
  };
  const auto farAndBack = [&](const QUuid& id) {
    bar->setValue(bar->maximum());
    settle();
    ASSERT_FALSE(cardsById(view).contains(id));
    bar->setValue(0);
    settle();
  };
  const QUuid other = store.entries().at(0).id;
  const QUuid asked = store.entries().at(1).id;
  ASSERT_EQ(store.entries().at(0).destination, store.entries().at(1).destination);
  cardsById(view).value(asked)->revealButton()->click();
  ASSERT_TRUE(answer);
  std::exchange(answer, nullptr)();
  settle();
  EXPECT_TRUE(noticeOf(asked));
  EXPECT_FALSE(noticeOf(other));
  farAndBack(asked);
  EXPECT_TRUE(noticeOf(asked));
  EXPECT_FALSE(noticeOf(other));

  // The download leaves the list, and a new one is saved under its name.
  cardsById(view).value(asked)->removeButton()->click();
  settle();
  downloads.startDownload();
  settle();
  ASSERT_EQ(store.entries().at(0).destination, store.entries().at(1).destination);
  const QUuid later = store.entries().at(0).id;
  EXPECT_FALSE(noticeOf(later));
  EXPECT_FALSE(noticeOf(other));
  farAndBack(other);
  EXPECT_FALSE(noticeOf(later));
  EXPECT_FALSE(noticeOf(other));

  // The answer to a card scrolled away reaches it when it is made again.
  cardsById(view).value(other)->revealButton()->click();
  ASSERT_TRUE(answer);
  bar->setValue(bar->maximum());
  settle();
  ASSERT_FALSE(cardsById(view).contains(other));
  std::exchange(answer, nullptr)();
  bar->setValue(0);
  settle();
  EXPECT_TRUE(noticeOf(other));
  EXPECT_FALSE(noticeOf(later));
  expectCardsOfTheView(view, store);
}

// Tab goes through the cards of the longest list one by one, each card made
// by the time the keyboard reaches it and scrolled into view, to the last;
// Shift+Tab goes back the same way, also from a card the page was scrolled
// away from.
TEST_F(DownloadListTest, TabReachesTheLastOfFiveHundredCards) {
  KeyboardDownloads downloads(preferences, int(DownloadStore::kEntryLimit), ListKind::Failed);
  const QList<DownloadEntry>& entries = downloads.store().entries();
  DownloadsView& view = downloads.show(QSize(900, 500));
  const QRect seen = view.scrollArea()->viewport()->rect();
  KeyboardTest::focus(view.clearFinishedButton());
  const auto expectOn = [&](qsizetype index) {
    QWidget* focused = QApplication::focusWidget();
    DownloadCard* card = cardOf(focused);
    ASSERT_TRUE(card) << "after entry " << index - 1;
    ASSERT_EQ(card->entry().id, entries.at(index).id) << index;
    EXPECT_EQ(focused, card->removeButton());
    EXPECT_TRUE(seen.contains(inView(view, focused))) << index;
  };
  for (qsizetype index = 0; index < entries.size(); ++index) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The scroll that follows the focus once more on the next turn.
    QApplication::processEvents();
    expectOn(index);
    if (testing::Test::HasFatalFailure()) return;
  }
  EXPECT_LE(view.cards().size(), 60);
  for (qsizetype index = entries.size() - 2; index >= entries.size() - 4; --index) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    settle();
    expectOn(index);
  }
  // From the page's first control, Shift+Tab goes round to the last card.
  KeyboardTest::focus(view.clearFinishedButton());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  settle();
  expectOn(entries.size() - 1);
  // With the page scrolled far from the card that holds the keyboard, Tab
  // and Shift+Tab still go to its neighbours and bring them into view.
  for (const auto& [key, step] : {std::pair{Qt::Key_Tab, 1}, std::pair{Qt::Key_Backtab, -1}}) {
    SCOPED_TRACE(step);
    KeyboardTest::focus(view.list()->card(250)->removeButton());
    settle();
    view.scrollArea()->verticalScrollBar()->setValue(0);
    settle();
    QTest::keyClick(QApplication::focusWidget(), key);
    settle();
    expectOn(250 + step);
  }
}

// Where the page's title row stands in the page's scroll area's widget.
QRect titleRow(const DownloadsView& view) {
  QWidget* column = view.clearFinishedButton()->parentWidget();
  QLayout* layout = column->layout();
  for (int index = 0; index < layout->count(); ++index) {
    QLayout* row = layout->itemAt(index)->layout();
    if (row && row->indexOf(view.clearFinishedButton()) >= 0)
      return QRect(column->mapTo(view.scrollArea()->widget(), row->geometry().topLeft()), row->geometry().size());
  }
  return {};
}

// Scrolled away from the page's top by any amount, from a few pixels into
// the title row to far into the list, the cards in view stay where they
// stand to the pixel while a download comes in above them, while its card
// shrinks as it completes, and when it goes again; a download that comes in
// under the partly scrolled title row shows partly in view above them. At
// the page's top the page stays there and shows the new download at the
// top of the list.
TEST_F(DownloadListTest, TheCardsInViewStayWhileADownloadComesCompletesAndGoes) {
  enum class From { PageTop, TitleRowTop, TitleRowMiddle, ListTop, Entry };
  struct Case {
    const char* name;
    From from;
    int entry;   // the entry that `from` names
    int offset;  // the scroll past where `from` stands
  };
  const Case cases[] = {
      {"at the page's top", From::PageTop, 0, 0},
      {"a few pixels down", From::PageTop, 0, 3},
      {"a few pixels into the title row", From::TitleRowTop, 0, 3},
      {"half the title row", From::TitleRowMiddle, 0, 0},
      {"just before the first card", From::ListTop, 0, -1},
      {"the first card's top at the view's", From::ListTop, 0, 0},
      {"into the first card", From::Entry, 0, 30},
      {"further into the list", From::Entry, 2, 30},
      {"far into the list", From::Entry, 300, 30},
  };
  for (const int count : {10, int(DownloadStore::kEntryLimit)}) {
    for (const Case& c : cases) {
      if (c.entry >= count) continue;
      SCOPED_TRACE(testing::Message() << count << " entries, " << c.name);
      KeyboardDownloads downloads(preferences, count);
      DownloadStore& store = downloads.store();
      DownloadsView& view = downloads.show();
      QScrollBar* bar = view.scrollArea()->verticalScrollBar();
      const QRect seen = view.scrollArea()->viewport()->rect();
      const QRect title = titleRow(view);
      ASSERT_TRUE(title.isValid());
      const int listTop = view.list()->mapTo(view.scrollArea()->widget(), QPoint(0, 0)).y();
      ASSERT_GT(listTop, title.bottom());
      int value = c.offset;
      if (c.from == From::TitleRowTop) value += title.top();
      if (c.from == From::TitleRowMiddle) value += title.center().y();
      if (c.from == From::ListTop) value += listTop;
      if (c.from == From::Entry) value += listTop + view.list()->entryRect(c.entry).top();
      bar->setValue(value);
      settle();
      ASSERT_EQ(bar->value(), value);
      const bool atTop = value == 0;

      // The entries whose cards meet the view, and where they stand.
      QHash<QUuid, QRect> shown;
      for (qsizetype index = 0; index < store.entries().size(); ++index) {
        const QRect place = placeInView(view, index);
        if (place.intersects(seen)) shown.insert(store.entries().at(index).id, place);
      }
      ASSERT_GE(shown.size(), 3);
      // Each card shown before stands `by` lower than it did.
      const auto expectShown = [&](const char* when, int by) {
        const QHash<QUuid, DownloadCard*> made = cardsById(view);
        for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
          DownloadCard* card = made.value(it.key());
          ASSERT_TRUE(card) << when;
          EXPECT_EQ(inView(view, card).top(), it.value().top() + by) << when;
          EXPECT_EQ(inView(view, card).size(), it.value().size()) << when;
        }
      };
      // Where the new download's card stands: in view at the page's top,
      // and wherever else it meets the view, right above the cards shown.
      const QUuid first = store.entries().at(0).id;
      const auto expectArrived = [&](const char* when) {
        const QRect arrived = placeInView(view, 0);
        if (atTop) {
          EXPECT_EQ(bar->value(), 0) << when;
          EXPECT_TRUE(seen.contains(arrived)) << when;
        } else if (shown.contains(first)) {
          EXPECT_EQ(arrived.bottom() + 1 + DownloadList::kSpacing, shown.value(first).top()) << when;
        } else {
          EXPECT_FALSE(arrived.intersects(seen)) << when;
        }
      };

      downloads.startDownload();
      ASSERT_EQ(store.entries().size(), std::min<qsizetype>(count + 1, DownloadStore::kEntryLimit));
      ASSERT_EQ(store.entries().at(0).state, DownloadEntry::State::Running);
      const int running = view.list()->entryRect(0).height();
      const int rise = running + DownloadList::kSpacing;
      for (const bool settled : {false, true}) {
        if (settled) settle();
        expectShown(settled ? "come, settled" : "come", atTop ? rise : 0);
        expectArrived(settled ? "come, settled" : "come");
      }

      downloads.finishDownloads();
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return store.runningJobs() == 0 && store.entries().at(0).state != DownloadEntry::State::Running; },
          60'000));
      ASSERT_EQ(store.entries().at(0).state, DownloadEntry::State::Complete)
          << store.entries().at(0).detail.toStdString();
      settle();
      const int complete = view.list()->entryRect(0).height();
      // The card changed its height as it completed.
      ASSERT_NE(complete, running);
      expectShown("completed", atTop ? complete + DownloadList::kSpacing : 0);
      expectArrived("completed");
      expectCardsOfTheView(view, store);

      store.remove(store.entries().at(0).id);
      expectShown("gone", 0);
      settle();
      expectShown("gone, settled", 0);
      EXPECT_EQ(bar->value(), value);
      expectCardsOfTheView(view, store);
    }
  }
}

}  // namespace
