// The settings file as SettingsStore reads and writes it, and the one save
// that a store's worker thread makes of it.
//
// The file is one JSON object of at most kFileLimit bytes, nested at most
// kDepthLimit levels deep. Any text of that form that RFC 8259's grammar
// admits is read, also one with an escaped unpaired surrogate or a number
// beyond what a double holds. Reading takes the whole object, every member
// with the exact text of its value, so that a save carries through what it
// does not know (the keys of a newer version, keys written by hand, a known
// key holding a value of another type) byte for byte; a store only uses the
// known keys whose values are of their kind (known()). Of members with equal
// names the last one counts, as JSON readers commonly take them, and a save
// writes it alone. A save writes the members in the order of their names,
// compactly between them.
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

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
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

// One member of the file's object as it is written.
struct Member {
  std::string name;   // the name's text, quotes and escapes included
  std::string value;  // the value's text, without white space around it

  bool operator==(const Member&) const = default;
};
// The members of the file's object by their decoded names (an unpaired
// surrogate decoded as JsonScanner::Grammar::Any does).
using Object = std::map<std::string, Member>;

// What one look at the path found.
struct Look {
  enum class Found { Missing, Read, Damaged, Unreadable };
  Found found = Found::Missing;
  Object object;             // for Read: every member
  SettingsFailure failure;   // for Unreadable
};

// Reads the file at `path`, following a link in its place; never waits on a
// FIFO or a device. Only "no such file" is Missing.
Look read(const QString& path);

// Whether `key` is one of SettingKeys and `value` something it is read from.
bool accepts(const std::string& key, const nlohmann::json& value);
// The settings a store uses from `object`: the known keys whose values are of
// their kind, each on its own.
nlohmann::json known(const Object& object);
// The values `values` with `changes` over them.
nlohmann::json merged(nlohmann::json values, const Changes& changes);
// `object` with `changes` over it, each changed member written anew; nothing
// when a change has no JSON text (a text that is not UTF-8).
std::optional<Object> withChanges(Object object, const Changes& changes);
// The file text of `object`, or nothing when read() would not give back
// exactly this object: too large or too deep.
std::optional<std::string> encode(const Object& object);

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
  // Shared by a store's saves and the store: true from the moment a save
  // keeps a damaged file aside (before it is moved) until a save has written
  // the file again. Meanwhile a save that finds no file writes the store's own
  // values as in place of the damaged one, and a read that finds no file is
  // not taken as the file's content (the file is gone because a save moved
  // it). May be null.
  std::shared_ptr<std::atomic<bool>> asideUnwritten;
  Writer writer;
  FileLock::LockCall lockCall;
  std::chrono::milliseconds patience{0};
  quint64 number = 0;
  // Shared by a store's saves and the store: the number of the last save
  // that got past the lock (took it, or found no lock to take) and so reads
  // and writes the file. May be null.
  std::shared_ptr<std::atomic<quint64>> pastLock;
  // A quit's retry: a failed write is not told on standard error, where the
  // failure was told when it first happened.
  bool quiet = false;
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
  // The changes of the request, when written; with the store's own values
  // when they were written in place of a damaged file.
  Changes saved;
  // What the file holds now, as far as the save knows: the object written, or
  // the one read; nothing when neither.
  std::optional<Object> object;
};

// Takes the lock (trying for the request's patience), reads the file, keeps
// a damaged one aside, writes the changes over what it holds and tells what
// happened. Blocks on the disk; never throws. For a worker thread: touches
// nothing but the file, its lock and what the request holds.
SaveOutcome save(const SaveRequest& request);

}  // namespace SettingsFile
