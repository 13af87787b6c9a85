// The panel that asks which local file a tab opens: Qt's own file dialog, as
// the save panel is (save_panel.h), so that with Qt's Turkish
// catalogue installed it speaks Turkish whatever the desktop's language or
// platform theme. It starts in the user's home folder, says under its
// fields what the engine supports, and sets no file-type filter: any file
// can be chosen, and one that is not HTML goes to the renderer like any
// other.
#pragma once

#include <QString>

#include <functional>

#include "panels/file_panel_state.h"

class QFileDialog;
class QWidget;

namespace OpenPanel {

// Shows the panel with the keyboard, and returns it at once; it deletes
// itself when it closes. The panel stands on its own, attached to no window
// as a sheet and modal for none: the windows stay usable while it is open,
// and a click on one takes the keyboard there. Given the window that asks
// (`window`, or none),
// the panel belongs to it, so that it stays above that window (and goes
// with it), and carries that window's application-wide actions (a new
// window, quitting), so that their keys answer from the panel too. `chosen`
// runs with the chosen file's path when the user opens one, and not at all
// when they cancel. A private window's panel (`session`) remembers nothing
// of what it showed (file_panel_state.h).
QFileDialog* begin(std::function<void(const QString& path)> chosen, QWidget* window, SessionKind session);

}  // namespace OpenPanel
