// Where Qt's file dialogs (the save panel of the downloads, the open panel of
// the kit) start: in a given folder, or in the user's home folder. Qt's
// dialog looks for the home under QDir::homePath(), which decodes HOME as
// UTF-8; a home named in other bytes is then a folder that does not exist,
// and the dialog would open in the folder Kivo was started from. The home is
// taken from UserFolders instead, which reaches such a home too, through a
// descriptor held open for it ("/proc/self/fd/N"); the dialog's side bar and
// its "look in" list then name that folder as the user knows it
// (UserFolders::shownPath), not by the descriptor's number.
#pragma once

#include <QString>

class QFileDialog;

namespace FilePanelFolder {

// Shows `folder` in `dialog`, or the home folder when `folder` is empty or
// is no folder; the side bar's home entry leads to the same home. Call it
// once the dialog uses Qt's own widgets (DontUseNativeDialog).
void start(QFileDialog& dialog, const QString& folder = QString());

}  // namespace FilePanelFolder
