#include "profile/download_publishing.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

#include "base/bridge_error.h"
#include "loading/engine_bridge.h"
#include "platform/content_sample.h"
#include "platform/file_descriptor.h"
#include "platform/file_failure_text.h"
#include "platform/file_mode.h"
#include "platform/file_rename.h"
#include "platform/folder_entries.h"
#include "platform/regular_file.h"
#include "platform/user_folders.h"
#include "profile/profile_values.h"
#include "profile/quarantine.h"

namespace DownloadPublishing {
namespace {

// Followed by why the name of a private window's download could not be
// recorded where the next start looks (fileFailureText) and ".".
const QString kNotRecorded = QStringLiteral("gizli indirmenin geçici adı profil klasörüne yazılamadı, ");

// The errors of a file system without hard links (FAT and exFAT answer
// EPERM).
bool withoutHardLinks(int code) {
  return code == EPERM || code == ENOTSUP || code == EOPNOTSUPP || code == ENOSYS;
}

// What stands for the second name where the file system has no hard links:
// a small file of that name holding what tells the published file from one
// put at its destination later, its size and a sample of its content. Its
// times cannot tell: FAT stamps the rename that publishes it (in steps of
// two seconds), and a copy keeps the times of what it copied.
QByteArray publishedMark(qint64 size, const QByteArray& sample) {
  return "Kivo published file\nsize " + QByteArray::number(size) + "\nsample " + sample + "\n";
}

// The mark an earlier Kivo made: the size and the second of the last change
// (whole seconds, since exFAT keeps hundredths on disk and finer ones only
// while mounted).
QByteArray earlierMark(const FileVersion& version) {
  constexpr qint64 kSecond = 1'000'000'000;
  const qint64 second = version.modified >= 0 ? version.modified / kSecond : (version.modified + 1) / kSecond - 1;
  return "Kivo published file\nsize " + QByteArray::number(version.size) + "\nmodified " +
         QByteArray::number(second) + "\n";
}

// The path by which Qt's file classes reach the file at the bytes `native`
// (a recorded destination, or its staging file): through the folder held
// open for it when a name on the way is not UTF-8. Empty when it cannot be
// reached.
QString reachablePath(const QByteArray& native) {
  return UserFolders::existingQtPath(native);
}

// Puts the finished staging file at the destination: replacing a file that
// is there, or moving it into a free place without ever overwriting one that
// appeared meanwhile. The staging file stays private while it fills; what is
// published gets the mode that any new file of the user gets (0666 less the
// umask), also where it replaces a file.
void publishStaging(const QString& staging, const QString& destination) {
  if (const int code = setFileMode(staging, newFileMode()); code != 0) {
    throw SystemError(code, "set permissions of " + destination.toStdString());
  }
  if (pathExists(destination)) {
    if (const int code = renameFile(staging, destination); code != 0) {
      throw SystemError(code, "replace " + destination.toStdString());
    }
    return;
  }
  if (const int code = renameWithoutReplacing(staging, destination); code != 0) {
    throw SystemError(code, "move to " + destination.toStdString());
  }
}

// Marks the open file `descriptor`, published at `destination`, as
// downloaded from `origin`, and gives it the mode of a new file.
void finishPrivateFile(int descriptor, const QString& destination, const QUrl& origin) {
  if (const int code = changeFileMode(descriptor, newFileMode()); code != 0) {
    throw SystemError(code, "set permissions of " + destination.toStdString());
  }
  Quarantine::mark(descriptor, destination, origin, ProfileValues::now());
}

// Publishes a private window's finished file as publishStaging() does a
// staging file, replacing a file at the destination and never one that
// appeared there meanwhile, but so that its bytes stand under no other name
// than the destination's longer than a rename takes: a file without a name
// yet (`unnamed` open) goes straight to a free destination; a file there is
// replaced by the file's staging name (recorded first, since a link never
// replaces), renamed over it at once; a staging file filled by name
// (recorded before its first byte) is renamed. The marks and the mode of a
// new file come through the descriptor just before the name that publishes
// the file, or the staging name that replaces by, so that a process ended
// right after the rename leaves the file as the user should find it.
void publishPrivate(const UnnamedFile& unnamed, const QString& staging, const QString& destination,
                    const QUrl& origin, const std::function<void()>& recordName) {
  const bool replaces = pathExists(destination);
  if (unnamed.isOpen() && !replaces) {
    finishPrivateFile(unnamed.descriptor(), destination, origin);
    if (const int code = unnamed.link(destination); code != 0) {
      throw SystemError(code, "move to " + destination.toStdString());
    }
    return;
  }
  FileDescriptor named;
  if (unnamed.isOpen()) {
    recordName();
    finishPrivateFile(unnamed.descriptor(), destination, origin);
    if (const int code = unnamed.link(staging); code != 0) {
      throw SystemError(code, "replace " + destination.toStdString());
    }
  } else {
    named = FileDescriptor::open(staging, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (!named.isOpen()) throw SystemError(errno, "open " + staging.toStdString());
    finishPrivateFile(named.get(), destination, origin);
  }
  const int code = replaces ? renameFile(staging, destination) : renameWithoutReplacing(staging, destination);
  if (code != 0) throw SystemError(code, (replaces ? "replace " : "move to ") + destination.toStdString());
}

}  // namespace

int removeStaging(const QString& path) {
  return path.isEmpty() ? ENOENT : removeFile(path);
}

void removeSecondName(const QString& path) {
  if (!path.isEmpty()) removeFile(path);
}

QString publishedPath(const QString& staging) {
  static const QString kStaging = QStringLiteral(".download");
  if (!staging.endsWith(kStaging)) return {};
  return staging.chopped(kStaging.size()) + QStringLiteral(".published");
}

bool finishCutPublishing(const QString& name, const QString& staging, const QString& target) {
  if (name.isEmpty() || target.isEmpty()) return false;
  const std::optional<FileVersion> second = fileVersion(name);
  const std::optional<FileVersion> file = fileVersion(staging);
  if (!second || !file) return false;
  if (second->device != file->device || second->inode != file->inode) {
    // Where the file system has no hard links: a mark of what the staging
    // file held when it was given its second name.
    try {
      constexpr qint64 kMarkLimit = 1'024;
      const std::optional<QByteArray> mark = readRegularFile(name, kMarkLimit);
      const std::optional<QByteArray> sample = contentSample(staging);
      if (!mark || !sample || *mark != publishedMark(file->size, *sample)) return false;
    } catch (const SystemError&) {
      return false;
    }
  }
  try {
    publishStaging(staging, target);
  } catch (const SystemError&) {
    return false;
  }
  return true;
}

bool standsPublished(const QString& name, const QString& staging, const QString& target) {
  const std::optional<FileVersion> second = fileVersion(name);
  if (!second || target.isEmpty() || pathExists(staging)) return false;
  const std::optional<FileVersion> file = fileVersion(target);
  if (!file) return false;
  if (file->device == second->device && file->inode == second->inode) return true;
  try {
    constexpr qint64 kMarkLimit = 1'024;
    const std::optional<QByteArray> mark = readRegularFile(name, kMarkLimit);
    if (!mark) return false;
    if (!mark->contains("\nsample ")) return *mark == earlierMark(*file);
    const std::optional<QByteArray> sample = contentSample(target);
    return sample && *mark == publishedMark(file->size, *sample);
  } catch (const SystemError&) {
    return false;
  }
}

QString reachableDestination(const QUrl& destination) {
  return reachablePath(EngineBridge::localFilePath(destination));
}

QString failureText(const std::exception& error, const QUrl& destination, SessionKind session) {
  if (!dynamic_cast<const SystemError*>(&error)) return QString::fromUtf8(error.what());
  const QByteArray native = EngineBridge::localFilePath(destination);
  QString file = reachablePath(native);
  if (file.isEmpty()) file = UserFolders::shownName(native);
  const char* told = session == SessionKind::Normal ? "Kivo download failed" : nullptr;
  return QStringLiteral("İndirme tamamlanamadı: ") + fileFailureText(error, file, told) + QLatin1Char('.');
}

QString folderOf(const QString& staging) {
  const qsizetype slash = staging.lastIndexOf(QLatin1Char('/'));
  return slash <= 0 ? QStringLiteral("/") : staging.left(slash);
}

void recordStagingName(PrivateStaging::Record& record, const QString& folder, const QString& opening) {
  if (record.records().isEmpty()) throw BridgeError(opening + kNotRecorded + QStringLiteral("profil klasörü yok."));
  try {
    record.make(folder);
  } catch (const SystemError& error) {
    throw BridgeError(opening + kNotRecorded + fileFailureText(error.code(), record.records()) + QLatin1Char('.'));
  }
}

bool giveSecondName(const QString& staging, const QString& name, const LinkMaker& makeLink) {
  const int code = makeLink(staging, name);
  if (code == 0) return true;
  if (!withoutHardLinks(code)) return false;
  const std::optional<FileVersion> version = fileVersion(staging);
  const std::optional<QByteArray> sample = contentSample(staging);
  if (!version || !sample) return false;
  try {
    writeNewFile(name, publishedMark(version->size, *sample));
    return true;
  } catch (const SystemError& error) {
    // A mark begun and not finished goes; what held the name already stays.
    if (error.code() != EEXIST) removeSecondName(name);
    return false;
  }
}

End publish(const Outcome& outcome, bool publishing, const std::stop_token& stop, const QString& staging,
            const UnnamedFile& unnamed, const QUrl& destination, const LinkMaker& secondName, SessionKind session,
            PrivateStaging::Record& record) {
  End end;
  if (!publishing && (stop.stop_requested() || outcome.finalUrl)) {
    // A job stopped before it published (a cancel, the shutdown, the
    // store's end) publishes nothing, whatever its transfer made.
    end.state = DownloadEntry::State::Cancelled;
  } else if (!outcome.finalUrl) {
    end.state = DownloadEntry::State::Failed;
    end.detail = outcome.error;
  } else {
    try {
      // Mark the file as downloaded, then publish it.
      const QString target = reachableDestination(destination);
      if (target.isEmpty()) throw SystemError(ENOENT, "reach the folder of the destination");
      if (record.wanted()) {
        publishPrivate(unnamed, staging, target, *outcome.finalUrl, [&] {
          recordStagingName(record, folderOf(staging), QStringLiteral("İndirme tamamlanamadı: "));
        });
      } else {
        Quarantine::mark(staging, *outcome.finalUrl, ProfileValues::now());
        // A list that records the end learns at its next start that the
        // file was published, should the process end before the end is
        // saved: the file keeps a second name until then (on a file system
        // without hard links, a mark of that name). One that cannot be made
        // leaves the file published without it.
        if (secondName) {
          end.published = publishedPath(staging);
          if (!end.published.isEmpty() && !giveSecondName(staging, end.published, secondName)) end.published.clear();
        }
        publishStaging(staging, target);
      }
    } catch (const std::exception& error) {
      // Nothing was published: the second name goes before the staging file.
      removeSecondName(std::exchange(end.published, QString()));
      if (stop.stop_requested()) {
        // Stopped while the disk held the publishing: a quit that gave the
        // job up has removed its staging name already, and what failed
        // after that is no failure of the download's to tell anyone.
        end.state = DownloadEntry::State::Cancelled;
      } else {
        end.state = DownloadEntry::State::Failed;
        end.detail = failureText(error, destination, session);
      }
    }
  }
  // No staging file survives a job (a file without a name goes with its
  // descriptor). It goes before the end is recorded: on
  // a full disk, the room it took is what the list needs to save the end
  // and why (a list that keeps saying "running" would show the download as
  // interrupted at the next start, its reason lost).
  // A private window's record of the name goes once the name has.
  if (const int code = removeStaging(staging); code == 0 || code == ENOENT) record.forget();
  return end;
}

}  // namespace DownloadPublishing
