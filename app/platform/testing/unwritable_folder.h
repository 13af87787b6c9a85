// A folder in which nothing can be created, renamed or removed for the
// length of a scope, even by the superuser, for tests of saves that fail:
// the file system's immutable flag where it can be set, otherwise (for a
// user other than the superuser) a folder without write permission. Test
// code only.
#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

class UnwritableFolder {
public:
  explicit UnwritableFolder(const QString& path) : m_path(QFile::encodeName(path)) {
    const int folder = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      int flags = 0;
      if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        m_immutable = ::ioctl(folder, FS_IOC_SETFLAGS, &flags) == 0;
      }
      ::close(folder);
    }
    if (!m_immutable && ::geteuid() != 0) m_readOnly = ::chmod(m_path.constData(), 0555) == 0;
  }
  ~UnwritableFolder() {
    if (m_immutable) {
      const int folder = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      int flags = 0;
      if (folder >= 0 && ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        (void)::ioctl(folder, FS_IOC_SETFLAGS, &flags);
      }
      if (folder >= 0) ::close(folder);
    }
    if (m_readOnly) (void)::chmod(m_path.constData(), 0700);
  }
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;

  // False when neither way is open to this process on this file system.
  bool holds() const { return m_immutable || m_readOnly; }

private:
  QByteArray m_path;
  bool m_immutable = false;
  bool m_readOnly = false;
};
