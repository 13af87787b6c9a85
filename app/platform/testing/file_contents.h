// Looking at files and folders in tests: what a file holds, what a folder
// lists, and a file's time moved as a copy or another file system leaves
// it. Test code only.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace TestFiles {

// The bytes of the file at `path`; empty when it cannot be read.
inline QByteArray contents(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Writes `bytes` as the whole file at `path`.
inline void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// Every name in `folder`, hidden ones too, sorted.
inline QStringList namesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Moves the time of the last change of the file at `path` by `seconds`: an
// hour back, as a copy that keeps its time has it, or a few seconds on, as
// FAT stamps a rename.
inline void moveTimeBy(const QString& path, int seconds) {
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  timespec times[2] = {info.st_atim, info.st_mtim};
  times[1].tv_sec += seconds;
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

}  // namespace TestFiles
