#include "profile/file_reveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <exception>

#include "base/error_line.h"
#include "loading/engine_bridge.h"
#include "platform/child_process.h"

namespace FileReveal {

bool openFolder(const QUrl& file, const QString& opener) {
  // A missing program is found out here: the launcher starts a shell that
  // puts the program in the background and ends, and so never reports one.
  const QString program = QStandardPaths::findExecutable(opener);
  if (program.isEmpty()) {
    ErrorLine::write(QStringLiteral("the folder could not be opened: no program %1 can be executed").arg(opener));
    return false;
  }
  // The folder's bytes, which need not be UTF-8.
  const QByteArray path = EngineBridge::localFilePath(file);
  const qsizetype slash = path.lastIndexOf('/');
  const QByteArray folder = slash <= 0 ? QByteArray("/") : path.left(slash);
  try {
    ChildProcess::startDetached(QFile::encodeName(program).toStdString(), {folder.toStdString()});
  } catch (const std::exception& error) {
    // The page says that the folder could not be shown; a developer sees
    // why.
    ErrorLine::write(QStringLiteral("the folder could not be opened: ") + QString::fromUtf8(error.what()));
    return false;
  }
  return true;
}

void showInFileManager(const QUrl& file, std::function<void()> notShown) {
  showInFileManagerOn(QDBusConnection::sessionBus(), file, std::move(notShown));
}

void showInFileManagerOn(const QDBusConnection& bus, const QUrl& file, std::function<void()> notShown) {
  if (!file.isLocalFile() || !QDir::isAbsolutePath(file.toLocalFile())) return;
  const auto openInstead = [file, notShown = std::move(notShown)] {
    if (!openFolder(file) && notShown) notShown();
  };
  if (!bus.isConnected()) {
    openInstead();
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                     QStringLiteral("/org/freedesktop/FileManager1"),
                                                     QStringLiteral("org.freedesktop.FileManager1"),
                                                     QStringLiteral("ShowItems"));
  call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), nullptr);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, openInstead] {
    if (watcher->isError()) openInstead();
    watcher->deleteLater();
  });
}

}  // namespace FileReveal
