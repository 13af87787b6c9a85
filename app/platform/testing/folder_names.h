// The names in a folder as the bytes the file system holds, for tests whose
// names are not UTF-8 (which Qt's own listings cannot give back). Test code
// only.
#pragma once

#include <QByteArray>
#include <QList>

#include <dirent.h>

inline QList<QByteArray> folderNames(const QByteArray& folder) {
  QList<QByteArray> names;
  DIR* listing = ::opendir(folder.constData());
  if (!listing) return names;
  while (const dirent* entry = ::readdir(listing)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..") names.append(name);
  }
  ::closedir(listing);
  return names;
}
