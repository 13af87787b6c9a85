// The document view: one laid-out document in a scroll area, drawn by the
// document canvas. Each update hands the canvas its inputs, sizes it to at
// least the visible area and decides where the page is scrolled to (keep the
// place, restore the tab's remembered place, jump to the fragment's anchor or
// start at the top); every scroll is written into the tab's remembered page
// position.
//
// The keyboard keeps its place among the links: a new layout of the same page
// (a resize, a reload) keeps the link that had the ring, and a ring that was
// in view stays in view. A page the keyboard enters with another page, while
// a ring showed on that one, rings its first link in view, so that the
// keyboard shows where it is and the next Tab goes on from there; with no
// link in view, it rings none and the page stays at its start. A view
// built anew for the same tab (after the loading page of a reload) takes the
// link over from the view before it. Main thread.
#pragma once

#include <QScrollArea>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "document/document_canvas.h"
#include "loading/page_document.h"
#include "model/browser_tab.h"

class OverlayScrollBar;
class OverlayScrollBars;

// What the root view hands the document view on every update.
struct SceneInputs {
  PageDocument document;
  QString address;
  std::optional<QString> fragment;
  std::shared_ptr<TabPagePosition> pagePosition;
  std::function<void(const QString& href)> onLink;
  std::optional<InspectorBounds> highlightedBounds;
  std::optional<qint64> highlightedNodeID;
};

class SceneView : public QScrollArea {
  Q_OBJECT

public:
  // The keyboard's link on the page a view shows, for the view that shows
  // the same tab next.
  struct KeptLink {
    std::weak_ptr<TabPagePosition> position;
    QString address;
    DocumentCanvas::LinkPlace place;
    // The ring showed (the canvas had the keyboard), and all of it was in
    // view.
    bool ringShown = false;
    bool inView = false;
  };

  explicit SceneView(QWidget* parent = nullptr);
  ~SceneView() override;

  // The link the canvas rings, or would ring with the keyboard, on the page
  // shown; none without one.
  std::optional<KeptLink> keptLink() const;
  // Hands a view its predecessor's link before its first update; that
  // update takes it over when it shows the same tab.
  void takeOverLink(const KeptLink& link) { m_takenOver = link; }

  // Shows `inputs`; see the file comment.
  void apply(const SceneInputs& inputs);

  DocumentCanvas* canvas() const { return m_canvas; }

  // The size of the area the canvas shows through when the canvas has the
  // size `canvas`: the view's size less its frame. The scroll bars float
  // over the page and take none of it, so it is the same for every canvas.
  // It does not depend on the view being shown or laid out.
  QSize visibleSizeFor(const QSize& canvas) const;
  // The thin bars over the right and bottom edges of the page, shown while
  // the document is taller or wider than the view. They move the area's own
  // scroll bars, which stay hidden and keep the ranges and values.
  OverlayScrollBar* verticalOverlay() const;
  OverlayScrollBar* horizontalOverlay() const;
  // The scroll origin shown now.
  QPoint origin() const;

protected:
  void resizeEvent(QResizeEvent* event) override;
  // The page keys (PageScrollKeys: Space, PageDown, Home, End, ...)
  // scroll the page, the arrows as Qt's scroll area does; the canvas keeps
  // Space while a link has its focus.
  void keyPressEvent(QKeyEvent* event) override;

private:
  // Sizes the canvas to the document, at least the visible area, and sets the
  // scroll bars' ranges to match.
  void sizeCanvas();
  // Records the origin shown into the position of the tab shown, unless an
  // update is scrolling.
  void boundsChanged();
  void scrollTo(const QPointF& target);
  // Draws each overlay bar's thumb light over a dark part of the page and
  // dark over a light one.
  void shadeOverlays();

  DocumentCanvas* m_canvas = nullptr;
  OverlayScrollBars* m_overlays = nullptr;
  // True while the whole ring of the canvas's link, as far as the canvas
  // reaches, is in view.
  bool ringInView() const;
  // True while the canvas is its window's focus widget.
  bool canvasHoldsKeyboard() const;
  // The area of the canvas in view.
  QRectF visibleArea() const;
  // Puts the keyboard's link after an update; see the file comment.
  void placeFocusedLink(const std::optional<KeptLink>& before, const QString& address);

  std::shared_ptr<TabPagePosition> m_position;
  bool m_updating = false;
  std::optional<KeptLink> m_takenOver;
  // Whether the ring was in view before the first resize since the last
  // update.
  std::optional<bool> m_ringInViewBeforeResize;
};
