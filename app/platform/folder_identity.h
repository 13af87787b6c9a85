// A folder known by what it is, not by its path: a name recorded in it is
// looked for again only in that folder, never in another one that took its
// path meanwhile (an empty mount point once a stick is taken out, a symbolic
// link put in its place, a folder made anew under its name).
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// What tells one folder from another: its device and inode, and the type of
// its file system. FAT and exFAT number their files anew at each mount, and
// a FUSE file system gets a new device at each mount: there, what can be
// compared across mounts is compared (the device and the type on FAT and
// exFAT, the type alone under FUSE), and where even that cannot tell (a
// stick that comes back under another device, any FUSE folder) the folder
// may be the one recorded or not.
struct FolderIdentity {
  quint64 device = 0;
  quint64 inode = 0;
  quint64 fileSystem = 0;  // statfs(2)'s f_type

  // The text a record keeps it in ("<device> <inode> <type>"), and back.
  QByteArray text() const;
  static std::optional<FolderIdentity> fromText(const QByteArray& text);

  enum class Match { Same, Perhaps, Other };
  // Whether a folder of identity `now` found at the recorded path is this
  // one, as far as its file system can tell.
  Match match(const FolderIdentity& now) const;
};

// A folder as the file system knows it now: its path with every symbolic link
// on the way followed, and its identity, both taken of one open folder.
struct ResolvedFolder {
  QByteArray path;
  FolderIdentity identity;
};

// The folder `folder` leads to. Throws SystemError "resolve <folder>".
ResolvedFolder resolveFolder(const QString& folder);

// How a removal of a name in a recorded folder ended.
enum class NameRemoval {
  Removed,      // the name was there and is gone
  Absent,       // the folder is the recorded one, and no such name is in it
  OtherFolder,  // nothing, a link, or another folder stands at the path, or
                // a folder that may be the recorded one holds no such name
  Failed,       // the folder is the recorded one, but the name stays
};

// Removes the file `name` from the folder at the absolute path `path`,
// reached through a handle opened without following any symbolic link on the
// way, and only when that folder is `identity`'s, or may be (a name as unique
// as a download's staging name tells, where the file system cannot, that it
// is that folder's). Without an identity (a record of an earlier Kivo) any
// folder reached so counts.
NameRemoval removeNameInFolder(const QByteArray& path, const std::optional<FolderIdentity>& identity,
                               const QByteArray& name);
