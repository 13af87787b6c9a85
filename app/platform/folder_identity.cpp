#include "platform/folder_identity.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QFile>
#include <QList>

#include <cerrno>

#include "platform/file_descriptor.h"
#include "platform/file_failure_text.h"

namespace {

constexpr quint64 kFat = 0x4d44;            // MSDOS_SUPER_MAGIC
constexpr quint64 kExFat = 0x2011BAB0;      // EXFAT_SUPER_MAGIC
constexpr quint64 kFuse = 0x65735546;       // FUSE_SUPER_MAGIC

std::optional<FolderIdentity> identityOf(int descriptor) {
  struct stat info {};
  struct statfs system {};
  if (::fstat(descriptor, &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  if (::fstatfs(descriptor, &system) != 0) return std::nullopt;
  FolderIdentity identity;
  identity.device = static_cast<quint64>(info.st_dev);
  identity.inode = static_cast<quint64>(info.st_ino);
  identity.fileSystem = static_cast<quint64>(static_cast<unsigned long>(system.f_type)) & 0xffffffffu;
  return identity;
}

// The folder at the absolute `path`, each name on the way opened without
// following a symbolic link; an empty descriptor (errno set) when a name is
// missing, a link or not a folder.
FileDescriptor openWithoutLinks(const QByteArray& path) {
  if (!path.startsWith('/')) {
    errno = EINVAL;
    return {};
  }
  FileDescriptor folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.isOpen()) return {};
  const QList<QByteArray> names = path.split('/');
  for (const QByteArray& name : names) {
    if (name.isEmpty() || name == ".") continue;
    if (name == "..") {
      errno = EINVAL;
      return {};
    }
    const int next = ::openat(folder.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return {};
    folder.reset(next);
  }
  return folder;
}

}  // namespace

QByteArray FolderIdentity::text() const {
  return QByteArray::number(device) + ' ' + QByteArray::number(inode) + ' ' + QByteArray::number(fileSystem);
}

std::optional<FolderIdentity> FolderIdentity::fromText(const QByteArray& text) {
  const QList<QByteArray> parts = text.split(' ');
  if (parts.size() != 3) return std::nullopt;
  FolderIdentity identity;
  quint64* const fields[] = {&identity.device, &identity.inode, &identity.fileSystem};
  for (int i = 0; i < 3; ++i) {
    const QByteArray& part = parts.at(i);
    if (part.isEmpty() || part.size() > 20) return std::nullopt;
    for (const char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    bool ok = false;
    *fields[i] = part.toULongLong(&ok);
    if (!ok) return std::nullopt;
  }
  return identity;
}

FolderIdentity::Match FolderIdentity::match(const FolderIdentity& now) const {
  if (fileSystem != now.fileSystem) return Match::Other;
  // A new device at each mount: no number survives a remount.
  if (fileSystem == kFuse) return Match::Perhaps;
  // Inode numbers given out anew at each mount; the device is the stick's
  // where it is plugged in again.
  if (fileSystem == kFat || fileSystem == kExFat) return device == now.device ? Match::Same : Match::Perhaps;
  return device == now.device && inode == now.inode ? Match::Same : Match::Other;
}

ResolvedFolder resolveFolder(const QString& folder) {
  const auto failed = [&](int code) { return SystemError(code, "resolve " + folder.toStdString()); };
  const FileDescriptor held =
      FileDescriptor::open(folder.isEmpty() ? QStringLiteral("/") : folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!held.isOpen()) throw failed(errno);
  errno = ENOTDIR;
  const std::optional<FolderIdentity> identity = identityOf(held.get());
  if (!identity) throw failed(errno);
  // The path of the folder held open, so that path and identity name one
  // folder even when a link on the way changes meanwhile.
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(held.get());
  char* resolved = ::realpath(self.constData(), nullptr);
  if (!resolved) throw failed(errno);
  ResolvedFolder result{QByteArray(resolved), *identity};
  ::free(resolved);
  if (!result.path.startsWith('/')) throw failed(ENOENT);
  return result;
}

NameRemoval removeNameInFolder(const QByteArray& path, const std::optional<FolderIdentity>& identity,
                               const QByteArray& name) {
  if (name.isEmpty() || name.contains('/') || name == "." || name == "..") return NameRemoval::Failed;
  const FileDescriptor folder = openWithoutLinks(path);
  if (!folder.isOpen()) return NameRemoval::OtherFolder;
  const std::optional<FolderIdentity> now = identityOf(folder.get());
  if (!now) return NameRemoval::OtherFolder;
  const FolderIdentity::Match match = identity ? identity->match(*now) : FolderIdentity::Match::Same;
  if (match == FolderIdentity::Match::Other) return NameRemoval::OtherFolder;
  if (::unlinkat(folder.get(), name.constData(), 0) == 0) return NameRemoval::Removed;
  if (errno != ENOENT) return NameRemoval::Failed;
  return match == FolderIdentity::Match::Same ? NameRemoval::Absent : NameRemoval::OtherFolder;
}
