// A window's sheets and file panels over a whole window: they hold the
// window's own commands but not the application's, keep the keyboard
// whatever way the window would take it, and give it back when they close;
// the open panel holds no window.
#include <QLabel>
#include <QMessageBox>

#include "chrome/window_flow_test_support.h"
#include "frame/window_controls.h"

namespace {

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
  // Active once the X server has given it the keyboard and the application
  // has heard so.
  secondWindow.activateWindow();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == secondWindow.windowHandle(); }, kLoadLimitMs));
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


// What a file panel asks before it takes a name: whether a file that
// exists is to be replaced (the save panel), that a file named does not
// exist (the open panel).
enum class PanelQuestionKind { Replace, NotFound };

class PanelQuestion : public WindowFlowTest, public testing::WithParamInterface<PanelQuestionKind> {};

// The question belongs to its panel: it comes up above the panel with the
// keyboard (with its own edge and title where no window manager frames it),
// a window opened meanwhile (Ctrl+N from the question) has the keyboard and
// takes Ctrl+L and typing, the question stays above its panel, and Escape
// there, once it is clicked, goes back to the panel.
TEST_P(PanelQuestion, HoldsOnlyItsPanelAndItsWindow) {
  BrowserWindow& browserWindow = controller->browserWindow();
  ASSERT_TRUE(activate());
  ASSERT_TRUE(QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == window(); }, kLoadLimitMs));
  const bool replace = GetParam() == PanelQuestionKind::Replace;
  if (replace) {
    QFile existing(folder.filePath(QStringLiteral("a.zip")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    FileDialogSavePanel(SessionKind::Normal)
        .begin({QStringLiteral("Dosyayı indir"), QStringLiteral(" kaynağından indirilecek."), QStringLiteral("a.zip"),
                folder.path(), true},
               &browserWindow, [](const std::optional<QUrl>&) {});
  } else {
    ASSERT_TRUE(WindowKeyboard::type(Qt::Key_O, Qt::ControlModifier));
  }
  QPointer<QFileDialog> panel;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        panel = shownFilePanel();
        return panel && WindowKeyboard::focusWindow() == panel->windowHandle();
      },
      kLoadLimitMs));
  // A name no file has, typed into the open panel's field.
  if (!replace) {
    for (const Qt::Key key : {Qt::Key_Y, Qt::Key_O, Qt::Key_K}) ASSERT_TRUE(WindowKeyboard::type(key));
  }
  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_Return));
  QPointer<QMessageBox> question;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        question = panel ? panel->findChild<QMessageBox*>() : nullptr;
        return question && question->isVisible() && WindowKeyboard::focusWindow() == question->windowHandle();
      },
      kLoadLimitMs))
      << "the question came up with the keyboard";
  EXPECT_TRUE(question->text().contains(replace ? QStringLiteral("a.zip") : QStringLiteral("yok")))
      << question->text().toStdString();

  // Its own edge and title where nothing frames it.
  const bool onX11 = QGuiApplication::platformName() == QLatin1String("xcb");
  const bool plainX = onX11 && !WindowManager::runs().value_or(true);
  const auto* title = question->findChild<QLabel*>(QStringLiteral("filePanelQuestionTitle"));
  EXPECT_EQ(title && title->isVisible(), plainX);
  if (title) {
    EXPECT_EQ(title->text(), panel->windowTitle());
  }
  const auto* edge = question->findChild<QWidget*>(QStringLiteral("filePanelEdge"));
  EXPECT_EQ(edge && edge->isVisible() && edge->geometry() == question->rect(), plainX);
#ifdef KIVO_HAVE_XCB
  if (plainX) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return above(question->windowHandle(), panel->windowHandle()); }, kLoadLimitMs))
        << "above its panel";
  }
#endif

  // A window opened meanwhile takes the keyboard, and keys.
  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_N, Qt::ControlModifier));
  ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->controllers().size() == 2; }, kLoadLimitMs))
      << "Ctrl+N opens a window while the question is up";
  BrowserWindowController* second = workspace->controllers().last();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return WindowKeyboard::focusWindow() == second->browserWindow().windowHandle(); }, kLoadLimitMs))
      << "the new window has the keyboard";
  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_L, Qt::ControlModifier));
  QLineEdit* address = second->browserWindow().findChild<BrowserView*>()->chrome()->addressLineEdit();
  ASSERT_TRUE(QTest::qWaitFor([&] { return address->hasFocus(); }, kLoadLimitMs)) << "Ctrl+L reached it";
  for (const Qt::Key key : {Qt::Key_K, Qt::Key_I, Qt::Key_V, Qt::Key_O}) ASSERT_TRUE(WindowKeyboard::type(key));
  EXPECT_TRUE(QTest::qWaitFor([&] { return address->text() == QStringLiteral("kivo"); }, kLoadLimitMs))
      << address->text().toStdString();
  ASSERT_TRUE(question && question->isVisible()) << "the question is still up";
#ifdef KIVO_HAVE_XCB
  if (plainX) {
    EXPECT_TRUE(above(question->windowHandle(), panel->windowHandle())) << "still above its panel";
  }
#endif

  // Back to the question, which the new window covers: a click on the first
  // window where the second leaves it bare brings it to the front and gives
  // its question the keyboard; a click on the question then keeps it there,
  // and Escape there goes back to the panel.
  if (onX11) {
    ASSERT_GT(second->browserWindow().geometry().left(), browserWindow.geometry().left() + 16);
  }
  ASSERT_TRUE(WindowKeyboard::click(window(), QPoint(8, browserWindow.height() / 2)));
  // Offscreen nothing activates a clicked window: do what a window system would.
  if (!onX11) browserWindow.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return question && WindowKeyboard::focusWindow() == question->windowHandle(); },
                              kLoadLimitMs))
      << "the click on its window gave the question the keyboard";
#ifdef KIVO_HAVE_XCB
  if (plainX) {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return question && above(question->windowHandle(), second->browserWindow().windowHandle()); },
        kLoadLimitMs))
        << "the question came to the front with its window";
  }
#endif
  ASSERT_TRUE(WindowKeyboard::click(question->windowHandle(), QPoint(question->width() / 2, 4)));
  if (!onX11) question->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return question && WindowKeyboard::focusWindow() == question->windowHandle(); },
                              kLoadLimitMs))
      << "the click kept the keyboard in the question";
  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_Escape));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !question || !question->isVisible(); }, kLoadLimitMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return panel && WindowKeyboard::focusWindow() == panel->windowHandle(); },
                              kLoadLimitMs))
      << "the keyboard is back in the panel";
  ASSERT_TRUE(panel && panel->isVisible()) << "the panel is still open";
  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_Escape));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !panel || !panel->isVisible(); }, kLoadLimitMs));
}

INSTANTIATE_TEST_SUITE_P(Children, PanelQuestion,
                         testing::Values(PanelQuestionKind::Replace, PanelQuestionKind::NotFound),
                         [](const auto& info) {
                           return info.param == PanelQuestionKind::Replace ? "TheSavePanelsReplaceQuestion"
                                                                           : "TheOpenPanelsNotFoundQuestion";
                         });

using InactiveLook = ModalChildKeyboard;

// A window that does not have the keyboard looks inactive, whatever it
// shows: with its sheet or its save panel up, a new window (Ctrl+N) takes
// the keyboard and the window's close button turns grey, as the window's
// own screen pixels show.
TEST_P(InactiveLook, AWindowWithoutTheKeyboardLooksInactiveWhateverItShows) {
  BrowserWindow& browserWindow = controller->browserWindow();
  // Smaller than the screen, so that the new window opens beside its
  // controls rather than over them.
  ASSERT_TRUE(shrinkToMinimum(browserWindow)) << "the window shows its minimum size, smaller than the screen";
  const QPointer<QWidget> child = showChild();
  ASSERT_TRUE(child) << "the child opened with the keyboard";
  WindowControls* controls = browserWindow.findChild<WindowControls*>();
  ASSERT_NE(controls, nullptr);
  // The centre of the close button as the window shows it.
  const auto closeDisc = [&] {
    QWidget* button = controls->closeButton();
    const QPoint at = button->mapTo(&browserWindow, button->rect().center());
    return browserWindow.screen()->grabWindow(browserWindow.winId(), at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
  };
  const auto grey = [](const QColor& colour) {
    return std::max({colour.red(), colour.green(), colour.blue()}) -
               std::min({colour.red(), colour.green(), colour.blue()}) <=
           3;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return !grey(closeDisc()); }, kLoadLimitMs))
      << "coloured while its child has the keyboard: " << closeDisc().name().toStdString();

  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_N, Qt::ControlModifier));
  ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->controllers().size() == 2; }, kLoadLimitMs));
  QWindow* other = workspace->controllers().last()->browserWindow().windowHandle();
  ASSERT_TRUE(QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == other; }, kLoadLimitMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return grey(closeDisc()); }, kLoadLimitMs))
      << "grey once the other window has the keyboard: " << closeDisc().name().toStdString();

  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_W, Qt::ControlModifier));
  ASSERT_TRUE(QTest::qWaitFor([&] { return child && WindowKeyboard::focusWindow() == child->windowHandle(); },
                              kLoadLimitMs));
  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_Escape));
  EXPECT_TRUE(gone(child));
}

INSTANTIATE_TEST_SUITE_P(Children, InactiveLook,
                         testing::Values(ModalChildCase{ModalChild::ClearQuestion, TakeBack::None},
                                         ModalChildCase{ModalChild::SavePanel, TakeBack::None}),
                         caseName);

}  // namespace
