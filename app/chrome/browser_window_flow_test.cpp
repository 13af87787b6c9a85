// A whole window over the real renderer: a local page is fetched, laid out
// and drawn, and its links are followed by pointer and by keyboard; the
// keyboard lands where a person types, and the hidden menu bar is reached
// from the keyboard without taking the chrome's clicks once shown.
#include <QApplication>
#include <QFileDialog>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#ifdef KIVO_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <functional>

#include "chrome/application_menus.h"
#include "chrome/browser_chrome_view.h"
#include "chrome/browser_view.h"
#include "chrome/chrome_test_support.h"
#include "frame/browser_window.h"
#include "frame/window_test_support.h"
#include "chrome/browser_workspace.h"
#include "document/document_canvas.h"
#include "kit/kit_test_support.h"
#include "document/scene_view.h"
#include "kit/kivo_action_button.h"
#include "kit/kivo_dialog.h"
#include "kit/kivo_panel.h"
#include "panels/open_panel.h"
#include "panels/save_panel.h"
#include "kit/kivo_popup.h"
#include "kit/page_scroll_keys.h"
#include "kit/focus_ring.h"
#include "pages/console_pane.h"
#include "pages/elements_pane.h"
#include "pages/history_view.h"
#include "pages/settings_view.h"
#include "pages/home_view.h"
#include "platform/testing/window_keyboard.h"
#include "platform/window_manager.h"
#include "platform/x11_server.h"
#include "kit/page_controls.h"
#include "loading/document_cache.h"
#include "model/browser_model.h"
#include "model/browser_preferences.h"
#include "model/settings_store.h"
#include "profile/browsing_profile.h"
#include "profile/save_panel.h"

namespace {

// How long a wait may last before the case counts as stuck: far beyond what
// a load, a focus change or a window system's answer takes on a loaded
// machine.
constexpr int kLoadLimitMs = 120'000;

const char* const kPage = R"(<!DOCTYPE html>
<html><head><title>Flow</title></head>
<body>
<p><a href="#second">To the second part</a></p>
<p><a href="other.html">To the other page</a></p>
<div style="height: 2000px">Filler</div>
<h2 id="second">Second part</h2>
</body></html>)";

class WindowFlowTest : public testing::Test {
public:
  void SetUp() override {
    const QString renderer = QCoreApplication::applicationDirPath() + QStringLiteral("/kivo-document");
    if (!QFileInfo(renderer).isExecutable()) GTEST_SKIP() << "kivo-document is not built beside the tests";
    QApplication::setQuitOnLastWindowClosed(false);
    ASSERT_TRUE(folder.isValid());
    for (const auto& [name, text] : {std::pair{"page.html", kPage}, std::pair{"other.html", "<title>Other</title>"}}) {
      QFile file(folder.filePath(QString::fromLatin1(name)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(text);
    }
    store = SettingsStore::open(KitTest::storeName(QStringLiteral("com.kivo.browser.tests.window-flow")));
    workspace = workspaceWithMenus(store, menuTarget);
    controller = workspace->newWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->browserWindow(), kLoadLimitMs));
  }
  void TearDown() override {
    workspace.reset();
    if (store) store->removeAll();
  }

  BrowserModel& model() { return controller->model(); }
  QWindow* window() { return controller->browserWindow().windowHandle(); }

  // Navigates and waits until the tab shows a document titled `title`.
  bool open(const QString& address, const QString& title) {
    model().navigate(address);
    return showsTitle(title);
  }
  // True once the canvas shows a document titled `title` laid out at the
  // width of the window's page area. A window's first document is laid out
  // at the model's default width; the page area reports its own width as it
  // shows it, and the document is laid out again a moment later, which
  // replaces its link boxes and drops the link focus. Links are found and
  // focused only in that second document, never in one about to go.
  bool showsTitle(const QString& title) {
    return QTest::qWaitFor(
        [&] {
          const std::optional<PageDocument> document = model().currentDocument();
          return document && document->title == title && canvas() && canvas()->document() &&
                 canvas()->document()->title == title &&
                 model().current().renderedWidth == model().viewportWidth();
        },
        kLoadLimitMs);
  }
  // The document view of the page the window shows now. A page that was
  // replaced stays in the window, hidden, until the event loop deletes it,
  // and it may still hold the same document: it is never the one meant.
  SceneView* scene() {
    QWidget* page = view() ? view()->page() : nullptr;
    return page ? page->findChild<SceneView*>() : nullptr;
  }
  DocumentCanvas* canvas() { return scene() ? scene()->canvas() : nullptr; }
  // The centre of the first link box whose target is `href`, in the
  // window's coordinates. The renderer draws a link word by word, so one
  // link can have several boxes.
  QPoint linkCentre(const QString& href) {
    const PageDocument& document = *canvas()->document();
    qsizetype at = 0;
    while (document.commands.at(canvas()->links().at(static_cast<size_t>(at))).href != href) ++at;
    const PaintCommand& link = document.commands.at(canvas()->links().at(static_cast<size_t>(at)));
    const QPoint inCanvas(static_cast<int>(link.x + link.width / 2), static_cast<int>(link.y + link.height / 2));
    return canvas()->mapTo(&controller->browserWindow(), inCanvas);
  }

  // Makes the window the active one, which on a real display it becomes a
  // little after asking: keys reach only the active window.
  bool activate() {
    BrowserWindow& browserWindow = controller->browserWindow();
    browserWindow.activateWindow();
    QApplication::setActiveWindow(&browserWindow);
    return QTest::qWaitForWindowActive(&browserWindow, kLoadLimitMs);
  }
  BrowserView* view() { return controller->browserWindow().findChild<BrowserView*>(); }
  ApplicationMenus* menus() { return controller->browserWindow().findChild<ApplicationMenus*>(); }
  // True once the keyboard is in the home page's search field.
  bool searchFieldFocused() {
    return QTest::qWaitFor(
        [&] {
          auto* home = view() ? qobject_cast<HomeView*>(view()->page()) : nullptr;
          return home && QApplication::focusWidget() == static_cast<QWidget*>(home->searchField());
        },
        kLoadLimitMs);
  }
  // Shows the menu bar with a lone Alt and presses `control` below it,
  // holding the button while the event loop turns, then releasing it where
  // it went down.
  void pressWithTheMenuBarShown(QWidget* control) {
    BrowserWindow& browserWindow = controller->browserWindow();
    QMenuBar* bar = menus()->menuBar();
    QTest::keyPress(window(), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(window(), Qt::Key_Alt);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bar->isVisible() && control->mapTo(&browserWindow, QPoint()).y() > bar->geometry().bottom(); },
        kLoadLimitMs));
    const QPoint at = control->mapTo(&browserWindow, control->rect().center());
    QTest::mousePress(window(), Qt::LeftButton, {}, at);
    // Whatever the press set going runs before the button comes up.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QTest::mouseRelease(window(), Qt::LeftButton, {}, at);
  }
  // Fails the test when the keyboard sits on a button of the chrome.
  void expectNoChromeButtonFocused() {
    QWidget* focus = QApplication::focusWidget();
    EXPECT_FALSE(qobject_cast<PageButton*>(focus) && view()->chrome() && view()->chrome()->isAncestorOf(focus))
        << "the keyboard is on a toolbar button";
  }

  QTemporaryDir folder;
  WorkspaceMenuTarget menuTarget{[this] { return workspace.get(); }};
  std::shared_ptr<SettingsStore> store;
  std::unique_ptr<BrowserWorkspace> workspace;
  BrowserWindowController* controller = nullptr;
};

TEST_F(WindowFlowTest, AClickOnALinkFollowsIt) {
  const QString page = folder.filePath(QStringLiteral("page.html"));
  ASSERT_TRUE(open(page, QStringLiteral("Flow")));
  QTest::mouseClick(window(), Qt::LeftButton, {}, linkCentre(QStringLiteral("#second")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return model().fragment() == QStringLiteral("second"); }, kLoadLimitMs));
  // The fragment's anchor is scrolled to the top of the page.
  ASSERT_TRUE(showsTitle(QStringLiteral("Flow")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return scene() && scene()->verticalScrollBar()->value() > 1000; }, kLoadLimitMs));

  model().navigate(page);
  ASSERT_TRUE(showsTitle(QStringLiteral("Flow")));
  QTest::mouseClick(window(), Qt::LeftButton, {}, linkCentre(QStringLiteral("other.html")));
  EXPECT_TRUE(showsTitle(QStringLiteral("Other")));
}

TEST_F(WindowFlowTest, TabAndReturnFollowALinkAndShiftTabStartsAtTheLast) {
  ASSERT_TRUE(open(folder.filePath(QStringLiteral("page.html")), QStringLiteral("Flow")));
  canvas()->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas()->hasFocus(); }, kLoadLimitMs));

  const int last = static_cast<int>(canvas()->links().size()) - 1;
  QTest::keyClick(window(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(canvas()->focusedLink(), last) << "the first Shift-Tab focuses the last link";
  QTest::keyClick(window(), Qt::Key_Tab);
  EXPECT_EQ(canvas()->focusedLink(), 0) << "Tab wraps to the first";
  QTest::keyClick(window(), Qt::Key_Backtab, Qt::ShiftModifier);
  QTest::keyClick(window(), Qt::Key_Return);
  EXPECT_TRUE(showsTitle(QStringLiteral("Other"))) << "Return follows the last link, to the other page";
}

// Space, Shift+Space, End and Home scroll the page through the window, as
// the window system delivers them, past the menus' shortcuts.
TEST_F(WindowFlowTest, SpaceEndAndHomeScrollThePage) {
  ASSERT_TRUE(open(folder.filePath(QStringLiteral("page.html")), QStringLiteral("Flow")));
  ASSERT_TRUE(activate());
  canvas()->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas()->hasFocus(); }));
  SceneView* view = controller->browserWindow().findChild<SceneView*>();
  QScrollBar* bar = view->verticalScrollBar();
  // A page less the strip of the old view that stays in sight.
  const int step = PageScrollKeys::pageStep(view->viewport()->height());
  ASSERT_GT(bar->maximum(), 2 * step);
  ASSERT_EQ(bar->value(), 0);

  QTest::keyClick(window(), Qt::Key_Space);
  EXPECT_EQ(bar->value(), step) << "Space scrolls a page down";
  QTest::keyClick(window(), Qt::Key_End);
  EXPECT_EQ(bar->value(), bar->maximum()) << "End goes to the end";
  QTest::keyClick(window(), Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_EQ(bar->value(), bar->maximum() - step) << "Shift+Space scrolls a page up";
  QTest::keyClick(window(), Qt::Key_Home);
  EXPECT_EQ(bar->value(), 0) << "Home returns to the top";
  EXPECT_EQ(canvas()->focusedLink(), -1) << "no link was focused on the way";
}

#ifdef KIVO_HAVE_XCB
// The size in 32-bit words of `window`'s _NET_WM_ICON on the X server: each
// image of the icon is its width, its height and its pixels.
uint32_t netWmIconLength(QWidget& window) {
  xcb_connection_t* connection = X11Server::connection();
  if (!connection) return 0;
  const std::uint32_t icon = X11Server::existingAtom(connection, "_NET_WM_ICON");
  if (icon == XCB_ATOM_NONE) return 0;
  return static_cast<uint32_t>(
      X11Server::propertyValues(connection, static_cast<std::uint32_t>(window.winId()), icon, XCB_ATOM_CARDINAL,
                                1u << 20)
          .size());
}

// Every window shows Kivo's icon in the window lists and switchers: each
// browser window, a free-standing file panel and a dialog's sheet.
TEST_F(WindowFlowTest, EveryWindowHasKivosIcon) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
  BrowserWindowController* second = workspace->newWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&second->browserWindow()));
  const QPointer<QFileDialog> panel = OpenPanel::begin([](const QString&) {});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.data()));
  const QPointer<KivoPanel> sheet = KivoDialog::show(&controller->browserWindow(), nullptr, QStringLiteral("t"),
                                                     QStringLiteral("m"), std::nullopt);
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.data()));
  const QList<QWidget*> windows{&controller->browserWindow(), &second->browserWindow(), panel.data(), sheet.data()};
  for (QWidget* shown : windows) {
    // The 16-pixel image alone takes 2 + 16 x 16 words.
    EXPECT_GE(netWmIconLength(*shown), 2u + 16 * 16) << shown->metaObject()->className();
  }
  panel->close();
  sheet->close();
}
#endif

using WindowKeyboardTest = WindowFlowTest;

TEST_F(WindowKeyboardTest, ANewTabTakesTheTypedAddress) {
  const std::vector<std::pair<const char*, std::function<void(WindowKeyboardTest&)>>> ways = {
      {"Ctrl+T", [](WindowKeyboardTest& t) { QTest::keyClick(t.window(), Qt::Key_T, Qt::ControlModifier); }},
      {"the new-tab button", [](WindowKeyboardTest& t) { t.view()->chrome()->newTabButton()->click(); }},
      {"the menu item",
       [](WindowKeyboardTest& t) {
         // "Dosya", then its third item.
         QTest::keyClick(t.window(), Qt::Key_F10);
         QTest::keyClick(t.window(), Qt::Key_Right);
         QTest::keyClick(t.window(), Qt::Key_Down);
         QTest::keyClick(t.window(), Qt::Key_Down);
         QTest::keyClick(t.window(), Qt::Key_Down);
         QTest::keyClick(t.window(), Qt::Key_Return);
       }},
  };
  ASSERT_TRUE(activate());
  const QString page = folder.filePath(QStringLiteral("page.html"));
  for (const auto& [name, openTab] : ways) {
    SCOPED_TRACE(name);
    const qsizetype tabs = model().tabs().size();
    openTab(*this);
    ASSERT_EQ(model().tabs().size(), tabs + 1);
    ASSERT_TRUE(searchFieldFocused());
    for (const QChar character : page) QTest::keyClick(window(), character.toLatin1());
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_TRUE(showsTitle(QStringLiteral("Flow")));
    EXPECT_EQ(model().tabs().size(), tabs + 1) << "Return opened no other tab";
    expectNoChromeButtonFocused();
  }
}

// The file panel shown now, or null.
QFileDialog* shownFilePanel() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* panel = qobject_cast<QFileDialog*>(widget); panel && panel->isVisible()) return panel;
  }
  return nullptr;
}

// Ctrl+O gives the open panel the keyboard, Escape typed there closes it,
// and the keyboard is back in the window, whose shortcuts answer again; also
// on plain X, where no window manager moves the keyboard.
TEST_F(WindowKeyboardTest, TheOpenPanelTakesTheKeyboardAndEscapeGivesItBack) {
  ASSERT_TRUE(activate());
  ASSERT_TRUE(QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == window(); }, kLoadLimitMs));
  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_O, Qt::ControlModifier));
  QPointer<QFileDialog> panel;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        panel = shownFilePanel();
        return panel && WindowKeyboard::focusWindow() == panel->windowHandle();
      },
      kLoadLimitMs))
      << "the panel " << (panel ? "shows without the keyboard" : "did not open");

  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_Escape));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !panel || !panel->isVisible(); }, kLoadLimitMs)) << "Escape closed it";
  EXPECT_TRUE(QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == window(); }, kLoadLimitMs))
      << "the keyboard is back in the window";
  const qsizetype tabs = model().tabs().size();
  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_T, Qt::ControlModifier));
  EXPECT_TRUE(QTest::qWaitFor([&] { return model().tabs().size() == tabs + 1; }, kLoadLimitMs));
}

// A second window, normal or private, closes while it has the keyboard: the
// first window takes it and answers its shortcuts.
TEST_F(WindowKeyboardTest, ClosingASecondWindowGivesTheKeyboardToTheFirst) {
  ASSERT_TRUE(activate());
  for (const bool privateWindow : {false, true}) {
    SCOPED_TRACE(privateWindow ? "private" : "normal");
    BrowserWindowController* second = workspace->newWindow(nullptr, std::nullopt, privateWindow);
    QWindow* secondWindow = second->browserWindow().windowHandle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == secondWindow; }, kLoadLimitMs));
    second->browserWindow().close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == window(); }, kLoadLimitMs))
        << "the first window has the keyboard";
    const qsizetype tabs = model().tabs().size();
    ASSERT_TRUE(WindowKeyboard::type(Qt::Key_T, Qt::ControlModifier));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model().tabs().size() == tabs + 1; }, kLoadLimitMs));
  }
}

// Makes `window` its minimum size, smaller than the screen (which the
// opening size may fill), so that full screen changes the frame, and waits
// until the window system shows that frame: the frame, or nothing when the
// screen is no larger or the frame is not shown.
std::optional<QRect> shrinkToMinimum(BrowserWindow& window) {
  window.resize(window.minimumSize());
  const QRect frame = window.geometry();
  if (frame == window.screen()->geometry()) return std::nullopt;
  if (!QTest::qWaitFor([&] { return shownFrame(window) == frame; }, kLoadLimitMs)) return std::nullopt;
  return frame;
}

// F11 fills the screen and gives the frame back, on plain X too, where the
// window does what no window manager does there; the chrome follows.
TEST_F(WindowKeyboardTest, F11FillsTheScreenAndF11AgainRestoresTheFrame) {
  BrowserWindow& browserWindow = controller->browserWindow();
  ASSERT_TRUE(activate());
  const QRect screen = browserWindow.screen()->geometry();
  const std::optional<QRect> shrunk = shrinkToMinimum(browserWindow);
  ASSERT_TRUE(shrunk) << "the window shows its minimum size, smaller than the screen";
  const QRect before = *shrunk;
  QTest::keyClick(window(), Qt::Key_F11);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return browserWindow.chromeState().isFullScreen() && shownFrame(browserWindow) == screen; },
      kLoadLimitMs))
      << testing::PrintToString(shownFrame(browserWindow));
  EXPECT_TRUE(browserWindow.isFullScreen());
  EXPECT_NE(browserWindow.fullScreenChrome(), nullptr);

  ASSERT_TRUE(activate());
  QTest::keyClick(window(), Qt::Key_F11);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !browserWindow.chromeState().isFullScreen() && shownFrame(browserWindow) == before; },
      kLoadLimitMs))
      << testing::PrintToString(shownFrame(browserWindow));
  EXPECT_FALSE(browserWindow.isFullScreen());
  EXPECT_EQ(browserWindow.geometry(), before);
}

// Whether `sheet` has the keyboard: on X11 the X server's own answer, which
// a request to give the keyboard elsewhere, made before it, has reached.
bool holdsTheKeyboard(KivoPanel& sheet) { return WindowKeyboard::focusWindow() == sheet.windowHandle(); }

// Clicks `control` of `browserWindow` and waits until the sheet the click
// opens has the keyboard; null when no sheet comes to have it.
QPointer<KivoPanel> clickForSheet(BrowserWindow& browserWindow, QWidget* control) {
  QTest::mouseClick(browserWindow.windowHandle(), Qt::LeftButton, {},
                    control->mapTo(&browserWindow, control->rect().center()));
  QPointer<KivoPanel> sheet;
  const bool shown = QTest::qWaitFor(
      [&] {
        sheet = KivoPanel::attachedSheet(&browserWindow);
        return sheet && QGuiApplication::focusWindow() == sheet->windowHandle();
      },
      kLoadLimitMs);
  return shown ? sheet : nullptr;
}

// While the history page's clear question is up, its window's commands
// answer nothing, pressed where the window system sends the keys (the
// sheet): no tab opens or closes and the address field stays where it was.
// The application's own command still acts (Ctrl+N opens a window), and
// that other window takes its keys. The sheet keeps the keyboard, and
// Escape closes it; the window's keys answer again after that.
TEST_F(WindowKeyboardTest, TheClearQuestionHoldsItsWindowsCommandsButNotTheApplications) {
  BrowserWindow& browserWindow = controller->browserWindow();
  ASSERT_TRUE(activate());
  model().navigate(QStringLiteral("kivo://history"));
  HistoryView* history = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        history = qobject_cast<HistoryView*>(view()->page());
        return history && history->clearButton() && history->clearButton()->isVisible();
      },
      kLoadLimitMs));
  const QPointer<KivoPanel> sheet = clickForSheet(browserWindow, history->clearButton());
  ASSERT_TRUE(sheet);
  ASSERT_EQ(sheet->windowTitle(), QStringLiteral("Geçmiş silinsin mi?"));
  QLineEdit* address = view()->chrome()->addressLineEdit();
  ASSERT_NE(browserWindow.focusWidget(), address);

  for (const Qt::Key key : {Qt::Key_T, Qt::Key_W, Qt::Key_L}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    QTest::keyClick(sheet->windowHandle(), key, Qt::ControlModifier);
    EXPECT_EQ(model().tabs().size(), 1);
    EXPECT_EQ(model().current().address(), QStringLiteral("kivo://history"));
    EXPECT_NE(browserWindow.focusWidget(), address);
    EXPECT_EQ(KivoPanel::attachedSheet(&browserWindow), sheet.data());
  }
  // The window's menu items are held too; the application's are not.
  ASSERT_NE(menus(), nullptr);
  EXPECT_FALSE(menus()->commandItem(BrowserCommand::NewTab)->isEnabled());
  EXPECT_FALSE(menus()->commandItem(BrowserCommand::FocusAddress)->isEnabled());
  EXPECT_TRUE(menus()->commandItem(BrowserCommand::NewWindow)->isEnabled());

  QTest::keyClick(sheet->windowHandle(), Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(workspace->controllers().size(), 2) << "Ctrl+N opens a window while the question is up";
  BrowserWindowController* second = workspace->controllers().last();
  BrowserWindow& secondWindow = second->browserWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&secondWindow, kLoadLimitMs));
  secondWindow.activateWindow();
  QApplication::setActiveWindow(&secondWindow);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&secondWindow, kLoadLimitMs));
  const qsizetype secondTabs = second->model().tabs().size();
  QTest::keyClick(secondWindow.windowHandle(), Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(second->model().tabs().size(), secondTabs + 1) << "the other window takes Ctrl+T";
  EXPECT_EQ(model().tabs().size(), 1);
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->isVisible()) << "the question stays on its window";

  // Back on the question: it has the keyboard, and Escape closes it.
  sheet->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet && holdsTheKeyboard(*sheet); }, kLoadLimitMs));
  QTest::keyClick(sheet->windowHandle(), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !KivoPanel::attachedSheet(&browserWindow); }, kLoadLimitMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return menus()->commandItem(BrowserCommand::NewTab)->isEnabled(); }, kLoadLimitMs));
  ASSERT_TRUE(activate());
  QTest::keyClick(window(), Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(model().tabs().size(), 2) << "the window's keys answer again";
}

// A sheet stays on the window it concerns when the window changes its frame
// under it (full screen from the window's own button or the window manager),
// and keeps the keyboard.
TEST_F(WindowKeyboardTest, TheHomePagesDialogFollowsItsWindowAndKeepsTheKeyboard) {
  BrowserWindow& browserWindow = controller->browserWindow();
  ASSERT_TRUE(activate());
  const QRect screen = browserWindow.screen()->geometry();
  ASSERT_TRUE(shrinkToMinimum(browserWindow)) << "the window shows its minimum size, smaller than the screen";
  HomeView* home = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        home = qobject_cast<HomeView*>(view()->page());
        return home && home->aiChip()->isVisible();
      },
      kLoadLimitMs));
  const QPointer<KivoPanel> sheet = clickForSheet(browserWindow, home->aiChip());
  ASSERT_TRUE(sheet);
  QTest::keyClick(sheet->windowHandle(), Qt::Key_F11);
  EXPECT_FALSE(browserWindow.chromeState().isFullScreen()) << "F11 is the window's, held by the sheet";
  browserWindow.toggleFullScreen();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return browserWindow.chromeState().isFullScreen() && shownFrame(browserWindow) == screen; },
      kLoadLimitMs));
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return std::abs(sheet->cardGeometry().center().x() - browserWindow.geometry().center().x()) <= 1; },
      kLoadLimitMs))
      << testing::PrintToString(sheet->cardGeometry()) << " on " << testing::PrintToString(browserWindow.geometry());
  EXPECT_TRUE(holdsTheKeyboard(*sheet));
  QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !KivoPanel::attachedSheet(&browserWindow); }, kLoadLimitMs))
      << "Escape closes the sheet";
}

// What a window shows: the history page's clear question (a sheet) and the
// save panel of a download, which hold it, and the open panel (Ctrl+O),
// which stands on its own.
enum class ModalChild { ClearQuestion, OpenPanel, SavePanel };
// A way the window would take the keyboard from it.
enum class TakeBack { AClickOnThePage, ItsActivation, AnotherWindowClosing, None };

struct ModalChildCase {
  ModalChild child;
  TakeBack way;
};

std::string caseName(const testing::TestParamInfo<ModalChildCase>& info) {
  const char* child[] = {"TheClearQuestion", "TheOpenPanel", "TheSavePanel"};
  const char* way[] = {"AfterAClickOnThePage", "AfterItsWindowsActivation", "AfterAnotherWindowClosed", ""};
  return std::string(child[int(info.param.child)]) + way[int(info.param.way)];
}

class ModalChildKeyboard : public WindowFlowTest, public testing::WithParamInterface<ModalChildCase> {
public:
  // Shows the child on the active window and waits until it has the
  // keyboard; its window then, else null.
  QWidget* showChild() {
    BrowserWindow& browserWindow = controller->browserWindow();
    if (!activate() || !QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == window(); }, kLoadLimitMs))
      return nullptr;
    QPointer<QWidget> child;
    switch (GetParam().child) {
      case ModalChild::ClearQuestion: {
        model().navigate(QStringLiteral("kivo://history"));
        HistoryView* history = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                  history = qobject_cast<HistoryView*>(view()->page());
                  return history && history->clearButton() && history->clearButton()->isVisible();
                },
                kLoadLimitMs))
          return nullptr;
        child = clickForSheet(browserWindow, history->clearButton()).data();
        break;
      }
      case ModalChild::OpenPanel:
        if (!WindowKeyboard::type(Qt::Key_O, Qt::ControlModifier)) return nullptr;
        break;
      case ModalChild::SavePanel:
        FileDialogSavePanel().begin({QStringLiteral("Dosyayı indir"), QStringLiteral(" kaynağından indirilecek."),
                                     QStringLiteral("a.zip"), folder.path(), true},
                                    &browserWindow, [this](const std::optional<QUrl>& chosen) { saved = chosen; });
        break;
    }
    const bool holds = QTest::qWaitFor(
        [&] {
          if (!child) child = shownFilePanel();
          return child && WindowKeyboard::focusWindow() == child->windowHandle();
        },
        kLoadLimitMs);
    return holds ? child.data() : nullptr;
  }
  // True once `child` has gone.
  static bool gone(const QPointer<QWidget>& child) {
    return QTest::qWaitFor([&] { return !child || !child->isVisible(); }, kLoadLimitMs);
  }

  std::optional<std::optional<QUrl>> saved;
};

// A window under a sheet or a file panel gives the keyboard to it whatever
// way it would take it itself: a click on its page, its activation, a window
// opened over it (Ctrl+N from the child) closing again (Ctrl+W). Escape
// then closes the child, and the keyboard is back in the window, whose
// commands answer again. Meanwhile the window's menu items are held, the
// application's are not.
TEST_P(ModalChildKeyboard, TheWindowHandsTheKeyboardToItsChildAndEscapeClosesIt) {
  BrowserWindow& browserWindow = controller->browserWindow();
  const QPointer<QWidget> child = showChild();
  ASSERT_TRUE(child) << "the child opened with the keyboard";
  ASSERT_NE(menus(), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !menus()->commandItem(BrowserCommand::NewTab)->isEnabled(); }, kLoadLimitMs))
      << "the window's items are held";
  EXPECT_TRUE(menus()->commandItem(BrowserCommand::NewWindow)->isEnabled());

  const bool onX11 = QGuiApplication::platformName() == QLatin1String("xcb");
  // A window manager may hand a window's activation to its modal child
  // itself; without one the window takes the keyboard first.
  const bool noManager = !onX11 || !WindowManager::runs().value_or(true);
  QSignalSpy activated(&browserWindow, &BrowserWindow::becameActive);
  switch (GetParam().way) {
    case TakeBack::AClickOnThePage: {
      // Where neither the sheet nor the panel covers it.
      QWidget* page = view()->pageArea();
      ASSERT_TRUE(WindowKeyboard::click(window(), page->mapTo(&browserWindow, QPoint(24, page->height() - 24))));
      // Offscreen, a click on a window under a modal one never reaches it.
      if (onX11 && noManager) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !activated.isEmpty(); }, kLoadLimitMs)) << "the click took it";
      }
      break;
    }
    case TakeBack::ItsActivation:
      browserWindow.activateWindow();
      if (noManager) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !activated.isEmpty(); }, kLoadLimitMs)) << "the window took it";
      }
      break;
    case TakeBack::AnotherWindowClosing: {
      ASSERT_TRUE(WindowKeyboard::type(Qt::Key_N, Qt::ControlModifier));
      ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->controllers().size() == 2; }, kLoadLimitMs))
          << "Ctrl+N opens a window while the child is up";
      QWindow* other = workspace->controllers().last()->browserWindow().windowHandle();
      ASSERT_TRUE(QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == other; }, kLoadLimitMs));
      ASSERT_TRUE(WindowKeyboard::type(Qt::Key_W, Qt::ControlModifier));
      ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->controllers().size() == 1; }, kLoadLimitMs))
          << "Ctrl+W closes the window of one tab";
      break;
    }
    case TakeBack::None:
      break;
  }
  ASSERT_TRUE(child);
  ASSERT_TRUE(QTest::qWaitFor([&] { return child && WindowKeyboard::focusWindow() == child->windowHandle(); },
                              kLoadLimitMs))
      << "the child has the keyboard again";

  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_Escape));
  ASSERT_TRUE(gone(child)) << "Escape closed it";
  if (GetParam().child == ModalChild::SavePanel) {
    ASSERT_TRUE(saved.has_value());
    EXPECT_FALSE(saved->has_value()) << "as cancelled";
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == window(); }, kLoadLimitMs))
      << "the keyboard is back in the window";
  EXPECT_TRUE(QTest::qWaitFor([&] { return menus()->commandItem(BrowserCommand::NewTab)->isEnabled(); }, kLoadLimitMs));
  const qsizetype tabs = model().tabs().size();
  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_T, Qt::ControlModifier));
  EXPECT_TRUE(QTest::qWaitFor([&] { return model().tabs().size() == tabs + 1; }, kLoadLimitMs))
      << "the window's keys answer again";
}

INSTANTIATE_TEST_SUITE_P(
    Children, ModalChildKeyboard,
    testing::Values(ModalChildCase{ModalChild::ClearQuestion, TakeBack::AClickOnThePage},
                    ModalChildCase{ModalChild::ClearQuestion, TakeBack::ItsActivation},
                    ModalChildCase{ModalChild::ClearQuestion, TakeBack::AnotherWindowClosing},
                    ModalChildCase{ModalChild::SavePanel, TakeBack::AClickOnThePage},
                    ModalChildCase{ModalChild::SavePanel, TakeBack::ItsActivation},
                    ModalChildCase{ModalChild::SavePanel, TakeBack::AnotherWindowClosing}),
    caseName);

#ifdef KIVO_HAVE_XCB
// The X server's top-level windows, bottom to top.
std::vector<xcb_window_t> stacking() {
  xcb_connection_t* connection = X11Server::connection();
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, X11Server::rootWindow(connection)), nullptr),
      &std::free);
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

// True when `upper` lies above `lower` on the X server.
bool above(QWindow* upper, QWindow* lower) {
  const std::vector<xcb_window_t> order = stacking();
  const auto at = [&](QWindow* window) {
    return std::find(order.begin(), order.end(), static_cast<xcb_window_t>(window->winId())) - order.begin();
  };
  return at(upper) > at(lower);
}
#endif

using OpenPanelKeyboard = ModalChildKeyboard;

// The open panel holds no window: a click on the page behind it gives that
// window the keyboard, its commands and menu items answer, and the panel
// stays open until it is taken up again and Escape closes it; the keyboard
// is then back in the window.
TEST_P(OpenPanelKeyboard, AClickOnTheWindowTakesTheKeyboardAndThePanelStays) {
  BrowserWindow& browserWindow = controller->browserWindow();
  const QPointer<QWidget> panel = showChild();
  ASSERT_TRUE(panel) << "the panel opened with the keyboard";
  ASSERT_NE(menus(), nullptr);
  EXPECT_TRUE(menus()->commandItem(BrowserCommand::NewTab)->isEnabled()) << "the window is not held";

  QWidget* page = view()->pageArea();
  ASSERT_TRUE(WindowKeyboard::click(window(), page->mapTo(&browserWindow, QPoint(24, page->height() - 24))));
  // Offscreen nothing activates a clicked window: do what a window system would.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) browserWindow.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == window(); }, kLoadLimitMs))
      << "the click gave the window the keyboard";
  EXPECT_TRUE(panel && panel->isVisible()) << "the panel stays open";
#ifdef KIVO_HAVE_XCB
  // Where no window manager frames the windows, the server's stack is theirs.
  if (QGuiApplication::platformName() == QLatin1String("xcb") && !WindowManager::runs().value_or(true) && panel) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel && above(panel->windowHandle(), window()); }, kLoadLimitMs))
        << "above its window";
  }
#endif
  const qsizetype tabs = model().tabs().size();
  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_T, Qt::ControlModifier));
  EXPECT_TRUE(QTest::qWaitFor([&] { return model().tabs().size() == tabs + 1; }, kLoadLimitMs))
      << "the window's keys answer";

  ASSERT_TRUE(panel);
  panel->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel && WindowKeyboard::focusWindow() == panel->windowHandle(); },
                              kLoadLimitMs))
      << "the panel takes the keyboard again";
  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_Escape));
  ASSERT_TRUE(gone(panel)) << "Escape closed it";
  EXPECT_TRUE(QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == window(); }, kLoadLimitMs))
      << "the keyboard is back in the window";
}

INSTANTIATE_TEST_SUITE_P(Children, OpenPanelKeyboard,
                         testing::Values(ModalChildCase{ModalChild::OpenPanel, TakeBack::None}), caseName);

using ModalChildCommands = ModalChildKeyboard;

// The application's own commands act from a sheet or a file panel that has
// the keyboard: Ctrl+Shift+N opens a private window, Ctrl+Q quits (the
// quit's closing of the panels is the application's).
TEST_P(ModalChildCommands, TheApplicationsCommandsActFromIt) {
  const QPointer<QWidget> child = showChild();
  ASSERT_TRUE(child) << "the child opened with the keyboard";
  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier));
  ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->controllers().size() == 2; }, kLoadLimitMs))
      << "Ctrl+Shift+N opens a window";
  EXPECT_TRUE(workspace->controllers().last()->model().isPrivate());
  workspace->controllers().last()->browserWindow().close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return child && WindowKeyboard::focusWindow() == child->windowHandle(); },
                              kLoadLimitMs));
  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_Q, Qt::ControlModifier));
  EXPECT_TRUE(QTest::qWaitFor([&] { return menuTarget.quits == 1; }, kLoadLimitMs)) << "Ctrl+Q asks to quit";
  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_Escape));
  EXPECT_TRUE(gone(child));
}

INSTANTIATE_TEST_SUITE_P(Children, ModalChildCommands,
                         testing::Values(ModalChildCase{ModalChild::ClearQuestion, TakeBack::None},
                                         ModalChildCase{ModalChild::OpenPanel, TakeBack::None},
                                         ModalChildCase{ModalChild::SavePanel, TakeBack::None}),
                         caseName);

#ifdef KIVO_HAVE_XCB
// Without a window manager nobody else raises a window: of two windows, the
// one behind comes to the front when a click activates it, and takes the
// keys typed next.
TEST_F(WindowKeyboardTest, AClickOnTheWindowBehindBringsItToTheFrontOnPlainX) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
  BrowserWindow& first = controller->browserWindow();
  ASSERT_TRUE(activate());
  BrowserWindowController* second = workspace->newWindow();
  QWindow* secondWindow = second->browserWindow().windowHandle();
  ASSERT_TRUE(QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == secondWindow; }, kLoadLimitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return above(secondWindow, window()); }, kLoadLimitMs));
  // Left of the second window, which lies 28 points right of the first.
  ASSERT_GT(second->browserWindow().geometry().left(), first.geometry().left() + 16);
  ASSERT_TRUE(WindowKeyboard::click(window(), QPoint(16, first.height() / 2)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == window(); }, kLoadLimitMs))
      << "the click gave it the keyboard";
  EXPECT_TRUE(QTest::qWaitFor([&] { return above(window(), secondWindow); }, kLoadLimitMs)) << "it is on top";
  const qsizetype tabs = model().tabs().size();
  const qsizetype secondTabs = second->model().tabs().size();
  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_T, Qt::ControlModifier));
  EXPECT_TRUE(QTest::qWaitFor([&] { return model().tabs().size() == tabs + 1; }, kLoadLimitMs));
  EXPECT_EQ(second->model().tabs().size(), secondTabs);
}
#endif

// A click leaves no keyboard ring: not on the button it pressed (the
// settings footer's button, which opens the developer tools, and the
// Console's "Temizle"), nor on the control that takes the focus when the
// click shows another pane (the tree had it, "Temizle" takes it).
TEST_F(WindowKeyboardTest, AClickLeavesNoFocusRingOnTheButtonItPressed) {
  BrowserWindow& browserWindow = controller->browserWindow();
  ASSERT_TRUE(activate());
  model().navigate(QStringLiteral("kivo://settings"));
  SettingsView* settings = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        settings = qobject_cast<SettingsView*>(view()->page());
        if (!settings) settings = view()->page() ? view()->page()->findChild<SettingsView*>() : nullptr;
        return settings && settings->developerToolsButton() && settings->developerToolsButton()->isVisible();
      },
      kLoadLimitMs));
  const auto click = [&](KivoButton* button) {
    QTest::mouseClick(window(), Qt::LeftButton, {}, button->mapTo(&browserWindow, button->rect().center()));
  };
  PageButton* footer = settings->developerToolsButton();
  ASSERT_TRUE(browserWindow.rect().contains(footer->mapTo(&browserWindow, footer->rect().center())));
  click(footer);
  ConsolePane* console = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return model().devToolsVisible(); }, kLoadLimitMs));
  EXPECT_FALSE(footer->focusRing()->isVisible()) << "the footer's button";
  model().setInspectorTab(InspectorTab::Console);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        console = browserWindow.findChild<ConsolePane*>();
        return console && console->isVisible();
      },
      kLoadLimitMs));
  click(console->clearButton());
  // What the click set going (the console's new list) has run.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_FALSE(console->clearButton()->focusRing()->isVisible()) << "Temizle";

  // A page's tree takes the focus with a click; a click on the Console's
  // tab then shows that pane, whose first control takes the focus.
  ASSERT_TRUE(open(folder.filePath(QStringLiteral("page.html")), QStringLiteral("Flow")));
  model().setInspectorTab(InspectorTab::Elements);
  ElementsTree* tree = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        tree = browserWindow.findChild<ElementsTree*>();
        return tree && tree->isVisible() && tree->rowCount() > 1;
      },
      kLoadLimitMs));
  QTest::mouseClick(window(), Qt::LeftButton, {},
                    tree->viewport()->mapTo(&browserWindow, tree->labelRect(1).center()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->hasFocus(); }, kLoadLimitMs));
  QWidget* consoleTab = nullptr;
  for (KivoButton* button : browserWindow.findChildren<KivoButton*>()) {
    if (button->text() == QStringLiteral("Console") && button->isVisible()) consoleTab = button;
  }
  ASSERT_NE(consoleTab, nullptr);
  QTest::mouseClick(window(), Qt::LeftButton, {}, consoleTab->mapTo(&browserWindow, consoleTab->rect().center()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return console->isVisible(); }, kLoadLimitMs));
  EXPECT_TRUE(console->clearButton()->hasFocus()) << "the focus went on with the pane";
  EXPECT_FALSE(console->clearButton()->focusRing()->isVisible()) << "Temizle after the pane's tab";
}

// The settings page scrolled to one end, Ctrl+L and Tab (or Shift+Tab) from
// the address field until the keyboard is in the page: the control it lands
// on, at the other end, is in sight with its ring, and Space acts on what
// the user sees.
TEST_F(WindowKeyboardTest, TabFromTheAddressFieldLandsInSightOnAScrolledPage) {
  BrowserWindow& browserWindow = controller->browserWindow();
  ASSERT_TRUE(activate());
  model().preferences()->setAppearance(BrowserAppearance::Dark);
  model().navigate(QStringLiteral("kivo://settings"));
  SettingsView* settings = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        settings = view()->page() ? view()->page()->findChild<SettingsView*>() : nullptr;
        if (!settings) settings = qobject_cast<SettingsView*>(view()->page());
        return settings && settings->isVisible();
      },
      kLoadLimitMs));
  auto* area = settings->findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  QScrollBar* bar = area->verticalScrollBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, kLoadLimitMs));
  for (const bool back : {false, true}) {
    SCOPED_TRACE(back ? "Shift+Tab from the top" : "Tab from the end");
    // A click on the page beside the column, then End or Home.
    QTest::mouseClick(window(), Qt::LeftButton, {}, settings->mapTo(&browserWindow, QPoint(8, settings->height() / 2)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return area->hasFocus(); }, kLoadLimitMs));
    QTest::keyClick(window(), back ? Qt::Key_Home : Qt::Key_End);
    ASSERT_EQ(bar->value(), back ? 0 : bar->maximum());
    QTest::keyClick(window(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }, kLoadLimitMs));
    for (int step = 0; step < 40 && !settings->isAncestorOf(QApplication::focusWidget()); ++step)
      QTest::keyClick(window(), back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    auto* landed = qobject_cast<KivoButton*>(QApplication::focusWidget());
    ASSERT_NE(landed, nullptr);
    EXPECT_EQ(landed, back ? static_cast<KivoButton*>(settings->developerToolsButton())
                           : static_cast<KivoButton*>(settings->appearanceCards().first()));
    QCoreApplication::processEvents();
    const QRect place(landed->mapTo(area->viewport(), QPoint(0, 0)), landed->size());
    EXPECT_TRUE(area->viewport()->rect().contains(place))
        << place.top() << " " << place.bottom() << " in " << area->viewport()->height();
    EXPECT_TRUE(landed->focusRing()->isVisible());
    if (!back) {
      QTest::keyClick(window(), Qt::Key_Space);
      EXPECT_EQ(model().preferences()->appearance(), BrowserAppearance::System);
    }
  }
}

TEST_F(WindowKeyboardTest, ReturnOnALinkKeepsTheKeyboardInTheDocument) {
  ASSERT_TRUE(activate());
  ASSERT_TRUE(open(folder.filePath(QStringLiteral("page.html")), QStringLiteral("Flow")));
  canvas()->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas()->hasFocus(); }, kLoadLimitMs));
  QTest::keyClick(window(), Qt::Key_Backtab, Qt::ShiftModifier);
  QTest::keyClick(window(), Qt::Key_Return);
  ASSERT_TRUE(showsTitle(QStringLiteral("Other")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == canvas(); }, kLoadLimitMs));
  expectNoChromeButtonFocused();
}

TEST_F(WindowKeyboardTest, ClosingTheFocusedTabGivesTheKeyboardToTheNextTabsPage) {
  ASSERT_TRUE(activate());
  // A home tab, then a document tab whose canvas has the keyboard.
  QTest::keyClick(window(), Qt::Key_T, Qt::ControlModifier);
  ASSERT_TRUE(open(folder.filePath(QStringLiteral("page.html")), QStringLiteral("Flow")));
  canvas()->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas()->hasFocus(); }, kLoadLimitMs));
  QTest::keyClick(window(), Qt::Key_W, Qt::ControlModifier);
  ASSERT_EQ(model().tabs().size(), 1);
  EXPECT_TRUE(searchFieldFocused());
  expectNoChromeButtonFocused();
}

TEST_F(WindowKeyboardTest, AltShowsTheMenuBarAndAboutOpensFromIt) {
  ASSERT_TRUE(activate());
  ASSERT_NE(menus(), nullptr);
  QMenuBar* bar = menus()->menuBar();
  ASSERT_FALSE(bar->isVisible());
  QTest::keyPress(window(), Qt::Key_Alt, Qt::AltModifier);
  QTest::keyRelease(window(), Qt::Key_Alt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->hasFocus(); }, kLoadLimitMs));
  QTest::keyClick(window(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, kLoadLimitMs));
  EXPECT_TRUE(searchFieldFocused()) << "the keyboard is back in the page";

  QTest::keyPress(window(), Qt::Key_Alt, Qt::AltModifier);
  QTest::keyRelease(window(), Qt::Key_Alt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->hasFocus(); }, kLoadLimitMs));
  // Return opens "Kivo" on its first item, "Kivo Hakkında"; Return chooses it.
  QTest::keyClick(window(), Qt::Key_Return);
  QMenu* kivo = menus()->menus().first();
  ASSERT_TRUE(QTest::qWaitFor([&] { return kivo->isVisible(); }, kLoadLimitMs));
  QTest::keyClick(kivo->windowHandle(), Qt::Key_Return);
  QPointer<KivoPanel> sheet;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return (sheet = KivoPanel::attachedSheet(&controller->browserWindow())) != nullptr; }, kLoadLimitMs));
  ASSERT_TRUE(sheet);
  auto* card = qobject_cast<KivoDialogCard*>(sheet->content());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->message(), ApplicationMenus::kAboutMessage);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, kLoadLimitMs));
  card->confirmButton()->click();
}

TEST_F(WindowKeyboardTest, APressOnTheChromeUnderTheShownMenuBarDoesWhatTheControlSays) {
  ASSERT_TRUE(activate());
  ASSERT_NE(menus(), nullptr);
  QMenuBar* bar = menus()->menuBar();
  BrowserChromeView* chrome = view()->chrome();

  // "+" opens one tab, whose search field takes the keyboard.
  const qsizetype tabs = model().tabs().size();
  ASSERT_NO_FATAL_FAILURE(pressWithTheMenuBarShown(chrome->newTabButton()));
  EXPECT_EQ(model().tabs().size(), tabs + 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, kLoadLimitMs));
  EXPECT_EQ(model().tabs().size(), tabs + 1);
  EXPECT_TRUE(searchFieldFocused()) << "the new tab's search field has the keyboard";

  // The tabs menu opens where it opens without the bar: under its button,
  // which the bar's leaving has moved up.
  PageButton* tabsButton = chrome->tabsMenuButton();
  KivoPopup* popup = chrome->menuPopup(BrowserMenu::Tabs);
  QTest::mouseClick(window(), Qt::LeftButton, {},
                    tabsButton->mapTo(&controller->browserWindow(), tabsButton->rect().center()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isOpen(); }, kLoadLimitMs));
  const QRect withoutBar = popup->panel()->cardGeometry();
  model().setOpenMenu(std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->isOpen(); }, kLoadLimitMs));
  ASSERT_TRUE(activate());
  ASSERT_NO_FATAL_FAILURE(pressWithTheMenuBarShown(tabsButton));
  ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isOpen(); }, kLoadLimitMs));
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(popup->panel()->cardGeometry(), withoutBar);
  model().setOpenMenu(std::nullopt);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->isOpen(); }, kLoadLimitMs));
}

}  // namespace

