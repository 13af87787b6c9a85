// Tells when files were written, also where a watch of their folder for
// names that come and go sees nothing: an editor that writes over the file
// in place, a line appended, and the file that a symbolic link in a file's
// place leads to (through a chain of links too), written over or replaced
// in its own folder. A write counts once its writer has closed it, so that a
// save made in several writes is read whole, not half written; a file
// replaced counts as soon as the new one is in place (renamed over it), or
// once the writer of the file made in its place has closed it, and so does a
// file the watch begins to follow, which may have been written just before.
// What counts is the platform's (FileEvents).
//
// The watch runs on a thread of its own (OwnedWork), which makes every call
// on the files and their folders: the main thread only hands it the list of
// files and takes what it found through the event loop, so a folder on a
// mount that hangs never holds the window. A file or a folder that does not
// exist yet is watched once it comes in a folder on its way that exists, or
// once the list is handed again.
//
// Lives on the main thread. Its end lets the thread go; the thread ends at
// once then, unless the file system holds it, and a quit waits for it with
// the rest of the work let go.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/owned_work.h"

class FileWriteWatch {
public:
  // Called on the main thread with a file of the list that was written or
  // replaced.
  using Changed = std::function<void(const QString& file)>;

  // A watch of no file yet; `name` names its thread for a quit that gives up
  // on it.
  FileWriteWatch(const QString& name, Changed changed);
  ~FileWriteWatch();
  FileWriteWatch(const FileWriteWatch&) = delete;
  FileWriteWatch& operator=(const FileWriteWatch&) = delete;

  // Watches exactly `files` (absolute paths) from now on, looking again at
  // each of them and at its folder, for a file or folder that has come or
  // been replaced since.
  void watch(const QStringList& files);
  // True when the last look found the file `file` leads to, to watch: a
  // write made in it after that reaches changed(). Nothing is watched before
  // the first look has ended.
  bool watches(const QString& file) const { return m_watched.contains(file); }

  // What the main thread and the watch's thread share.
  struct Shared;

private:
  std::shared_ptr<Shared> m_shared;
  // What the thread calls through the event loop; gone with the watch.
  std::shared_ptr<Changed> m_changed;
  std::shared_ptr<std::function<void(QSet<QString>)>> m_looked;
  QSet<QString> m_watched;
  OwnedWork m_thread;
};
