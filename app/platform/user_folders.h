// The user's folders by the XDG base directory rules, decided in one place
// for every file Kivo keeps or reads there: the profile, the settings and the
// desktop's GTK settings.
//
// HOME names the home folder; when it is unset, empty or relative, the
// user's account entry does (getpwuid_r). XDG_CONFIG_HOME and XDG_DATA_HOME
// count only when they are absolute: an empty or relative value is ignored,
// as the rules say, so that ~/.config and ~/.local/share apply and no folder
// moves with the folder Kivo was started in.
//
// The folders keep the bytes the environment gave. Qt's file classes take a
// QString, which Qt fills from UTF-8 only (also under the C locale); a folder
// whose name is not UTF-8 would come back from it with U+FFFD in place of the
// odd bytes and lead to a look-alike sibling. Such a folder is reached
// instead through a descriptor of it that stays open for the life of the
// process, as "/proc/self/fd/N/...", a path only this process can use.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace UserFolders {

// What the folders are decided from.
struct Sources {
  std::optional<QByteArray> home;        // HOME; nothing when unset
  std::optional<QByteArray> configHome;  // XDG_CONFIG_HOME
  std::optional<QByteArray> dataHome;    // XDG_DATA_HOME
  // The home folder of the user's account entry; asked only when HOME names
  // none.
  std::function<std::optional<QByteArray>()> accountHome;
};

// The folders as the file system knows them. All empty when there is no home
// folder and no absolute XDG value names them.
struct NativeFolders {
  QByteArray home;
  QByteArray configHome;  // XDG_CONFIG_HOME, else home + "/.config"
  QByteArray dataHome;    // XDG_DATA_HOME, else home + "/.local/share"
};

NativeFolders decide(const Sources& sources);

// This process's sources: its environment and its account entry.
Sources processSources();
// The home folder of the account entry of this process's user; nothing when
// there is no entry or it names no absolute folder.
std::optional<QByteArray> accountHome();

// The path by which Qt's file classes reach the absolute path `native`: its
// text when that turns back into the same bytes, otherwise a path through a
// descriptor of the folder held open (the folder, when missing, is created
// 0700 first). Empty when the folder cannot be reached; `error` then receives
// the errno value.
QString qtPath(const QByteArray& native, int* error = nullptr);
// The same without creating anything: a missing folder is ENOENT.
QString existingQtPath(const QByteArray& native, int* error = nullptr);

// `native`, the bytes by which the file system knows a path or a name, as
// the user's file manager shows it: UTF-8 as written, and every byte that is
// not part of UTF-8 as U+FFFD. It is a name to read, never one to open: two
// files may look alike in it, as they do in the file manager.
QString shownName(const QByteArray& native);

// `text` with every path through a folder that qtPath() holds open
// ("/proc/self/fd/N/...", a path that means another file in every other
// process) named as the user knows it: the folder's own path (shownName)
// and the rest of the path as it is. A text without such a path stays as it
// is. Every text that names one of the user's files for the user (a notice,
// a console line, standard error) goes through it.
QString shownPath(const QString& text);

// The bytes by which the file system knows the path `path` of Qt's file
// classes: a path through a folder that qtPath() holds open becomes that
// folder's own path again, so that it means the same file in every process.
// Any other path is its bytes (QFile::encodeName).
QByteArray nativePath(const QString& path);
// The same for a path given as bytes (a file address's, say), whose part
// after the held folder stays as it is.
QByteArray nativePath(const QByteArray& path);

// The folders as paths for Qt's file classes (qtPath); empty when unknown.
QString home();
QString configHome();
QString dataHome();

// The folders Kivo keeps its own files in: configHome() and dataHome(),
// except under Qt's test mode (QStandardPaths::setTestModeEnabled), which
// moves them to ~/.qttest/config and ~/.qttest/share as it moves Qt's own,
// so that no test touches the user's files.
QString kivoConfigHome();
QString kivoDataHome();
// The settings folder: kivoConfigHome() with the organization's and the
// application's name below it, as Qt's AppConfigLocation has it.
QString applicationConfigFolder();

// Makes the process's environment follow the rules before anything else
// reads it: HOME from the account entry when HOME names no folder, and no
// relative XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME or XDG_STATE_HOME
// (so Qt and child processes ignore them too). Returns why Kivo cannot run,
// in one line with the folder's bytes as they are: no home folder at all, or
// a folder that cannot be reached. The environment is left alone then.
std::optional<std::string> settleEnvironment(const Sources& sources = processSources());

}  // namespace UserFolders
