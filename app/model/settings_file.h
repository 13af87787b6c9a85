// The settings file as SettingsStore reads and writes it, and the one save
// that a store's worker thread makes of it.
//
// The file is one JSON object of at most kFileLimit bytes, nested at most
// kDepthLimit levels deep. Reading takes the whole object, every key with its
// value whatever it is, so that a save can carry through what it does not
// know (the keys of a newer version, keys written by hand, a known key
// holding a value of another type); a store only uses the known keys whose
// values are of their kind (known()).
//
// The file goes through the profile's file functions (ProfileFiles), as the
// history and downloads lists do: a symbolic link in its place stays a link
// and the file it leads to is saved in its own folder with its own mode; a
// file that cannot be taken as a whole is kept aside as
// "<name>.json.bad-<UTC time>" beside the store's path, moved there or, for a
// file behind a link, copied there (private); and what a killed save left is
// swept beside the path and beside the file a link leads to.
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/file_failure_text.h"
#include "platform/file_lock.h"

// Why the settings file could not be read or written.
struct SettingsFailure {
  // The errno value of the failed step; EISDIR for a folder in the file's
  // place, kNotARegularFile (0) for anything else there that is not a
  // regular file (a FIFO, a device, a socket), and EWOULDBLOCK while another
  // process holds the lock.
  int code = 0;
  // The step, the path and the system's description.
  QString detail;
  // For EWOULDBLOCK: who holds the lock, when the system can tell.
  std::optional<FileLock::Holder> holder;

  bool operator==(const SettingsFailure&) const = default;
};

namespace SettingsFile {

inline constexpr qint64 kFileLimit = 1'048'576;
// The deepest nesting read, the top-level object being level 0.
inline constexpr int kDepthLimit = 32;

// Writes the bytes as the file's new content; throws SystemError.
using Writer = std::function<void(const QByteArray& bytes, const QString& path)>;
// Changes to make over the file: a value, or nothing for a removal.
using Changes = std::map<std::string, std::optional<nlohmann::json>>;

// What one look at the path found.
struct Look {
  enum class Found { Missing, Read, Damaged, Unreadable };
  Found found = Found::Missing;
  nlohmann::json object = nlohmann::json::object();  // for Read: every key
  SettingsFailure failure;                           // for Unreadable
};

// Reads the file at `path`, following a link in its place; never waits on a
// FIFO or a device. Only "no such file" is Missing.
Look read(const QString& path);

// Whether `key` is one of SettingKeys and `value` something it is read from.
bool accepts(const std::string& key, const nlohmann::json& value);
// The settings a store uses from `object`: the known keys whose values are of
// their kind, each on its own.
nlohmann::json known(const nlohmann::json& object);
// `object` with `changes` over it.
nlohmann::json merged(nlohmann::json object, const Changes& changes);
// The file text of `object`, or nothing when read() would not give back
// exactly this object: too large, too deep, or a value that does not survive
// the round trip.
std::optional<std::string> encode(const nlohmann::json& object);

// Keeps the damaged file at `path` aside so that the next write cannot
// destroy what it held: a regular file is moved (ProfileFiles::keepAside), the
// file a link leads to is copied beside the link (ProfileFiles::copyAside),
// the link staying as it is. Returns the copy's path; throws SystemError when
// nothing could be kept, the file then staying as it was.
QString keepAside(const QString& path);

// The failure of a system call.
SettingsFailure failureOf(const SystemError& error);

// The lock file of the settings file `file`.
QString lockFileOf(const QString& file);
// The failure that another process holds the lock of `file`.
SettingsFailure lockHeld(const QString& file);

// One save of a store.
struct SaveRequest {
  QString file;
  // This process's changes not known to be on disk yet.
  Changes changes;
  // The store's own values, written in place of a damaged file.
  nlohmann::json ownValues = nlohmann::json::object();
  Writer writer;
  FileLock::LockCall lockCall;
  std::chrono::milliseconds patience{0};
  quint64 number = 0;
};

struct SaveOutcome {
  quint64 number = 0;
  // Another process held the lock through the patience: nothing was read or
  // written; `failure` says who holds it.
  bool lockHeld = false;
  // Why nothing was written (the lock, an unreadable path, a failed write).
  std::optional<SettingsFailure> failure;
  // Why the path could not be read, when that was the reason.
  std::optional<SettingsFailure> unreadable;
  // Where a damaged file was kept aside.
  std::optional<QString> keptAside;
  // True when the changes of the request are on disk.
  bool written = false;
  // The changes of the request, when written.
  Changes saved;
  // What the file holds now, as far as the save knows: the object written, or
  // the one read; nothing when neither.
  std::optional<nlohmann::json> object;
};

// Takes the lock (trying for the request's patience), reads the file, keeps
// a damaged one aside, writes the changes over what it holds and tells what
// happened. Blocks on the disk; never throws. For a worker thread: touches
// nothing but the file, its lock and what the request holds.
SaveOutcome save(const SaveRequest& request);

}  // namespace SettingsFile
