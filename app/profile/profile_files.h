// The one writer and reader of profile files ("history.json",
// "downloads.json", "preferences.json").
//
// Writing: the missing folders are created 0700; the bytes go to a new
// temporary file (0600, in the same folder, never following a link), are
// flushed to storage, and the file replaces the old one in one rename, after
// which the folder itself is flushed. A symbolic link in the file's place
// stays: the file it leads to is replaced that way in its own folder and keeps
// its permissions (replaceFileAtomically). A failed write leaves the old file
// as it was and removes the temporary file.
//
// Reading: only "no such file" counts as missing. Any other failure (no
// permission, an I/O error, a FIFO, a device or a folder in the file's place)
// is reported as unreadable, so that a store never replaces what it could not
// read; so is a file that holds more than its size says (the kernel's files
// under /proc). A regular file is read whole when it holds at most its size
// limit; one whose size is past the limit is not read at all.
//
// Keeping aside: a file that a store refuses is kept under a name of its own
// with the time in it ("<file>.bad-20261210T234501Z") in the folder where the
// profile names it: moved there (keepAside) or, for a file behind a symbolic
// link, copied there (copyAside), the link staying a link. A copy is written
// under a temporary name of the same strict form as a save's temporary file
// (".<file>.<hex>.tmp"), flushed, and only then given its final name, so a
// file of that final name is always complete; a copy cut short by the end of
// its process is swept with the saves' leftovers (removeUnfinishedSaves). The
// three newest of those files are kept, so that neither the next save nor the
// next bad file destroys what an earlier one held.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

#include "platform/folder_entries.h"

namespace ProfileFiles {

// How many files kept aside from one profile file survive.
inline constexpr int kKeptAsideGenerations = 3;

// How a store may use its file.
enum class Access {
  Owner,     // reads, keeps bad files aside, cleans up and saves
  ReadOnly,  // only reads: another process owns the profile, or its lock
             // cannot be had
};

// Why a ReadOnly store saves nothing, as the end of its persistence error,
// when no other reason is given.
inline QString heldElsewhereReason() {
  return QStringLiteral("profil başka bir Kivo sürecinde açık");
}

// Writes `bytes` as the new content of the file at `path`. Throws SystemError
// with the failed step, the path and the system's description.
void write(const QByteArray& bytes, const QString& path);

// What reading a profile file found.
struct ReadResult {
  enum class Kind {
    Missing,     // no such file (nor any folder that could hold it)
    Unreadable,  // something is there that could not be read; see `error`
    Oversized,   // a regular file larger than the limit
    Read,        // `bytes` holds the whole file
  };
  Kind kind = Kind::Missing;
  QByteArray bytes;
  // For Unreadable: the errno value of the failure, EISDIR for a folder, or
  // kNotARegularFile (platform/file_failure_text.h) for a FIFO or a device.
  int code = 0;
};

// Reads the regular file at `path` when it holds at most `limit` bytes; one
// whose size is past the limit is Oversized without being read.
ReadResult read(const QString& path, qint64 limit);

// Moves the file at `path` aside to "<path>.bad-<time>" (the UTC time `now`
// as 20261210T234501Z, followed by "-2", "-3", ... when that name is taken;
// an existing file is never replaced) and then removes all but the newest
// kKeptAsideGenerations such files, the one just made always among them.
// Returns the new path. Throws SystemError when the file cannot be moved; it
// then stays where it is.
QString keepAside(const QString& path, const QDateTime& now = QDateTime::currentDateTimeUtc());

// Copies the file that the symbolic link at `path` leads to aside, to a new
// private (0600) file in the link's own folder named as keepAside() names it,
// and then prunes the older ones as keepAside() does. The copy is written
// under a temporary name (".<file>.<hex>.tmp" beside the link), flushed, and
// renamed to its final name without replacing anything, after which the
// folder is flushed. The link and the file it leads to stay as they are.
// Returns the new path. When the newest file kept aside already holds exactly
// what the file holds (a file that could not be started over, found again),
// no copy is made and that file's path is returned: repeats never push out
// an older copy of something else. Only a regular file of at most `limit`
// bytes is copied: a larger one is not even read (SystemError kFileOverLimit), and
// anything else, also a file that holds more than its size says (the
// kernel's files under /proc), throws SystemError kNotARegularFile. Throws
// SystemError when the file cannot be read or the copy cannot be made; no
// copy and no temporary file are left then.
QString copyAside(const QString& path, qint64 limit, const QDateTime& now = QDateTime::currentDateTimeUtc());

// The files kept aside from the file at `path` (the names keepAside() and
// copyAside() give, beside `path`), as absolute paths, oldest first.
QStringList keptAsideFiles(const QString& path);

// Removes the temporary files that the owner's saves of the file at `path`
// left when their process ended before the rename, and the copies that
// copyAside() left unfinished: beside `path`, and, when `path` is a symbolic
// link, beside the file it leads to, where the saves write them. Only regular
// files named as those are (isTemporaryNameOf) go, nothing else. Failures
// are ignored. Only the profile's owner may call it.
void removeUnfinishedSaves(const QString& path);

// Removes a name and returns 0 or the errno value of the failure, as
// removeFile() does; a store may put another one in its place.
using Remover = std::function<int(const QString& path)>;

// What removeCopies() did.
struct Removal {
  struct Failure {
    QString path;
    int code;  // the errno value of the failed removal
  };
  QStringList removed;      // gone, also those that had gone already
  QStringList left;         // files kept aside that `mayGo` kept
  QList<Failure> failures;  // what could not be removed
};

// Removes what the owner's writing left of the file at `path` besides the
// file itself: the leftovers of removeUnfinishedSaves(), and the files kept
// aside (keptAsideFiles()) for which `mayGo` holds; every one when `mayGo` is
// empty. Each name goes through `remove`; a failure is reported, never
// ignored. Only the profile's owner may call it.
Removal removeCopies(const QString& path, const std::function<bool(const QString& copy)>& mayGo = {},
                     const Remover& remove = &removeFile);

// Decodes `text` as one JSON array whose elements are objects, handing every
// element to `element` as soon as it has been read, so that a long list never
// exists twice in memory. Throws DecodingError for text that is not JSON (or
// not UTF-8), for a top level that is not an array, for an element that is not
// an object, for nesting deeper than 32 levels, and whatever `element` throws.
void decodeObjectArray(const QByteArray& text, const std::function<void(const nlohmann::json&)>& element);

// Reads what can be read of a list file's text that decodeObjectArray()
// refuses: the objects of its top-level array, handed to `element` in order,
// up to the first thing that cannot be read. Returns true when nothing else
// is in the text: the array is whole, or the text ends (cut short) just after
// an element, a comma or the array's opening. Returns false when anything
// more is there, also the start of an element cut short, whose content is
// then unknown; and for text that is no array at all.
bool decodeReadableObjects(const QByteArray& text, const std::function<void(const nlohmann::json&)>& element);

}  // namespace ProfileFiles
