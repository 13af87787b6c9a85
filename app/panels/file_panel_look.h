// How Kivo's two file panels look beyond their palette (which KitStyle
// gives every file panel and the windows it opens): the application's font
// (KitStyle::filePanelFont), the columns of their file list wide enough
// that sizes, common types and dates read whole at the panel's default size,
// with the name taking the rest and sharing what a wider panel gains with the
// type, an edge of their own where no window
// manager frames them (plain X), so that they stand apart from the window
// under them, and on every control that the keyboard reaches with Tab a
// sign that it has the keyboard; the questions a panel asks
// (FilePanelDialog) there carry an edge and their title, which no window
// manager draws for them. Main thread.
#pragma once

#include <QString>

#include <optional>

class QFileDialog;
class QMessageBox;

namespace FilePanelLook {

// Gives `dialog` this look for as long as it lives. Call it once the dialog
// uses Qt's own widgets (DontUseNativeDialog), before it is shown; the
// columns are sized and the edge is decided each time it is shown, and the
// columns follow the list's width as the panel is resized. The controls
// whose own look shows no focus, or too little to find it by, show it as
// the application's own do, in the panel's accent (its palette's
// highlight): the side bar's places and the file list, empty or not, the
// outline of the text fields while they have the keyboard, and the
// buttons the ring of the application's buttons when the keyboard brings
// them the focus.
void apply(QFileDialog& dialog);

// Gives a question a panel asks, before it is shown, an edge and its title
// above its text where no window manager frames it (plain X), so that it
// stands apart from the panel under it and says what it belongs to.
void frameQuestion(QMessageBox& question);

// Whether a panel draws an edge of its own on the platform
// `platformName`: on X11 where no window manager runs (`managerRuns`), since
// nothing else frames it there.
bool hasOwnEdge(const QString& platformName, std::optional<bool> managerRuns);

}  // namespace FilePanelLook
