#include "panels/file_panel_dialog.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QChildEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QListView>
#include <QMessageBox>
#include <QShortcut>
#include <QTreeView>
#include <QUrl>

#include <utility>

#include "kit/window_focus.h"
#include "kit/window_front.h"
#include "panels/file_panel_look.h"

namespace {

// A name as Qt's dialog reads it when no file has it: "$NAME" stands for
// the value of the environment variable NAME.
QString expanded(const QString& file) {
  if (file.size() > 1 && file.startsWith(u'$'))
    return QString::fromLocal8Bit(qgetenv(file.mid(1).toLatin1().constData()));
  return file;
}

// Where the folder list of Qt's dialog keeps the address of an entry.
constexpr int kFolderUrlRole = Qt::UserRole + 1;

// What a quit calls a look for a picked folder that still runs. A private
// window's panel may have picked it: the folder is not named.
QString folderLookName() {
  return QStringLiteral("dosya panelinde seçilen klasörün aranması");
}

}  // namespace

FilePanelDialog::FilePanelDialog(QWidget* window, const QString& title) : QFileDialog(window, title) {
  // The keyboard comes back to the window as the panel or its question
  // hides.
  WindowFocus::follow();
  // A panel that has closed goes to no folder picked before.
  connect(this, &QDialog::finished, this, [this] { forgetPickedFolder(); });
}

FilePanelDialog::~FilePanelDialog() {
  forgetPickedFolder();
}

void FilePanelDialog::accept() {
  // The panel takes nothing while its question is up.
  if (m_question) return;
  const QStringList files = selectedFiles();
  if (!files.isEmpty() && acceptMode() == AcceptSave && fileMode() == AnyFile &&
      !testOption(DontConfirmOverwrite)) {
    const QFileInfo info(files.first());
    if (info.exists() && !info.isDir()) {
      ask(windowTitle(), QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()), true,
          [this] { acceptReplacing(); });
      return;
    }
  }
  if (acceptMode() == AcceptOpen && (fileMode() == ExistingFile || fileMode() == ExistingFiles)) {
    for (const QString& file : files) {
      if (QFileInfo::exists(file)) continue;
      const QFileInfo named(expanded(file));
      if (named.exists()) continue;
      ask(windowTitle(),
          QFileDialog::tr("%1\nFile not found.\nPlease verify the correct file name was given.").arg(named.fileName()),
          false, {});
      return;
    }
  }
  // Everything else (a folder entered, a name taken at once) is Qt's.
  QFileDialog::accept();
}

void FilePanelDialog::setVisible(bool visible) {
  if (visible) takeOverQuestions();
  QFileDialog::setVisible(visible);
}

bool FilePanelDialog::event(QEvent* event) {
  // A question Qt's dialog asks itself is made with the panel as its parent:
  // it is watched from then on, to be made the panel's before it shows.
  if (event->type() == QEvent::ChildAdded) {
    QObject* child = static_cast<QChildEvent*>(event)->child();
    if (child->isWidgetType()) child->installEventFilter(this);
  }
  return QFileDialog::event(event);
}

bool FilePanelDialog::eventFilter(QObject* watched, QEvent* event) {
  // The show event comes before the window is shown, while its modality can
  // still change.
  if (event->type() == QEvent::Show) {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box && box != m_question && box->windowModality() != Qt::WindowModal) {
      box->setWindowModality(Qt::WindowModal);
      FilePanelLook::frameQuestion(*box);
    }
  }
  return QFileDialog::eventFilter(watched, event);
}

void FilePanelDialog::takeOverQuestions() {
  if (m_questionsTakenOver || !testOption(DontUseNativeDialog)) return;
  m_questionsTakenOver = true;
  // The Delete key of the list (in either view) and the delete item of its
  // menu.
  const QList<QShortcut*> shortcuts = findChildren<QShortcut*>();
  for (QShortcut* shortcut : shortcuts) {
    if (shortcut->key() != QKeySequence(QKeySequence::Delete)) continue;
    disconnect(shortcut, &QShortcut::activated, this, nullptr);
    connect(shortcut, &QShortcut::activated, this, [this] { deleteSelected(); });
  }
  if (auto* item = findChild<QAction*>(QStringLiteral("qt_delete_action"))) {
    disconnect(item, &QAction::triggered, this, nullptr);
    connect(item, &QAction::triggered, this, [this] { deleteSelected(); });
  }
  // A folder picked in the folder list, a recent one included.
  if (auto* folders = findChild<QComboBox*>(QStringLiteral("lookInCombo"))) {
    disconnect(folders, &QComboBox::textActivated, this, nullptr);
    connect(folders, &QComboBox::textActivated, this, [this](const QString& text) { goToPickedFolder(text); });
  }
}

void FilePanelDialog::deleteSelected() {
  auto* files = findChild<QFileSystemModel*>();
  auto* list = findChild<QListView*>(QStringLiteral("listView"));
  if (m_question || !files || files->isReadOnly() || !list || !list->selectionModel()) return;
  m_toDelete.clear();
  for (const QModelIndex& row : list->selectionModel()->selectedRows()) {
    if (row == list->rootIndex()) continue;
    const QModelIndex item = proxyModel() ? proxyModel()->mapToSource(row.siblingAtColumn(0)) : row.siblingAtColumn(0);
    if (item.isValid()) m_toDelete.prepend(QPersistentModelIndex(item));
  }
  deleteNext();
}

void FilePanelDialog::deleteNext() {
  while (!m_toDelete.isEmpty()) {
    const QPersistentModelIndex item = m_toDelete.takeFirst();
    // An item that went while an earlier one was asked about is passed over.
    if (!item.isValid()) continue;
    const QString name = item.data(QFileSystemModel::FileNameRole).toString();
    const QFile::Permissions folder(item.parent().data(QFileSystemModel::FilePermissions).toInt());
    const auto stop = [this] { m_toDelete.clear(); };
    const auto sure = [this, item, name, stop] {
      ask(QFileDialog::tr("Delete"), QFileDialog::tr("Are you sure you want to delete '%1'?").arg(name), true,
          [this, item] {
            remove(item);
            deleteNext();
          },
          stop);
    };
    if (folder & QFile::WriteUser) {
      sure();
    } else {
      ask(QFileDialog::tr("Delete"),
          QFileDialog::tr("'%1' is write protected.\nDo you want to delete it anyway?").arg(name), true, sure, stop);
    }
    return;
  }
}

void FilePanelDialog::remove(const QPersistentModelIndex& item) {
  auto* files = findChild<QFileSystemModel*>();
  // Gone while the question was up.
  if (!files || !item.isValid()) return;
  const QFileInfo info = files->fileInfo(item);
  const bool folder = info.isDir() && !info.isSymLink();
  if (!files->remove(item) && folder) {
    m_toDelete.clear();
    ask(windowTitle(), QFileDialog::tr("Could not delete directory."), false, {});
  }
}

void FilePanelDialog::goToPickedFolder(const QString& text) {
  // A later pick replaces one still looked for.
  forgetPickedFolder();
  if (m_question) {
    nameListedFolder();
    return;
  }
  // The entry picked names its folder by address; a text typed there is a
  // path.
  QString path = text;
  if (auto* folders = findChild<QComboBox*>(QStringLiteral("lookInCombo"))) {
    const QModelIndex entry =
        folders->model()->index(folders->currentIndex(), folders->modelColumn(), folders->rootModelIndex());
    if (entry.isValid()) path = entry.data(kFolderUrlRole).toUrl().toLocalFile();
  }
  auto* files = findChild<QFileSystemModel*>();
  const bool computer = files && path == files->myComputer().toString();
  // The computer's top, which lies on no file system, is Qt's to show.
  if (path.isEmpty() || computer) {
    QMetaObject::invokeMethod(this, "_q_goToDirectory", Q_ARG(QString, text));
    return;
  }
  m_folderLook = std::make_unique<WorkerRead<std::optional<QString>>>();
  m_folderLook->start(
      this,
      [path, named = expanded(path), before = m_beforeFolderLook]() -> std::optional<QString> {
        if (before) before(path);
        if (QDir(path).exists()) return path;
        if (named != path && QDir(named).exists()) return named;
        return std::nullopt;
      },
      [this, path](std::optional<QString> found) { goToFoundFolder(path, found); });
}

void FilePanelDialog::goToFoundFolder(const QString& picked, const std::optional<QString>& found) {
  // A panel that has closed goes nowhere, and one that asks something now
  // stays where it is.
  if (!isVisible() || m_question) {
    nameListedFolder();
    return;
  }
  auto* files = findChild<QFileSystemModel*>();
  if (found && files) {
    const QString shown = files->rootPath();
    setDirectory(*found);
    // Unless the folder went in the meantime, and the list stays.
    if (files->rootPath() != shown || QDir::cleanPath(*found) == shown) return;
  }
  nameListedFolder();
  ask(windowTitle(),
      QFileDialog::tr("%1\nDirectory not found.\nPlease verify the correct directory name was given.").arg(picked),
      false, {});
}

void FilePanelDialog::forgetPickedFolder() {
  if (!m_folderLook) return;
  // Never waited for: it may look on a mount that no longer answers.
  m_folderLook->drop(folderLookName());
  m_folderLook.reset();
}

void FilePanelDialog::nameListedFolder() {
  auto* folders = findChild<QComboBox*>(QStringLiteral("lookInCombo"));
  auto* files = findChild<QFileSystemModel*>();
  if (!folders || !files) return;
  // The folder list names the folder shown by the address Qt gives it, the
  // computer's top by an address without a path.
  const QModelIndex shown = files->index(files->rootPath());
  const QUrl address = shown.isValid() ? QUrl::fromLocalFile(shown.data(QFileSystemModel::FilePathRole).toString())
                                       : QUrl(QStringLiteral("file:"));
  const int row = folders->findData(address, kFolderUrlRole);
  if (row >= 0) folders->setCurrentIndex(row);
}

void FilePanelDialog::sayWhyNotRenamed(const QString& name) {
  // Once the list has closed the field the name was typed in.
  QMetaObject::invokeMethod(this, [this, name] { sayWhyNotRenamedNow(name); }, Qt::QueuedConnection);
}

void FilePanelDialog::sayWhyNotRenamedNow(const QString& name) {
  if (m_question) return;
  QString why;
  if (name.contains(u'/')) {
    why = QStringLiteral("%1\nBir ad “/” içeremez; başka bir ad verin.").arg(name);
  } else if (!name.isEmpty() && QFileInfo::exists(directory().filePath(name))) {
    why = QStringLiteral("%1 bu klasörde zaten var.\nAd değiştirilmedi; başka bir ad verin.").arg(name);
  } else {
    why = QStringLiteral("%1\nAd değiştirilemedi; bu klasörde değişiklik yapılamıyor olabilir.").arg(name);
  }
  ask(windowTitle(), why, false, {});
}

void FilePanelDialog::ask(const QString& title, const QString& text, bool yesOrNo, std::function<void()> yes,
                          std::function<void()> no) {
  auto* question = new QMessageBox(QMessageBox::Warning, title, text,
                                   yesOrNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, this);
  question->setAttribute(Qt::WA_DeleteOnClose);
  if (yesOrNo) question->setDefaultButton(QMessageBox::No);
  FilePanelLook::frameQuestion(*question);
  m_question = question;
  connect(question, &QMessageBox::finished, this,
          [this, question, yes = std::move(yes), no = std::move(no)] {
            // Answered: the panel, and a question that follows, go on.
            if (m_question == question) m_question = nullptr;
            const QAbstractButton* yesButton = question->button(QMessageBox::Yes);
            const bool yesChosen = yesButton && question->clickedButton() == yesButton;
            if (yesChosen && yes) {
              yes();
            } else if (!yesChosen && no) {
              no();
            }
          });
  // Modal for the panel and its window only, and on top with the keyboard.
  question->open();
  KitWindows::bringToFront(*question);
}

void FilePanelDialog::acceptReplacing() {
  const bool confirms = !testOption(DontConfirmOverwrite);
  setOption(DontConfirmOverwrite, true);
  const QPointer<FilePanelDialog> self(this);
  QFileDialog::accept();
  if (self) setOption(DontConfirmOverwrite, !confirms);
}
