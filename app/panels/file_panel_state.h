// What the file panels remember between panels and between runs, and what a
// private window's panels remember nowhere.
//
// Qt's own dialog reads its settings file (QtProject.conf in the desktop's
// configuration folder, which every program of Qt's shares) when it is made
// and writes it, with a flush to the disk, when it is destroyed: both on the
// main thread, and for every panel alike. Every panel is therefore made with
// Qt's settings pointed at a place that can never be read or written (a
// folder inside /dev/null, a device), so that Qt's own reading and writing
// find nothing and leave nothing. What a normal window's panel showed (its
// recent folders, its last folder, the side bar, the view and the list's
// column widths) is kept by the window set's FilePanelMemory instead, which
// reads that same file once on a worker when it is made and writes it there,
// in Qt's own group and keys, so that the next panel and other programs of
// Qt's find it as before. A private window's panel starts from nothing of it
// and adds nothing to it, and leaves the last folder Qt keeps for the whole
// process (where a dialog made without a folder starts) as it found it.
// Main thread, unless said otherwise.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "profile/background_writer.h"
#include "profile/session_kind.h"

class FilePanelDialog;
class QFileDialog;
class QWidget;

namespace FilePanelState {

// What a panel showed when it closed, as Qt keeps it in its group
// "FileDialog".
struct Shown {
  QStringList history;        // the recent folders, as local paths
  QUrl lastVisited;           // the folder it showed last
  int sidebarWidth = -1;      // the side bar's width; -1: none kept
  QStringList shortcuts;      // the side bar's places, as URLs
  QByteArray treeViewHeader;  // the list's columns (QHeaderView::saveState)
  QString viewMode;           // "Detail" or "List"
  bool operator==(const Shown&) const = default;
};

// Makes Qt's own dialog (DontUseNativeDialog) with `parent` and `title`, to
// be shown as a panel of `session`'s window; it must be deleted (or delete
// itself on close) like any dialog. A normal window's panel starts with what
// the current memory holds, and when it closes (or goes unclosed) the memory
// keeps what it showed; a private window's remembers nothing.
FilePanelDialog* makeDialog(QWidget* parent, const QString& title, SessionKind session);

// The file in which Qt keeps its panels' state for this user: QtProject.conf
// in the desktop's configuration folder (XDG_CONFIG_HOME, else ~/.config).
// Touches no disk.
QString qtFile();

// Reads and writes the group "FileDialog" of `file` (any thread; these touch
// the disk). Reading a file that has no such group gives nothing; writing
// leaves the file's other groups and keys as they are.
std::optional<Shown> read(const QString& file);
void write(const QString& file, const Shown& shown);

}  // namespace FilePanelState

// What the normal windows' panels showed last, kept in `file`: read there on
// a worker when the memory is made, and written there on the same worker
// each time a normal window's panel closes. The panels made while memories
// exist use the one made last. A panel made before the main thread has taken
// in the first read starts without it, as it would on a first run.
class FilePanelMemory : public QObject {
public:
  explicit FilePanelMemory(const QString& file = FilePanelState::qtFile());
  // Waits for the read and the writes asked for, unless finishBy() gave up on
  // them: they then end by themselves, counted as given-up work.
  ~FilePanelMemory() override;

  FilePanelMemory(const FilePanelMemory&) = delete;
  FilePanelMemory& operator=(const FilePanelMemory&) = delete;

  // The memory the panels use now, or null.
  static FilePanelMemory* current();

  const QString& file() const { return m_file; }
  // What the next normal window's panel starts with.
  const std::optional<FilePanelState::Shown>& shown() const { return m_shown; }
  // Remembers what a normal window's panel showed as it closed, and writes
  // it on the worker. Ignored once the quit has finished the memory.
  void keep(const FilePanelState::Shown& shown);

  // For the quit: waits for the writes asked for until `deadline` at most;
  // false when one still ran then. Nothing is written after it.
  bool finishBy(BackgroundWriter::Deadline deadline);

  // Tests only: waits until the read and the writes asked for so far are
  // made, and takes in the read.
  void finishWork();
  // Tests only: runs on the worker before each read and write asked for
  // from now on touches the file.
  void setBeforeDisk(std::function<void()> hook) { m_beforeDisk = std::move(hook); }

private:
  // What the worker read, waiting for the main thread to take it in.
  struct ReadOnWorker {
    std::mutex mutex;
    std::optional<std::optional<FilePanelState::Shown>> read;
  };

  // Takes in what the worker read, unless a panel has closed since.
  void takeInRead();

  const QString m_file;
  std::optional<FilePanelState::Shown> m_shown;
  bool m_kept = false;    // a panel has closed since the memory was made
  bool m_closed = false;  // the quit has finished the memory
  std::function<void()> m_beforeDisk;
  std::shared_ptr<ReadOnWorker> m_readOnWorker = std::make_shared<ReadOnWorker>();
  // Last, so that it goes first: its end waits for the worker, which may
  // still write what it read.
  BackgroundWriter m_worker;
};
