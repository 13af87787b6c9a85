#include "pages/downloads_view.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <tuple>
#include <utility>
#include <mutex>
#include <stop_token>

#include "kit/focus_ring.h"
#include "kit/kivo_progress_bar.h"
#include "kit/loading_spinner.h"
#include "kit/page_controls.h"
#include "pages/keyboard_test_support.h"
#include "pages/page_widgets.h"
#include "pages/pages_test_support.h"
#include "profile/download_store.h"

namespace {

// A transfer that fails at once, so started downloads end without network.
QUrl failing(const QUrl&, const QString&, const std::optional<QString>&, const std::optional<qint64>&,
             const DownloadStore::ProgressFunction&, std::stop_token) {
  throw std::runtime_error("Bağlantı kurulamadı");
}

// A card over a store of no file, and the preferences it draws with.
class DownloadCardTest : public testing::Test {
protected:
  std::shared_ptr<BrowserPreferences> preferences = PagesTest::preferences(QStringLiteral("pages-downloads-test"));
  DownloadStore store{nullptr};
  DownloadCard card{store, preferences};
};

TEST_F(DownloadCardTest, ButtonsSymbolAndProgressFollowTheState) {
  struct Case {
    DownloadEntry::State state;
    const char* symbol;
    bool cancel, reveal, remove;
  };
  const std::vector<Case> cases{{DownloadEntry::State::Running, "arrow.down.doc", true, false, false},
                                {DownloadEntry::State::Complete, "checkmark.circle", false, true, true},
                                {DownloadEntry::State::Cancelled, "arrow.down.doc", false, false, true},
                                {DownloadEntry::State::Failed, "arrow.down.doc", false, false, true},
                                {DownloadEntry::State::Interrupted, "arrow.down.doc", false, false, true}};
  for (const Case& c : cases) {
    DownloadEntry entry;
    entry.id = QUuid::createUuid();
    entry.address = QStringLiteral("https://example.com/file.zip");
    entry.destination = QUrl::fromLocalFile(QStringLiteral("/tmp/file.zip"));
    entry.state = c.state;
    entry.received = 1500;
    card.setEntry(entry);
    EXPECT_EQ(card.symbol().toStdString(), c.symbol);
    EXPECT_EQ(!card.cancelButton()->isHidden(), c.cancel);
    EXPECT_EQ(!card.revealButton()->isHidden(), c.reveal);
    EXPECT_EQ(!card.removeButton()->isHidden(), c.remove);
    EXPECT_EQ(!card.progress()->isHidden(), c.state == DownloadEntry::State::Running);
    EXPECT_TRUE(card.detailLine()->isHidden());
  }
  DownloadEntry running;
  running.state = DownloadEntry::State::Running;
  running.received = 250;
  running.expected = 1000;
  card.setEntry(running);
  EXPECT_EQ(card.progress()->maximum(), 1000);
  EXPECT_EQ(card.progress()->value(), 250);
  running.expected = 0;
  card.setEntry(running);
  EXPECT_EQ(card.progress()->maximum(), 0);  // indeterminate
  DownloadEntry complete;
  complete.state = DownloadEntry::State::Complete;
  complete.received = 1500;
  EXPECT_EQ(DownloadCard::statusLine(complete), QStringLiteral("Tamamlandı · 1,5 KB"));
}

// "Dosya yöneticisinde göster" where nothing could show the folder says so
// under that card alone; the next try that shows it takes the notice away.
TEST_F(DownloadCardTest, SaysWhenTheFolderCouldNotBeShown) {
  bool shows = false;
  store.setRevealHandler([&](const QUrl&, const std::function<void()>& notShown) {
    if (!shows) notShown();
  });
  DownloadCard other(store, preferences);
  DownloadEntry entry;
  entry.id = QUuid::createUuid();
  entry.destination = QUrl::fromLocalFile(QStringLiteral("/tmp/rapor.pdf"));
  entry.state = DownloadEntry::State::Complete;
  card.setEntry(entry);
  entry.id = QUuid::createUuid();
  entry.destination = QUrl::fromLocalFile(QStringLiteral("/tmp/arsiv.zip"));
  other.setEntry(entry);
  EXPECT_TRUE(card.revealNotice()->isHidden());

  card.revealButton()->click();
  EXPECT_FALSE(card.revealNotice()->isHidden());
  EXPECT_EQ(card.revealNotice()->text(), QStringLiteral("Klasör gösterilemedi: bu sistemde klasörleri açabilecek "
                                                        "bir dosya yöneticisi ya da xdg-open bulunamadı."));
  EXPECT_TRUE(other.revealNotice()->isHidden());
  shows = true;
  card.revealButton()->click();
  EXPECT_TRUE(card.revealNotice()->isHidden());
}

class DownloadsViewTest : public testing::Test {
protected:
  std::shared_ptr<BrowserPreferences> preferences = PagesTest::preferences(QStringLiteral("pages-downloads-test"));
};

TEST_F(DownloadsViewTest, RemoveAndClearFinishedGoThroughTheStore) {
  DownloadStore store(nullptr);
  store.setTransfer(failing);
  DownloadsView view(store, false, preferences);
  EXPECT_FALSE(view.emptyState()->isHidden());
  store.start(QUrl(QStringLiteral("https://example.com/a.zip")), QUrl::fromLocalFile(QStringLiteral("/tmp/kivo-pages-a.zip")));
  store.start(QUrl(QStringLiteral("https://example.com/b.zip")), QUrl::fromLocalFile(QStringLiteral("/tmp/kivo-pages-b.zip")));
  // Both jobs fail at once; the wait ends when the cards show it, and only a
  // fault would let it run to its bound.
  const auto bothFailed = [&] {
    if (store.runningJobs() != 0 || view.cards().size() != 2) return false;
    return std::all_of(view.cards().begin(), view.cards().end(),
                       [](const DownloadCard* card) { return card->entry().state == DownloadEntry::State::Failed; });
  };
  ASSERT_TRUE(QTest::qWaitFor(bothFailed, 60'000));
  ASSERT_EQ(view.cards().size(), 2);
  EXPECT_TRUE(view.emptyState()->isHidden());
  EXPECT_EQ(view.cards().at(0)->entry().state, DownloadEntry::State::Failed);
  EXPECT_FALSE(view.cards().at(0)->detailLine()->isHidden());

  QTest::mouseClick(view.cards().at(0)->removeButton(), Qt::LeftButton);
  ASSERT_EQ(store.entries().size(), 1);
  EXPECT_EQ(store.entries().at(0).address, "https://example.com/a.zip");
  EXPECT_EQ(view.cards().size(), 1);

  QTest::mouseClick(view.clearFinishedButton(), Qt::LeftButton);
  EXPECT_TRUE(store.entries().isEmpty());
  EXPECT_FALSE(view.emptyState()->isHidden());
}

// A transfer that runs until it is cancelled.
QUrl untilCancelled(const QUrl&, const QString&, const std::optional<QString>&, const std::optional<qint64>&,
                    const DownloadStore::ProgressFunction&, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any stopped;
  std::unique_lock lock(mutex);
  stopped.wait(lock, stop, [] { return false; });
  throw std::runtime_error("İptal edildi");
}

// A finished download as the list file keeps it, saved in `folder`.
DownloadEntry finishedIn(const QTemporaryDir& folder, const QString& name) {
  DownloadEntry entry;
  entry.id = QUuid::createUuid();
  entry.address = QStringLiteral("https://example.com/") + name;
  entry.destination = QUrl::fromLocalFile(folder.filePath(name));
  entry.state = DownloadEntry::State::Complete;
  entry.received = entry.expected = 2048;
  return entry;
}

// The kinds of list the keyboard tests read.
enum class ListKind {
  Finished,  // every download complete: two buttons a card
  Failed,    // every download failed without a text: one button a card
  Mixed,     // complete, cancelled, and failed with a text of several lines
};

// The `index`th download of a list of `kind`, saved in `folder`.
DownloadEntry listEntry(const QTemporaryDir& folder, ListKind kind, int index) {
  DownloadEntry entry = finishedIn(folder, QStringLiteral("rapor-%1.pdf").arg(index));
  if (kind == ListKind::Failed) {
    entry.state = DownloadEntry::State::Failed;
  } else if (kind == ListKind::Mixed && index % 5 == 1) {
    entry.state = DownloadEntry::State::Cancelled;
  } else if (kind == ListKind::Mixed && index % 7 == 3) {
    entry.state = DownloadEntry::State::Failed;
    entry.detail = QStringLiteral("Sunucu bağlantıyı beklenmedik biçimde kapattı; ").repeated(1 + index % 9);
  }
  return entry;
}

// The downloads page as the keyboard meets it: over a list file in a folder
// of its own that starts with `count` downloads of `kind`, where a new
// download runs until it is cancelled. Whatever still runs at the end is
// cancelled and waited for, so that no job outlives its store.
class KeyboardDownloads {
public:
  KeyboardDownloads(std::shared_ptr<BrowserPreferences> preferences, int count, ListKind kind = ListKind::Finished)
      : KeyboardDownloads(std::move(preferences), [count, kind](const QTemporaryDir& folder) {
          QList<DownloadEntry> entries;
          for (int index = 0; index < count; ++index) entries.append(listEntry(folder, kind, index));
          return entries;
        }) {}
  // The list `entries` makes of downloads saved in the folder.
  KeyboardDownloads(std::shared_ptr<BrowserPreferences> preferences,
                    const std::function<QList<DownloadEntry>(const QTemporaryDir&)>& entries)
      : m_preferences(std::move(preferences)) {
    EXPECT_TRUE(m_folder.isValid());
    m_store = PagesTest::downloads(m_folder.filePath(QStringLiteral("downloads.json")), entries(m_folder));
    m_store->setTransfer(untilCancelled);
  }
  ~KeyboardDownloads() {
    m_store->cancelAll();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_store->runningJobs() == 0; }, 60'000));
  }
  KeyboardDownloads(const KeyboardDownloads&) = delete;
  KeyboardDownloads& operator=(const KeyboardDownloads&) = delete;

  DownloadStore& store() { return *m_store; }

  // Starts a download into the folder, which comes to the top of the list.
  void startDownload() {
    m_store->start(QUrl(QStringLiteral("https://example.com/arsiv.zip")),
                   QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("arsiv.zip"))));
  }

  // Makes the page and shows it as an active window with nothing focused.
  DownloadsView& show(QSize size = QSize(1200, 800)) {
    m_view = std::make_unique<DownloadsView>(*m_store, false, m_preferences);
    KeyboardTest::show(*m_view, size);
    return *m_view;
  }

private:
  std::shared_ptr<BrowserPreferences> m_preferences;
  QTemporaryDir m_folder;
  std::unique_ptr<DownloadStore> m_store;
  std::unique_ptr<DownloadsView> m_view;
};

// Lets the page finish what a change started: the layout requests, the
// scroll that follows the focus on the next turn of the loop, and the cards
// let go.
void settle() {
  for (int round = 0; round < 5; ++round) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Where `widget` stands in the page's view.
QRect inView(const DownloadsView& view, const QWidget* widget) {
  return QRect(widget->mapTo(view.scrollArea()->viewport(), QPoint(0, 0)), widget->size());
}

// The cards made, by their entry.
QHash<QUuid, DownloadCard*> cardsById(const DownloadsView& view) {
  QHash<QUuid, DownloadCard*> cards;
  for (DownloadCard* card : view.cards()) cards.insert(card->entry().id, card);
  return cards;
}

// The card that holds `widget`; null for none.
DownloadCard* cardOf(QWidget* widget) {
  for (QWidget* at = widget; at; at = at->parentWidget()) {
    if (auto* card = qobject_cast<DownloadCard*>(at)) return card;
  }
  return nullptr;
}

// The cards of a page of `store`'s list, wherever it is scrolled: each entry
// whose place meets the view has its card there, whole (as tall as it asks
// to be); the cards made stand in the list's order, 12 apart; no other card
// shows; and far fewer cards are made than the list holds.
void expectCardsOfTheView(const DownloadsView& view, const DownloadStore& store) {
  const QList<DownloadEntry>& entries = store.entries();
  const QRect seen = view.scrollArea()->viewport()->rect();
  const QHash<QUuid, DownloadCard*> made = cardsById(view);
  QHash<QUuid, qsizetype> indices;
  for (qsizetype index = 0; index < entries.size(); ++index) indices.insert(entries.at(index).id, index);
  int inSight = 0;
  for (qsizetype index = 0; index < entries.size(); ++index) {
    const QRect place(view.list()->mapTo(view.scrollArea()->viewport(), view.list()->entryRect(index).topLeft()),
                      view.list()->entryRect(index).size());
    if (!place.intersects(seen)) continue;
    ++inSight;
    DownloadCard* card = made.value(entries.at(index).id);
    ASSERT_TRUE(card) << "entry " << index << " in view has no card";
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(inView(view, card), place) << "entry " << index;
    EXPECT_EQ(card->height(), card->hasHeightForWidth() ? card->heightForWidth(card->width())
                                                        : card->sizeHint().height())
        << "entry " << index;
  }
  EXPECT_GT(inSight, 0);
  for (qsizetype at = 1; at < view.cards().size(); ++at) {
    const DownloadCard* above = view.cards().at(at - 1);
    const DownloadCard* below = view.cards().at(at);
    const qsizetype aboveIndex = indices.value(above->entry().id, -1);
    const qsizetype belowIndex = indices.value(below->entry().id, -1);
    EXPECT_LT(aboveIndex, belowIndex);
    if (belowIndex == aboveIndex + 1) {
      EXPECT_EQ(below->y(), above->geometry().bottom() + 1 + DownloadList::kSpacing);
    }
  }
  int shown = 0;
  for (const DownloadCard* card : view.findChildren<DownloadCard*>()) shown += card->isVisible() ? 1 : 0;
  EXPECT_EQ(shown, view.cards().size());
  EXPECT_LE(view.cards().size(), 60);
}

TEST_F(DownloadsViewTest, TabReachesEveryControlAndEachActsFromTheKeyboard) {
  // A finished download (shown in the file manager, removed from the list)
  // and a running one (cancelled).
  KeyboardDownloads downloads(preferences, 1);
  DownloadStore& store = downloads.store();
  ASSERT_EQ(store.entries().size(), 1);
  QList<QUrl> revealed;
  store.setRevealHandler([&](const QUrl& url, const std::function<void()>&) { revealed.append(url); });
  downloads.startDownload();
  DownloadsView& view = downloads.show();
  ASSERT_EQ(view.cards().size(), 2);
  DownloadCard* running = view.cards().at(0);
  DownloadCard* finished = view.cards().at(1);
  ASSERT_EQ(running->entry().state, DownloadEntry::State::Running);

  const QList<QWidget*> chain = KeyboardTest::tabChain(view);
  KeyboardTest::expectAllReached(view, chain);
  // The header's button, then each card's buttons, top to bottom.
  EXPECT_EQ(chain, (QList<QWidget*>{view.clearFinishedButton(), running->cancelButton(), finished->revealButton(),
                                    finished->removeButton()}));
  // The cards' buttons do on Return what a click does.
  KeyboardTest::focus(finished->revealButton());
  QTest::keyClick(finished->revealButton(), Qt::Key_Return);
  EXPECT_EQ(revealed.size(), 1);
  KeyboardTest::focus(running->cancelButton());
  QTest::keyClick(running->cancelButton(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.runningJobs() == 0; }, 60'000));
  EXPECT_EQ(store.entries().at(0).state, DownloadEntry::State::Cancelled);
  KeyboardTest::expectButtonsAct(KeyboardTest::tabChain(view));
}

// "İptal" from the keyboard keeps the focus on its card once the download
// has ended, on the card's remove button, wherever the card stands: a
// second Return then acts on that card, never on another download or
// outside the page.
TEST_F(DownloadsViewTest, CancelFromTheKeyboardKeepsTheFocusOnItsCard) {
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
TEST_F(DownloadsViewTest, TheFocusedCardKeepsTheFocusWhenANewDownloadArrives) {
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
TEST_F(DownloadsViewTest, ACardRemovedFromTheKeyboardHandsTheFocusToItsNeighbour) {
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
TEST_F(DownloadsViewTest, ALongListMakesOnlyTheCardsNearTheView) {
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
TEST_F(DownloadsViewTest, AChangeOfTheListKeepsTheCardsOfTheOtherEntries) {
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
TEST_F(DownloadsViewTest, ARevealNoticeMovesTheCardsUnderItAndStaysWithItsEntry) {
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
TEST_F(DownloadsViewTest, ARemovalKeepsTheViewAndTheNextCardTakesThePlace) {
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

// Where the card of the entry at `index` stands in the page's view, made or
// not.
QRect placeInView(const DownloadsView& view, qsizetype index) {
  const QRect place = view.list()->entryRect(index);
  return QRect(view.list()->mapTo(view.scrollArea()->viewport(), place.topLeft()), place.size());
}

// Scrolls the page so that the card of the entry at `index` stands at the
// top of the view, its first `cut` pixels above it.
void scrollToEntry(const DownloadsView& view, qsizetype index, int cut) {
  view.scrollArea()->verticalScrollBar()->setValue(
      view.list()->mapTo(view.scrollArea()->widget(), view.list()->entryRect(index).topLeft()).y() + cut);
  settle();
}

// A download that arrives while the page is scrolled into the list comes
// above what the user looks at: every card in view stays where it stood,
// and the keyboard stays on its card. At the top of the page the new
// download shows at the top of the list, where the user looks for it, and
// the cards move down; the card with the keyboard stays wholly in view.
TEST_F(DownloadsViewTest, ANewDownloadKeepsWhatIsInView) {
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
TEST_F(DownloadsViewTest, ACardThatTakesTheKeyboardComesWhollyIntoView) {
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

// A click on the page where no control is gives the page the keys that
// scroll it, and keeps the keyboard's place: the next Tab goes on from the
// card that had it, Shift+Tab back, also after the page was scrolled far
// from it.
TEST_F(DownloadsViewTest, AClickOnThePageKeepsTheKeyboardsPlace) {
  struct Case {
    const char* name;
    Qt::Key key;
    bool scrolledAway;
    int expected;  // the card that has the keyboard after the key
  };
  const Case cases[] = {
      {"Tab", Qt::Key_Tab, false, 4},
      {"Shift+Tab", Qt::Key_Backtab, false, 2},
      {"Tab after scrolling away", Qt::Key_Tab, true, 4},
      {"Shift+Tab after scrolling away", Qt::Key_Backtab, true, 2},
  };
  KeyboardDownloads downloads(preferences, 200, ListKind::Failed);
  const QList<DownloadEntry>& entries = downloads.store().entries();
  DownloadsView& view = downloads.show();
  QScrollBar* bar = view.scrollArea()->verticalScrollBar();
  const QRect seen = view.scrollArea()->viewport()->rect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bar->setValue(0);
    settle();
    KeyboardTest::focus(view.list()->card(3)->removeButton());
    settle();
    // Between the card and the next one.
    const QRect card = view.list()->entryRect(3);
    const QPoint gap(card.center().x(), card.bottom() + 1 + DownloadList::kSpacing / 2);
    ASSERT_TRUE(seen.contains(view.list()->mapTo(view.scrollArea()->viewport(), gap)));
    QTest::mouseClick(view.list(), Qt::LeftButton, {}, gap);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), view.scrollArea());
    if (c.scrolledAway) {
      bar->setValue(bar->maximum());
      settle();
    }
    QTest::keyClick(QApplication::focusWidget(), c.key);
    settle();
    DownloadCard* now = cardOf(QApplication::focusWidget());
    ASSERT_TRUE(now);
    EXPECT_EQ(now->entry().id, entries.at(c.expected).id);
    EXPECT_EQ(QApplication::focusWidget(), now->removeButton());
    EXPECT_TRUE(seen.contains(inView(view, now)));
  }
}

// The notice that a folder could not be shown stays with the download whose
// card asked: another download saved under the same name never shows it,
// neither one listed beside it nor one started after the first left the
// list. An answer that comes while the card is not made waits for it.
TEST_F(DownloadsViewTest, ARevealNoticeStaysWithTheDownloadThatAsked) {
  KeyboardDownloads downloads(preferences, [](const QTemporaryDir& folder) {
    QList<DownloadEntry> entries;
    for (int index = 0; index < 60; ++index) {
      entries.append(finishedIn(folder, index < 2 ? QStringLiteral("arsiv.zip") : QStringLiteral("rapor-%1.pdf").arg(index)));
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
TEST_F(DownloadsViewTest, TabReachesTheLastOfFiveHundredCards) {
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

// A download list the store cannot use is moved aside at the start; the page
// says where it went. A list it can use stays as it is, its failure texts
// held to a length a card can show.
struct DownloadListCase {
  const char* name;
  QByteArray text;
  qsizetype shown;         // cards
  qsizetype detailLength;  // of the card shown, if any
  bool keptAside;          // moved aside, and named on the page
};

QByteArray oneDownload(const QByteArray& address, const QByteArray& destination, const QByteArray& detail = "",
                       const QByteArray& startedAt = "1") {
  return R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","address":")" + address + R"(","destination":")" +
         destination + R"(","startedAt":)" + startedAt +
         R"(,"received":0,"expected":-1,"state":"failed","detail":")" + detail + R"("}])";
}

TEST_F(DownloadsViewTest, AListSetAsideIsNamedOnThePage) {
  const DownloadListCase cases[] = {
      {"damaged", "[{\"id\":", 0, 0, true},
      {"start_out_of_range", oneDownload("https://a.com/f", "file:///tmp/f", "", "252423993600"), 0, 0, true},
      {"huge_address", oneDownload("https://a.com/" + QByteArray(3 << 20, 'a'), "file:///tmp/f"), 0, 0, true},
      {"huge_name", oneDownload("https://a.com/f", "file:///tmp/" + QByteArray(3 << 20, 'n')), 0, 0, true},
      {"huge_path", oneDownload("https://a.com/f", "file://" + QByteArray(1 << 20, 'd').replace("dd", "/d")), 0, 0, true},
      {"huge_detail", oneDownload("https://a.com/f", "file:///tmp/f", QByteArray(3 << 20, 'e')), 1, 8'192, false},
      {"sound", oneDownload("https://a.com/f", "file:///tmp/f", "neden"), 1, 5, false},
  };
  // Read before the page is made, or on a worker while the page shows.
  for (const bool onWorker : {false, true}) {
    for (const DownloadListCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (onWorker ? " read on a worker" : ""));
      QTemporaryDir folder;
      ASSERT_TRUE(folder.isValid());
      const QString file = folder.filePath(QStringLiteral("downloads.json"));
      ProfileFiles::write(c.text, file);
      DownloadStore store(nullptr, file, ProfileFiles::Access::Owner, {}, onWorker ? StartRead::worker() : StartRead{});
      DownloadsView view(store, false, preferences);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !store.reading(); }, 60'000));
      ASSERT_EQ(view.cards().size(), c.shown);
      if (c.shown > 0) {
        EXPECT_EQ(view.cards().at(0)->entry().detail.size(), c.detailLength);
      }
      PagesTest::expectKeptAside(view.keptAsideLine(), file, QStringLiteral("İndirme listesi okunamadı; "), c.text,
                                 c.keptAside);
    }
  }
}

TEST_F(DownloadsViewTest, PrivateNote) {
  DownloadStore store(nullptr);
  DownloadsView view(store, true, preferences);
  EXPECT_TRUE(view.noteText().startsWith("Gizli oturum kapanınca"));
}

// A long file name used to widen the card past the page, pushing the buttons
// (and the header button) out of reach. From the narrowest window up, every
// card now stays inside the page with its buttons inside the card, the name
// shortened in the middle and the address at the end.
class DownloadsFit : public testing::TestWithParam<int> {};

TEST_P(DownloadsFit, CardsAndButtonsStayInsideThePage) {
  const int width = GetParam();
  auto preferences = PagesTest::preferences(QStringLiteral("pages-downloads-fit-test"));
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString name = QStringLiteral("cok-uzun-bir-dosya-adi-") + QString(220, QLatin1Char('x')) +
                       QStringLiteral("-son.tar.gz");
  const QString address = QStringLiteral("https://example.com/") + QString(400, QLatin1Char('y'));
  using State = DownloadEntry::State;
  const std::unique_ptr<DownloadStore> store = PagesTest::downloads(
      folder.filePath(QStringLiteral("downloads.json")),
      {PagesTest::download(folder.path(), name, address, State::Complete),
       PagesTest::download(folder.path(), name, address, State::Failed, 0, QStringLiteral("Bağlantı kurulamadı")),
       PagesTest::download(folder.path(), name, address, State::Failed)});
  DownloadsView view(*store, false, preferences);
  ASSERT_EQ(view.cards().size(), 3);
  // The last card shows a running download, with its cancel button.
  DownloadEntry running = view.cards().at(2)->entry();
  running.state = State::Running;
  running.expected = -1;
  view.cards().at(2)->setEntry(running);
  view.resize(width, 700);
  view.show();
  QApplication::processEvents();

  const QRect page = view.rect();
  const auto inside = [&](QWidget* widget, QWidget* frame) {
    return frame->rect().contains(QRect(widget->mapTo(frame, QPoint(0, 0)), widget->size()));
  };
  EXPECT_TRUE(inside(view.clearFinishedButton(), &view)) << width;
  EXPECT_GE(view.clearFinishedButton()->width(), view.clearFinishedButton()->sizeHint().width());
  for (DownloadCard* card : view.cards()) {
    EXPECT_TRUE(page.contains(QRect(card->mapTo(&view, QPoint(0, 0)), card->size()))) << width;
    const QList<QWidget*> buttons{card->cancelButton(), card->revealButton(), card->removeButton()};
    for (QWidget* button : buttons) {
      if (button->isHidden()) continue;
      EXPECT_TRUE(inside(button, card)) << width << " " << button->metaObject()->className();
      // Whole, not squeezed to part of its title.
      EXPECT_GE(button->width(), button->sizeHint().width()) << width << " " << button->metaObject()->className();
      // The buttons sit right of the text, which never runs under them.
      EXPECT_LE(card->nameLabel()->mapTo(card, QPoint(card->nameLabel()->width(), 0)).x(),
                button->mapTo(card, QPoint(0, 0)).x());
    }
    // What shows fits the label: shortened with "…", never cut off.
    for (ElidedLabel* label : {card->nameLabel(), card->addressLabel()}) {
      EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->shownText()), label->width());
    }
    EXPECT_TRUE(card->nameLabel()->isElided());
    EXPECT_TRUE(card->nameLabel()->shownText().contains(QChar(0x2026)));
    EXPECT_TRUE(card->nameLabel()->shownText().endsWith(QStringLiteral("-son.tar.gz")));
    EXPECT_EQ(card->nameLabel()->toolTip(), name);
    EXPECT_TRUE(card->addressLabel()->shownText().startsWith(QStringLiteral("https://example.com/")));
    EXPECT_TRUE(card->addressLabel()->shownText().endsWith(QChar(0x2026)));
  }
  EXPECT_FALSE(view.cards().at(2)->cancelButton()->isHidden());
  preferences->storage()->removeAll();
}

INSTANTIATE_TEST_SUITE_P(Widths, DownloadsFit, testing::Values(900, 1200, 1600));

TEST_F(DownloadCardTest, ShortNamesShowWhole) {
  card.setEntry(PagesTest::download(QStringLiteral("/tmp"), QStringLiteral("a.zip"),
                                    QStringLiteral("https://example.com/a.zip"), DownloadEntry::State::Complete));
  card.resize(900, card.sizeHint().height());
  card.show();
  QApplication::processEvents();
  EXPECT_EQ(card.nameLabel()->shownText(), QStringLiteral("a.zip"));
  EXPECT_FALSE(card.nameLabel()->isElided());
  EXPECT_TRUE(card.nameLabel()->toolTip().isEmpty());
  EXPECT_EQ(card.addressLabel()->shownText(), QStringLiteral("https://example.com/a.zip"));
}

// While a download runs without a known size the bar gives way to a turning
// spinner; with a size, the bar shows the share received.
TEST_F(DownloadCardTest, UnknownSizeShowsTheSpinner) {
  DownloadEntry running = PagesTest::download(QStringLiteral("/tmp"), QStringLiteral("a.zip"),
                                              QStringLiteral("https://example.com/a.zip"), DownloadEntry::State::Running);
  running.expected = -1;
  card.setEntry(running);
  card.show();
  QApplication::processEvents();
  EXPECT_TRUE(card.progress()->isIndeterminate());
  EXPECT_TRUE(card.progress()->spinner()->isVisible());
  EXPECT_TRUE(card.progress()->spinner()->isTurning());
  running.expected = 3000;
  card.setEntry(running);
  EXPECT_FALSE(card.progress()->spinner()->isVisible());
  EXPECT_FALSE(card.progress()->spinner()->isTurning());
  EXPECT_DOUBLE_EQ(card.progress()->fraction(), 0.5);
}

}  // namespace

