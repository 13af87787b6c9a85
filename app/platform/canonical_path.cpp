/*
 * Gives one spelling of a path: realpath resolves links, and when it fails the path is only
 * cleaned of dot segments and repeated slashes, without touching the file system.
 */
#include "platform/canonical_path.h"

#include <limits.h>
#include <stdlib.h>

#include <QDir>
#include <QList>

QString canonicalPath(const QString& path) {
  const QString standardised = QDir::cleanPath(path);
  char resolved[PATH_MAX];
  if (::realpath(standardised.toLocal8Bit().constData(), resolved) == nullptr) return standardised;
  return QString::fromLocal8Bit(resolved);
}

QByteArray canonicalNativePath(const QByteArray& native) {
  if (char* resolved = ::realpath(native.constData(), nullptr)) {
    QByteArray path(resolved);
    ::free(resolved);
    return path;
  }
  // Without dot segments and repeated slashes, as QDir::cleanPath gives them.
  QList<QByteArray> kept;
  for (const QByteArray& name : native.split('/')) {
    if (name.isEmpty() || name == ".") continue;
    if (name == "..") {
      // ".." cancels the last kept name; at the start of a relative path it stays, as in "../a",
      // and above the root of an absolute path it is dropped.
      if (!kept.isEmpty() && kept.last() != "..") {
        kept.removeLast();
        continue;
      }
      if (native.startsWith('/')) continue;
    }
    kept.append(name);
  }
  const QByteArray joined = kept.join('/');
  if (native.startsWith('/')) return '/' + joined;
  // A relative path that cancels out, such as "a/..", becomes ".".
  return joined.isEmpty() ? QByteArray(".") : joined;
}
