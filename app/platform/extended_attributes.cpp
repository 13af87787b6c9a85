/*
 * Wraps the Linux xattr calls: paths are turned into bytes by QFile::encodeName, the setters give
 * 0 or errno, and the reader gives the value or nothing.
 */
#include "platform/extended_attributes.h"

#include <sys/xattr.h>

#include <QFile>

#include <cerrno>

int setExtendedAttribute(const QString& path, const char* name, const QByteArray& value) {
  const QByteArray native = QFile::encodeName(path);
  // Flags 0 makes the attribute or replaces an existing one.
  if (::lsetxattr(native.constData(), name, value.constData(), static_cast<size_t>(value.size()), 0) == 0) return 0;
  return errno;
}

int setExtendedAttribute(int descriptor, const char* name, const QByteArray& value) {
  if (::fsetxattr(descriptor, name, value.constData(), static_cast<size_t>(value.size()), 0) == 0) return 0;
  return errno;
}

std::optional<QByteArray> extendedAttribute(const QString& path, const char* name) {
  const QByteArray native = QFile::encodeName(path);
  // Size 0 asks only for the length. The value may change before the second call, so the second
  // call's count is trusted: a value that grew fails with ERANGE and gives nothing.
  const ssize_t size = ::lgetxattr(native.constData(), name, nullptr, 0);
  if (size < 0) return std::nullopt;
  QByteArray value(static_cast<qsizetype>(size), '\0');
  const ssize_t read = ::lgetxattr(native.constData(), name, value.data(), static_cast<size_t>(value.size()));
  if (read < 0) return std::nullopt;
  value.truncate(static_cast<qsizetype>(read));
  return value;
}
