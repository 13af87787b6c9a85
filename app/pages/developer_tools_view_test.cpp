// The developer tools panel: its header buttons, the Network lines, the
// Console pane's levels and clearing, switching browser tabs, and the
// selected tab's accent bar in both schemes. tools/pictures draws every pane
// for a person to see.
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "kit/focus_ring.h"
#include "kit/kit_fonts.h"
#include "kit/kivo_button.h"
#include "kit/motion.h"
#include "kit/palette.h"
#include "pages/console_pane.h"
#include "pages/developer_tools_view.h"
#include "pages/devtools_test_support.h"
#include "pages/devtools_text.h"
#include "pages/elements_pane.h"
#include "pages/keyboard_test_support.h"
#include "pages/network_pane.h"

using DevToolsTest::node;

namespace {

// The fixed URL has a non-ASCII host and a space in its query; the network test expects the host
// in ASCII form and the space as %20.
NetworkResponse response(qint64 status, const QString& mime, qint64 bytes, double elapsed) {
  NetworkResponse made;
  made.url = QUrl(QStringLiteral("https://örnek.test/yol?q=a b"));
  made.status = status;
  made.mime = mime;
  made.byteCount = bytes;
  made.elapsed = elapsed;
  return made;
}

// Reduces network lines to their texts, so a whole list can be compared in one expectation.
QStringList texts(const QList<DevToolsText::NetworkLine>& lines) {
  QStringList result;
  for (const auto& line : lines) result.append(line.text);
  return result;
}

// With no response the pane gets two lines, and only the second is muted.
TEST(NetworkLines, AbsentResponseHasTwoLines) {
  const auto lines = DevToolsText::networkLines(std::nullopt);
  EXPECT_EQ(texts(lines), (QStringList{QStringLiteral("Bu sekmede tamamlanmış bir ağ yanıtı yok."),
                                       QStringLiteral("Bağlantı hataları Console bölümünde gösterilir.")}));
  EXPECT_FALSE(lines[0].muted);
  EXPECT_TRUE(lines[1].muted);
}

TEST(NetworkLines, ResponseLinesTruncateTheMilliseconds) {
  struct Case {
    double elapsed;
    QString third;
  };
  // Elapsed seconds become whole milliseconds by truncation, not rounding: 0.0456 s gives 45 ms,
  // not 46; 0.0009 s gives 0 ms; and 2.5 s gives 2500 ms.
  const std::vector<Case> cases{{0.0456, QStringLiteral("5120 bayt · 45 ms")},
                                {0.0009, QStringLiteral("5120 bayt · 0 ms")},
                                {2.5, QStringLiteral("5120 bayt · 2500 ms")}};
  for (const Case& c : cases) {
    const auto lines = DevToolsText::networkLines(response(200, QStringLiteral("text/html"), 5120, c.elapsed));
    // ASSERT rather than EXPECT, because the lines below index up to 3.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].text, QStringLiteral("GET https://xn--rnek-4qa.test/yol?q=a%20b"));
    EXPECT_TRUE(lines[0].selectable);
    EXPECT_EQ(lines[1].text, QStringLiteral("HTTP 200 · text/html"));
    EXPECT_EQ(lines[2].text, c.third);
    EXPECT_EQ(lines[3].text, QStringLiteral("Ana belge isteği. Alt kaynak hataları Console bölümünde gösterilir; "
                                            "ayrıntılı kaynak zaman çizelgesi henüz yok."));
    EXPECT_TRUE(lines[3].muted);
  }
}

TEST(ConsoleLevels, SymbolAndColourFollowTheExactLevel) {
  const QColor accent(0x66, 0x58, 0xd3);
  struct Case {
    QString level;
    QString symbol;
    QColor color;
  };
  // "Error" checks case sensitivity and "debug" checks an unlisted level; both must get the info
  // symbol and the caller's accent.
  const std::vector<Case> cases{
      {QStringLiteral("error"), QStringLiteral("xmark.circle"), ConsolePane::red(ColorScheme::Light)},
      {QStringLiteral("warning"), QStringLiteral("exclamationmark.triangle"), ConsolePane::orange(ColorScheme::Light)},
      {QStringLiteral("info"), QStringLiteral("info.circle"), accent},
      {QStringLiteral("Error"), QStringLiteral("info.circle"), accent},
      {QStringLiteral("debug"), QStringLiteral("info.circle"), accent},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConsolePane::symbol(c.level), c.symbol) << c.level.toStdString();
    EXPECT_EQ(ConsolePane::color(c.level, ColorScheme::Light, accent), c.color) << c.level.toStdString();
  }
}

class DeveloperToolsTest : public testing::Test {
protected:
  void SetUp() override {
    // Reduced motion is forced on for each test, and TearDown clears the override so it does not
    // carry into other tests.
    Motion::setReduceMotionOverride(true);
    // A three-node chain; the keyboard test collapses html (id 1) and expects body's row to
    // disappear.
    QList<InspectedNode> nodes{node(0, std::nullopt, 0, QStringLiteral("#document")),
                               node(1, 0, 1, QStringLiteral("html")), node(2, 1, 2, QStringLiteral("body"))};
    BrowserTab first = DevToolsTest::documentTab(DevToolsTest::document(nodes), QStringLiteral("https://example.test/"));
    // One entry per level, the last spanning two lines, so the console test can compare one-line
    // and two-line row heights.
    first.console = {ConsoleEntry(QStringLiteral("info"), QStringLiteral("HTTP 200 text/html · 5120 bayt")),
                     ConsoleEntry(QStringLiteral("warning"), QStringLiteral("desteklenmeyen özellik: float")),
                     ConsoleEntry(QStringLiteral("error"), QStringLiteral("ilk satır\nikinci satır"))};
    first.networkResponse = response(200, QStringLiteral("text/html"), 5120, 0.0456);
    // The first tab holds the document, the console entries and a response. A new tab with none of
    // these is added, and the first is selected again, so every test starts on the first tab.
    fixture = std::make_unique<DevToolsTest::ModelFixture>(QStringLiteral("devtools-view-test"), first);
    firstID = model().selectedID();
    model().newTab();
    secondID = model().selectedID();
    model().select(firstID);
    model().setDevToolsVisible(true);
    // The view is built after devtools are made visible. It is resized to the panel height and
    // shown, and processEvents lets its layout settle before any test measures it.
    view = std::make_unique<DeveloperToolsView>(fixture->model.get());
    view->resize(960, DeveloperToolsView::kPanelHeight);
    view->show();
    QApplication::processEvents();
  }
  void TearDown() override { Motion::setReduceMotionOverride(std::nullopt); }

  BrowserModel& model() { return *fixture->model; }
  // Finds a header button by its tab, or returns nullptr if none matches.
  DevToolsTabButton* tabButton(InspectorTab tab) {
    for (DevToolsTabButton* button : view->tabButtons()) {
      if (button->tab() == tab) return button;
    }
    return nullptr;
  }

  std::unique_ptr<DevToolsTest::ModelFixture> fixture;
  std::unique_ptr<DeveloperToolsView> view;
  QUuid firstID;
  QUuid secondID;
};

TEST_F(DeveloperToolsTest, TabButtonsChooseThePaneAndCloseHidesThePanel) {
  ASSERT_EQ(view->tabButtons().size(), 3);
  EXPECT_EQ(view->tabButtons()[0]->text(), QStringLiteral("Elements"));
  EXPECT_EQ(view->tabButtons()[1]->text(), QStringLiteral("Console"));
  EXPECT_EQ(view->tabButtons()[2]->text(), QStringLiteral("Network"));
  EXPECT_EQ(view->currentPane(), view->elementsPane());
  EXPECT_TRUE(tabButton(InspectorTab::Elements)->isSelected());

  int announced = 0;
  QObject::connect(&model(), &BrowserModel::inspectorTabChanged, [&] { ++announced; });
  QTest::mouseClick(tabButton(InspectorTab::Console), Qt::LeftButton);
  EXPECT_EQ(model().inspectorTab(), InspectorTab::Console);
  EXPECT_EQ(view->currentPane(), view->consolePane());
  EXPECT_TRUE(tabButton(InspectorTab::Console)->isSelected());
  EXPECT_FALSE(tabButton(InspectorTab::Elements)->isSelected());

  // A second click on the already selected tab leaves the inspector tab as it was.
  QTest::mouseClick(tabButton(InspectorTab::Console), Qt::LeftButton);
  EXPECT_EQ(model().inspectorTab(), InspectorTab::Console) << "the selected tab stays selected";

  QTest::mouseClick(tabButton(InspectorTab::Network), Qt::LeftButton);
  EXPECT_EQ(view->currentPane(), view->networkPane());
  // Three clicks, the repeat included, give three inspectorTabChanged signals.
  EXPECT_EQ(announced, 3);

  EXPECT_EQ(view->closeButton()->toolTip(), QStringLiteral("Geliştirici araçlarını kapat"));
  QTest::mouseClick(view->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(model().devToolsVisible());
  QTest::mouseClick(view->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(model().devToolsVisible()) << "the close button never toggles";
  // Reopening the panel keeps the last chosen inspector tab, Network.
  model().toggleDeveloperTools();
  EXPECT_TRUE(model().devToolsVisible());
  EXPECT_EQ(model().inspectorTab(), InspectorTab::Network);
}

TEST_F(DeveloperToolsTest, TabReachesEveryControlAndEachActsFromTheKeyboard) {
  KeyboardTest::show(*view, QSize(960, DeveloperToolsView::kPanelHeight));
  // The Elements pane: the header's buttons, then the tree.
  QList<QWidget*> chain = KeyboardTest::tabChain(*view);
  KeyboardTest::expectAllReached(*view, chain);
  ElementsTree* tree = view->elementsPane()->tree();
  // Five stops: the three tab buttons, the close button, then the tree.
  ASSERT_EQ(chain.size(), 5);
  EXPECT_EQ(chain.at(0), tabButton(InspectorTab::Elements));
  EXPECT_EQ(chain.at(3), view->closeButton());
  EXPECT_EQ(chain.at(4), tree);

  // The tree starts at its first row; Down and Return inspect the next
  // node, Left and Space collapse it, and the ring follows the focus.
  KeyboardTest::focus(tree);
  EXPECT_EQ(tree->currentRow(), 0);
  EXPECT_TRUE(tree->showsFocusRing());
  QTest::keyClick(tree, Qt::Key_Down);
  QTest::keyClick(tree, Qt::Key_Return);
  EXPECT_EQ(model().current().inspectedNodeID, std::optional<qint64>(1));
  QTest::keyClick(tree, Qt::Key_Left);
  EXPECT_TRUE(tree->currentIsDisclosure());
  QTest::keyClick(tree, Qt::Key_Space);
  // Collapsing html leaves two rows, and the current row stays on html.
  EXPECT_EQ(model().current().collapsedInspectorNodes, QSet<qint64>{1});
  EXPECT_EQ(tree->rowCount(), 2);
  EXPECT_EQ(tree->currentRow(), 1);
  // A second Space expands html again and empties the collapsed set.
  QTest::keyClick(tree, Qt::Key_Space);
  EXPECT_TRUE(model().current().collapsedInspectorNodes.isEmpty());
  // A row without children has no disclosure to move to.
  QTest::keyClick(tree, Qt::Key_End);
  EXPECT_EQ(tree->currentRow(), 2);
  EXPECT_FALSE(tree->currentIsDisclosure());
  // A mouse click on the first row's label should hide the keyboard focus ring.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->labelRect(0).center());
  EXPECT_FALSE(tree->showsFocusRing()) << "a click hides the ring";

  // The Console tab on Return shows its pane, whose clear button joins.
  KeyboardTest::focus(tabButton(InspectorTab::Console));
  QTest::keyClick(tabButton(InspectorTab::Console), Qt::Key_Return);
  ASSERT_EQ(view->currentPane(), view->consolePane());
  // The chain is gathered again because the Console pane's clear button takes the tree's place.
  chain = KeyboardTest::tabChain(*view);
  KeyboardTest::expectAllReached(*view, chain);
  EXPECT_TRUE(chain.contains(view->consolePane()->clearButton()));
  KeyboardTest::focus(view->consolePane()->clearButton());
  QTest::keyClick(view->consolePane()->clearButton(), Qt::Key_Return);
  EXPECT_TRUE(model().current().console.isEmpty());
  KeyboardTest::focus(view->closeButton());
  QTest::keyClick(view->closeButton(), Qt::Key_Space);
  EXPECT_FALSE(model().devToolsVisible());
  // Finally, every button in the chain must act on its keys.
  KeyboardTest::expectButtonsAct(chain);
}

TEST_F(DeveloperToolsTest, NetworkPaneFollowsTheSelectedTab) {
  model().setInspectorTab(InspectorTab::Network);
  // value() returns an empty string instead of failing if the pane has fewer lines.
  EXPECT_EQ(view->networkPane()->lines().value(1), QStringLiteral("HTTP 200 · text/html"));
  EXPECT_EQ(view->networkPane()->lines().value(2), QStringLiteral("5120 bayt · 45 ms"));
  model().select(secondID);
  // The second tab has no response, so it shows the two placeholder lines; reselecting the first
  // tab restores four lines.
  EXPECT_EQ(view->networkPane()->lines().size(), 2);
  model().select(firstID);
  EXPECT_EQ(view->networkPane()->lines().size(), 4);
}

TEST_F(DeveloperToolsTest, ConsoleShowsEntriesAndClearsOnlyTheSelectedTab) {
  model().setInspectorTab(InspectorTab::Console);
  ConsolePane* console = view->consolePane();
  EXPECT_EQ(console->messages(),
            (QStringList{QStringLiteral("HTTP 200 text/html · 5120 bayt"), QStringLiteral("desteklenmeyen özellik: float"),
                         QStringLiteral("ilk satır\nikinci satır")}));
  EXPECT_FALSE(console->showsEmptyText());
  // A one-line message keeps its row one line high; the two-line one is taller.
  QApplication::processEvents();
  const int lineHeight = QFontMetrics(KitFonts::monospaced(11)).height();
  ASSERT_EQ(console->rows().size(), 3);
  // The rows' 9-pixel margins make a one-line row about lineHeight + 18 high; the bound allows 2
  // pixels more.
  EXPECT_LE(console->rows()[0]->height(), lineHeight + 18 + 2);
  // The two-line message must make its row at least two lines plus the margins tall.
  EXPECT_GE(console->rows()[2]->height(), 2 * lineHeight + 18);

  // The other tab has its own, empty list; clearing it leaves the first tab's.
  model().select(secondID);
  EXPECT_TRUE(console->showsEmptyText());
  EXPECT_TRUE(console->messages().isEmpty());
  // Clearing the empty second tab keeps the empty text, and reselecting the first tab shows its
  // three messages untouched.
  QTest::mouseClick(console->clearButton(), Qt::LeftButton);
  EXPECT_TRUE(console->showsEmptyText());
  model().select(firstID);
  EXPECT_EQ(console->messages().size(), 3);

  QTest::mouseClick(console->clearButton(), Qt::LeftButton);
  // Clearing while the first tab is selected empties only its console, and the pane switches to
  // the empty text.
  EXPECT_TRUE(model().current().console.isEmpty());
  EXPECT_TRUE(console->showsEmptyText());
  EXPECT_EQ(model().tabs().at(1).console.size(), 0);
}

TEST_F(DeveloperToolsTest, TabSwitchShowsTheOtherTabsElements) {
  // The first tab shows a document, so the Elements pane shows its split view; the new tab does
  // not, and reselecting the first brings the split view back.
  EXPECT_TRUE(view->elementsPane()->showsSplitView());
  model().select(secondID);
  EXPECT_FALSE(view->elementsPane()->showsSplitView()) << "the new tab shows the home page";
  model().select(firstID);
  EXPECT_TRUE(view->elementsPane()->showsSplitView());
}

// Each pane in both schemes draws the accent bar under its own tab's label
// and under no other.
TEST_F(DeveloperToolsTest, SelectedTabShowsTheAccentBarInBothSchemes) {
  // Inspects node 2 so the Elements pane has an inspected node while the panes are grabbed.
  model().inspect(2);
  for (const BrowserAppearance appearance : {BrowserAppearance::Light, BrowserAppearance::Dark}) {
    fixture->preferences->setAppearance(appearance);
    const QString scheme = appearance == BrowserAppearance::Dark ? QStringLiteral("dark") : QStringLiteral("light");
    for (const InspectorTab tab : InspectorTabs::all()) {
      model().setInspectorTab(tab);
      QApplication::processEvents();
      const QImage image = view->grab().toImage();
      const std::string name = (InspectorTabs::rawValue(tab) + QLatin1Char('-') + scheme).toStdString();
      // Only the selected tab's label has the bar.
      for (DevToolsTabButton* button : view->tabButtons()) {
        // Samples the button's bottom pixel row at its horizontal centre. The pixel there must
        // equal the accent exactly on the selected tab's button and must differ from it on every
        // other button.
        const QPoint bar = button->mapTo(view.get(), QPoint(button->width() / 2, button->height() - 1));
        EXPECT_EQ(image.pixelColor(bar).rgb() == fixture->preferences->accent().rgb(), button->tab() == tab)
            << name << " at " << InspectorTabs::rawValue(button->tab()).toStdString();
      }
    }
  }
}

// The focus ring on a tab runs clear of its text: no point of the ring
// falls on the letters, the first and last included, selected or not, in
// both schemes.
TEST_F(DeveloperToolsTest, TheRingOnATabLeavesItsTextWhole) {
  KeyboardTest::show(*view, QSize(960, DeveloperToolsView::kPanelHeight));
  for (const BrowserAppearance appearance : {BrowserAppearance::Light, BrowserAppearance::Dark}) {
    fixture->preferences->setAppearance(appearance);
    for (DevToolsTabButton* button : view->tabButtons()) {
      SCOPED_TRACE((InspectorTabs::rawValue(button->tab()) + (button->isSelected() ? " selected " : " ") +
                    (appearance == BrowserAppearance::Dark ? "dark" : "light"))
                       .toStdString());
      // The view is grabbed once focused and once after focus is cleared, so the two images differ
      // only by the ring.
      KeyboardTest::focus(button);
      ASSERT_TRUE(button->focusRing()->isVisible());
      QApplication::processEvents();
      const QImage focused = view->grab().toImage();
      button->clearFocus();
      QApplication::processEvents();
      const QImage rest = view->grab().toImage();
      // The text's band: the button less the selected tab's bar at its foot.
      const QRect frame(button->mapTo(view.get(), QPoint(0, 0)), button->size());
      // The text box is found in the unfocused image with the bottom 3 pixels of the frame left
      // out, so the selected tab's 2-pixel bar is not taken for text.
      const QRect text = DevToolsTest::inkBox(rest, frame.adjusted(0, 0, 0, -3));
      ASSERT_FALSE(text.isEmpty());
      // Requires the found box to be wider than two average characters, so a single letter cannot
      // pass as the whole label.
      ASSERT_GT(text.width(), 2 * QFontMetrics(button->font()).averageCharWidth()) << "the whole text, not a letter";
      EXPECT_FALSE(DevToolsTest::differences(rest, focused, frame).isEmpty()) << "the ring shows";
      // Any pixel that differs inside the text box is a point of the ring on the letters, and the
      // test reports the first one relative to the frame.
      const QList<QPoint> onText = DevToolsTest::differences(rest, focused, text);
      EXPECT_TRUE(onText.isEmpty()) << onText.size() << " points of the ring on the text, the first at "
                                    << onText.value(0).x() - frame.left() << "," << onText.value(0).y() - frame.top();
    }
  }
}

}  // namespace
