#include "chrome/snapshot_moment.h"

#include "chrome/window_flow_test_support.h"

namespace {

class SnapshotMomentTest : public WindowFlowTest {};

// A document counts only once it is laid out at the width of the window's
// page area and shown there: not while it loads, not in its first layout
// at the model's default width, and not after a resize until it has been
// laid out anew.
TEST_F(SnapshotMomentTest, ADocumentCountsOnceLaidOutAtTheWindowsWidth) {
  BrowserWindow& window = controller->browserWindow();
  model().navigate(folder.filePath(QStringLiteral("page.html")));
  EXPECT_FALSE(SnapshotMoment::pageSettled(*controller)) << "still loading";
  ASSERT_TRUE(QTest::qWaitFor([&] { return SnapshotMoment::pageSettled(*controller); }, kLoadLimitMs));
  const int width = view()->pageArea()->width();
  ASSERT_NE(width, BrowserModel::kDefaultViewportWidth) << "the first layout's width would do";
  EXPECT_EQ(model().current().renderedWidth, std::optional<double>(width));
  ASSERT_TRUE(canvas() && canvas()->document());
  EXPECT_EQ(canvas()->document()->title, QStringLiteral("Flow"));

  // The offscreen platform resizes at once; the page is laid out again a
  // moment later. The window's minimum would keep it at the width of the
  // tests' small screen.
  window.setMinimumSize(600, 400);
  window.resize(window.width() - 150, window.height());
  ASSERT_EQ(view()->pageArea()->width(), width - 150);
  EXPECT_FALSE(SnapshotMoment::pageSettled(*controller)) << "laid out for the old width";
  ASSERT_TRUE(QTest::qWaitFor([&] { return SnapshotMoment::pageSettled(*controller); }, kLoadLimitMs));
  EXPECT_EQ(model().current().renderedWidth, std::optional<double>(width - 150));
}

// The window's own pages count as soon as they are there.
TEST_F(SnapshotMomentTest, ABuiltInPageCountsOnceLoaded) {
  model().navigate(QStringLiteral("kivo://history"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return SnapshotMoment::pageSettled(*controller); }, kLoadLimitMs));
  EXPECT_TRUE(model().current().content.is(PageContent::Kind::History));
}

}  // namespace
