#include "platform/download_folder.h"

#include <sys/stat.h>

#include <QList>

#include "platform/file_failure_text.h"
#include "platform/regular_file.h"
#include "platform/user_folders.h"

namespace {

constexpr QByteArrayView kKey = "XDG_DOWNLOAD_DIR";
// user-dirs.dirs is a few hundred bytes; a larger one is not the desktop's.
constexpr qint64 kFileLimit = 64 * 1024;

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// The value of one line "KEY=\"value\"" (blanks allowed around the key and
// the equals sign), with its backslash escapes undone; nothing when the
// line is not such a line for kKey.
std::optional<QByteArray> quotedValue(QByteArrayView line) {
  qsizetype at = 0;
  while (at < line.size() && isBlank(line[at])) ++at;
  if (!line.sliced(at).startsWith(kKey)) return std::nullopt;
  at += kKey.size();
  while (at < line.size() && isBlank(line[at])) ++at;
  if (at >= line.size() || line[at] != '=') return std::nullopt;
  ++at;
  while (at < line.size() && isBlank(line[at])) ++at;
  if (at >= line.size() || line[at] != '"') return std::nullopt;
  ++at;
  QByteArray value;
  for (; at < line.size(); ++at) {
    char c = line[at];
    if (c == '"') return value;
    if (c == '\\') {
      if (++at >= line.size()) break;
      c = line[at];
    }
    value.append(c);
  }
  return std::nullopt;  // no closing quote
}

bool isFolder(const QByteArray& path) {
  struct stat info {};
  return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

namespace DownloadFolder {

std::optional<QByteArray> named(const QByteArray& userDirs, const QByteArray& home) {
  std::optional<QByteArray> found;
  // The last line for the key counts, as in a shell that sources the file.
  for (const QByteArray& line : userDirs.split('\n')) {
    std::optional<QByteArray> value = quotedValue(line);
    if (!value) continue;
    if (value->startsWith("$HOME") && (value->size() == 5 || value->at(5) == '/')) {
      if (home.isEmpty()) continue;
      found = home + value->mid(5);
    } else if (value->startsWith('/')) {
      found = std::move(*value);
    }
  }
  return found;
}

QString existing() {
  const UserFolders::NativeFolders folders = UserFolders::decide(UserFolders::processSources());
  if (folders.home.isEmpty()) return {};
  std::optional<QByteArray> folder;
  if (!folders.configHome.isEmpty()) {
    const QString file = UserFolders::existingQtPath(folders.configHome + "/user-dirs.dirs");
    try {
      // A missing or unreadable file names nothing.
      if (const std::optional<QByteArray> text = file.isEmpty() ? std::nullopt : readRegularFile(file, kFileLimit)) {
        folder = named(*text, folders.home);
      }
    } catch (const SystemError&) {
    }
  }
  if (!folder) folder = folders.home + (folders.home.endsWith('/') ? "Downloads" : "/Downloads");
  if (!isFolder(*folder)) return {};
  return UserFolders::existingQtPath(*folder);
}

}  // namespace DownloadFolder
