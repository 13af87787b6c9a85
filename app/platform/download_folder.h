// The desktop's download folder, as xdg-user-dirs keeps it: the line
// XDG_DOWNLOAD_DIR="..." of user-dirs.dirs in the configuration folder,
// whose value is "$HOME/..." or an absolute path; ~/Downloads when the file
// names none. Read in bytes, so that a home or a folder whose name is not
// UTF-8 is found too (Qt's own download location decodes $HOME first and
// then names a folder that does not exist).
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace DownloadFolder {

// The folder that the text of a user-dirs.dirs file names, with `home` in
// place of $HOME; nothing when no line names one or the value is not of
// the two forms.
std::optional<QByteArray> named(const QByteArray& userDirs, const QByteArray& home);

// The download folder of this process's user as a path for Qt's file
// classes (UserFolders::qtPath), when it exists and is a folder; empty
// otherwise, and when there is no home folder.
QString existing();

}  // namespace DownloadFolder
