// The scroll area a developer tools pane shows its rows in: no frame, no Tab
// stop (it would show nothing; its rows and texts are what the keyboard
// reaches), a content widget that follows its width, the pane's own
// background through the viewport and the kit's overlay scroll bars in the
// theme's colours. Main thread.
#pragma once

#include <memory>

#include "kit/kit_theme.h"

class QScrollArea;
class QWidget;

namespace DevToolsScrollArea {

// Whether the rows may be wider than the pane and scroll sideways.
enum class Sideways { Never, AsNeeded };

// A new scroll area in `parent`, not yet in a layout and without content.
QScrollArea* make(std::shared_ptr<KitTheme> theme, Sideways sideways, QWidget* parent);

}  // namespace DevToolsScrollArea
