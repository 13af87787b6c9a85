#include "chrome/snapshot_moment.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "chrome/browser_view.h"
#include "chrome/browser_workspace.h"
#include "document/document_canvas.h"
#include "document/scene_view.h"
#include "frame/browser_window.h"
#include "model/browser_model.h"

namespace SnapshotMoment {

namespace {

// The width the model takes for a page area `width` wide.
double viewportWidthFor(int width) {
  return std::clamp(std::floor(static_cast<double>(width)), BrowserModel::kMinimumViewportWidth,
                    BrowserModel::kMaximumViewportWidth);
}

// The view replaces its document's copy a loop turn after the model: the
// same layout has the same title, size and number of paint commands.
bool sameLayout(const PageDocument& shown, const PageDocument& laidOut) {
  return shown.title == laidOut.title && shown.width == laidOut.width && shown.height == laidOut.height &&
         shown.commands.size() == laidOut.commands.size();
}

}  // namespace

bool pageSettled(const BrowserWindowController& controller) {
  const BrowserModel& model = controller.model();
  const BrowserTab tab = model.current();
  if (tab.content.is(PageContent::Kind::Loading)) return false;
  const PageDocument* document = tab.content.documentValue();
  // The other pages are the window's own widgets, laid out as they show.
  if (!document) return true;
  const auto* view = controller.browserWindow().findChild<BrowserView*>();
  if (!view || view->pageKind() != PageContent::Kind::Document || !view->pageArea() || !view->page()) return false;
  const double width = viewportWidthFor(view->pageArea()->width());
  if (model.viewportWidth() != width || tab.renderedWidth != std::optional<double>(width)) return false;
  const auto* scene = view->page()->findChild<SceneView*>();
  const DocumentCanvas* canvas = scene ? scene->canvas() : nullptr;
  return canvas && canvas->document() && sameLayout(*canvas->document(), *document);
}

}  // namespace SnapshotMoment
