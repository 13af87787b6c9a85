/*
 * Drives UpdatesView against a local TestHttpServer whose /releases.json route each test sets,
 * with the checker pointed at the server and told it runs 0.8.0. The tests cover the first texts,
 * a check that finds a newer release, a check that finds nothing newer, and a manifest the checker
 * rejects. A keyboard test holds the server's answer on an atomic flag, so it can inspect focus
 * and scrolling while the check still runs.
 */
#include "pages/updates_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kit/focus_ring.h"
#include "kit/kit_label.h"
#include "kit/kivo_action_button.h"
#include "kit/kivo_button.h"
#include "kit/preferences_theme.h"
#include "pages/keyboard_test_support.h"
#include "pages/page_widgets.h"
#include "model/browser_model.h"
#include "network/test_http_server.h"
#include "pages/pages_test_support.h"
#include "platform/event_wait.h"

namespace {

class UpdatesViewTest : public testing::Test {
protected:
  void SetUp() override {
    preferences = PagesTest::preferences(QStringLiteral("pages-updates-test"));
    model = std::make_unique<BrowserModel>(preferences);
  }
  // Clears the stored preferences, so the next test starts from empty storage.
  void TearDown() override { preferences->storage()->removeAll(); }
  UpdateChecker::Settings settings() const {
    UpdateChecker::Settings made;
    made.base = server.url(QString());
    // The check test expects 0.10.0 to count as newer than this, which holds only if versions
    // compare part by part as numbers (10 > 8), not as text.
    made.currentVersion = QStringLiteral("0.8.0");
    return made;
  }
  void serve(const std::string& version) {
    // One linux package whose file name follows the version; the digest is 64 'c' characters, the
    // length of a hex SHA-256.
    const std::string body = R"({"packages":{"linux":{"version":")" + version + R"(","file":"Kivo-)" + version +
                             R"(.zip","bytes":1234,"sha256":")" + std::string(64, 'c') + "\"}}}";
    // A later call replaces the route, which lets one test serve a second version.
    server.route("/releases.json", TestHttpServer::answer(200, "application/json", QByteArray::fromStdString(body)));
  }
  // Runs the event loop until the check has ended; the bound is for a check
  // that never ends, far beyond what a slow machine needs.
  static bool finish(UpdatesView& view) {
    // Returns false if the bound runs out, which the callers turn into a failed ASSERT.
    return runEventsUntil([&] { return !view.checker().checking(); }, std::chrono::seconds(60));
  }

  // Whether a held answer may go (see the keyboard's test); it outlives the
  // server's threads.
  std::atomic<bool> answering = true;
  TestHttpServer server;
  std::shared_ptr<BrowserPreferences> preferences;
  // Declared after preferences, so it is destroyed before the preferences it was built from.
  std::unique_ptr<BrowserModel> model;
};

TEST_F(UpdatesViewTest, StartsWithTheInvitationAndNoDownloadButton) {
  UpdatesView view(model.get(), settings());
  EXPECT_EQ(view.titleText(), QStringLiteral("Kivo ") + UpdateChecker::currentVersion());
  EXPECT_EQ(view.statusText(),
            QStringLiteral("Yeni sürümleri kontrol etmek için düğmeye bas. Kontrol otomatik yapılmaz."));
  EXPECT_EQ(view.checkButton()->text(), QStringLiteral("Güncellemeleri kontrol et"));
  EXPECT_TRUE(view.checkButton()->isEnabled());
  // The download offer stays hidden until a check finds something.
  EXPECT_TRUE(view.downloadButton()->isHidden());
  EXPECT_EQ(view.footerText(), QStringLiteral("Kontrol, ") + UpdateChecker::downloadBase().host() +
                                   QStringLiteral(" adresine bağlanır. Paket imzası ve otomatik güncelleme henüz yok."));
}

TEST_F(UpdatesViewTest, CheckingDisablesTheButtonAndANewerReleaseOffersItsDownload) {
  UpdatesView view(model.get(), settings());
  serve("0.10.0");
  // The click runs the slot at once, so the checker is already checking when the next lines look.
  view.checkButton()->click();
  EXPECT_EQ(view.checkButton()->text(), QStringLiteral("Kontrol ediliyor…"));
  EXPECT_FALSE(view.checkButton()->isEnabled());
  EXPECT_EQ(view.checkButton()->cursor().shape(), Qt::ArrowCursor);
  ASSERT_TRUE(finish(view));
  EXPECT_TRUE(view.checkButton()->isEnabled());
  EXPECT_FALSE(view.downloadButton()->isHidden());
  EXPECT_EQ(view.downloadButton()->text(), QStringLiteral("0.10.0 sürümünü indir…"));
  EXPECT_TRUE(view.statusText().startsWith(QStringLiteral("Kivo 0.10.0 hazır.")));
  // A later check hides the offer while it runs and when nothing is newer.
  serve("0.8.0");
  view.checkButton()->click();
  // The offer hides as soon as the new check starts, before any answer.
  EXPECT_TRUE(view.downloadButton()->isHidden());
  ASSERT_TRUE(finish(view));
  EXPECT_TRUE(view.downloadButton()->isHidden());
  EXPECT_EQ(view.statusText(), QStringLiteral("Kivo 0.8.0 güncel. Otomatik kurulum yapılmaz."));
}

TEST_F(UpdatesViewTest, AFailedCheckShowsTheReasonAndNoDownload) {
  UpdatesView view(model.get(), settings());
  // An empty JSON object has no packages, which the checker reports as a failed check.
  server.route("/releases.json", TestHttpServer::answer(200, "application/json", "{}"));
  view.checkButton()->click();
  ASSERT_TRUE(finish(view));
  EXPECT_TRUE(view.statusText().startsWith(QStringLiteral("Güncellemeler kontrol edilemedi: ")));
  EXPECT_TRUE(view.downloadButton()->isHidden());
}

// A check started from the keyboard keeps the keyboard on its button: while
// it runs, the page stays on the updates group with its status line, and a
// second Return, meant as a retry, presses nothing further down the page;
// once it ends, the button has the focus and its ring again, and Return
// checks once more.
TEST_F(UpdatesViewTest, ACheckFromTheKeyboardKeepsTheKeyboardOnItsButton) {
  // The manifest comes only once the test has seen the check run.
  answering = false;
  // The handler waits in the server's thread and stops waiting when the server stops, so a failing
  // test does not hang teardown.
  server.route("/releases.json", [this](TestHttpServer& served, int fd, const TestHttpServer::Request&) {
    while (!answering && !served.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    TestHttpServer::send(fd, TestHttpServer::response(200, "application/json", "{}"));
  });
  QWidget window;
  auto* outer = new QVBoxLayout(&window);
  auto* address = new QLineEdit(&window);
  outer->addWidget(address);
  QVBoxLayout* column = nullptr;
  QScrollArea* area = PageLayout::scrollingColumn(&window, PreferencesTheme::of(preferences), 900, 20, 20, &column);
  outer->addWidget(area, 1);
  // The tall blank widgets above and below take no focus, so Tab from the address field lands on
  // the check button, and the view lies below the first screen.
  auto* above = new QWidget;
  above->setFixedHeight(900);
  column->addWidget(above);
  auto* view = new UpdatesView(model.get(), settings());
  column->addWidget(view);
  auto* below = new QWidget;
  below->setFixedHeight(1500);
  column->addWidget(below);
  // A Return that slipped past the check button would click this button, which footerClicks
  // counts.
  auto* footer = new KivoButton(PreferencesTheme::of(preferences));
  footer->setText(QStringLiteral("Geliştirici araçlarını aç"));
  column->addWidget(footer);
  KeyboardTest::show(window, QSize(900, 600));
  QSignalSpy footerClicks(footer, &QAbstractButton::clicked);
  KitLabel* status = nullptr;
  // The status label is found by matching its text, since the view exposes only that text.
  for (KitLabel* label : view->findChildren<KitLabel*>()) {
    if (label->plainText() == view->statusText()) status = label;
  }
  ASSERT_TRUE(status);
  const auto inSight = [&](const QWidget* widget) {
    // In sight means the widget's whole rectangle, mapped into the viewport, lies inside it.
    const QRect place(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
    return area->viewport()->rect().contains(place);
  };

  address->setFocus(Qt::ShortcutFocusReason);
  QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), view->checkButton());
  QTest::keyClick(window.windowHandle(), Qt::Key_Return);
  ASSERT_TRUE(view->checker().checking());
  EXPECT_FALSE(view->checkButton()->isEnabled());
  // While the button is disabled, the focus rests on the view itself rather than moving on down
  // the page.
  EXPECT_EQ(QApplication::focusWidget(), view);
  QApplication::processEvents();
  EXPECT_TRUE(inSight(status));
  QTest::keyClick(window.windowHandle(), Qt::Key_Return);
  EXPECT_EQ(footerClicks.count(), 0);
  EXPECT_TRUE(inSight(status));
  // Releases the held answer; the empty manifest ends the check as a failure.
  answering = true;

  ASSERT_TRUE(finish(*view));
  EXPECT_EQ(QApplication::focusWidget(), view->checkButton());
  EXPECT_TRUE(view->checkButton()->focusRing()->isVisible());
  QApplication::processEvents();
  EXPECT_TRUE(inSight(view->checkButton()));
  EXPECT_TRUE(inSight(status));
  // Holds the next answer, so the third check can be seen running.
  answering = false;
  QTest::keyClick(window.windowHandle(), Qt::Key_Return);
  // Return on the refocused button starts another check.
  EXPECT_TRUE(view->checker().checking());
  answering = true;
  ASSERT_TRUE(finish(*view));
  EXPECT_EQ(footerClicks.count(), 0);
}

}  // namespace
