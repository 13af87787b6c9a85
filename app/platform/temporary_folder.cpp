#include "platform/temporary_folder.h"

#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>

#include "platform/file_failure_text.h"

TemporaryFolder::TemporaryFolder(const QString& prefix) {
  const QString name = prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  m_path = QDir::tempPath() + QLatin1Char('/') + name;
  const QByteArray native = m_path.toLocal8Bit();
  // mkdir fails on an existing name, so another process cannot hand us its
  // folder; the mode keeps the contents private from the start.
  if (::mkdir(native.constData(), 0700) != 0) throw SystemError(errno, "create folder " + m_path.toStdString());
}

TemporaryFolder::~TemporaryFolder() {
  // By the names' bytes: Qt's own removal cannot name an entry whose name is
  // not UTF-8, and would leave it and its folders behind.
  const auto removeEntry = [](const char* path, const struct stat*, int, struct FTW*) {
    (void)::remove(path);
    return 0;
  };
  (void)::nftw(QFile::encodeName(m_path).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}
