#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <string>

#include "platform/file_failure_text.h"
#include "platform/file_mode.h"
#include "platform/file_rename.h"
#include "platform/folder_entries.h"
#include "platform/user_folders.h"

namespace {

std::string describe(const char* operation, const QString& path) {
  return std::string(operation) + " " + path.toStdString();
}

// Removes a file left by a failed step, keeping errno for the report.
void removeLeftover(const QString& path) {
  const int saved = errno;
  removeFile(path);
  errno = saved;
}

// The name of a temporary file for the file `name`: ".<name>.<hex>.tmp".
QString temporaryName(const QString& name, quint64 number) {
  return QStringLiteral(".") + name + QLatin1Char('.') + QString::number(number, 16) + QStringLiteral(".tmp");
}

// Writes the bytes into a new temporary file beside the target and flushes
// them; returns its path. The file is private unless `mode` gives the
// permissions it is to have. Errors name the target.
QString writeTemporary(const QByteArray& bytes, const QString& folder, const QString& name,
                       std::optional<mode_t> mode) {
  const QString target = folder + QLatin1Char('/') + name;
  for (int attempt = 0;; ++attempt) {
    const QString path = folder + QLatin1Char('/') + temporaryName(name, QRandomGenerator::system()->generate64());
    FileDescriptor file = createPrivateFile(path);
    if (!file.isOpen()) {
      if (errno == EEXIST && attempt < 8) continue;
      throw SystemError(errno, describe("write", target));
    }
    // A failed step removes the temporary file, so that nothing is left.
    const auto check = [&](int code, const char* step) {
      if (code == 0) return;
      removeLeftover(path);
      throw SystemError(code, describe(step, target));
    };
    if (mode) check(changeFileMode(file.get(), *mode), "set permissions of");
    check(file.writeAll(bytes), "write");
    check(file.sync(), "flush");
    // Closing can report a write error that surfaced only now.
    check(file.close(), "write");
    return path;
  }
}

// Flushes the folder, so that the rename itself survives a power loss.
void flushFolder(const QString& folder) {
  FileDescriptor directory = FileDescriptor::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!directory.isOpen()) throw SystemError(errno, describe("open folder", folder));
  // Some file systems cannot flush a folder and say so with EINVAL; the
  // rename is then as safe as they make it.
  if (const int code = directory.sync(); code != 0 && code != EINVAL) {
    throw SystemError(code, describe("flush folder", folder));
  }
}

// The folder part of `path`, taken as written: ".." and links in it are left
// for the kernel to resolve.
QString folderOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QStringLiteral(".");
  if (slash == 0) return QStringLiteral("/");
  return path.left(slash);
}

// The folder part of `native`, as folderOf() takes it.
QByteArray nativeFolderOf(const QByteArray& native) {
  const qsizetype slash = native.lastIndexOf('/');
  if (slash < 0) return ".";
  if (slash == 0) return "/";
  return native.left(slash);
}

// The path by which Qt's file classes reach `native`, an absolute path whose
// folders exist or not: its text when that turns back into its bytes,
// otherwise a path through a descriptor of the folder whose name Qt cannot
// carry (UserFolders::existingQtPath). A file whose own name Qt cannot carry
// cannot be named so: EILSEQ. `path` names the file in the error.
QString reachableFile(const QByteArray& native, const QString& path) {
  if (QFile::encodeName(QFile::decodeName(native)) == native) return QFile::decodeName(native);
  const QByteArray name = native.mid(native.lastIndexOf('/') + 1);
  if (QFile::encodeName(QFile::decodeName(name)) != name) throw SystemError(EILSEQ, describe("follow link", path));
  const QByteArray folder = nativeFolderOf(native);
  int code = 0;
  const QString reached = UserFolders::existingQtPath(folder, &code);
  if (reached.isEmpty()) throw SystemError(code, describe("follow link", path));
  return reached + QLatin1Char('/') + QFile::decodeName(name);
}

// The file that `path` names once the symbolic links in its last part have
// been followed: `path` itself unless it is a link. A link's target need not
// exist; a chain of more than 40 links throws ELOOP, as the kernel would. A
// link's target is taken as its bytes, which need not be UTF-8.
QString followLinks(const QString& path) {
  constexpr int kMaximumLinks = 40;
  QByteArray current = QFile::encodeName(path);
  for (int hop = 0; hop <= kMaximumLinks; ++hop) {
    struct stat info {};
    if (::lstat(current.constData(), &info) != 0) {
      // Nothing there yet: the file is made at this name.
      if (errno == ENOENT) return hop == 0 ? path : reachableFile(current, path);
      throw SystemError(errno, describe("examine", UserFolders::shownName(current)));
    }
    if (!S_ISLNK(info.st_mode)) return hop == 0 ? path : reachableFile(current, path);
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(current.constData(), buffer, sizeof buffer);
    const QString shown = UserFolders::shownName(current);
    if (length < 0) throw SystemError(errno, describe("read link", shown));
    if (static_cast<std::size_t>(length) >= sizeof buffer) throw SystemError(ENAMETOOLONG, describe("read link", shown));
    const QByteArray target(buffer, static_cast<qsizetype>(length));
    current = target.startsWith('/') ? target : nativeFolderOf(current) + '/' + target;
  }
  throw SystemError(ELOOP, describe("examine", path));
}

}  // namespace

FileDescriptor createPrivateFile(const QString& path) {
  FileDescriptor file = FileDescriptor::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (!file.isOpen()) return file;
  // The umask may have taken the owner's own rights away. A file system
  // without modes gives the file what it gives every file.
  if (const int code = changeFileMode(file.get(), 0600); code != 0) {
    file.reset();
    removeLeftover(path);
    errno = code;
    return FileDescriptor();
  }
  return file;
}

QString replacedFile(const QString& path) {
  return followLinks(path.startsWith(QLatin1Char('/')) ? path : QFileInfo(path).absoluteFilePath());
}

void replaceFileAtomically(const QString& path, const QByteArray& bytes) {
  // A link in the file's place stays: the file it leads to is replaced, in
  // that file's own folder, so that the rename stays within one file system.
  const QString absolute = path.startsWith(QLatin1Char('/')) ? path : QFileInfo(path).absoluteFilePath();
  const QString target = followLinks(absolute);
  const QString folder = folderOf(target);
  // A file kept elsewhere is the user's own, with the permissions the user
  // gave it; the replacement keeps them instead of making it private.
  std::optional<mode_t> mode;
  if (target != absolute) {
    struct stat info {};
    if (::stat(QFile::encodeName(target).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
      mode = info.st_mode & 07777;
    }
  }
  // 1. Write and flush a temporary file.
  const QString name = target.mid(target.lastIndexOf(QLatin1Char('/')) + 1);
  const QString temporary = writeTemporary(bytes, folder, name, mode);
  // 2. Replace the file in one step.
  if (const int code = renameFile(temporary, target); code != 0) {
    removeLeftover(temporary);
    throw SystemError(code, describe("replace", path));
  }
  // 3. Flush the folder.
  flushFolder(folder);
}

bool isTemporaryNameOf(const QString& candidate, const QString& name) {
  const QString prefix = QStringLiteral(".") + name + QLatin1Char('.');
  const QString suffix = QStringLiteral(".tmp");
  if (!candidate.startsWith(prefix) || !candidate.endsWith(suffix)) return false;
  const QStringView number = QStringView(candidate).mid(prefix.size(), candidate.size() - prefix.size() - suffix.size());
  // A 64-bit number in lowercase hexadecimal, as temporaryName() writes it.
  if (number.isEmpty() || number.size() > 16 || (number.size() > 1 && number.front() == u'0')) return false;
  return std::all_of(number.begin(), number.end(),
                     [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

QStringList leftoverTemporaries(const QString& path) {
  const QFileInfo info(path);
  const QString folder = info.absolutePath();
  const QString name = info.fileName();
  QStringList found;
  const QStringList candidates = QDir(folder).entryList({QStringLiteral(".") + name + QStringLiteral(".*.tmp")},
                                                       QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& candidate : candidates) {
    if (!isTemporaryNameOf(candidate, name)) continue;
    const QString leftover = folder + QLatin1Char('/') + candidate;
    // Only a regular file is one of them: a link with such a name is not.
    struct stat entry {};
    if (::lstat(QFile::encodeName(leftover).constData(), &entry) != 0 || !S_ISREG(entry.st_mode)) continue;
    found.append(leftover);
  }
  return found;
}

void removeLeftoverTemporaries(const QString& path) {
  for (const QString& leftover : leftoverTemporaries(path)) removeFile(leftover);
}
