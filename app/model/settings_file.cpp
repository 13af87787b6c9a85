#include "model/settings_file.h"

#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/display_text.h"
#include "loading/json_scanner.h"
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

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The value of one member's text, when nlohmann reads it (not a number
// beyond a double, nor a text with an unpaired surrogate).
std::optional<nlohmann::json> valueOf(const std::string& text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// The JSON text of `value`; nothing for a text that is not UTF-8.
std::optional<std::string> textOf(const nlohmann::json& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// The object of `text`, or nothing when the text is not one JSON object
// nested at most kDepthLimit levels deep.
std::optional<Object> decode(const QByteArray& text);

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
  std::optional<Object> object = decode(result.bytes);
  if (!object) {
    look.found = Look::Found::Damaged;
    return look;
  }
  look.found = Look::Found::Read;
  look.object = std::move(*object);
  return look;
}

namespace {

std::optional<Object> decode(const QByteArray& text) {
  using Token = JsonScanner::Token;
  std::string_view all(text.constData(), static_cast<std::size_t>(text.size()));
  // Some editors begin a UTF-8 file with a byte order mark; it belongs to no
  // value, and a save writes the file without it.
  if (all.starts_with("\xEF\xBB\xBF")) all.remove_prefix(3);
  JsonScanner scanner(JsonScanner::Grammar::Any);
  scanner.feed(all, true);
  if (scanner.next() != Token::BeginObject) return std::nullopt;
  Object object;
  // The containers open, the top-level object among them: the depth of what
  // comes next, the top-level object being level 0.
  int open = 1;
  std::string name;
  Member member;
  std::size_t valueStart = 0;
  for (;;) {
    const std::size_t before = scanner.consumed();
    const Token token = scanner.next();
    switch (token) {
      case Token::NeedMore:
      case Token::Failed:
        return std::nullopt;
      case Token::End:
        return object;
      case Token::Key:
        if (open > kDepthLimit) return std::nullopt;
        if (open == 1) {
          // Only white space and a comma come before the name's quote; only
          // white space around the colon after it.
          const std::size_t end = scanner.consumed();
          const std::size_t start = all.find('"', before);
          name = std::string(scanner.text());
          member.name = std::string(all.substr(start, end - start));
          valueStart = all.find(':', end) + 1;
          while (valueStart < all.size() && isSpace(all[valueStart])) ++valueStart;
        }
        continue;
      case Token::BeginObject:
      case Token::BeginArray:
        if (open > kDepthLimit) return std::nullopt;
        ++open;
        continue;
      case Token::EndObject:
      case Token::EndArray:
        --open;
        break;
      default:
        // A scalar.
        if (open > kDepthLimit) return std::nullopt;
        break;
    }
    // A member's value ends when the scanner is back in the top-level object.
    if (open == 1) {
      member.value = std::string(all.substr(valueStart, scanner.consumed() - valueStart));
      object.insert_or_assign(std::move(name), std::move(member));
      name.clear();
      member = Member{};
    }
  }
}

}  // namespace

bool accepts(const std::string& key, const nlohmann::json& value) {
  const std::optional<Kind> kind = kindOf(key);
  return kind && fits(*kind, value);
}

nlohmann::json known(const Object& object) {
  nlohmann::json values = nlohmann::json::object();
  for (const auto& [key, member] : object) {
    const std::optional<Kind> kind = kindOf(key);
    if (!kind) continue;
    const std::optional<nlohmann::json> value = valueOf(member.value);
    if (value && fits(*kind, *value)) values[key] = *value;
  }
  return values;
}

nlohmann::json merged(nlohmann::json values, const Changes& changes) {
  for (const auto& [key, value] : changes) {
    if (value) {
      values[key] = *value;
    } else {
      values.erase(key);
    }
  }
  return values;
}

std::optional<Object> withChanges(Object object, const Changes& changes) {
  for (const auto& [key, value] : changes) {
    if (!value) {
      object.erase(key);
      continue;
    }
    std::optional<std::string> name = textOf(nlohmann::json(key));
    std::optional<std::string> text = textOf(*value);
    if (!name || !text) return std::nullopt;
    object.insert_or_assign(key, Member{std::move(*name), std::move(*text)});
  }
  return object;
}

std::optional<std::string> encode(const Object& object) {
  std::string text = "{";
  for (const auto& [key, member] : object) {
    if (text.size() > 1) text += ',';
    text += member.name;
    text += ':';
    text += member.value;
    if (static_cast<qint64>(text.size()) >= kFileLimit) return std::nullopt;
  }
  text += '}';
  const std::optional<Object> read = decode(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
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
  if (request.pastLock) request.pastLock->store(request.number);
  // Without any lock at all (a file system without locks, something else in
  // the lock file's place) the file is still replaced in one step; only a
  // change another process makes at the same moment may be lost.
  const Look look = read(request.file);
  // The store's own values written in place of a file that is lost: a
  // damaged one, or the one a save of this store kept aside before.
  const auto inPlaceOfTheLost = [&] {
    Changes values;
    for (auto item = request.ownValues.begin(); item != request.ownValues.end(); ++item) {
      values[item.key()] = item.value();
    }
    for (const auto& [key, value] : request.changes) values[key] = value;
    return values;
  };
  Changes writing = request.changes;
  std::optional<Object> object;
  switch (look.found) {
    case Look::Found::Missing:
      if (request.asideUnwritten && request.asideUnwritten->load()) writing = inPlaceOfTheLost();
      object = withChanges({}, writing);
      break;
    case Look::Found::Read:
      // Every member on disk stays as it is, but for this process's changes.
      object = withChanges(look.object, writing);
      break;
    case Look::Found::Damaged: {
      // Set before the file goes, so that no read of the store takes the
      // missing file for the settings.
      const bool before = request.asideUnwritten && request.asideUnwritten->exchange(true);
      try {
        outcome.keptAside = keepAside(request.file);
      } catch (const SystemError& error) {
        if (request.asideUnwritten && !before) request.asideUnwritten->store(false);
        outcome.unreadable = failureOf(error);
        outcome.failure = outcome.unreadable;
        return outcome;
      }
      // Nothing of the damaged file can be carried through: the store's own
      // values take its place.
      writing = inPlaceOfTheLost();
      object = withChanges({}, writing);
      break;
    }
    case Look::Found::Unreadable:
      // Never written while it cannot be read.
      outcome.unreadable = look.failure;
      outcome.failure = look.failure;
      return outcome;
  }
  const std::optional<std::string> text = object ? encode(*object) : std::nullopt;
  if (!text) {
    if (look.found == Look::Found::Read) outcome.object = look.object;
    outcome.failure = SettingsFailure{
        EFBIG, QStringLiteral("The settings of %1 and of this process together are too large.").arg(request.file),
        std::nullopt};
    return outcome;
  }
  try {
    request.writer(QByteArray(text->data(), static_cast<qsizetype>(text->size())), request.file);
    if (request.asideUnwritten) request.asideUnwritten->store(false);
    outcome.written = true;
    outcome.saved = std::move(writing);
    outcome.object = std::move(object);
  } catch (const SystemError& error) {
    // The user reads the reason; developers also find the failed step.
    if (!request.quiet) logSystemError("Kivo preferences", error);
    outcome.failure = failureOf(error);
    if (look.found == Look::Found::Read) outcome.object = look.object;
  }
  return outcome;
}

}  // namespace SettingsFile
