// What the whole-window tests share: a window of a workspace over the real
// renderer with a local page to open, and the helpers that find what a
// window shows (its file panel, its sheet) and wait for the keyboard there.
// Test code only; main thread.
#pragma once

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

// How long a wait may last before the case counts as stuck: far beyond what
// a load, a focus change or a window system's answer takes on a loaded
// machine.
inline constexpr int kLoadLimitMs = 120'000;

inline constexpr const char* kPage = R"(<!DOCTYPE html>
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
  // little after asking: keys reach only the active window. Asked of the
  // window system and waited for (on X, until the server's input focus is
  // on it), never set by hand: a window made active by hand would take the
  // window system's own answer later, in the middle of the case.
  bool activate() {
    BrowserWindow& browserWindow = controller->browserWindow();
    browserWindow.activateWindow();
    return KitTest::waitUntilActive(&browserWindow);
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

using WindowKeyboardTest = WindowFlowTest;

// The file panel shown now, or null.
inline QFileDialog* shownFilePanel() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* panel = qobject_cast<QFileDialog*>(widget); panel && panel->isVisible()) return panel;
  }
  return nullptr;
}

// Makes `window` its minimum size, smaller than the screen (which the
// opening size may fill), so that full screen changes the frame, and waits
// until the window system shows that frame: the frame, or nothing when the
// screen is no larger or the frame is not shown.
inline std::optional<QRect> shrinkToMinimum(BrowserWindow& window) {
  window.resize(window.minimumSize());
  const QRect frame = window.geometry();
  if (frame == window.screen()->geometry()) return std::nullopt;
  if (!QTest::qWaitFor([&] { return shownFrame(window) == frame; }, kLoadLimitMs)) return std::nullopt;
  return frame;
}

// Whether `sheet` has the keyboard: on X11 the X server's own answer, which
// a request to give the keyboard elsewhere, made before it, has reached.
inline bool holdsTheKeyboard(KivoPanel& sheet) { return WindowKeyboard::focusWindow() == sheet.windowHandle(); }

// Clicks `control` of `browserWindow` and waits until the sheet the click
// opens has the keyboard; null when no sheet comes to have it.
inline QPointer<KivoPanel> clickForSheet(BrowserWindow& browserWindow, QWidget* control) {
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

inline std::string caseName(const testing::TestParamInfo<ModalChildCase>& info) {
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
        FileDialogSavePanel(SessionKind::Normal)
            .begin({QStringLiteral("Dosyayı indir"), QStringLiteral(" kaynağından indirilecek."), QStringLiteral("a.zip"),
                    folder.path(), true},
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

#ifdef KIVO_HAVE_XCB
// The X server's top-level windows, bottom to top.
inline std::vector<xcb_window_t> stacking() {
  xcb_connection_t* connection = X11Server::connection();
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, X11Server::rootWindow(connection)), nullptr),
      &std::free);
  if (!tree) return {};
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

// True when `upper` lies above `lower` on the X server.
inline bool above(QWindow* upper, QWindow* lower) {
  const std::vector<xcb_window_t> order = stacking();
  const auto at = [&](QWindow* window) {
    return std::find(order.begin(), order.end(), static_cast<xcb_window_t>(window->winId())) - order.begin();
  };
  return at(upper) > at(lower);
}
#endif

using OpenPanelKeyboard = ModalChildKeyboard;
