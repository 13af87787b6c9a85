#include "profile/file_panel_folder.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include "platform/user_folders.h"

namespace FilePanelFolder {

void start(QFileDialog& dialog, const QString& folder) {
  const QString home = UserFolders::home();
  // The side bar: the computer's root and the home, as Qt's own has them.
  QList<QUrl> places{QUrl(QStringLiteral("file:"))};
  if (!home.isEmpty()) places.append(QUrl::fromLocalFile(home));
  dialog.setSidebarUrls(places);
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
    dialog.setDirectory(folder);
  } else if (!home.isEmpty()) {
    dialog.setDirectory(home);
  }
}

}  // namespace FilePanelFolder
