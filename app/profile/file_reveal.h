// Showing a downloaded file in the desktop's file manager, never opening the
// file itself.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QUrl>

#include <functional>

namespace FileReveal {

// Asks the file manager (D-Bus org.freedesktop.FileManager1.ShowItems) to show
// `file` selected; when no file manager answers, opens the folder that holds
// it. When neither can be asked (no file manager answers and no folder
// opener can be started), `notShown` runs on the main thread, at once or
// once the file manager has failed to answer. Does nothing for a URL that is
// not an absolute local file. Returns at once.
void showInFileManager(const QUrl& file, std::function<void()> notShown = {});

// The same through the D-Bus connection `bus` instead of the session bus,
// which Qt connects once per process: a test names a bus of its own.
void showInFileManagerOn(const QDBusConnection& bus, const QUrl& file, std::function<void()> notShown);

// Opens the folder that holds the local `file` with `opener` (a program name
// looked up in PATH, or a path), given the folder as its one argument. The
// opener is started through the application's launcher, so it holds only its
// three standard streams whatever this process has open, and it is not
// waited for. False, with nothing started, when no such program can be
// executed or it cannot be started.
bool openFolder(const QUrl& file, const QString& opener = QStringLiteral("xdg-open"));

}  // namespace FileReveal
