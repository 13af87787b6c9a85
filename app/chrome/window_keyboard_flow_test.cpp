// The keyboard of a whole window: it lands where a person types, in a new
// tab, back from the open panel and from a second window, through full
// screen and the hidden menu bar, and a click leaves no ring behind.
#include "chrome/window_flow_test_support.h"

#include <QScrollArea>

#include <ostream>
#include <set>

#include "chrome/address_field.h"
#include "chrome/browser_menu_popover.h"
#include "kit/kivo_button.h"

namespace {

// Where the keyboard is, as a person sees it: the widget that has it and,
// on a document, the link it rings (-1 elsewhere).
struct KeyboardStop {
  QWidget* widget = nullptr;
  int link = -1;
  bool operator==(const KeyboardStop&) const = default;
};

void PrintTo(const KeyboardStop& stop, std::ostream* out) {
  if (!stop.widget) {
    *out << "nothing";
    return;
  }
  *out << stop.widget->metaObject()->className() << " \"" << stop.widget->accessibleName().toStdString() << "\"";
  if (qobject_cast<DocumentCanvas*>(stop.widget)) *out << " link " << stop.link;
}

KeyboardStop keyboardStop() {
  QWidget* focus = QApplication::focusWidget();
  auto* canvas = qobject_cast<DocumentCanvas*>(focus);
  return {focus, canvas ? canvas->focusedLink() : -1};
}

// Whether the window shows where the keyboard is: a kit control's ring, the
// outline of the address field `address`, the ring of a document's link.
bool showsTheKeyboard(const KeyboardStop& stop, const QLineEdit* address) {
  if (!stop.widget || !stop.widget->hasFocus()) return false;
  if (auto* canvas = qobject_cast<DocumentCanvas*>(stop.widget))
    return stop.link >= 0 && static_cast<std::size_t>(stop.link) < canvas->links().size();
  if (auto* button = qobject_cast<KivoButton*>(stop.widget)) return button->focusRing()->isVisible();
  return stop.widget == address;
}

// Waits until the developer tools show the page's element tree, and gives
// it the keyboard with a click on its second row; null when it never shows
// or never takes the keyboard.
ElementsTree* clickIntoTheElementsTree(BrowserWindow& browserWindow) {
  ElementsTree* tree = nullptr;
  const bool shown = QTest::qWaitFor(
      [&] {
        tree = browserWindow.findChild<ElementsTree*>();
        return tree && tree->isVisible() && tree->rowCount() > 1;
      },
      kLoadLimitMs);
  if (!shown) return nullptr;
  QTest::mouseClick(browserWindow.windowHandle(), Qt::LeftButton, {},
                    tree->viewport()->mapTo(&browserWindow, tree->labelRect(1).center()));
  return QTest::qWaitFor([&] { return tree->hasFocus(); }, kLoadLimitMs) ? tree : nullptr;
}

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

#ifdef KIVO_HAVE_XCB
// Without a window manager nobody else raises a window: of two windows, the
// one behind comes to the front when a click activates it, and takes the
// keys typed next.
TEST_F(WindowKeyboardTest, AClickOnTheWindowBehindBringsItToTheFrontOnPlainX) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
  // A window manager stacks the frames it puts around windows itself.
  if (WindowManager::runs().value_or(true)) GTEST_SKIP() << "needs an X server without a window manager";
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
  ElementsTree* tree = clickIntoTheElementsTree(browserWindow);
  ASSERT_NE(tree, nullptr);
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

// The developer tools close by Ctrl+Shift+I with the keyboard in them: it
// lands where it shows. Opened by the settings footer's button, they take
// it and give it back to that button, with its ring; opened while a
// document's canvas has it and shows nothing of it, they give it to the
// address field, which shows its outline.
TEST_F(WindowKeyboardTest, ClosingTheDeveloperToolsShowsWhereTheKeyboardLands) {
  BrowserWindow& browserWindow = controller->browserWindow();
  ASSERT_TRUE(activate());
  ASSERT_TRUE(QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == window(); }, kLoadLimitMs));
  QLineEdit* address = view()->chrome()->addressField()->lineEdit();
  const auto toolsClosed = [&] {
    return QTest::qWaitFor([&] { return !model().devToolsVisible() && !view()->developerTools(); }, kLoadLimitMs);
  };

  model().navigate(QStringLiteral("kivo://settings"));
  SettingsView* settings = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        settings = qobject_cast<SettingsView*>(view()->page());
        return settings && settings->isVisible();
      },
      kLoadLimitMs));
  PageButton* footer = settings->developerToolsButton();
  QTest::keyClick(window(), Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return address->hasFocus(); }, kLoadLimitMs));
  for (int step = 0; step < 40 && QApplication::focusWidget() != footer; ++step)
    QTest::keyClick(window(), Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_EQ(QApplication::focusWidget(), footer);
  QTest::keyClick(window(), Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view()->developerTools() && view()->developerTools()->isVisible(); },
                              kLoadLimitMs));
  DeveloperToolsView* tools = view()->developerTools();
  ASSERT_TRUE(tools->isAncestorOf(QApplication::focusWidget())) << "the tools took the keyboard";
  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier));
  ASSERT_TRUE(toolsClosed());
  EXPECT_EQ(QApplication::focusWidget(), footer);
  EXPECT_TRUE(footer->focusRing()->isVisible());

  ASSERT_TRUE(open(folder.filePath(QStringLiteral("page.html")), QStringLiteral("Flow")));
  QTest::mouseClick(window(), Qt::LeftButton, {}, canvas()->mapTo(&browserWindow, QPoint(400, 300)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas()->hasFocus(); }, kLoadLimitMs));
  ASSERT_LT(canvas()->focusedLink(), 0);
  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier));
  model().setInspectorTab(InspectorTab::Elements);
  ElementsTree* tree = clickIntoTheElementsTree(browserWindow);
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier));
  ASSERT_TRUE(toolsClosed());
  EXPECT_EQ(QApplication::focusWidget(), address) << "the address field, whose outline shows it";
}

// Ctrl+L, then Tab or Shift+Tab from the address field: every stop shows
// where the keyboard is (a button's ring, the field's outline, a link's
// ring), Tab enters the page on its first link and Shift+Tab on its last,
// and the two keys pass the same stops in opposite orders; in the page they
// go on among the links.
TEST_F(WindowKeyboardTest, EveryTabStopOfAPageShowsWhereTheKeyboardIs) {
  ASSERT_TRUE(activate());
  ASSERT_TRUE(open(folder.filePath(QStringLiteral("page.html")), QStringLiteral("Flow")));
  QLineEdit* address = view()->chrome()->addressLineEdit();
  DocumentCanvas* page = canvas();
  const int links = static_cast<int>(page->links().size());
  ASSERT_GE(links, 3);
  const auto press = [&](bool back) {
    QTest::keyClick(window(), back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    return keyboardStop();
  };
  const auto fromTheAddressField = [&] {
    QTest::keyClick(window(), Qt::Key_L, Qt::ControlModifier);
    return QTest::qWaitFor([&] { return address->hasFocus(); }, kLoadLimitMs);
  };
  // The stops from the address field to the page's first one.
  const auto toThePage = [&](bool back) {
    std::vector<KeyboardStop> stops;
    while (stops.size() < 40 && (stops.empty() || stops.back().widget != page)) stops.push_back(press(back));
    return stops;
  };
  ASSERT_TRUE(fromTheAddressField());
  const std::vector<KeyboardStop> forwards = toThePage(false);
  ASSERT_TRUE(fromTheAddressField());
  const std::vector<KeyboardStop> backwards = toThePage(true);
  ASSERT_EQ(forwards.back(), (KeyboardStop{page, 0}));
  ASSERT_EQ(backwards.back(), (KeyboardStop{page, links - 1}));

  // The stops outside the page, in Tab's order from the one after the page.
  std::vector<KeyboardStop> round(backwards.rbegin() + 1, backwards.rend());
  round.push_back({address, -1});
  round.insert(round.end(), forwards.begin(), forwards.end() - 1);
  std::set<QWidget*> controls;
  for (const KeyboardStop& stop : round) controls.insert(stop.widget);
  EXPECT_EQ(controls.size(), round.size()) << "each stop is a control of its own";

  // Round them with Tab from the first and with Shift+Tab from the last:
  // every stop shows, and the page follows at each end.
  for (const bool back : {false, true}) {
    SCOPED_TRACE(back ? "Shift+Tab" : "Tab");
    ASSERT_TRUE(fromTheAddressField());
    const std::vector<KeyboardStop>& toStart = back ? forwards : backwards;
    for (std::size_t step = 0; step + 1 < toStart.size(); ++step) press(!back);
    std::vector<KeyboardStop> expected = round;
    if (back) std::reverse(expected.begin(), expected.end());
    std::vector<KeyboardStop> passed{keyboardStop()};
    EXPECT_TRUE(showsTheKeyboard(passed.back(), address)) << testing::PrintToString(passed.back());
    while (passed.size() < expected.size()) {
      passed.push_back(press(back));
      EXPECT_TRUE(showsTheKeyboard(passed.back(), address)) << testing::PrintToString(passed.back());
    }
    EXPECT_EQ(passed, expected);
    EXPECT_EQ(press(back), (KeyboardStop{page, back ? links - 1 : 0}));
    EXPECT_TRUE(showsTheKeyboard(keyboardStop(), address));
  }
  EXPECT_EQ(press(true), (KeyboardStop{page, links - 2}));
  EXPECT_EQ(press(false), (KeyboardStop{page, links - 1}));
  EXPECT_EQ(press(false), (KeyboardStop{page, 0}));
  EXPECT_TRUE(showsTheKeyboard(keyboardStop(), address));
}

// A page without links is no stop: Tab and Shift+Tab from the address field
// go round the chrome's controls and back to the field, in opposite orders,
// each showing where the keyboard is.
TEST_F(WindowKeyboardTest, APageWithoutLinksIsNoTabStop) {
  ASSERT_TRUE(activate());
  ASSERT_TRUE(open(folder.filePath(QStringLiteral("other.html")), QStringLiteral("Other")));
  ASSERT_TRUE(canvas()->links().empty());
  QLineEdit* address = view()->chrome()->addressLineEdit();
  std::vector<KeyboardStop> rounds[2];
  for (const bool back : {false, true}) {
    SCOPED_TRACE(back ? "Shift+Tab" : "Tab");
    QTest::keyClick(window(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return address->hasFocus(); }, kLoadLimitMs));
    std::vector<KeyboardStop>& stops = rounds[back];
    while (stops.size() < 40 && (stops.empty() || stops.back().widget != address)) {
      QTest::keyClick(window(), back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
      stops.push_back(keyboardStop());
      EXPECT_TRUE(showsTheKeyboard(stops.back(), address)) << testing::PrintToString(stops.back());
      EXPECT_FALSE(view()->pageArea()->isAncestorOf(stops.back().widget)) << testing::PrintToString(stops.back());
    }
    ASSERT_EQ(stops.back().widget, address) << "the keyboard came round to the field";
  }
  std::vector<KeyboardStop> backwards(rounds[1].rbegin() + 1, rounds[1].rend());
  backwards.push_back(rounds[1].back());
  EXPECT_EQ(rounds[0], backwards);
}

// The developer tools take the keyboard on the tab of their pane, with its
// ring, whichever way they open (Ctrl+Shift+I; the "…" menu's item, chosen
// with the pointer or with the keys), and whichever way they close
// (Ctrl+Shift+I, their close button, the menu's item either way) they give
// it back, with its ring, to the control that had it when they opened: the
// ringed link, from which the next Tab goes on, or the menu button that the
// keys went to for the menu.
TEST_F(WindowKeyboardTest, TheDeveloperToolsTakeTheKeyboardAndGiveItBack) {
  enum class Way { Keys, CloseButton, MenuByPointer, MenuByKeys };
  const char* const names[] = {"Ctrl+Shift+I", "the close button", "the menu's item by the pointer",
                               "the menu's item by the keys"};
  ASSERT_TRUE(activate());
  ASSERT_TRUE(QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == window(); }, kLoadLimitMs));
  ASSERT_TRUE(open(folder.filePath(QStringLiteral("page.html")), QStringLiteral("Flow")));
  DocumentCanvas* page = canvas();
  BrowserChromeView* chrome = view()->chrome();
  QLineEdit* address = chrome->addressLineEdit();
  PageButton* menuButton = chrome->mainMenuButton();
  KivoPopup* popup = chrome->menuPopup(BrowserMenu::Main);

  // Through the X server, as a person clicks: the click reaches the
  // application after whatever the server sent before it.
  const auto click = [](QWidget* control) {
    QWidget* top = control->window();
    return WindowKeyboard::click(top->windowHandle(), control->mapTo(top, control->rect().center()));
  };
  const auto landsOn = [&](const KeyboardStop& stop) {
    return QTest::qWaitFor([&] { return keyboardStop() == stop && showsTheKeyboard(stop, address); }, kLoadLimitMs);
  };
  // Ctrl+L, then Tab until `control` has the keyboard.
  const auto tabTo = [&](QWidget* control) {
    QTest::keyClick(window(), Qt::Key_L, Qt::ControlModifier);
    if (!QTest::qWaitFor([&] { return address->hasFocus(); }, kLoadLimitMs)) return false;
    for (int step = 0; step < 40 && QApplication::focusWidget() != control; ++step)
      QTest::keyClick(window(), Qt::Key_Tab);
    return QApplication::focusWidget() == control;
  };
  // Opens the "…" menu and runs its "Geliştirici araçları".
  const auto fromTheMenu = [&](bool byKeys) {
    if (byKeys) {
      ASSERT_TRUE(tabTo(menuButton));
      QTest::keyClick(window(), Qt::Key_Space);
    } else {
      ASSERT_TRUE(click(menuButton));
    }
    BrowserMenuPopover* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          menu = popup->isOpen() ? popup->panel()->findChild<BrowserMenuPopover*>() : nullptr;
          return menu && WindowKeyboard::focusWindow() == popup->panel()->windowHandle();
        },
        kLoadLimitMs));
    const QList<BrowserMenuPopover::Entry> entries = menu->entries();
    int row = 0;
    while (row < entries.size() && entries.at(row).id != QStringLiteral("developerTools")) ++row;
    ASSERT_LT(row, entries.size());
    if (byKeys) {
      for (int step = 0; step < entries.size() && menu->highlighted() != row; ++step)
        QTest::keyClick(popup->panel()->windowHandle(), Qt::Key_Down);
      ASSERT_EQ(menu->highlighted(), row);
      QTest::keyClick(popup->panel()->windowHandle(), Qt::Key_Return);
    } else {
      // The list scrolls: the row is brought into sight as a wheel would.
      menu->list()->ensureWidgetVisible(menu->rowButtons().at(row));
      ASSERT_TRUE(click(menu->rowButtons().at(row)));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->isOpen(); }, kLoadLimitMs));
    // The window has the keyboard back once the X server says so: what
    // comes next must not meet the server's answer on its way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == window(); }, kLoadLimitMs));
  };

  for (const Way opening : {Way::Keys, Way::MenuByPointer, Way::MenuByKeys}) {
    for (const Way closing : {Way::Keys, Way::CloseButton, Way::MenuByPointer, Way::MenuByKeys}) {
      SCOPED_TRACE(std::string("opened by ") + names[int(opening)] + ", closed by " + names[int(closing)]);
      ASSERT_TRUE(tabTo(page));
      ASSERT_TRUE(landsOn({page, 0})) << "the ring is on the first link";
      if (opening == Way::Keys) {
        ASSERT_TRUE(WindowKeyboard::type(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier));
      } else {
        ASSERT_NO_FATAL_FAILURE(fromTheMenu(opening == Way::MenuByKeys));
      }
      const KeyboardStop before =
          opening == Way::MenuByKeys ? KeyboardStop{menuButton, -1} : KeyboardStop{page, 0};
      DeveloperToolsView* tools = nullptr;
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            tools = view()->developerTools();
            return tools && tools->isVisible();
          },
          kLoadLimitMs));
      QWidget* paneTab = nullptr;
      for (DevToolsTabButton* tab : tools->tabButtons()) {
        if (tab->isSelected()) paneTab = tab;
      }
      EXPECT_TRUE(landsOn({paneTab, -1})) << "opened, on " << testing::PrintToString(keyboardStop());

      switch (closing) {
        case Way::Keys:
          ASSERT_TRUE(WindowKeyboard::type(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier));
          break;
        case Way::CloseButton:
          ASSERT_TRUE(click(tools->closeButton()));
          break;
        case Way::MenuByPointer:
        case Way::MenuByKeys:
          ASSERT_NO_FATAL_FAILURE(fromTheMenu(closing == Way::MenuByKeys));
          break;
      }
      ASSERT_TRUE(QTest::qWaitFor([&] { return !model().devToolsVisible() && !view()->developerTools(); },
                                  kLoadLimitMs));
      EXPECT_TRUE(landsOn(before)) << "closed, on " << testing::PrintToString(keyboardStop());
      QTest::keyClick(window(), Qt::Key_Tab);
      EXPECT_EQ(keyboardStop(), (KeyboardStop{page, before.widget == page ? 1 : 0})) << "Tab goes on from there";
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
