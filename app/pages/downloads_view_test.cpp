#include "pages/downloads_view.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <stop_token>

#include "kit/page_controls.h"
#include "pages/downloads_test_support.h"
#include "pages/keyboard_test_support.h"
#include "pages/page_widgets.h"
#include "pages/pages_test_support.h"
#include "profile/download_store.h"

namespace {

using namespace DownloadsTest;


// A transfer that fails at once, so started downloads end without network.
QUrl failing(const QUrl&, const QString&, const std::optional<QString>&, const std::optional<qint64>&,
             const DownloadStore::ProgressFunction&, std::stop_token) {
  throw std::runtime_error("Bağlantı kurulamadı");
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

}  // namespace
