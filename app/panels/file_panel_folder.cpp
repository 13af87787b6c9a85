#include "panels/file_panel_folder.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QUrl>

#include "platform/user_folders.h"

namespace {

// Sets `role` of `index` to `text` unless it holds it already, so that the
// change it signals ends the round.
void setText(QAbstractItemModel& model, const QModelIndex& index, int role, const QString& text) {
  if (index.data(role).toString() != text) model.setData(index, text, role);
}

// Qt's dialog names the places of its side bar by what its file model
// knows of them, and a folder held open for its name it knows only as
// "/proc/self/fd/N": the entry would read "N" and its tooltip that path.
// Each entry through such a folder is named as the user knows it instead,
// whenever the dialog names it anew.
void nameSidebarPlaces(QFileDialog& dialog) {
  auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
  QAbstractItemModel* model = sidebar ? sidebar->model() : nullptr;
  if (!model) return;
  const auto rename = [&dialog, model] {
    // The side bar's rows are its places, in order.
    const QList<QUrl> places = dialog.sidebarUrls();
    for (int row = 0; row < model->rowCount() && row < places.size(); ++row) {
      const QString path = places.at(row).toLocalFile();
      const QString shown = UserFolders::shownPath(path);
      if (path.isEmpty() || shown == path) continue;
      const QModelIndex index = model->index(row, 0);
      setText(*model, index, Qt::DisplayRole, shown.mid(shown.lastIndexOf(QLatin1Char('/')) + 1));
      setText(*model, index, Qt::ToolTipRole, shown);
    }
  };
  QObject::connect(model, &QAbstractItemModel::dataChanged, sidebar, rename);
  QObject::connect(model, &QAbstractItemModel::rowsInserted, sidebar, rename);
  rename();
}

// The "look in" list names the folder shown and the folders above it by
// their paths: one through a held folder is named by the folder's own path.
void nameLookInPaths(QFileDialog& dialog) {
  auto* lookIn = dialog.findChild<QComboBox*>(QStringLiteral("lookInCombo"));
  QAbstractItemModel* model = lookIn ? lookIn->model() : nullptr;
  if (!model) return;
  const auto rename = [model] {
    for (int row = 0; row < model->rowCount(); ++row) {
      const QModelIndex index = model->index(row, 0);
      setText(*model, index, Qt::DisplayRole, UserFolders::shownPath(index.data(Qt::DisplayRole).toString()));
    }
  };
  QObject::connect(model, &QAbstractItemModel::dataChanged, lookIn, rename);
  QObject::connect(model, &QAbstractItemModel::rowsInserted, lookIn, rename);
  // The dialog may show such a folder already: the last one any file dialog
  // showed.
  rename();
}

}  // namespace

namespace FilePanelFolder {

void start(QFileDialog& dialog, const QString& folder) {
  nameSidebarPlaces(dialog);
  nameLookInPaths(dialog);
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
