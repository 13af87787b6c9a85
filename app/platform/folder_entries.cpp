/*
 * Thin POSIX wrappers that create private folders, test for existence, unlink names and read or
 * set modification times. Most failures throw SystemError with the errno value and a message made
 * of an operation word and the path. removeFile() instead returns the errno value.
 */
#include "platform/folder_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <string>

#include "platform/file_failure_text.h"

namespace {

std::string describe(const char* operation, const QString& path) {
  return std::string(operation) + " " + path.toStdString();
}

}  // namespace

void createPrivateFolder(const QString& path) {
  QStringList missing;
  // Walks up from the cleaned path with stat(), prepending each missing level. For /a/b/c where
  // only /a exists, `missing` ends as [/a/b, /a/b/c], which is the order in which they must be
  // made.
  QString current = QDir::cleanPath(path);
  while (!current.isEmpty()) {
    struct stat info {};
    if (::stat(QFile::encodeName(current).constData(), &info) == 0) {
      // The nearest existing level must be a folder, otherwise nothing is created.
      if (!S_ISDIR(info.st_mode)) throw SystemError(ENOTDIR, describe("create folder", current));
      break;
    }
    // Any failure other than ENOENT stops the walk with an "examine" message, for example ENOTDIR
    // when a file stands on the way.
    if (errno != ENOENT) throw SystemError(errno, describe("examine", current));
    missing.prepend(current);
    const QString parent = QFileInfo(current).path();
    // At the root the parent equals the path, which ends the walk.
    if (parent == current) break;
    current = parent;
  }
  for (const QString& folder : missing) {
    const QByteArray native = QFile::encodeName(folder);
    // EEXIST is accepted, so a folder that appears between the stat and the mkdir is used as it is
    // and then set to 0700 below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
      throw SystemError(errno, describe("create folder", folder));
    }
    // The umask must not decide who may read what the folder holds.
    if (::chmod(native.constData(), 0700) != 0) throw SystemError(errno, describe("set permissions of", folder));
  }
}

bool pathExists(const QString& path) {
  struct stat info {};
  // stat follows symbolic links, so a dangling link reports false, and so does any other failure.
  return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

int removeFile(const QString& path) {
  // unlink removes a symbolic link itself, never its target, and a folder is refused with EISDIR.
  return ::unlink(QFile::encodeName(path).constData()) == 0 ? 0 : errno;
}

timespec modificationTime(const QString& path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
    throw SystemError(errno, "examine " + path.toStdString());
  }
  return status.st_mtim;
}

void setModificationTime(const QString& path, const timespec& time) {
  // UTIME_OMIT leaves the access time as it is. Flags 0 follow a symbolic link, so the link's
  // target gets the time.
  const timespec times[2] = {{0, UTIME_OMIT}, time};
  if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0) {
    throw SystemError(errno, "set the modification time of " + path.toStdString());
  }
}
