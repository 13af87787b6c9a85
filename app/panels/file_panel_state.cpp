#include "panels/file_panel_state.h"

#include "panels/file_panel_dialog.h"

#include <QAction>
#include <QDataStream>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeView>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const QString kGroup = QStringLiteral("FileDialog");

// Points Qt's own settings, for every format and scope, into /dev/null,
// which is a device and never a folder: Qt's dialogs then read nothing
// there, and their writing stops at the folder it cannot make. Once, before
// the first panel; Kivo keeps no settings of its own through QSettings's
// default paths.
void keepQtFromItsFile() {
  static const bool done = [] {
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
      for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
        QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
      }
    }
    return true;
  }();
  (void)done;
}

// The last folder Qt keeps for the whole process, as a dialog saves it in its
// state; nothing when the state cannot be read.
std::optional<QUrl> qtLastFolder(const QFileDialog& dialog) {
  QByteArray state = dialog.saveState();
  QDataStream stream(&state, QIODevice::ReadOnly);
  stream.setVersion(QDataStream::Qt_5_0);
  qint32 magic = 0;
  qint32 version = 0;
  QByteArray splitter;
  QList<QUrl> places;
  QStringList history;
  QUrl last;
  stream >> magic >> version >> splitter >> places >> history >> last;
  if (stream.status() != QDataStream::Ok || version != 4) return std::nullopt;
  return last;
}

// While private windows' panels are open: the folder Qt's process-wide last
// folder is to hold again when one of them goes, as it was before the first
// of them came or as a normal window's panel left it since.
int g_privatePanels = 0;
std::optional<QUrl> g_lastFolderOutsidePrivate;

QSplitter* splitterOf(QFileDialog& dialog) {
  return dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
}

QHeaderView* headerOf(QFileDialog& dialog) {
  auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  return tree ? tree->header() : nullptr;
}

// What Qt's dialog would have restored from its file, but for the folder and
// the side bar's places, which the panels set themselves as they start.
void restore(QFileDialog& dialog, const FilePanelState::Shown& shown) {
  dialog.setViewMode(shown.viewMode == QLatin1String("Detail") ? QFileDialog::Detail : QFileDialog::List);
  if (QSplitter* splitter = splitterOf(dialog); splitter && splitter->count() == 2 && shown.sidebarWidth >= 0) {
    splitter->setSizes({shown.sidebarWidth, splitter->widget(1)->sizeHint().width()});
  }
  // The five most recent, as Qt keeps them.
  constexpr qsizetype kRecent = 5;
  dialog.setHistory(shown.history.mid(std::max<qsizetype>(0, shown.history.size() - kRecent)));
  if (QHeaderView* header = headerOf(dialog); header && header->restoreState(shown.treeViewHeader)) {
    // The header's menu ticks the columns shown, first one aside.
    const QList<QAction*> actions = header->actions();
    for (int column = 1; column < header->count() && column <= actions.size(); ++column) {
      actions.at(column - 1)->setChecked(!header->isSectionHidden(column));
    }
  }
}

// What `dialog` shows now, as Qt's dialog would write it as it went, but
// with its own last folder rather than the process's.
FilePanelState::Shown shownBy(QFileDialog& dialog) {
  FilePanelState::Shown shown;
  if (QSplitter* splitter = splitterOf(dialog); splitter && !splitter->sizes().isEmpty()) {
    shown.sidebarWidth = splitter->sizes().constFirst();
  }
  shown.shortcuts = QUrl::toStringList(dialog.sidebarUrls());
  if (QHeaderView* header = headerOf(dialog)) shown.treeViewHeader = header->saveState();
  shown.history = dialog.history();
  shown.lastVisited = dialog.directoryUrl();
  shown.viewMode = dialog.viewMode() == QFileDialog::Detail ? QStringLiteral("Detail") : QStringLiteral("List");
  return shown;
}

// The panel: Qt's dialog that gives what it showed to the memory (a normal
// window's) or puts Qt's process-wide last folder back (a private window's)
// once it has closed or, unclosed, goes.
class Panel final : public FilePanelDialog {
public:
  Panel(QWidget* parent, const QString& title, SessionKind session)
      : FilePanelDialog(parent, title), m_session(session) {
    if (m_session == SessionKind::Private) {
      // Read before anything of the panel's own moves it: made without a
      // folder, the dialog starts in the last folder and leaves it as it is.
      if (g_privatePanels++ == 0) g_lastFolderOutsidePrivate = qtLastFolder(*this);
    }
    setOption(QFileDialog::DontUseNativeDialog, true);
    if (m_session == SessionKind::Normal) {
      if (FilePanelMemory* memory = FilePanelMemory::current(); memory && memory->shown()) {
        restore(*this, *memory->shown());
      }
      // The panel's answer is read after it has closed: what it showed is
      // taken then, and nothing of it changes.
      connect(this, &QDialog::finished, this, [this] { keepShown(); });
    }
  }

  ~Panel() override {
    if (m_session == SessionKind::Normal) {
      keepShown();
      return;
    }
    // Only as it goes: until then the panel's answer may still be read
    // against the folder it shows.
    --g_privatePanels;
    if (g_lastFolderOutsidePrivate) setDirectory(g_lastFolderOutsidePrivate->toLocalFile());
    if (g_privatePanels == 0) g_lastFolderOutsidePrivate.reset();
  }

  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

private:
  void keepShown() {
    if (m_kept) return;
    m_kept = true;
    const FilePanelState::Shown shown = shownBy(*this);
    if (FilePanelMemory* memory = FilePanelMemory::current()) memory->keep(shown);
    // A private window's panel open meanwhile gives the process this folder
    // back, not an older one.
    if (g_privatePanels > 0) g_lastFolderOutsidePrivate = shown.lastVisited;
  }

  const SessionKind m_session;
  bool m_kept = false;
};

std::vector<FilePanelMemory*>& memories() {
  static std::vector<FilePanelMemory*> all;
  return all;
}

}  // namespace

namespace FilePanelState {

FilePanelDialog* makeDialog(QWidget* parent, const QString& title, SessionKind session) {
  keepQtFromItsFile();
  return new Panel(parent, title, session);
}

QString qtFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/QtProject.conf");
}

std::optional<Shown> read(const QString& file) {
  if (!QFileInfo::exists(file)) return std::nullopt;
  QSettings settings(file, QSettings::IniFormat);
  if (!settings.childGroups().contains(kGroup)) return std::nullopt;
  settings.beginGroup(kGroup);
  Shown shown;
  for (const QString& address : settings.value(QStringLiteral("history")).toStringList()) {
    const QUrl url(address);
    if (url.isLocalFile()) shown.history.append(url.toLocalFile());
  }
  shown.lastVisited = settings.value(QStringLiteral("lastVisited")).toUrl();
  shown.sidebarWidth = settings.value(QStringLiteral("sidebarWidth"), -1).toInt();
  shown.shortcuts = settings.value(QStringLiteral("shortcuts")).toStringList();
  shown.treeViewHeader = settings.value(QStringLiteral("treeViewHeader")).toByteArray();
  shown.viewMode = settings.value(QStringLiteral("viewMode")).toString();
  return shown;
}

void write(const QString& file, const Shown& shown) {
  QSettings settings(file, QSettings::IniFormat);
  settings.beginGroup(kGroup);
  settings.setValue(QStringLiteral("sidebarWidth"), shown.sidebarWidth);
  settings.setValue(QStringLiteral("shortcuts"), shown.shortcuts);
  settings.setValue(QStringLiteral("treeViewHeader"), shown.treeViewHeader);
  QStringList history;
  for (const QString& path : shown.history) history.append(QUrl::fromLocalFile(path).toString());
  settings.setValue(QStringLiteral("history"), history);
  settings.setValue(QStringLiteral("lastVisited"), shown.lastVisited.toString());
  settings.setValue(QStringLiteral("viewMode"), shown.viewMode);
  settings.setValue(QStringLiteral("qtVersion"), QStringLiteral(QT_VERSION_STR));
  settings.endGroup();
  settings.sync();
}

}  // namespace FilePanelState

FilePanelMemory::FilePanelMemory(const QString& file)
    : m_file(file), m_worker(this, [this](const std::optional<QString>&) { takeInRead(); }) {
  memories().push_back(this);
  // The read at the start; a panel that closes before it has run replaces
  // it, and what it would read is then older than what the memory holds.
  m_worker.save([file = m_file, readOnWorker = m_readOnWorker]() -> std::optional<QString> {
    std::optional<FilePanelState::Shown> shown = FilePanelState::read(file);
    const std::lock_guard lock(readOnWorker->mutex);
    readOnWorker->read = std::move(shown);
    return std::nullopt;
  });
}

FilePanelMemory::~FilePanelMemory() {
  std::erase(memories(), this);
}

FilePanelMemory* FilePanelMemory::current() {
  return memories().empty() ? nullptr : memories().back();
}

void FilePanelMemory::keep(const FilePanelState::Shown& shown) {
  if (m_closed) return;
  m_shown = shown;
  m_kept = true;
  m_worker.save([file = m_file, shown, before = m_beforeDisk]() -> std::optional<QString> {
    if (before) before();
    FilePanelState::write(file, shown);
    return std::nullopt;
  });
}

bool FilePanelMemory::finishBy(BackgroundWriter::Deadline deadline) {
  m_closed = true;
  return m_worker.finishBy(deadline);
}

void FilePanelMemory::finishWork() {
  m_worker.flush();
  takeInRead();
}

void FilePanelMemory::takeInRead() {
  std::optional<std::optional<FilePanelState::Shown>> read;
  {
    const std::lock_guard lock(m_readOnWorker->mutex);
    read = std::exchange(m_readOnWorker->read, std::nullopt);
  }
  // What a panel showed since is newer than the file.
  if (read && !m_kept) m_shown = std::move(*read);
}
