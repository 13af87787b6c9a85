// A question the X window manager must answer, asked after a request to
// it, tells when the manager has read that request: a manager reads what
// clients send it in order, so once it answers the question it has carried
// out the request or dropped it, and what it did to the keyboard has reached
// the server. The question is the desktop's convention's estimate of a
// frame (_NET_REQUEST_FRAME_EXTENTS), asked for a window of the
// application's own that is never shown; a manager that lists it as
// supported must answer by setting the window's _NET_FRAME_EXTENTS.
//
// Only on X11 with a window manager that lists the question; elsewhere
// nothing can be asked (plain X has nobody to drop a request, and other
// platforms do not say). Main thread.
#pragma once

#include <QObject>

#include <functional>

namespace WindowManagerAnswer {

// Whether the question can be asked now.
bool available();

// Asks the question; `answered` runs on the main thread once the manager has
// answered it, unless `context` went first. The answers come in the order
// of the questions. False, and `answered` never runs, when the question
// cannot be asked; it may also never run when the manager stops or is
// stopped, which the caller bounds.
bool ask(QObject* context, std::function<void()> answered);

}  // namespace WindowManagerAnswer
