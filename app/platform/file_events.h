// What the system tells (inotify) of a few files that a program reads again
// when they change: a write once its writer has closed it (an editor that
// writes over the file in place, a line appended), and a file replaced,
// renamed over or removed and made again.
//
// A file is followed along its way: its own name, and where a symbolic link
// stands there, the name the link leads to, and so on through a chain of
// links up to the file at its end. The file at the end is watched itself,
// and every name on the way in its folder, so that the file replaced in its
// own folder (beside the file a link leads to, too) is seen, and so is a
// link on the way replaced by one that leads elsewhere, another folder
// included; the way is then followed anew. A folder on the way is watched
// as its path leads now: a link among the folders' own names that comes to
// lead elsewhere is followed once the list is handed again.
//
// A file counts as changed once it may hold something new: a write closed,
// or its way leading to another file than before (a file renamed in, one
// that came, the file gone); a file made under the name at the end of its
// way counts once its writer has closed it, so that what a writer has only
// begun is not read. A file that begins to be followed counts too, as it may
// have been written just before.
//
// One thread makes every call but wake(); calls on the files and folders may
// hold it as long as the file system does (a folder on a mount that hangs).
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class FileEvents {
public:
  // Opens the system's watch and a wake-up, both without a file yet.
  FileEvents();
  ~FileEvents();
  FileEvents(const FileEvents&) = delete;
  FileEvents& operator=(const FileEvents&) = delete;

  // False when the system refused the watch or the wake-up: nothing is told.
  bool isOpen() const;

  // Watches exactly `files` (absolute paths) from now on, following each
  // anew as it is now. Returns those that count as changed: a file newly
  // followed, or whose way now leads to another file.
  QSet<QString> watch(const QStringList& files);

  // Blocks until the system has something to tell, wake() is called or
  // `bound` has passed (none: no bound); true when there is something to
  // take().
  bool wait(std::chrono::milliseconds bound = std::chrono::milliseconds(-1));
  // Takes what the system has told since the last take, without waiting:
  // the files that count as changed. The files whose way changed are
  // followed anew first.
  QSet<QString> take();
  // Ends a wait(), or the next one; any thread.
  void wake() const;

  // The files whose way leads to a file now, watched itself: a write in it
  // from now on is told. A file missing at the end of its way is watched
  // only by the folders on the way, until it comes.
  QSet<QString> watchedFiles() const;

private:
  struct State;
  std::unique_ptr<State> m_state;
};
