// When a picture of a window shows the page as a person looking at the
// window sees it: the page in front has finished loading and, for a
// document, is laid out at the width the window gives it now and shown by
// the window's document view. A window's first document is laid out at the
// model's default width, before the window has told the model its own; a
// resize changes the width again; either way the document is laid out anew
// a moment later, and until then the view shows it at the old width, with
// an empty strip beside it or cut off. Main thread.
#pragma once

class BrowserWindowController;

namespace SnapshotMoment {

// True once `controller`'s window shows its page finished: not loading,
// and a document laid out at the width of the window's page area (as the
// model takes a width: whole points within the renderer's range), that the
// model's viewport has too, and that the window's document view shows.
bool pageSettled(const BrowserWindowController& controller);

}  // namespace SnapshotMoment
