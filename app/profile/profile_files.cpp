#include "profile/profile_files.h"

#include <fcntl.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "base/decoding_error.h"
#include "platform/file_descriptor.h"
#include "platform/file_failure_text.h"
#include "platform/file_rename.h"
#include "platform/folder_entries.h"
#include "platform/private_file.h"
#include "platform/regular_file.h"

namespace ProfileFiles {
namespace {

constexpr int kMaximumDepth = 32;

std::string describe(const char* operation, const QString& path) {
  return std::string(operation) + " " + path.toStdString();
}

}  // namespace

void write(const QByteArray& bytes, const QString& path) {
  // 1. Create the folders.
  createPrivateFolder(QFileInfo(path).absolutePath());
  // 2. Replace the file in one step through a flushed temporary file.
  replaceFileAtomically(path, bytes);
}

ReadResult read(const QString& path, qint64 limit) {
  ReadResult result;
  try {
    WholeFile whole = readWholeRegularFile(path, limit);
    switch (whole.found) {
      case WholeFile::Found::NotRegular:
        result.kind = ReadResult::Kind::Unreadable;
        result.code = QFileInfo(path).isDir() ? EISDIR : kNotARegularFile;
        break;
      case WholeFile::Found::TooLarge:
        result.kind = ReadResult::Kind::Oversized;
        break;
      case WholeFile::Found::Read:
        result.kind = ReadResult::Kind::Read;
        result.bytes = std::move(whole.bytes);
        break;
    }
  } catch (const SystemError& error) {
    // Only a path that names nothing is missing: ENOTDIR says that a folder on
    // the way is a plain file, so no file can be there either. Every other
    // failure may hide a list that a save must not replace.
    if (error.code() == ENOENT || error.code() == ENOTDIR) return result;
    result.kind = ReadResult::Kind::Unreadable;
    result.code = error.code();
  }
  return result;
}

namespace {

// A name that keepAside() gave: its time and its number (1 for the first of
// that second).
struct AsideName {
  QString fileName;
  QString stamp;
  int number = 1;
};

// Reads "<prefix>20261210T234501Z" or "<prefix>20261210T234501Z-<n>".
std::optional<AsideName> parseAsideName(const QString& fileName, const QString& prefix) {
  if (!fileName.startsWith(prefix)) return std::nullopt;
  const QString rest = fileName.mid(prefix.size());
  constexpr qsizetype kStampLength = 16;  // 20261210T234501Z
  if (rest.size() < kStampLength) return std::nullopt;
  for (qsizetype i = 0; i < kStampLength; ++i) {
    const QChar c = rest.at(i);
    const bool fits = i == 8 ? c == QLatin1Char('T') : i == 15 ? c == QLatin1Char('Z') : c.isDigit() && c.unicode() < 128;
    if (!fits) return std::nullopt;
  }
  AsideName name{fileName, rest.left(kStampLength), 1};
  if (rest.size() == kStampLength) return name;
  if (rest.at(kStampLength) != QLatin1Char('-')) return std::nullopt;
  bool ok = false;
  name.number = rest.mid(kStampLength + 1).toInt(&ok);
  if (!ok || name.number < 2 || QString::number(name.number) != rest.mid(kStampLength + 1)) return std::nullopt;
  return name;
}

// Renames `from` to `to` unless something is already at `to`; returns false
// in that case. A failure names `file`, the file being kept aside.
bool moveWithoutReplacing(const QString& from, const QString& to, const QString& file) {
  // Only this process's owner writes the profile folder, so the fallback of a
  // file system without the no-replace rename is sound here.
  const int code = renameWithoutReplacing(from, to);
  if (code == EEXIST) return false;
  if (code != 0) throw SystemError(code, describe("keep aside", file));
  return true;
}

// Removes the older kept-aside files of the same file; a failure is ignored
// (the file then stays, which loses nothing).
void pruneKeptAside(const QString& folder, const QString& prefix, const QString& newest) {
  std::vector<AsideName> older;
  const QStringList names =
      QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& fileName : names) {
    if (fileName == newest) continue;
    if (std::optional<AsideName> name = parseAsideName(fileName, prefix)) older.push_back(std::move(*name));
  }
  std::sort(older.begin(), older.end(), [](const AsideName& a, const AsideName& b) {
    return a.stamp != b.stamp ? a.stamp > b.stamp : a.number > b.number;
  });
  // The file just made counts as the newest, even when the clock went back.
  for (std::size_t i = kKeptAsideGenerations - 1; i < older.size(); ++i) {
    removeFile(folder + QLatin1Char('/') + older[i].fileName);
  }
}

// The names keepAside() tries for the file at `path` at the moment `now`,
// in order, until `take` takes one (returns true); then prunes the older
// ones and returns the new path.
QString takeAsideName(const QString& path, const QDateTime& now, const std::function<bool(const QString&)>& take) {
  const QFileInfo info(path);
  const QString folder = info.absolutePath();
  const QString prefix = info.fileName() + QStringLiteral(".bad-");
  const QString stamp = now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  constexpr int kNamesPerSecond = 1000;
  for (int number = 1; number <= kNamesPerSecond; ++number) {
    const QString fileName = prefix + stamp + (number > 1 ? QLatin1Char('-') + QString::number(number) : QString());
    if (!take(folder + QLatin1Char('/') + fileName)) continue;
    pruneKeptAside(folder, prefix, fileName);
    return folder + QLatin1Char('/') + fileName;
  }
  throw SystemError(EEXIST, describe("keep aside", path));
}

// Writes `bytes` into the new file at `copyPath` and flushes it; removes the
// copy and throws SystemError naming `path` on failure.
void writeCopy(const QByteArray& bytes, FileDescriptor copy, const QString& copyPath, const QString& path) {
  const auto failure = [&](int code) {
    copy.reset();
    removeFile(copyPath);
    return SystemError(code, describe("keep aside", path));
  };
  if (const int code = copy.writeAll(bytes); code != 0) throw failure(code);
  if (const int code = copy.sync(); code != 0) throw failure(code);
  // Closing can report a write error that surfaced only now.
  if (const int code = copy.close(); code != 0) throw failure(code);
}

// The newest file kept aside from the file at `path` when it holds exactly
// `bytes`.
std::optional<QString> sameAsNewestCopy(const QString& path, const QByteArray& bytes) {
  const QStringList kept = keptAsideFiles(path);
  if (kept.isEmpty()) return std::nullopt;
  try {
    const WholeFile newest = readWholeRegularFile(kept.last(), bytes.size());
    if (newest.found == WholeFile::Found::Read && newest.bytes == bytes) return kept.last();
  } catch (const SystemError&) {
    // A copy that cannot be read is no copy of anything.
  }
  return std::nullopt;
}

// A new private file for the copy of the file at `path`, beside `path`, under
// a name of the form a save's temporary file has, so that whatever stops the
// copy halfway leaves nothing but a leftover that the owner's next start
// sweeps. Returns its path and sets `file`; throws SystemError naming `path`.
QString createCopyFile(const QString& path, FileDescriptor& file) {
  const QFileInfo info(path);
  const QString start = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.');
  constexpr int kAttempts = 8;
  for (int attempt = 0;; ++attempt) {
    const QString candidate =
        start + QString::number(QRandomGenerator::system()->generate64(), 16) + QStringLiteral(".tmp");
    file = createPrivateFile(candidate);
    if (file.isOpen()) return candidate;
    if (errno != EEXIST || attempt + 1 == kAttempts) throw SystemError(errno, describe("keep aside", path));
  }
}

}  // namespace

QString copyAside(const QString& path, qint64 limit, const QDateTime& now) {
  // The file the link leads to is read whole, never blocking on a FIFO or a
  // device, and only when it is a file of the user's: one past the limit is
  // not read at all.
  WholeFile source;
  try {
    source = readWholeRegularFile(path, limit);
  } catch (const SystemError& error) {
    throw SystemError(error.code(), describe("keep aside", path));
  }
  if (source.found == WholeFile::Found::NotRegular) throw SystemError(kNotARegularFile, describe("keep aside", path));
  if (source.found == WholeFile::Found::TooLarge) throw SystemError(kFileOverLimit, describe("keep aside", path));
  // A file that could not be started over is found damaged again, by the
  // next save or start: what the newest copy holds already is not copied
  // again, so repeats never push out an older copy of something else.
  if (std::optional<QString> kept = sameAsNewestCopy(path, source.bytes)) return *kept;
  // 1. Copy into a temporary file and flush it.
  FileDescriptor copy;
  const QString temporary = createCopyFile(path, copy);
  writeCopy(source.bytes, std::move(copy), temporary, path);
  // 2. Give the whole copy its final name, never replacing a file.
  QString made;
  try {
    made = takeAsideName(path, now, [&](const QString& to) { return moveWithoutReplacing(temporary, to, path); });
  } catch (const SystemError&) {
    removeFile(temporary);
    throw;
  }
  // 3. The copy's name must survive a power loss before the file it holds is
  // replaced.
  FileDescriptor folder = FileDescriptor::open(QFileInfo(made).absolutePath(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder.isOpen()) (void)folder.sync();
  return made;
}

namespace {

// The leftovers of unfinished saves and copies of the file at `path`: beside
// it, and beside the file a link in its place leads to.
QStringList unfinishedSaves(const QString& path) {
  QStringList found = leftoverTemporaries(path);
  // A list kept elsewhere behind a link is saved in its own folder, and so
  // are the temporary files of its saves.
  try {
    const QString target = replacedFile(path);
    if (target != QFileInfo(path).absoluteFilePath()) found += leftoverTemporaries(target);
  } catch (const SystemError&) {
    // A link that cannot be followed leads to no folder that saves reached.
  }
  return found;
}

}  // namespace

QString keepAside(const QString& path, const QDateTime& now) {
  const QString from = QFileInfo(path).absoluteFilePath();
  return takeAsideName(path, now, [&](const QString& to) { return moveWithoutReplacing(from, to, path); });
}

QStringList keptAsideFiles(const QString& path) {
  const QFileInfo info(path);
  const QString prefix = info.fileName() + QStringLiteral(".bad-");
  std::vector<AsideName> kept;
  const QStringList names = QDir(info.absolutePath())
                                .entryList({prefix + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System |
                                                                            QDir::NoDotAndDotDot);
  for (const QString& fileName : names) {
    if (std::optional<AsideName> name = parseAsideName(fileName, prefix)) kept.push_back(std::move(*name));
  }
  std::sort(kept.begin(), kept.end(), [](const AsideName& a, const AsideName& b) {
    return a.stamp != b.stamp ? a.stamp < b.stamp : a.number < b.number;
  });
  QStringList paths;
  for (const AsideName& name : kept) paths.append(info.absolutePath() + QLatin1Char('/') + name.fileName);
  return paths;
}

void removeUnfinishedSaves(const QString& path) {
  for (const QString& leftover : unfinishedSaves(path)) removeFile(leftover);
}

Removal removeCopies(const QString& path, const std::function<bool(const QString& copy)>& mayGo,
                     const Remover& remove) {
  Removal removal;
  const auto take = [&](const QString& file) {
    const int code = remove(file);
    if (code == 0 || code == ENOENT) {
      removal.removed.append(file);
    } else {
      removal.failures.append({file, code});
    }
  };
  for (const QString& leftover : unfinishedSaves(path)) take(leftover);
  for (const QString& copy : keptAsideFiles(path)) {
    if (!mayGo || mayGo(copy)) {
      take(copy);
    } else {
      removal.left.append(copy);
    }
  }
  return removal;
}

namespace {

// Thrown by parseObjects() for something that is neither an object element
// nor the array holding them.
struct NotAnObjectList {
  const char* why;
};

// Parses `text` as one JSON array of objects, handing each element to
// `element` as soon as it ends and then dropping it from the parsed tree, so
// that a long list never exists twice in memory. Depth 0 is the top-level
// value, depth 1 its elements. Throws NotAnObjectList, or the parser's own
// exception for text that is not JSON; `inElement` then tells whether the
// failure came inside an element.
nlohmann::json parseObjects(const QByteArray& text, const std::function<void(const nlohmann::json&)>& element,
                            bool& topLevelArray, bool& inElement) {
  using Event = nlohmann::json::parse_event_t;
  const auto callback = [&](int depth, Event event, nlohmann::json& parsed) -> bool {
    if (depth > kMaximumDepth) throw NotAnObjectList{"The data is nested too deeply."};
    if (depth == 0 && event == Event::array_start) topLevelArray = true;
    if (depth == 0 && event == Event::object_start) throw NotAnObjectList{"Expected an array at the top level."};
    if (depth == 1 && topLevelArray) {
      if (event == Event::value || event == Event::array_start) throw NotAnObjectList{"Expected an object in the list."};
      if (event == Event::object_start) inElement = true;
      if (event == Event::object_end) {
        inElement = false;
        element(parsed);
        return false;
      }
    }
    return true;
  };
  return nlohmann::json::parse(text.constBegin(), text.constEnd(), callback);
}

}  // namespace

void decodeObjectArray(const QByteArray& text, const std::function<void(const nlohmann::json&)>& element) {
  bool topLevelArray = false;
  bool inElement = false;
  nlohmann::json root;
  try {
    root = parseObjects(text, element, topLevelArray, inElement);
  } catch (const NotAnObjectList& refused) {
    throw DecodingError(refused.why);
  } catch (const nlohmann::json::exception& error) {
    throw DecodingError(std::string("The data is not valid JSON: ") + error.what());
  }
  if (!root.is_array()) throw DecodingError("Expected an array at the top level.");
}

bool decodeReadableObjects(const QByteArray& text, const std::function<void(const nlohmann::json&)>& element) {
  bool topLevelArray = false;
  bool inElement = false;
  nlohmann::json root;
  try {
    root = parseObjects(text, element, topLevelArray, inElement);
  } catch (const NotAnObjectList&) {
    return false;
  } catch (const nlohmann::json::parse_error& error) {
    // The parser counts the end of the text as one more character read: a
    // failure there, between elements, is a text cut short after whole ones.
    return topLevelArray && !inElement && error.byte > static_cast<std::size_t>(text.size());
  } catch (const nlohmann::json::exception&) {
    return false;
  }
  return root.is_array();
}

}  // namespace ProfileFiles
