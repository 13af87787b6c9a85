/*
 * Table-driven gtest cases check each WindowGeometry function against hand-computed rectangles.
 * Most use a 1440 x 900 screen's visible area and a second area to its right. Each case carries a
 * label or the printed input, which is streamed into the failure message so the failing row is
 * named. No screen or window is created; the expected values follow from the clamping arithmetic
 * alone.
 */
#include "frame/window_geometry.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/window_test_support.h"

namespace {

using WindowGeometry::cascadeOrigin;
using WindowGeometry::placeNear;
using WindowGeometry::resizeCursor;
using WindowGeometry::resizeEdges;
using WindowGeometry::resizeFrame;
using WindowGeometry::restoreFrame;

// A screen of 1440 x 900 with a 25-point panel on top and a 60-point dock at
// the bottom; the second screen lies to its right and starts lower.
const QRect kVisible(0, 25, 1440, 815);
// It starts at x 1440, the right edge of kVisible, and at y 100. Cases on it check that clamping
// uses an area's own origin rather than zero.
const QRect kRightVisible(1440, 100, 1280, 700);

TEST(WindowGeometry, TheMinimumSizeNeverExceedsTheScreensAvailableArea) {
  // The browser asks for 900 x 600. A screen's available area is its size in
  // pixels over its scale, less its panels.
  const QSize wanted(900, 600);
  struct Case {
    const char* screen;
    QRect available;
    QSize minimum;
  };
  // Each dimension is bounded separately. 911 x 512 keeps the width 900 but cuts the height to
  // 512, and 800 x 500 cuts both. The "no screen" row passes a null QRect, which is empty, so 900
  // x 600 comes back as asked.
  const std::vector<Case> cases = {
      {"1920 x 1080 at 100 %, 30-point panel", QRect(0, 30, 1920, 1050), QSize(900, 600)},
      {"1280 x 720 at 100 %", QRect(0, 0, 1280, 720), QSize(900, 600)},
      {"1600 x 1000 at 200 %", QRect(0, 0, 800, 500), QSize(800, 500)},
      {"1366 x 768 at 150 %", QRect(0, 0, 911, 512), QSize(900, 512)},
      {"1366 x 768 at 150 %, 24-point panel", QRect(0, 24, 911, 488), QSize(900, 488)},
      {"1920 x 1080 at 200 %", QRect(0, 0, 960, 540), QSize(900, 540)},
      {"1024 x 600 at 100 %, right of another screen", QRect(1920, 0, 1024, 600), QSize(900, 600)},
      {"800 x 600 at 100 %, 30-point panel", QRect(0, 30, 800, 570), QSize(800, 570)},
      {"no screen", QRect(), QSize(900, 600)},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowGeometry::minimumSize(wanted, c.available), c.minimum) << c.screen;
  EXPECT_EQ(WindowGeometry::minimumSize(QSize(300, 200), QRect(0, 0, 800, 500)), QSize(300, 200))
      << "a minimum that fits stays as asked";
}

// Deltas of one on all four measures at once still match, while a delta of two on any single
// measure fails. Both argument orders are checked, since the test relies on the comparison being
// symmetric.
TEST(WindowGeometry, MatchesWithinLessThanTwoPointsOnEachMeasure) {
  const QRect base(100, 200, 800, 600);
  struct Case {
    QRect other;
    bool matches;
  };
  const std::vector<Case> cases = {
      {base, true},
      {QRect(101, 199, 801, 599), true},
      {QRect(102, 200, 800, 600), false},
      {QRect(100, 198, 800, 600), false},
      {QRect(100, 200, 802, 600), false},
      {QRect(100, 200, 800, 598), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowGeometry::matches(c.other, base), c.matches) << testing::PrintToString(c.other);
    EXPECT_EQ(WindowGeometry::matches(base, c.other), c.matches) << testing::PrintToString(c.other);
  }
}

TEST(WindowGeometry, RestoreFrameFitsTheRememberedFrameIntoTheVisibleArea) {
  struct Case {
    const char* what;
    QRect restored;
    QRect visible;
    QRect expected;
  };
  // Worked values: "past the dock" gives y = min(500, 25 + 815 - 600) = 240. "Larger than the
  // screen" shrinks to 1440 x 815, and then x = min(50, 1440 - 1440) = 0 and y = max(10, 25) = 25.
  // "Onto a smaller screen" shrinks to 1280 x 700, and then x = max(200, 1440) = 1440.
  const std::vector<Case> cases = {
      {"inside stays", QRect(100, 100, 900, 600), kVisible, QRect(100, 100, 900, 600)},
      {"above the panel moves down", QRect(100, 0, 900, 600), kVisible, QRect(100, 25, 900, 600)},
      {"past the dock moves up", QRect(100, 500, 900, 600), kVisible, QRect(100, 240, 900, 600)},
      {"past the right edge moves left", QRect(1000, 100, 900, 600), kVisible, QRect(540, 100, 900, 600)},
      {"left of the screen moves right", QRect(-300, 100, 900, 600), kVisible, QRect(0, 100, 900, 600)},
      {"larger than the screen shrinks", QRect(50, 10, 2000, 1200), kVisible, QRect(0, 25, 1440, 815)},
      {"onto a smaller screen shrinks and moves", QRect(200, 50, 1400, 850), kRightVisible,
       QRect(1440, 100, 1280, 700)},
      {"onto a smaller screen keeps what fits", QRect(1500, 150, 1000, 500), kRightVisible,
       QRect(1500, 150, 1000, 500)},
  };
  for (const auto& c : cases) EXPECT_EQ(restoreFrame(c.restored, c.visible), c.expected) << c.what;
}

TEST(WindowGeometry, ZoomMaximisesUnlessTheFrameStillMatchesTheLastMaximise) {
  const QRect before(200, 150, 1000, 600);
  // With nothing remembered the toggle always maximises, and returns `before` as the frame to
  // restore.
  auto maximise = WindowGeometry::zoom(before, std::nullopt, std::nullopt, kVisible);
  EXPECT_EQ(maximise.frame, kVisible);
  EXPECT_EQ(maximise.restored, before);
  EXPECT_EQ(maximise.maximized, kVisible);

  // Moved by one point: still counts as maximised, so the toggle restores.
  auto restore = WindowGeometry::zoom(kVisible.translated(1, 1), maximise.restored, maximise.maximized, kVisible);
  // `before` already lies inside kVisible, so restoreFrame returns it unchanged. Both remembered
  // frames come back empty.
  EXPECT_EQ(restore.frame, before);
  EXPECT_FALSE(restore.restored);
  EXPECT_FALSE(restore.maximized);

  // Moved by two points: maximises again and remembers the moved frame.
  const QRect moved = kVisible.translated(2, 0);
  // A shift of two on x fails matches, so the maximise branch runs and remembers the shifted
  // frame.
  auto again = WindowGeometry::zoom(moved, maximise.restored, maximise.maximized, kVisible);
  EXPECT_EQ(again.frame, kVisible);
  EXPECT_EQ(again.restored, moved);

  // Only one remembered frame: nothing to restore to.
  auto half = WindowGeometry::zoom(kVisible, std::nullopt, kVisible, kVisible);
  // With restored missing, even a frame equal to kVisible takes the maximise branch, and kVisible
  // itself is recorded as the frame to restore.
  EXPECT_EQ(half.frame, kVisible);
  EXPECT_EQ(half.restored, kVisible);
}

TEST(WindowGeometry, CascadeMovesRightAndDownAndStartsOverAtTheEdges) {
  const QSize size(1200, 600);
  struct Case {
    const char* what;
    QRect last;
    QPoint expected;
  };
  // Worked values use the default offset of 28. "Above the panel" gives y = max(-12, 25) = 25.
  // "Past the right edge" gives 248 + 1200 = 1448 > 1440, so the origin resets. "Just fitting"
  // gives 240 + 1200 = 1440 and 240 + 600 = 840 = 25 + 815; neither is strictly past an edge, so
  // the origin stays.
  const std::vector<Case> cases = {
      {"28 right and 28 down", QRect(100, 100, 1200, 600), QPoint(128, 128)},
      {"from a window above the panel", QRect(10, -40, 1200, 600), QPoint(38, 25)},
      {"from a window left of the screen", QRect(-200, 100, 1200, 600), QPoint(0, 128)},
      {"reaching past the right edge", QRect(220, 100, 1200, 600), QPoint(0, 25)},
      {"reaching past the bottom", QRect(100, 220, 1200, 600), QPoint(0, 25)},
      {"just fitting", QRect(212, 212, 1200, 600), QPoint(240, 240)},
  };
  for (const auto& c : cases) EXPECT_EQ(cascadeOrigin(c.last, size, kVisible), c.expected) << c.what;
  // A window larger than the screen always starts at its top-left corner.
  EXPECT_EQ(cascadeOrigin(QRect(1440, 100, 1200, 600), QSize(1500, 600), kRightVisible), QPoint(1440, 100));
}

TEST(WindowGeometry, PlaceNearPutsTheTopLeftAboveAndLeftOfThePointInsideTheVisibleArea) {
  // Used only by the second-screen row. There its height is cut from 810 to 700, and its x is
  // clamped to max(1600 - 160, 1440) = 1440.
  const QSize size(1200, 810);
  struct Case {
    const char* what;
    QPoint point;
    QSize size;
    QRect visible;
    QRect expected;
  };
  // "Near the bottom-right corner" gives x = min(1240, 1440 - 900) = 540 and y = min(860, 840 -
  // 600) = 240. "Taller than the visible area" shrinks the height to 815, which leaves y only the
  // value 25.
  const std::vector<Case> cases = {
      {"left 160, top 20 above", QPoint(400, 200), QSize(900, 600), kVisible, QRect(240, 180, 900, 600)},
      {"near the top-left corner", QPoint(50, 30), QSize(900, 600), kVisible, QRect(0, 25, 900, 600)},
      {"near the bottom-right corner", QPoint(1400, 880), QSize(900, 600), kVisible, QRect(540, 240, 900, 600)},
      {"taller than the visible area shrinks", QPoint(400, 300), QSize(1200, 900), kVisible, QRect(240, 25, 1200, 815)},
      {"on the second screen", QPoint(1600, 120), size, kRightVisible, QRect(1440, 100, 1200, 700)},
      {"larger than the second screen", QPoint(2000, 400), QSize(1500, 900), kRightVisible, kRightVisible},
  };
  for (const auto& c : cases) EXPECT_EQ(placeNear(c.point, c.size, c.visible), c.expected) << c.what;
}

TEST(WindowGeometry, ResizeEdgesAreTheFourPointsAlongEachSide) {
  const QSize size(600, 400);
  struct Case {
    QPoint position;
    Qt::Edges edges;
    Qt::CursorShape cursor;
  };
  // With width 600 and height 400, the rows probe both sides of each four-point zone: 3 against 4
  // on the left, 595 against 596 on the right. Each corner pairs with its diagonal cursor, and -1
  // and 600 lie outside the window.
  const std::vector<Case> cases = {
      {QPoint(300, 200), {}, Qt::ArrowCursor},
      {QPoint(0, 200), Qt::LeftEdge, Qt::SizeHorCursor},
      {QPoint(3, 200), Qt::LeftEdge, Qt::SizeHorCursor},
      {QPoint(4, 200), {}, Qt::ArrowCursor},
      {QPoint(595, 200), {}, Qt::ArrowCursor},
      {QPoint(596, 200), Qt::RightEdge, Qt::SizeHorCursor},
      {QPoint(300, 0), Qt::TopEdge, Qt::SizeVerCursor},
      {QPoint(300, 399), Qt::BottomEdge, Qt::SizeVerCursor},
      {QPoint(1, 2), Qt::LeftEdge | Qt::TopEdge, Qt::SizeFDiagCursor},
      {QPoint(599, 399), Qt::RightEdge | Qt::BottomEdge, Qt::SizeFDiagCursor},
      {QPoint(598, 1), Qt::RightEdge | Qt::TopEdge, Qt::SizeBDiagCursor},
      {QPoint(2, 397), Qt::LeftEdge | Qt::BottomEdge, Qt::SizeBDiagCursor},
      {QPoint(-1, 200), {}, Qt::ArrowCursor},
      {QPoint(600, 200), {}, Qt::ArrowCursor},
  };
  for (const auto& c : cases) {
    Qt::Edges edges = resizeEdges(size, c.position);
    EXPECT_EQ(edges, c.edges) << testing::PrintToString(c.position);
    // Each edge set is also fed to resizeCursor, so both functions are checked on the same rows.
    EXPECT_EQ(resizeCursor(edges), c.cursor) << testing::PrintToString(c.position);
  }
  // A window six points wide has no inside: each press resizes one side only.
  EXPECT_EQ(resizeEdges(QSize(6, 400), QPoint(2, 200)), Qt::Edges(Qt::LeftEdge));
  // At x 4 only the right zone applies (4 >= 6 - 4). At x 2 both zones apply, and 2 * 2 < 6 keeps
  // the left.
  EXPECT_EQ(resizeEdges(QSize(6, 400), QPoint(4, 200)), Qt::Edges(Qt::RightEdge));
}

TEST(WindowGeometry, AResizeByHandMovesThePressedEdgesWithinTheMinimumAndTheArea) {
  const QRect start(200, 100, 1000, 700);
  const QSize minimum(900, 600);
  const QRect area(0, 30, 1600, 1000);  // right edge 1600, bottom edge 1030
  const Qt::Edges topLeft = Qt::TopEdge | Qt::LeftEdge;
  const Qt::Edges bottomRight = Qt::BottomEdge | Qt::RightEdge;
  struct Case {
    const char* what;
    QRect start;
    Qt::Edges edges;
    QPoint moved;
    QRect expected;
  };
  // Worked values: "stops at right and bottom" caps 2100 at 1600, giving width 1400, and 1700 at
  // 1030, giving height 930. "Minimum from the top-left" caps left 700 at 1200 - 900 = 300. "May
  // come back inside" gives -100 + 60 = -40, which lies above the floor of min(0, -100), so the
  // width becomes 900 + 40 = 940.
  const std::vector<Case> cases = {
      {"the bottom-right corner grows both ways", start, bottomRight, QPoint(120, 80), QRect(200, 100, 1120, 780)},
      {"the top-left corner keeps the other corner", start, topLeft, QPoint(-50, -40), QRect(150, 60, 1050, 740)},
      {"the right side ignores the vertical motion", start, Qt::RightEdge, QPoint(30, 200), QRect(200, 100, 1030, 700)},
      {"the top side ignores the horizontal motion", start, Qt::TopEdge, QPoint(-300, 20), QRect(200, 120, 1000, 680)},
      {"no smaller than the minimum from the bottom-right", start, bottomRight, QPoint(-500, -500),
       QRect(200, 100, 900, 600)},
      {"no smaller than the minimum from the top-left: the far corner stays", start, topLeft, QPoint(500, 500),
       QRect(300, 200, 900, 600)},
      {"stops at the area's right and bottom sides", start, bottomRight, QPoint(900, 900),
       QRect(200, 100, 1400, 930)},
      {"stops at the area's left and top sides", start, topLeft, QPoint(-900, -900), QRect(0, 30, 1200, 770)},
      {"a side already beyond the area may stay there", QRect(-100, 100, 1000, 700), Qt::LeftEdge, QPoint(-50, 0),
       QRect(-100, 100, 1000, 700)},
      {"and may come back inside", QRect(-100, 100, 1000, 700), Qt::LeftEdge, QPoint(60, 0),
       QRect(-40, 100, 940, 700)},
      {"the minimum wins over the area", QRect(1000, 100, 700, 500), Qt::RightEdge | Qt::BottomEdge,
       QPoint(10, 10), QRect(1000, 100, 900, 600)},
      {"no edge pressed: nothing moves", start, {}, QPoint(40, 40), start},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resizeFrame(c.start, c.edges, c.moved, minimum, area), c.expected) << c.what;
  // With an empty area only the minimum applies: the right edge moves to 2100, giving width 1900,
  // and the bottom edge to 1700, giving height 1600.
  EXPECT_EQ(resizeFrame(start, bottomRight, QPoint(900, 900), minimum, QRect()), QRect(200, 100, 1900, 1600))
      << "without an area only the minimum bounds the frame";
}

}  // namespace
