/*
 * Checks DownloadCard on its own: the symbol, buttons and progress bar each state brings, that a
 * failed reveal's notice reaches only the card that asked and goes on the next try, that short
 * texts show whole, and that an unknown size turns the bar into a spinner. Each test gets a fresh
 * fixture. The store's reveal handler is the one hook a test replaces.
 */
#include "pages/download_card.h"

#include <QApplication>
#include <QUuid>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kit/kivo_progress_bar.h"
#include "kit/loading_spinner.h"
#include "pages/page_widgets.h"
#include "pages/pages_test_support.h"
#include "profile/download_store.h"

namespace {

// A card over a store of no file, and the preferences it draws with.
class DownloadCardTest : public testing::Test {
protected:
  // Members are built in declaration order, so the preferences and the store exist before the
  // card's constructor copies the one and connects to the other.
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
  // Only Complete brings the checkmark and the reveal button; every state but Running shows remove
  // and hides cancel, as DownloadCard::shows decides.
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
    // The card is never shown in this test, so isVisible would be false everywhere; isHidden tells
    // what setEntry asked for.
    EXPECT_EQ(!card.cancelButton()->isHidden(), c.cancel);
    EXPECT_EQ(!card.revealButton()->isHidden(), c.reveal);
    EXPECT_EQ(!card.removeButton()->isHidden(), c.remove);
    EXPECT_EQ(!card.progress()->isHidden(), c.state == DownloadEntry::State::Running);
    // No entry here carries a detail, so the failure line stays hidden in every state.
    EXPECT_TRUE(card.detailLine()->isHidden());
  }
  DownloadEntry running;
  running.state = DownloadEntry::State::Running;
  running.received = 250;
  running.expected = 1000;
  card.setEntry(running);
  EXPECT_EQ(card.progress()->maximum(), 1000);
  // 250 of 1000 is 0.25, which in thousandths is 250.
  EXPECT_EQ(card.progress()->value(), 250);
  running.expected = 0;
  card.setEntry(running);
  // An expected size of 0 is below 1, so the range becomes 0 to 0.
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
  // Until `shows` turns true, the handler calls notShown, so every reveal below fails.
  store.setRevealHandler([&](const QUrl&, const std::function<void()>& notShown) {
    if (!shows) notShown();
  });
  DownloadCard other(store, preferences);
  DownloadEntry entry;
  entry.id = QUuid::createUuid();
  entry.destination = QUrl::fromLocalFile(QStringLiteral("/tmp/rapor.pdf"));
  entry.state = DownloadEntry::State::Complete;
  card.setEntry(entry);
  // The second card gets its own id and destination; it never asked, so the failure must not reach
  // it.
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
  // The click hides the old notice first, and with `shows` true no failure follows to bring it
  // back.
  card.revealButton()->click();
  EXPECT_TRUE(card.revealNotice()->isHidden());
}

TEST_F(DownloadCardTest, ShortNamesShowWhole) {
  card.setEntry(PagesTest::download(QStringLiteral("/tmp"), QStringLiteral("a.zip"),
                                    QStringLiteral("https://example.com/a.zip"), DownloadEntry::State::Complete));
  // The card is shown at 900 px, and the events are processed so that the labels get their width
  // before their shown text is read.
  card.resize(900, card.sizeHint().height());
  card.show();
  QApplication::processEvents();
  EXPECT_EQ(card.nameLabel()->shownText(), QStringLiteral("a.zip"));
  EXPECT_FALSE(card.nameLabel()->isElided());
  // A label shows a tooltip only when it cut its text.
  EXPECT_TRUE(card.nameLabel()->toolTip().isEmpty());
  EXPECT_EQ(card.addressLabel()->shownText(), QStringLiteral("https://example.com/a.zip"));
}

// While a download runs without a known size the bar gives way to a turning
// spinner; with a size, the bar shows the share received.
TEST_F(DownloadCardTest, UnknownSizeShowsTheSpinner) {
  DownloadEntry running = PagesTest::download(QStringLiteral("/tmp"), QStringLiteral("a.zip"),
                                              QStringLiteral("https://example.com/a.zip"), DownloadEntry::State::Running);
  // -1 is below 1, so the bar becomes indeterminate; the card is shown so that the spinner can
  // turn.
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
  // 0.5 of 3000 implies the helper's download has 1500 bytes received: 1500/3000 gives 500
  // thousandths.
  EXPECT_DOUBLE_EQ(card.progress()->fraction(), 0.5);
}

}  // namespace
