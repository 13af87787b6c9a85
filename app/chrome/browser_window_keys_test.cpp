// The keys and buttons a person on this desktop uses in every browser, in a
// whole window over the real renderer and a loopback server that records
// every request: F5 and its siblings reload, the mouse's and the keyboard's
// back and forward go back and forward, Ctrl+PageUp and Ctrl+PageDown
// change tabs, F6 and Alt+D put the typing into the address field, a middle
// click and Ctrl+F4 close a tab, Escape stops a load, the page keys scroll,
// and a click on a built-in page gives it the keys.
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "chrome/application_menus.h"
#include "chrome/browser_chrome_view.h"
#include "chrome/browser_view.h"
#include "chrome/chrome_test_support.h"
#include "chrome/browser_workspace.h"
#include "chrome/native_tab_strip.h"
#include "chrome/tab_item_view.h"
#include "chrome/tab_strip.h"
#include "document/document_canvas.h"
#include "document/scene_view.h"
#include "frame/browser_window.h"
#include "kit/kit_test_support.h"
#include "kit/page_scroll_keys.h"
#include "loading/document_cache.h"
#include "model/browser_model.h"
#include "model/browser_preferences.h"
#include "model/builtin_pages.h"
#include "model/settings_store.h"
#include "network/test_http_server.h"
#include "pages/settings_view.h"
#include "profile/browsing_profile.h"

namespace {

// How long a wait may last before the case counts as stuck: far beyond what
// a load, a focus change or a window system's answer takes on a loaded
// machine.
constexpr int kLimitMs = 120'000;

QByteArray page(const char* title, const char* body = "") {
  return QByteArray("<!DOCTYPE html><html><head><title>") + title + "</title></head><body><h1>" + title + "</h1>" +
         body + "</body></html>";
}

class WindowKeysTest;

// One case: what the window is brought to first, then the input and what
// must follow from it.
struct KeysCase {
  const char* name;
  std::function<void(WindowKeysTest&)> run;
};

class WindowKeysTest : public testing::TestWithParam<KeysCase> {
public:
  void SetUp() override {
    const QString renderer = QCoreApplication::applicationDirPath() + QStringLiteral("/kivo-document");
    if (!QFileInfo(renderer).isExecutable()) GTEST_SKIP() << "kivo-document is not built beside the tests";
    QApplication::setQuitOnLastWindowClosed(false);
    server.route("/page", TestHttpServer::answer(200, "text/html; charset=utf-8",
                                                 page("Page", "<p><a href=\"/slow\">Slow</a></p>"
                                                              "<div style=\"height: 4000px\">Filler</div>")));
    server.route("/one", TestHttpServer::answer(200, "text/html; charset=utf-8", page("One")));
    server.route("/two", TestHttpServer::answer(200, "text/html; charset=utf-8", page("Two")));
    // Answers nothing until the client gives up.
    server.route("/slow", [](TestHttpServer& self, int fd, const TestHttpServer::Request&) { self.holdUntilClosed(fd); });
    store = SettingsStore::open(KitTest::storeName(QStringLiteral("com.kivo.browser.tests.window-keys")));
    workspace = workspaceWithMenus(store, menuTarget);
    controller = workspace->newWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->browserWindow(), kLimitMs));
    ASSERT_TRUE(activate());
  }
  void TearDown() override {
    workspace.reset();
    if (store) store->removeAll();
  }

  BrowserModel& model() { return controller->model(); }
  BrowserWindow& browserWindow() { return controller->browserWindow(); }
  QWindow* window() { return browserWindow().windowHandle(); }
  BrowserView* view() { return browserWindow().findChild<BrowserView*>(); }
  SceneView* scene() {
    QWidget* shown = view() ? view()->page() : nullptr;
    return shown ? shown->findChild<SceneView*>() : nullptr;
  }
  DocumentCanvas* canvas() { return scene() ? scene()->canvas() : nullptr; }
  // The address of `path` ("/page") on the server.
  QString url(const char* path) { return server.url(QString::fromLatin1(path).mid(1)).toString(); }

  bool activate() {
    browserWindow().activateWindow();
    QApplication::setActiveWindow(&browserWindow());
    return QTest::qWaitForWindowActive(&browserWindow(), kLimitMs);
  }
  // True once the window shows the document titled `title`, laid out at the
  // page area's width (a first document is laid out once more at it).
  bool showsTitle(const char* title) {
    const QString wanted = QString::fromLatin1(title);
    return QTest::qWaitFor(
        [&] {
          const std::optional<PageDocument> document = model().currentDocument();
          return document && document->title == wanted && canvas() && canvas()->document() &&
                 canvas()->document()->title == wanted && model().current().renderedWidth == model().viewportWidth();
        },
        kLimitMs);
  }
  // Opens `path` of the server in the selected tab, with the keyboard on
  // the document, as after a click into it.
  void openWithKeyboard(const char* path, const char* title) {
    model().navigate(url(path));
    ASSERT_TRUE(showsTitle(title)) << "the tab shows " << model().current().title.toStdString() << " at "
                                   << model().current().address().toStdString();
    canvas()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas()->hasFocus(); }, kLimitMs));
  }
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window(), key, modifiers);
  }
  // A click of `button` in the middle of the page.
  void clickPage(Qt::MouseButton button) {
    QWidget* area = view()->pageArea();
    QTest::mouseClick(window(), button, {}, area->mapTo(&browserWindow(), area->rect().center()));
  }
  // Clicks the document's first link.
  void clickLink() {
    const PageDocument& document = *canvas()->document();
    ASSERT_FALSE(canvas()->links().empty());
    const PaintCommand& link = document.commands.at(canvas()->links().front());
    const QPoint inCanvas(static_cast<int>(link.x + link.width / 2), static_cast<int>(link.y + link.height / 2));
    QTest::mouseClick(window(), Qt::LeftButton, {}, canvas()->mapTo(&browserWindow(), inCanvas));
  }
  // The requests the server has had for `path`.
  QList<TestHttpServer::Request> requestsFor(const QByteArray& path) {
    QList<TestHttpServer::Request> found;
    for (const TestHttpServer::Request& request : server.requests()) {
      if (request.path == path) found.append(request);
    }
    return found;
  }

  TestHttpServer server;
  WorkspaceMenuTarget menuTarget{[this] { return workspace.get(); }};
  std::shared_ptr<SettingsStore> store;
  std::unique_ptr<BrowserWorkspace> workspace;
  BrowserWindowController* controller = nullptr;
};

TEST_P(WindowKeysTest, Case) { GetParam().run(*this); }

// The key reloads the page from the server: one more request, which asks
// past every cache or not.
KeysCase reloadCase(const char* name, Qt::Key key, Qt::KeyboardModifiers modifiers, bool pastTheCache) {
  return {name, [=](WindowKeysTest& t) {
            ASSERT_NO_FATAL_FAILURE(t.openWithKeyboard("/page", "Page"));
            const qsizetype before = t.requestsFor("/page").size();
            t.press(key, modifiers);
            ASSERT_TRUE(QTest::qWaitFor([&] { return t.requestsFor("/page").size() == before + 1; }, kLimitMs))
                << "a request reached the server";
            const TestHttpServer::Request request = t.requestsFor("/page").last();
            EXPECT_EQ(request.header("cache-control").value_or(QByteArray()).contains("no-cache"), pastTheCache);
            EXPECT_TRUE(t.showsTitle("Page"));
          }};
}

// From "One" to "Two", `back` goes back to "One" and `forward` forward to
// "Two" again.
KeysCase historyCase(const char* name, std::function<void(WindowKeysTest&)> back,
                     std::function<void(WindowKeysTest&)> forward) {
  return {name, [=](WindowKeysTest& t) {
            ASSERT_NO_FATAL_FAILURE(t.openWithKeyboard("/one", "One"));
            ASSERT_NO_FATAL_FAILURE(t.openWithKeyboard("/two", "Two"));
            back(t);
            EXPECT_TRUE(t.showsTitle("One"));
            EXPECT_TRUE(t.model().canGoForward());
            forward(t);
            EXPECT_TRUE(t.showsTitle("Two"));
          }};
}

// The key puts the keyboard into the address field with its text selected,
// and what is typed next replaces it there.
KeysCase addressCase(const char* name, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  return {name, [=](WindowKeysTest& t) {
            ASSERT_NO_FATAL_FAILURE(t.openWithKeyboard("/page", "Page"));
            QLineEdit* field = t.view()->chrome()->addressLineEdit();
            t.press(key, modifiers);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return QApplication::focusWidget() == field && field->selectedText() == t.url("/page"); },
                kLimitMs))
                << "the field has the keyboard, its address selected";
            for (const char character : std::string("typed")) QTest::keyClick(t.window(), character);
            EXPECT_EQ(field->text(), QStringLiteral("typed"));
            EXPECT_TRUE(t.showsTitle("Page")) << "the page stays";
          }};
}

// Ctrl with `key` scrolls the page to where `key` alone does.
KeysCase scrollCase(const char* name, Qt::Key key, Qt::KeyboardModifiers modifiers, bool toEnd) {
  return {name, [=](WindowKeysTest& t) {
            ASSERT_NO_FATAL_FAILURE(t.openWithKeyboard("/page", "Page"));
            QScrollBar* bar = t.scene()->verticalScrollBar();
            ASSERT_GT(bar->maximum(), 0);
            if (!toEnd) bar->setValue(bar->maximum() / 2);
            t.press(key, modifiers);
            EXPECT_EQ(bar->value(), toEnd ? bar->maximum() : 0);
            EXPECT_EQ(t.canvas()->focusedLink(), -1) << "no link was focused on the way";
          }};
}

const KeysCase kCases[] = {
    reloadCase("F5", Qt::Key_F5, Qt::NoModifier, false),
    reloadCase("CtrlF5", Qt::Key_F5, Qt::ControlModifier, true),
    reloadCase("ShiftF5", Qt::Key_F5, Qt::ShiftModifier, true),
    reloadCase("CtrlR", Qt::Key_R, Qt::ControlModifier, false),
    historyCase(
        "MouseBackAndForwardButtons", [](WindowKeysTest& t) { t.clickPage(Qt::BackButton); },
        [](WindowKeysTest& t) { t.clickPage(Qt::ForwardButton); }),
    historyCase(
        "BackAndForwardKeys", [](WindowKeysTest& t) { t.press(Qt::Key_Back); },
        [](WindowKeysTest& t) { t.press(Qt::Key_Forward); }),
    historyCase(
        "AltLeftAndAltRight", [](WindowKeysTest& t) { t.press(Qt::Key_Left, Qt::AltModifier); },
        [](WindowKeysTest& t) { t.press(Qt::Key_Right, Qt::AltModifier); }),
    {"CtrlPageUpAndCtrlPageDown",
     [](WindowKeysTest& t) {
       t.press(Qt::Key_T, Qt::ControlModifier);
       t.press(Qt::Key_T, Qt::ControlModifier);
       ASSERT_EQ(t.model().tabs().size(), 3);
       ASSERT_EQ(t.model().selectedIndex(), 2);
       t.press(Qt::Key_PageUp, Qt::ControlModifier);
       EXPECT_EQ(t.model().selectedIndex(), 1);
       t.press(Qt::Key_PageUp, Qt::ControlModifier);
       t.press(Qt::Key_PageUp, Qt::ControlModifier);
       EXPECT_EQ(t.model().selectedIndex(), 2) << "the first tab's previous is the last";
       t.press(Qt::Key_PageDown, Qt::ControlModifier);
       EXPECT_EQ(t.model().selectedIndex(), 0) << "the last tab's next is the first";
       t.press(Qt::Key_PageDown, Qt::ControlModifier);
       EXPECT_EQ(t.model().selectedIndex(), 1);
     }},
    {"CtrlF4ClosesTheTabAndAWindowOfOneTab",
     [](WindowKeysTest& t) {
       t.press(Qt::Key_T, Qt::ControlModifier);
       ASSERT_EQ(t.model().tabs().size(), 2);
       const QUuid first = t.model().tabs().at(0).id();
       t.press(Qt::Key_F4, Qt::ControlModifier);
       ASSERT_EQ(t.model().tabs().size(), 1);
       EXPECT_EQ(t.model().tabs().at(0).id(), first) << "the selected tab closed";
       // The last tab closes its window, as Ctrl+W does.
       const QPointer<BrowserWindow> window = &t.browserWindow();
       t.press(Qt::Key_F4, Qt::ControlModifier);
       EXPECT_TRUE(QTest::qWaitFor([&] { return t.workspace->controllers().isEmpty(); }, kLimitMs));
       EXPECT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); }, kLimitMs));
     }},
    addressCase("F6", Qt::Key_F6, Qt::NoModifier),
    addressCase("AltD", Qt::Key_D, Qt::AltModifier),
    addressCase("CtrlL", Qt::Key_L, Qt::ControlModifier),
    {"MiddleClickClosesTheTabUnderThePointer",
     [](WindowKeysTest& t) {
       t.press(Qt::Key_T, Qt::ControlModifier);
       t.press(Qt::Key_T, Qt::ControlModifier);
       ASSERT_EQ(t.model().tabs().size(), 3);
       const QUuid first = t.model().tabs().at(0).id();
       const QUuid selected = t.model().selectedID();
       NativeTabStrip* strip = t.view()->chrome()->tabStrip()->nativeStrip();
       ASSERT_TRUE(QTest::qWaitFor([&] { return strip->item(first) && strip->item(first)->isVisible(); }, kLimitMs));
       TabItemView* cell = strip->item(first);
       // On the title, away from the close control.
       const QPoint at = cell->mapTo(&t.browserWindow(), QPoint(cell->width() / 3, cell->height() / 2));
       QTest::mouseClick(t.window(), Qt::MiddleButton, {}, at);
       ASSERT_TRUE(QTest::qWaitFor([&] { return t.model().tabs().size() == 2; }, kLimitMs));
       for (const BrowserTab& tab : t.model().tabs()) EXPECT_NE(tab.id(), first) << "the tab under the pointer closed";
       EXPECT_EQ(t.model().selectedID(), selected) << "the selected tab stays";
       // A press that leaves the cell before the release closes nothing.
       TabItemView* other = strip->item(t.model().tabs().at(0).id());
       ASSERT_NE(other, nullptr);
       QTest::mousePress(t.window(), Qt::MiddleButton, {}, other->mapTo(&t.browserWindow(), QPoint(other->width() / 3, 5)));
       QTest::mouseRelease(t.window(), Qt::MiddleButton, {}, t.view()->pageArea()->mapTo(&t.browserWindow(), QPoint(50, 50)));
       QCoreApplication::processEvents();
       EXPECT_EQ(t.model().tabs().size(), 2);
     }},
    {"EscapeInThePageStopsALoad",
     [](WindowKeysTest& t) {
       ASSERT_NO_FATAL_FAILURE(t.openWithKeyboard("/page", "Page"));
       // The link to the page that never answers, clicked: the keyboard
       // stays in the page while it loads.
       ASSERT_NO_FATAL_FAILURE(t.clickLink());
       ASSERT_TRUE(QTest::qWaitFor([&] { return t.requestsFor("/slow").size() == 1; }, kLimitMs));
       ASSERT_TRUE(t.model().current().content.is(PageContent::Kind::Loading));
       QWidget* focus = QApplication::focusWidget();
       ASSERT_TRUE(focus && t.view()->pageArea()->isAncestorOf(focus)) << "the page has the keyboard";
       t.press(Qt::Key_Escape);
       ASSERT_TRUE(QTest::qWaitFor([&] { return !t.model().current().content.is(PageContent::Kind::Loading); },
                                   kLimitMs));
       EXPECT_EQ(t.model().current().title, QStringLiteral("Durduruldu"));
     }},
    {"EscapeInATextFieldLeavesTheLoad",
     [](WindowKeysTest& t) {
       ASSERT_NO_FATAL_FAILURE(t.openWithKeyboard("/page", "Page"));
       ASSERT_NO_FATAL_FAILURE(t.clickLink());
       ASSERT_TRUE(QTest::qWaitFor([&] { return t.requestsFor("/slow").size() == 1; }, kLimitMs));
       QLineEdit* field = t.view()->chrome()->addressLineEdit();
       t.press(Qt::Key_L, Qt::ControlModifier);
       ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, kLimitMs));
       t.press(Qt::Key_Escape);
       QCoreApplication::processEvents();
       EXPECT_TRUE(t.model().current().content.is(PageContent::Kind::Loading));
       t.model().stopLoading();
     }},
    scrollCase("CtrlEnd", Qt::Key_End, Qt::ControlModifier, true),
    scrollCase("CtrlHome", Qt::Key_Home, Qt::ControlModifier, false),
    scrollCase("End", Qt::Key_End, Qt::NoModifier, true),
    {"PageStepsKeepAStripOfTheOldView",
     [](WindowKeysTest& t) {
       ASSERT_NO_FATAL_FAILURE(t.openWithKeyboard("/page", "Page"));
       QScrollBar* bar = t.scene()->verticalScrollBar();
       const int visible = t.scene()->viewport()->height();
       const int step = PageScrollKeys::pageStep(visible);
       ASSERT_GT(bar->maximum(), 3 * visible);
       ASSERT_LT(step, visible);
       t.press(Qt::Key_Space);
       EXPECT_EQ(bar->value(), step);
       t.press(Qt::Key_PageDown);
       EXPECT_EQ(bar->value(), 2 * step);
       t.press(Qt::Key_PageUp);
       EXPECT_EQ(bar->value(), step);
       t.press(Qt::Key_Space, Qt::ShiftModifier);
       EXPECT_EQ(bar->value(), 0);
     }},
    {"AClickOnTheSettingsPageThenEndScrollsIt",
     [](WindowKeysTest& t) {
       t.model().navigate(BuiltinPages::kSettings);
       SettingsView* settings = nullptr;
       ASSERT_TRUE(QTest::qWaitFor(
           [&] { return (settings = qobject_cast<SettingsView*>(t.view()->page())) && settings->isVisible(); },
           kLimitMs));
       auto* area = settings->findChild<QScrollArea*>();
       ASSERT_NE(area, nullptr);
       QScrollBar* bar = area->verticalScrollBar();
       ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, kLimitMs)) << "the page is taller than the window";
       // A blank part: the column's inset at its left edge.
       const QPoint blank = area->viewport()->mapTo(&t.browserWindow(), QPoint(8, area->viewport()->height() / 2));
       QTest::mouseClick(t.window(), Qt::LeftButton, {}, blank);
       ASSERT_TRUE(QTest::qWaitFor([&] { return area->hasFocus(); }, kLimitMs)) << "the click gave the page the keys";
       t.press(Qt::Key_End);
       EXPECT_EQ(bar->value(), bar->maximum());
       t.press(Qt::Key_Home);
       EXPECT_EQ(bar->value(), 0);
       t.press(Qt::Key_Space);
       EXPECT_EQ(bar->value(), std::min(PageScrollKeys::pageStep(area->viewport()->height()), bar->maximum()));
     }},
};

INSTANTIATE_TEST_SUITE_P(Keys, WindowKeysTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<KeysCase>& info) { return std::string(info.param.name); });

}  // namespace
