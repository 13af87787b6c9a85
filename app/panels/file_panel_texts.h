// What Kivo's two file panels (Qt's own file dialogs: the open panel and the
// save panel of the downloads) say beyond Qt's Turkish catalogue: the
// panel's own message line, and the columns of its file list in Turkish.
//
// Qt's file list writes sizes and dates in the system's locale ("4.88 KiB",
// "12 Dec 2026 16:14") and a file's type in the words of the shared MIME
// database for the application's default locale ("unknown", "HTML
// document"); under an English or C locale they stay English, whatever
// catalogue is installed. The panels write them as Kivo's pages do instead:
// sizes as ByteSize writes them ("4,9 KB"), Turkish month names, and the
// MIME database's Turkish name of a type. Main thread, except where said.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class QFileDialog;

namespace FilePanelTexts {

// Adds `message` as a wrapping line across the foot of `dialog`, under its
// fields and buttons. Call it once the dialog uses Qt's own widgets
// (DontUseNativeDialog).
void showMessage(QFileDialog& dialog, const QString& message);

// Writes the size, type and date columns of `dialog`'s file list in
// Turkish, for as long as the dialog lives. Call it once the dialog uses
// Qt's own widgets, before it shows a folder. `notRenamed` runs with the
// name given when the list takes no new name for an item (a new folder's,
// an item renamed), which Qt's list lets pass without a word.
void speakTurkish(QFileDialog& dialog, std::function<void(const QString& name)> notRenamed);

// The texts of the columns: the time a file was last changed ("12 Ara 2026
// 16:14") and the Turkish name of a MIME type ("bilinmeyen" for
// application/octet-stream), or nothing when the database names it in no
// Turkish words; sizes are ByteSize::file's. typeName may run on any thread.
QString dateText(const QDateTime& time);
QString typeName(const QString& mimeType);

}  // namespace FilePanelTexts
