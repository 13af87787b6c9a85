#include "model/settings_file.h"

#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/display_text.h"
#include "model/settings_store.h"
#include "platform/file_failure_text.h"
#include "platform/folder_entries.h"
#include "profile/profile_files.h"

namespace SettingsFile {
namespace {

enum class Kind { Text, Boolean };

std::optional<Kind> kindOf(const std::string& key) {
  if (key == SettingKeys::kAppearance || key == SettingKeys::kAccent || key == SettingKeys::kBackdrop) return Kind::Text;
  if (key == SettingKeys::kShortcuts) return Kind::Boolean;
  return std::nullopt;
}

// Whether `value` is something a setting of `kind` is read from: a text
// setting takes a text or a finite number (read as its decimal text).
bool fits(Kind kind, const nlohmann::json& value) {
  switch (kind) {
    case Kind::Text:
      if (value.is_number_float()) return std::isfinite(value.get<double>());
      return value.is_string() || value.is_number_integer() || value.is_number_unsigned();
    case Kind::Boolean:
      return value.is_boolean();
  }
  return false;
}

struct TooDeep {};

// The object in `text`, or nothing when the text cannot be taken as a whole.
// The parser itself does not recurse, and the callback stops it at the depth
// limit before a deeper tree exists.
std::optional<nlohmann::json> decode(const QByteArray& text) {
  using Event = nlohmann::json::parse_event_t;
  const auto callback = [](int depth, Event, nlohmann::json&) -> bool {
    if (depth > kDepthLimit) throw TooDeep{};
    return true;
  };
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(text.constBegin(), text.constEnd(), callback);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  } catch (const TooDeep&) {
    return std::nullopt;
  }
  if (!root.is_object()) return std::nullopt;
  return root;
}

}  // namespace

SettingsFailure failureOf(const SystemError& error) {
  return {error.code(), QString::fromUtf8(error.what()), std::nullopt};
}

Look read(const QString& path) {
  Look look;
  // One byte more than the limit tells an oversized file from a full one.
  const ProfileFiles::ReadResult result = ProfileFiles::read(path, kFileLimit);
  switch (result.kind) {
    case ProfileFiles::ReadResult::Kind::Missing:
      return look;
    case ProfileFiles::ReadResult::Kind::Unreadable:
      // A folder, a FIFO, a device, no permission, a loop of links: not ours
      // to replace.
      look.found = Look::Found::Unreadable;
      look.failure = {result.code,
                      result.code == kNotARegularFile
                          ? QStringLiteral("read %1: not a regular file").arg(path)
                          : QStringLiteral("read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(result.code))),
                      std::nullopt};
      return look;
    case ProfileFiles::ReadResult::Kind::Oversized:
      // A regular file is moved aside, which costs nothing; a file behind a
      // link could only be copied, whole, and then replaced: it is left as
      // it is and never written, as the profile's lists leave theirs.
      if (QFileInfo(path).isSymLink()) {
        look.found = Look::Found::Unreadable;
        look.failure = {kFileOverLimit,
                        QStringLiteral("read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(EFBIG))),
                        std::nullopt};
        return look;
      }
      look.found = Look::Found::Damaged;
      return look;
    case ProfileFiles::ReadResult::Kind::Read:
      break;
  }
  std::optional<nlohmann::json> object = decode(result.bytes);
  if (!object) {
    look.found = Look::Found::Damaged;
    return look;
  }
  look.found = Look::Found::Read;
  look.object = std::move(*object);
  return look;
}

bool accepts(const std::string& key, const nlohmann::json& value) {
  const std::optional<Kind> kind = kindOf(key);
  return kind && fits(*kind, value);
}

nlohmann::json known(const nlohmann::json& object) {
  nlohmann::json values = nlohmann::json::object();
  for (auto item = object.begin(); item != object.end(); ++item) {
    if (accepts(item.key(), item.value())) values[item.key()] = item.value();
  }
  return values;
}

nlohmann::json merged(nlohmann::json object, const Changes& changes) {
  for (const auto& [key, value] : changes) {
    if (value) {
      object[key] = *value;
    } else {
      object.erase(key);
    }
  }
  return object;
}

std::optional<std::string> encode(const nlohmann::json& object) {
  std::string text;
  try {
    text = object.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  if (static_cast<qint64>(text.size()) > kFileLimit) return std::nullopt;
  const std::optional<nlohmann::json> read = decode(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
  if (!read || *read != object) return std::nullopt;
  return text;
}

QString keepAside(const QString& path) {
  // A link is the user's way of keeping the settings elsewhere (a dotfiles
  // folder): it stays, and what its file held is copied into Kivo's folder.
  if (QFileInfo(path).isSymLink()) return ProfileFiles::copyAside(path, kFileLimit);
  return ProfileFiles::keepAside(path);
}

QString lockFileOf(const QString& file) {
  return file + QStringLiteral(".lock");
}

SettingsFailure lockHeld(const QString& file) {
  const QString lockFile = lockFileOf(file);
  const std::optional<FileLock::Holder> holder = FileLock::holderOf(lockFile);
  QString detail = QStringLiteral("save %1: its lock %2 is held by another process").arg(file, lockFile);
  if (holder) detail += QStringLiteral(" (%1, pid %2)").arg(DisplayText::oneLine(holder->program)).arg(holder->pid);
  return {EWOULDBLOCK, detail, holder};
}

SaveOutcome save(const SaveRequest& request) {
  SaveOutcome outcome;
  outcome.number = request.number;
  // The lock file needs its folder, which the first save makes.
  try {
    createPrivateFolder(QFileInfo(request.file).absolutePath());
  } catch (const SystemError&) {
    // The write below fails the same way and says so.
  }
  // While another process holds the lock, nothing is written: writing
  // without it could undo that process's change.
  const FileLock lock = FileLock::take(lockFileOf(request.file), request.patience, request.lockCall);
  if (lock.error() == EWOULDBLOCK) {
    outcome.lockHeld = true;
    outcome.failure = lockHeld(request.file);
    return outcome;
  }
  // Without any lock at all (a file system without locks, something else in
  // the lock file's place) the file is still replaced in one step; only a
  // change another process makes at the same moment may be lost.
  const Look look = read(request.file);
  nlohmann::json object;
  switch (look.found) {
    case Look::Found::Missing:
    case Look::Found::Read:
      // Every key on disk stays as it is, but for this process's changes.
      object = merged(look.object, request.changes);
      break;
    case Look::Found::Damaged:
      try {
        outcome.keptAside = keepAside(request.file);
      } catch (const SystemError& error) {
        outcome.unreadable = failureOf(error);
        outcome.failure = outcome.unreadable;
        return outcome;
      }
      // Nothing of the damaged file can be carried through: the store's own
      // values take its place.
      object = merged(request.ownValues, request.changes);
      break;
    case Look::Found::Unreadable:
      // Never written while it cannot be read.
      outcome.unreadable = look.failure;
      outcome.failure = look.failure;
      return outcome;
  }
  outcome.object = object;
  const std::optional<std::string> text = encode(object);
  if (!text) {
    if (look.found == Look::Found::Read) outcome.object = look.object;
    outcome.failure = SettingsFailure{
        EFBIG, QStringLiteral("The settings of %1 and of this process together are too large.").arg(request.file),
        std::nullopt};
    return outcome;
  }
  try {
    request.writer(QByteArray(text->data(), static_cast<qsizetype>(text->size())), request.file);
    outcome.written = true;
    outcome.saved = request.changes;
  } catch (const SystemError& error) {
    // The user reads the reason; developers also find the failed step.
    logSystemError("Kivo preferences", error);
    outcome.failure = failureOf(error);
    outcome.object = look.found == Look::Found::Read ? std::optional<nlohmann::json>(look.object) : std::nullopt;
  }
  return outcome;
}

}  // namespace SettingsFile
