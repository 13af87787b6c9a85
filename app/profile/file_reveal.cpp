#include "profile/file_reveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <exception>

#include "loading/engine_bridge.h"
#include "platform/child_process.h"

namespace FileReveal {

void openFolder(const QUrl& file, const QString& opener) {
  // The folder's bytes, which need not be UTF-8.
  const QByteArray path = EngineBridge::localFilePath(file);
  const qsizetype slash = path.lastIndexOf('/');
  const QByteArray folder = slash <= 0 ? QByteArray("/") : path.left(slash);
  try {
    ChildProcess::startDetached(QFile::encodeName(opener).toStdString(), {folder.toStdString()});
  } catch (const std::exception& error) {
    // Nothing on the page waits for the folder; a developer sees why it did
    // not open.
    std::fprintf(stderr, "Kivo: the folder could not be opened: %s\n", error.what());
  }
}

void showInFileManager(const QUrl& file) {
  if (!file.isLocalFile() || !QDir::isAbsolutePath(file.toLocalFile())) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    openFolder(file);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                     QStringLiteral("/org/freedesktop/FileManager1"),
                                                     QStringLiteral("org.freedesktop.FileManager1"),
                                                     QStringLiteral("ShowItems"));
  call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), nullptr);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, file] {
    if (watcher->isError()) openFolder(file);
    watcher->deleteLater();
  });
}

}  // namespace FileReveal
