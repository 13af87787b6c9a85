// Files only their owner may read: new files, and the replacement of a file's
// whole content in one step.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/file_descriptor.h"

// Creates a new file at `path`, open for writing, with permissions 0600
// whatever the process's umask. Nothing may be at `path`: an existing file,
// and also a symbolic link (which is never followed), fails with EEXIST.
// Returns an empty descriptor when the file cannot be made; errno then says
// why, and no file is left behind.
FileDescriptor createPrivateFile(const QString& path);

// Makes `bytes` the whole content of the file at `path`, so that a reader
// finds either the old file or the new one, also after a power loss: the bytes
// go to a new private temporary file in the same folder (never following a
// link), are flushed to storage, and the file replaces the old one in one
// rename, after which the folder itself is flushed. The folder must exist.
// The temporary file is ".<name>.<hex>.tmp" beside the file, where <hex> is
// a new random number in lowercase hexadecimal on every attempt.
// When `path` is a symbolic link (a file kept elsewhere), the link stays and
// the file it leads to is replaced this way in its own folder, keeping that
// file's permissions; a dangling link gets its file made (private), and a
// link into a missing folder fails with ENOENT, the link left as it was.
// Throws SystemError with the failed step and `path` (the temporary file has
// a new name on every attempt, so it is not named); a failure before the
// rename leaves the old file as it was and removes the temporary file.
void replaceFileAtomically(const QString& path, const QByteArray& bytes);

// The file that replaceFileAtomically(path) replaces: `path` made absolute,
// or, when it is a symbolic link, the file its links lead to (which need not
// exist yet). Throws SystemError when a link on the way cannot be read, or
// ELOOP for a chain of more than 40 links.
QString replacedFile(const QString& path);

// True when `candidate` is a name that replaceFileAtomically() gives the
// temporary files of a file named `name`.
bool isTemporaryNameOf(const QString& candidate, const QString& name);

// The temporary files of the file at `path` in the folder `path` names (a
// link at `path` is not followed to another folder): the regular files named
// by isTemporaryNameOf(), nothing else; a link with such a name is not one.
QStringList leftoverTemporaries(const QString& path);

// Removes the temporary files of the file at `path` that a replace left in
// the same folder when its process ended before the rename: the regular
// files named by isTemporaryNameOf(), nothing else. The folder is the one
// `path` names (a link at `path` is not followed to another folder). Only
// the one writer of the file may call it, since another writer's temporary
// file in progress looks the same. Failures are ignored: a file that stays
// is removed by a later call.
void removeLeftoverTemporaries(const QString& path);
