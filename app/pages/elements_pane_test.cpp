// The Elements pane: which rows the tree shows, what a click on a row or its
// disclosure does to the model, the detail area of the inspected node, the
// empty state, and a real renderer scene of more than 2,000 nodes.
#include <QLabel>
#include <QAbstractButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "pages/developer_tools_view.h"
#include "pages/devtools_test_support.h"
#include "pages/devtools_text.h"
#include "pages/elements_pane.h"
#include "pages/keyboard_test_support.h"

using DevToolsTest::node;

namespace {

// #document
//   html
//     body
//       "\n  "            (blank text)
//       div#main.card
//         "Merhaba"
//       "\n"              (blank text)
//       p
//         "  dünya  "
QList<InspectedNode> sampleNodes() {
  // Each node() call reads as id, parent id, depth, name and, for text nodes, the text, matching
  // the tree sketched above; the ids equal the list positions, so nodes[4] is the div with id 4.
  QList<InspectedNode> nodes{
      node(0, std::nullopt, 0, QStringLiteral("#document")),
      node(1, 0, 1, QStringLiteral("html")),
      node(2, 1, 2, QStringLiteral("body")),
      node(3, 2, 3, QStringLiteral("#text"), QStringLiteral("\n  ")),
      node(4, 2, 3, QStringLiteral("div")),
      node(5, 4, 4, QStringLiteral("#text"), QStringLiteral("Merhaba")),
      node(6, 2, 3, QStringLiteral("#text"), QStringLiteral("\n")),
      node(7, 2, 3, QStringLiteral("p")),
      node(8, 7, 4, QStringLiteral("#text"), QStringLiteral("  dünya  ")),
  };
  // The attributes are given class first, while the expected row label reads id first, so the
  // label does not follow this order.
  nodes[4].attributes = {{QStringLiteral("class"), QStringLiteral("card")}, {QStringLiteral("id"), QStringLiteral("main")}};
  // The computed styles come as width, display, color; the detail test expects color, display,
  // width, so the detail area lists them by name and not in the order given.
  nodes[4].computed = {{QStringLiteral("width"), QStringLiteral("123.9px")},
                       {QStringLiteral("display"), QStringLiteral("block")},
                       {QStringLiteral("color"), QStringLiteral("rgb(0, 0, 0)")}};
  // Read against boxLine's expected text, these are x 8.5, y 0, width 123.9 and height 40.2, which
  // print as "123 × 40 px · x 8 · y 0".
  nodes[4].bounds = InspectorBounds{8.5, 0, 123.9, 40.2};
  // The p node gets computed style but no bounds and no attributes, so its detail has no box line
  // and no attributes heading.
  nodes[7].computed = {{QStringLiteral("display"), QStringLiteral("block")}};
  return nodes;
}

// Maps row indices, which are positions in the node list, back to node ids, so the expectations
// below read as ids rather than positions.
QList<qint64> ids(const QList<InspectedNode>& nodes, const QList<qsizetype>& rows) {
  QList<qint64> result;
  for (const qsizetype row : rows) result.append(nodes.at(row).id);
  return result;
}

struct VisibleCase {
  const char* name;
  QList<InspectedNode> nodes;
  QSet<qint64> collapsed;
  QList<qint64> expected;
};

TEST(ElementsVisibleRows, FollowTheDepthRule) {
  const QList<InspectedNode> sample = sampleNodes();
  // A collapsed run that ends with a blank text node clears the hidden depth
  // at that node, so the deeper node after it shows again.
  const QList<InspectedNode> blankEndsRun{
      node(1, std::nullopt, 0, QStringLiteral("div")),
      node(2, 1, 1, QStringLiteral("span")),
      node(3, 2, 2, QStringLiteral("b")),
      node(4, 1, 1, QStringLiteral("#text"), QStringLiteral(" \t")),
      node(5, 4, 2, QStringLiteral("i")),
  };
  // Traced on the sample: ids 3 and 6 are blank text and always drop; collapsing 4 keeps its row
  // but hides 5, which is deeper; collapsing 2 hides every deeper node that follows it; collapsing
  // the leaf 5 hides nothing; an empty list gives no rows even with a collapsed id.
  const std::vector<VisibleCase> cases{
      {"nothing collapsed drops blank text only", sample, {}, {0, 1, 2, 4, 5, 7, 8}},
      {"collapsed div keeps its row and hides its text", sample, {4}, {0, 1, 2, 4, 7, 8}},
      {"collapsed body hides everything deeper", sample, {2}, {0, 1, 2}},
      {"a descendant collapsed under a collapsed ancestor stays hidden", sample, {2, 4}, {0, 1, 2}},
      {"collapsed leaf changes nothing", sample, {5}, {0, 1, 2, 4, 5, 7, 8}},
      {"blank text ends a hidden run", blankEndsRun, {2}, {1, 2, 5}},
      {"empty list", {}, {1}, {}},
  };
  // The case name is streamed into each failure, so a broken row of the table names itself.
  for (const VisibleCase& c : cases) {
    EXPECT_EQ(ids(c.nodes, DevToolsText::visibleRows(c.nodes, c.collapsed)), c.expected) << c.name;
  }
}

// A no-break space, an em space, CR and LF all count as blank; a dot among spaces does not; an
// element node with no text is never blank text.
TEST(ElementsVisibleRows, UnicodeWhiteSpaceIsBlank) {
  EXPECT_TRUE(DevToolsText::isBlankText(node(1, 0, 1, QStringLiteral("#text"), QString::fromUtf8("\u00a0\u2003\r\n"))));
  EXPECT_FALSE(DevToolsText::isBlankText(node(1, 0, 1, QStringLiteral("#text"), QStringLiteral(" . "))));
  EXPECT_FALSE(DevToolsText::isBlankText(node(1, 0, 1, QStringLiteral("p"))));
}

// -3.7 prints as -3, not -4, so the cut is toward zero rather than a floor; -0.2 prints as 0 and
// 1e6 prints in full; infinity and 1e19, which lies past the range of a signed 64-bit integer,
// print as the dash.
TEST(ElementsText, BoxLineTruncatesTowardZero) {
  EXPECT_EQ(DevToolsText::boxLine({8.5, 0, 123.9, 40.2}), QStringLiteral("123 × 40 px · x 8 · y 0"));
  EXPECT_EQ(DevToolsText::boxLine({-3.7, -0.2, 0, 1e6}), QStringLiteral("0 × 1000000 px · x -3 · y 0"));
  EXPECT_EQ(DevToolsText::wholeNumber(std::numeric_limits<double>::infinity()), QStringLiteral("—"));
  EXPECT_EQ(DevToolsText::wholeNumber(1e19), QStringLiteral("—"));
}

class ElementsPaneTest : public testing::Test {
protected:
  // Each test gets a model holding one document tab of the sample nodes, shown in a full developer
  // tools view 1000 wide.
  void SetUp() override {
    fixture = std::make_unique<DevToolsTest::ModelFixture>(
        QStringLiteral("elements-pane-test"), DevToolsTest::documentTab(DevToolsTest::document(sampleNodes())));
    view = std::make_unique<DeveloperToolsView>(fixture->model.get());
    view->resize(1000, DeveloperToolsView::kPanelHeight);
    view->show();
    // Lets the first show and layout finish, so the row rectangles the tests click on are already
    // placed.
    QApplication::processEvents();
  }

  BrowserModel& model() { return *fixture->model; }
  ElementsTree* tree() { return view->elementsPane()->tree(); }
  // A linear search over the visible rows; -1 means the node is hidden or dropped, which the
  // collapse test uses to prove a node is gone.
  qsizetype rowOf(qint64 id) {
    for (qsizetype row = 0; row < tree()->rowCount(); ++row) {
      if (tree()->rowNode(row).id == id) return row;
    }
    return -1;
  }
  QStringList rowLabels() {
    QStringList labels;
    for (qsizetype row = 0; row < tree()->rowCount(); ++row) labels.append(tree()->rowLabel(row));
    return labels;
  }

  std::unique_ptr<DevToolsTest::ModelFixture> fixture;
  std::unique_ptr<DeveloperToolsView> view;
};

TEST_F(ElementsPaneTest, RowsShowLabelsIndentsAndDisclosures) {
  EXPECT_TRUE(view->elementsPane()->showsSplitView());
  // Elements show as tags with their attributes, text nodes quoted and trimmed ("  dünya  "
  // becomes "dünya"), the document node bare, and blank text nodes not at all.
  EXPECT_EQ(rowLabels(), (QStringList{QStringLiteral("#document"), QStringLiteral("<html>"), QStringLiteral("<body>"),
                                      QStringLiteral("<div id=\"main\" class=\"card\">"), QStringLiteral("\"Merhaba\""),
                                      QStringLiteral("<p>"), QStringLiteral("\"dünya\"")}));
  const qsizetype div = rowOf(4);
  // An expanded parent shows the down chevron; the text leaf under the div has no disclosure
  // symbol at all.
  EXPECT_EQ(tree()->rowDisclosureSymbol(div), QStringLiteral("chevron.down"));
  EXPECT_EQ(tree()->rowDisclosureSymbol(rowOf(5)), QString());
  // The div sits at depth 3, so its disclosure starts 3 × 13 + 10 = 49 from the row's left edge.
  EXPECT_EQ(tree()->disclosureRect(div).left() - tree()->rowRect(div).left(), 3 * 13 + 10);
  EXPECT_EQ(tree()->rowRect(div).height(), 24);
  EXPECT_EQ(ElementsTree::leadingInset(0), 10);
  // Depth 20 gives 20 × 13 + 10 = 270, and depth 25 is capped at the same 270 by the depth limit.
  EXPECT_EQ(ElementsTree::leadingInset(20), 270);
  EXPECT_EQ(ElementsTree::leadingInset(25), 270);
  EXPECT_FALSE(tree()->showsTruncationNote());
}

TEST_F(ElementsPaneTest, DisclosureClicksCollapseAndExpandThroughTheModel) {
  // Collapsing body leaves #document, html and body, three rows, and turns its chevron to the
  // right one.
  const qsizetype body = rowOf(2);
  QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->disclosureRect(body).center());
  EXPECT_EQ(model().current().collapsedInspectorNodes, QSet<qint64>{2});
  EXPECT_EQ(tree()->rowCount(), 3);
  EXPECT_EQ(tree()->rowDisclosureSymbol(rowOf(2)), QStringLiteral("chevron.right"));
  EXPECT_FALSE(model().current().inspectedNodeID.has_value()) << "collapsing never inspects";

  // A descendant collapsed before keeps its state when the ancestor opens.
  model().toggleInspectorNode(4);
  // Reopening body brings back every row but 5, whose parent 4 stays collapsed: 0, 1, 2, 4, 7, 8
  // is six rows.
  QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->disclosureRect(rowOf(2)).center());
  EXPECT_EQ(model().current().collapsedInspectorNodes, QSet<qint64>{4});
  EXPECT_EQ(rowLabels().size(), 6);
  EXPECT_EQ(rowOf(5), -1);
  EXPECT_EQ(tree()->rowDisclosureSymbol(rowOf(4)), QStringLiteral("chevron.right"));
}

TEST_F(ElementsPaneTest, RowClicksInspectAndTheDetailFollows) {
  ElementsDetail* detail = view->elementsPane()->detail();
  // Before anything is inspected, the detail shows only the heading and the two-line placeholder.
  EXPECT_EQ(detail->texts(),
            (QStringList{QStringLiteral("COMPUTED"),
                         QStringLiteral("DOM ağacından bir öğe seç.\nKutu konumu ve hesaplanan stilleri burada görünür.")}));

  const qsizetype div = rowOf(4);
  // A click on the label part, not on the disclosure, inspects the node and leaves the collapsed
  // set empty.
  QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->labelRect(div).center());
  EXPECT_EQ(model().current().inspectedNodeID, std::optional<qint64>(4));
  EXPECT_TRUE(model().current().collapsedInspectorNodes.isEmpty()) << "inspecting never collapses";
  // The order here is heading, label, box line, computed name and value pairs by name, then the
  // attributes heading with "name = value" lines.
  EXPECT_EQ(detail->texts(), (QStringList{QStringLiteral("COMPUTED"), QStringLiteral("<div id=\"main\" class=\"card\">"),
                                          QStringLiteral("123 × 40 px · x 8 · y 0"), QStringLiteral("color"),
                                          QStringLiteral("rgb(0, 0, 0)"), QStringLiteral("display"),
                                          QStringLiteral("block"), QStringLiteral("width"), QStringLiteral("123.9px"),
                                          QStringLiteral("ATTRIBUTES"), QStringLiteral("class = card"),
                                          QStringLiteral("id = main")}));

  // Clicking the inspected row again keeps it; another row moves the selection.
  QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->labelRect(div).center());
  EXPECT_EQ(model().current().inspectedNodeID, std::optional<qint64>(4));
  QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->labelRect(rowOf(7)).center());
  EXPECT_EQ(model().current().inspectedNodeID, std::optional<qint64>(7));
  EXPECT_EQ(detail->texts(), (QStringList{QStringLiteral("COMPUTED"), QStringLiteral("<p>"), QStringLiteral("display"),
                                          QStringLiteral("block")}))
      << "no bounds: no box line; no attributes: no divider or heading";

  // A node hidden under a collapsed ancestor stays inspected.
  model().toggleInspectorNode(2);
  // Collapsing body hides row 7, yet the model keeps it inspected and the detail keeps showing it.
  EXPECT_EQ(model().current().inspectedNodeID, std::optional<qint64>(7));
  EXPECT_EQ(detail->texts().value(1), QStringLiteral("<p>"));
}

// A row inspected from the keyboard carries the same accent background as
// one inspected with a click, and only the inspected row does.
TEST_F(ElementsPaneTest, ARowInspectedFromTheKeyboardShowsTheInspectedBackground) {
  const qsizetype div = rowOf(4);
  const qsizetype paragraph = rowOf(7);
  // Where the row's background shows: in its leading inset, left of the
  // disclosure and clear of the focus ring.
  const auto background = [&](qsizetype row) {
    // x 3 lies inside the 10-point leading inset of every row, left of any disclosure, so only the
    // row background is sampled there.
    return tree()->viewport()->grab().toImage().pixelColor(3, tree()->rowRect(row).center().y());
  };
  const QColor plain = background(div);
  QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->labelRect(div).center());
  ASSERT_EQ(model().current().inspectedNodeID, std::optional<qint64>(4));
  const QColor clicked = background(div);
  EXPECT_NE(clicked, plain);

  // The tree needs the focus before the keyboard acts, and setCurrent puts it on the label part of
  // the paragraph's row, so Space inspects rather than collapses.
  tree()->setFocus(Qt::TabFocusReason);
  tree()->setCurrent(paragraph, false);
  QTest::keyClick(tree(), Qt::Key_Space);
  ASSERT_EQ(model().current().inspectedNodeID, std::optional<qint64>(7));
  EXPECT_EQ(background(paragraph), clicked) << "Space inspects as a click does";
  EXPECT_EQ(background(div), plain) << "the row inspected before lost its background";
}

TEST_F(ElementsPaneTest, AClickOnTheIndentOrALeafSpacerDoesNothing) {
  const qsizetype text = rowOf(5);
  // Three points from the row's left edge hit only the indent; the leaf's disclosure rectangle
  // holds a spacer, not a button; neither click may inspect or collapse.
  QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, QPoint(tree()->rowRect(text).left() + 3, tree()->rowRect(text).center().y()));
  QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->disclosureRect(text).center());
  EXPECT_FALSE(model().current().inspectedNodeID.has_value());
  EXPECT_TRUE(model().current().collapsedInspectorNodes.isEmpty());
}

TEST_F(ElementsPaneTest, AnInspectedIdMissingFromTheDocumentShowsThePlaceholder) {
  // No node has id 99, so the detail falls back to the heading and the placeholder, two texts.
  model().inspect(99);
  EXPECT_EQ(view->elementsPane()->detail()->texts().size(), 2);
}

TEST_F(ElementsPaneTest, ViewVisibleReadsTheSelectedTabsCollapsedSet) {
  // view->visible applies the selected tab's collapsed set, here {4}, giving the same rows as the
  // matching visibleRows case.
  model().toggleInspectorNode(4);
  QList<qint64> shown;
  for (const InspectedNode& n : view->visible(sampleNodes())) shown.append(n.id);
  EXPECT_EQ(shown, (QList<qint64>{0, 1, 2, 4, 7, 8}));
}

struct EmptyCase {
  const char* name;
  PageContent content;
  bool split;
};

TEST(ElementsPaneChoice, EmptyStateUnlessTheTabShowsADocumentWithNodes) {
  // Only a document with a node list gets the split view; a document whose list is empty still
  // gets it, with zero rows, while a missing list gets the empty state.
  const std::vector<EmptyCase> cases{
      {"home", PageContent::home(), false},
      {"settings", PageContent::settings(), false},
      {"message", PageContent::message(QStringLiteral("a"), QStringLiteral("b")), false},
      {"loading", PageContent::loading(), false},
      {"document without a node list", PageContent::document(DevToolsTest::document(std::nullopt)), false},
      {"document with an empty node list", PageContent::document(DevToolsTest::document(QList<InspectedNode>{})), true},
  };
  for (const EmptyCase& c : cases) {
    BrowserTab tab;
    tab.content = c.content;
    // Each case builds its own model and view around a tab holding only that content.
    DevToolsTest::ModelFixture fixture(QStringLiteral("elements-choice-test"), tab);
    DeveloperToolsView view(fixture.model.get());
    EXPECT_EQ(view.elementsPane()->showsSplitView(), c.split) << c.name;
    if (c.split) {
      EXPECT_EQ(view.elementsPane()->tree()->rowCount(), 0) << c.name;
    }
  }
}

TEST(ElementsPaneChoice, SampleButtonOpensTheWelcomePageInTheSameTab) {
  DevToolsTest::ModelFixture fixture(QStringLiteral("elements-sample-test"));
  DeveloperToolsView view(fixture.model.get());
  view.show();
  const QUuid tab = fixture.model->selectedID();
  // The sample button loads the welcome page into the selected tab: the tab count stays one and
  // the selected id is unchanged.
  QTest::mouseClick(view.elementsPane()->sampleButton(), Qt::LeftButton);
  EXPECT_EQ(fixture.model->tabs().size(), 1);
  EXPECT_EQ(fixture.model->selectedID(), tab);
  EXPECT_EQ(fixture.model->current().address(), QStringLiteral("kivo://welcome"));
}

// A real scene of 2,000 nodes: the tree builds no widget per row and draws
// only the rows inside the viewport, at the top and at the end of the list.
// The time a refresh and a paint take is measured by kivo-bench-elements.
TEST(ElementsPaneScene, ARealSceneOfMoreThan2000NodesDrawsOnlyTheVisibleRows) {
  // The test needs the renderer program and skips without it.
  const auto runner = DevToolsTest::renderer();
  if (!runner) GTEST_SKIP() << "kivo-document was not built beside the test";
  QByteArray html = "<!doctype html><html><head><title>Uzun</title><style>.kart{padding:4px;color:#333}</style></head>"
                    "<body><main id=\"ana\" class=\"kart\">";
  // With 1,200 paragraphs, each giving at least an element and a text node, the page holds 2,400
  // or more nodes, past the renderer's limit, so the list is cut to exactly 2,000 and marked
  // truncated.
  for (int i = 0; i < 1200; ++i) html += "<p class=\"satir\">Satır " + QByteArray::number(i) + "</p>\n";
  html += "</main></body></html>";
  const PageDocument document = DevToolsTest::render(*runner, html);
  ASSERT_TRUE(document.nodes.has_value());
  EXPECT_EQ(document.nodes->size(), 2000);
  EXPECT_EQ(document.inspectorTruncated, std::optional<bool>(true));

  DevToolsTest::ModelFixture fixture(QStringLiteral("elements-scene-test"), DevToolsTest::documentTab(document));
  DeveloperToolsView view(fixture.model.get());
  view.resize(1000, DeveloperToolsView::kPanelHeight);
  view.show();
  QApplication::processEvents();
  ElementsTree* tree = view.elementsPane()->tree();
  EXPECT_TRUE(tree->showsTruncationNote());
  const qsizetype rows = tree->rowCount();
  // Over 1,000 rows remain after blank text nodes are dropped.
  EXPECT_GT(rows, 1000);
  // The viewport holds the scroll bars' corner at most: no row is a widget.
  EXPECT_LT(tree->findChildren<QWidget*>().size(), 10);

  // At most the rows that fit, plus one cut at each edge.
  const qsizetype fit = tree->viewport()->height() / ElementsTree::kRowHeight + 2;
  ASSERT_GT(fit, 2);
  // repaint() paints at once, so lastPaintedRows holds this paint's range when it is read.
  tree->viewport()->repaint();
  EXPECT_EQ(tree->lastPaintedRows().first, 0);
  EXPECT_LE(tree->lastPaintedRows().second, fit);
  // Scrolled to the bottom, the painted range must end at the last row and start no more than fit
  // rows above it.
  tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum());
  tree->viewport()->repaint();
  EXPECT_EQ(tree->lastPaintedRows().second, rows);
  EXPECT_GE(tree->lastPaintedRows().first, rows - fit);

  // A model change refreshes the list and still draws only what shows.
  qint64 mainID = -1;
  // The main element is found by its id attribute, since its node id depends on the renderer.
  for (const InspectedNode& n : *document.nodes) {
    if (n.attributes.value(QStringLiteral("id")) == QLatin1String("ana")) mainID = n.id;
  }
  ASSERT_GE(mainID, 0);
  // Inspecting refreshes the tree from the model, and the next paint must still cover only the
  // viewport.
  fixture.model->inspect(mainID);
  tree->verticalScrollBar()->setValue(0);
  tree->viewport()->repaint();
  EXPECT_LE(tree->lastPaintedRows().second - tree->lastPaintedRows().first, fit);

  // Collapsing main hides all its paragraphs, leaving only the few nodes outside it.
  fixture.model->toggleInspectorNode(mainID);
  EXPECT_LT(tree->rowCount(), 10);
  const QStringList texts = view.elementsPane()->detail()->texts();
  // The label lists id before class, and the box line is present because the renderer gives main
  // bounds.
  EXPECT_EQ(texts.value(1), QStringLiteral("<main id=\"ana\" class=\"kart\">"));
  EXPECT_TRUE(texts.contains(QStringLiteral("class = kart")));
  EXPECT_TRUE(texts.value(2).contains(QStringLiteral(" px · x "))) << texts.value(2).toStdString();
}

// The focus ring on a row's label runs clear of the label's text: no point
// of the ring falls on its first letters, nor on the last letters of a label
// that fills its row, at either end of the tree's sideways scroll.
TEST(ElementsTreeRing, TheRingOnALabelLeavesItsTextWhole) {
  QList<InspectedNode> nodes{node(0, std::nullopt, 0, QStringLiteral("#document")),
                             node(1, 0, 1, QStringLiteral("html")), node(2, 1, 2, QStringLiteral("body")),
                             node(3, 2, 3, QStringLiteral("section"))};
  // The class value repeated six times makes the section's label run past the tree's width, so the
  // sideways scroll bar gets a range.
  nodes[3].attributes = {{QStringLiteral("class"), QStringLiteral("çok uzun bir sınıf listesi ").repeated(6).trimmed()}};
  DevToolsTest::ModelFixture fixture(QStringLiteral("elements-ring-test"),
                                     DevToolsTest::documentTab(DevToolsTest::document(nodes)));
  DeveloperToolsView view(fixture.model.get());
  KeyboardTest::show(view, QSize(900, DeveloperToolsView::kPanelHeight));
  ElementsTree* tree = view.elementsPane()->tree();
  ASSERT_EQ(tree->rowCount(), 4);
  QScrollBar* sideways = tree->horizontalScrollBar();
  ASSERT_GT(sideways->maximum(), 0) << "the long label runs past the tree's width";
  const struct {
    qsizetype row;
    bool end;
  } cases[] = {{1, false}, {3, false}, {3, true}};
  for (const auto [row, end] : cases) {
    {
      SCOPED_TRACE(tree->rowLabel(row).left(20).toStdString() + (end ? " scrolled to the end" : " at the start"));
      KeyboardTest::focus(tree);
      tree->setCurrent(row, false);
      sideways->setValue(end ? sideways->maximum() : 0);
      ASSERT_TRUE(tree->showsFocusRing());
      // The same view is grabbed with the ring and, after the focus is cleared, without it; the
      // pixels where the two differ are the ring.
      const QImage focused = tree->viewport()->grab().toImage();
      tree->clearFocus();
      ASSERT_FALSE(tree->showsFocusRing());
      const QImage rest = tree->viewport()->grab().toImage();
      // The label is clipped to the viewport, and inkBox finds the drawn text inside it on the
      // image without the ring.
      const QRect label = tree->labelRect(row) & tree->viewport()->rect();
      const QRect text = DevToolsTest::inkBox(rest, label);
      ASSERT_FALSE(text.isEmpty());
      // The ring must change some pixel of the row, yet none inside the text's box.
      EXPECT_FALSE(DevToolsTest::differences(rest, focused, tree->rowRect(row)).isEmpty()) << "the ring shows";
      const QList<QPoint> onText = DevToolsTest::differences(rest, focused, text);
      EXPECT_TRUE(onText.isEmpty()) << onText.size() << " points of the ring on the text, the first at "
                                    << onText.value(0).x() - tree->labelRect(row).left() << ","
                                    << onText.value(0).y() - label.top();
      // The long label fills its row: its text runs into its label's last
      // two letters' room.
      if (end) {
        // Scrolled to the end, the text must reach within two average letter widths of the label's
        // right edge, so the check above truly covers the last letters.
        EXPECT_GE(text.right(), tree->labelRect(row).right() - 2 * QFontMetrics(tree->font()).averageCharWidth());
      }
    }
  }
}

}  // namespace
