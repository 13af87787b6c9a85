/*
 * Implements the placement rules as stateless integer arithmetic on rectangles. restoreFrame and
 * placeNear share one pattern: they shrink the span to the room available, then clampStart pushes
 * its start into [low, low + room - length]. zoom decides between restore and maximise through
 * matches and restoreFrame. resizeEdges produces the edge set that resizeCursor maps to a pointer
 * shape. resizeFrame treats each axis as a half-open span and moves only the pressed edge of it.
 */
#include "frame/window_geometry.h"

#include <algorithm>
#include <cstdlib>

namespace WindowGeometry {

namespace {

// `start` moved so that a span of `length` from it lies inside
// [low, low + room); `length` is at most `room`.
int clampStart(int start, int length, int low, int room) { return std::min(std::max(start, low), low + room - length); }

}  // namespace

bool matches(const QRect& a, const QRect& b) {
  // The comparison is strict, so a difference of exactly kMatchTolerance fails: 101 against 100
  // matches, but 102 does not. abs makes the check symmetric in a and b.
  auto near = [](int x, int y) { return std::abs(x - y) < kMatchTolerance; };
  return near(a.x(), b.x()) && near(a.y(), b.y()) && near(a.width(), b.width()) && near(a.height(), b.height());
}

QRect restoreFrame(const QRect& restored, const QRect& visible) {
  // Shrinking first keeps clampStart's precondition that length is at most room. For example,
  // (1000, 100, 900, 600) in (0, 25, 1440, 815) gives x = min(max(1000, 0), 1440 - 900) = 540.
  int width = std::min(visible.width(), restored.width());
  int height = std::min(visible.height(), restored.height());
  int x = clampStart(restored.x(), width, visible.x(), visible.width());
  int y = clampStart(restored.y(), height, visible.y(), visible.height());
  return QRect(x, y, width, height);
}

QSize minimumSize(const QSize& wanted, const QRect& available) {
  // A default QRect is empty, so with no screen `wanted` passes unchanged. Otherwise each
  // dimension is bounded on its own: 900 x 600 against 911 x 512 gives 900 x 512.
  if (available.isEmpty()) return wanted;
  return wanted.boundedTo(available.size());
}

ZoomStep zoom(const QRect& current, const std::optional<QRect>& restored, const std::optional<QRect>& maximized,
              const QRect& visible) {
  // A restore clears both remembered frames. With neither frame remembered, or only one, the
  // maximise branch runs even when `current` already equals `visible`, and `current` itself is
  // then recorded as the restored frame.
  if (restored && maximized && matches(current, *maximized)) return {restoreFrame(*restored, visible), {}, {}};
  return {visible, current, visible};
}

QPoint cascadeOrigin(const QRect& last, const QSize& size, const QRect& visible, int offset) {
  // Each axis is clamped below on its own, but an overflow on either axis resets both. For
  // example, last x 220 gives 248, and 248 + 1200 = 1448 > 1440, so the origin becomes visible's
  // top-left. A window wider or taller than `visible` therefore always starts there.
  int x = std::max(last.x() + offset, visible.x());
  int y = std::max(last.y() + offset, visible.y());
  bool pastRight = x + size.width() > visible.x() + visible.width();
  bool pastBottom = y + size.height() > visible.y() + visible.height();
  if (pastRight || pastBottom) return visible.topLeft();
  return QPoint(x, y);
}

QRect placeNear(QPoint point, const QSize& size, const QRect& visible) {
  int width = std::min(visible.width(), size.width());
  int height = std::min(visible.height(), size.height());
  // Same fitting as restoreFrame, but starting from the point less the fixed offsets: (400, 200)
  // gives start (240, 180).
  int x = clampStart(point.x() - kNearLeftOffset, width, visible.x(), visible.width());
  int y = clampStart(point.y() - kNearTopOffset, height, visible.y(), visible.height());
  return QRect(x, y, width, height);
}

Qt::Edges resizeEdges(const QSize& size, const QPoint& position) {
  // QRect's contains ends at width - 1, so x = width is outside. For width 600, the left zone is x
  // 0..3 and the right zone is 596..599.
  if (!QRect(QPoint(0, 0), size).contains(position)) return {};
  Qt::Edges edges;
  if (position.x() < kResizeMargin) edges |= Qt::LeftEdge;
  if (position.x() >= size.width() - kResizeMargin) edges |= Qt::RightEdge;
  if (position.y() < kResizeMargin) edges |= Qt::TopEdge;
  if (position.y() >= size.height() - kResizeMargin) edges |= Qt::BottomEdge;
  // A window narrower or lower than two margins has no inside: keep the
  // edge the position is nearer to.
  if (edges.testFlags(Qt::LeftEdge | Qt::RightEdge))
    edges &= ~(position.x() * 2 < size.width() ? Qt::Edges(Qt::RightEdge) : Qt::Edges(Qt::LeftEdge));
  // The same tie rule applies vertically. The exact middle (y * 2 == height) keeps the bottom
  // edge, just as x * 2 == width keeps the right.
  if (edges.testFlags(Qt::TopEdge | Qt::BottomEdge))
    edges &= ~(position.y() * 2 < size.height() ? Qt::Edges(Qt::BottomEdge) : Qt::Edges(Qt::TopEdge));
  return edges;
}

QRect resizeFrame(const QRect& start, Qt::Edges edges, QPoint moved, const QSize& minimum, const QRect& available) {
  // Edges as coordinates between pixels: [low, high) on each axis.
  struct Span {
    // high is low + width, which avoids QRect::right()'s off-by-one.
    int low, high;
  };
  // One axis: `lowPressed` and `highPressed` tell which of its edges follow
  // the pointer's `shift`.
  const auto resize = [](Span span, bool lowPressed, bool highPressed, int shift, int least, Span area,
                         bool bounded) {
    const Span was = span;
    // When both flags of an axis are set, only the low edge moves.
    if (lowPressed) {
      span.low += shift;
      // The floor is min(area.low, was.low), so an edge that started outside may stay there: -100
      // shifted by -50 with area.low 0 becomes max(-150, -100) = -100.
      if (bounded) span.low = std::max(span.low, std::min(area.low, was.low));
      // Applied after the area bound, so the minimum wins.
      span.low = std::min(span.low, span.high - least);
    } else if (highPressed) {
      span.high += shift;
      // For example, (1000, 100, 700, 500) with its right edge shifted by 10: 1710 is capped to
      // max(1600, 1700) = 1700, then raised to 1000 + 900 = 1900, past the area.
      if (bounded) span.high = std::min(span.high, std::max(area.high, was.high));
      span.high = std::max(span.high, span.low + least);
    }
    return span;
  };
  const bool bounded = !available.isEmpty();
  const Span across = resize({start.left(), start.left() + start.width()}, edges.testFlag(Qt::LeftEdge),
                             edges.testFlag(Qt::RightEdge), moved.x(), minimum.width(),
                             {available.left(), available.left() + available.width()}, bounded);
  const Span down = resize({start.top(), start.top() + start.height()}, edges.testFlag(Qt::TopEdge),
                           edges.testFlag(Qt::BottomEdge), moved.y(), minimum.height(),
                           {available.top(), available.top() + available.height()}, bounded);
  // Widths come back as high - low, matching the half-open spans.
  return QRect(across.low, down.low, across.high - across.low, down.high - down.low);
}

Qt::CursorShape resizeCursor(Qt::Edges edges) {
  bool left = edges.testFlag(Qt::LeftEdge), right = edges.testFlag(Qt::RightEdge);
  bool top = edges.testFlag(Qt::TopEdge), bottom = edges.testFlag(Qt::BottomEdge);
  // Corners are tested first so that a two-edge set never falls through to a straight arrow. An
  // empty set reaches the arrow.
  if ((left && top) || (right && bottom)) return Qt::SizeFDiagCursor;
  if ((right && top) || (left && bottom)) return Qt::SizeBDiagCursor;
  if (left || right) return Qt::SizeHorCursor;
  if (top || bottom) return Qt::SizeVerCursor;
  return Qt::ArrowCursor;
}

}  // namespace WindowGeometry
