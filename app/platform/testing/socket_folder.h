// A folder of a test's own for a local socket. A socket's whole path must
// fit in 108 bytes, which a long TMPDIR (a test run's own, inside another
// folder) may leave no room for, so the folder is made in /tmp, private to
// the user. Removed with all it holds at the end of its scope.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class SocketFolder {
public:
  SocketFolder() { EXPECT_TRUE(m_folder.isValid()) << m_folder.errorString().toStdString(); }
  QString path() const { return m_folder.path(); }
  QByteArray nativePath() const { return QFile::encodeName(m_folder.path()); }
  QString filePath(const QString& name) const { return m_folder.filePath(name); }

private:
  QTemporaryDir m_folder{QStringLiteral("/tmp/kivo-socket-XXXXXX")};
};
