// The screen that the X display name in DISPLAY points to. Main thread.
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace X11Display {

// The screen number of a display name (":0.1" is screen 1); 0 when it names
// none.
inline int screenNumber(const QByteArray& display) {
  const qsizetype colon = display.lastIndexOf(':');
  const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
  if (dot < 0) return 0;
  bool ok = false;
  const int screen = display.mid(dot + 1).toInt(&ok);
  return ok && screen >= 0 ? screen : 0;
}

// The screen number of DISPLAY.
inline int screenNumber() { return screenNumber(qgetenv("DISPLAY")); }

}  // namespace X11Display
