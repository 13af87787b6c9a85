// Publishing a finished download at its destination, on its job's worker,
// and the second name that tells a later start it was published.
//
// A normal window's download fills its hidden staging file beside the
// destination (".kivo-<ID>.download", private to the user while it fills);
// once whole it is marked as downloaded (Quarantine), gets the mode of a new
// file under the user's umask and is renamed to its destination, replacing
// a file there and never one that appeared meanwhile. A cancelled, failed
// or mismatched download publishes nothing, and no staging file outlives
// its job.
//
// A private window's download fills a file without a name in that folder
// (UnnamedFile) where the file system makes one, and is published by giving
// it its name: a process killed meanwhile leaves nothing there. A name it
// must have before it is published (the staging name by which it replaces a
// file, or, where the file system makes no file without a name, the staging
// file it fills) is recorded first where the next start looks
// (PrivateStaging). While its bytes arrive the file is private to the user
// and unmarked; the marks and the mode of a new file come through the
// descriptor just before it gets the name that publishes it (or the staging
// name it replaces a file by), so that a process ended right after the
// rename leaves it marked.
//
// Until its list has saved the end, a normal window's published file keeps
// a second name beside it (".kivo-<ID>.published"; on a file system without
// hard links, a small file of that name holding the file's size and a
// sample of its content), so that a process ended in between leaves a list
// whose next owner knows the download finished whole.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>

#include "platform/unnamed_file.h"
#include "profile/download_entry.h"
#include "profile/private_staging.h"
#include "profile/session_kind.h"

namespace DownloadPublishing {

// How a transfer ended, as its job's worker saw it.
struct Outcome {
  std::optional<QUrl> finalUrl;  // set when the body arrived and was verified
  QString error;                 // the failure's description otherwise
};

// How a job ended, as its worker publishes it.
struct End {
  DownloadEntry::State state = DownloadEntry::State::Complete;
  QString detail;
  QString published;  // the second name the published file keeps until the list records its end
};

// Gives the file at `file` the second name `name` (a hard link); returns 0
// or the errno value of the failure.
using LinkMaker = std::function<int(const QString& file, const QString& name)>;

// On the job's worker: publishes what the transfer made, when `publishing`
// (the body arrived and was verified, and the job was neither stopped nor
// given up before it began), and removes the staging file. `stop` is the
// job's: a stop that comes while the disk holds the publishing lets it
// finish, and a failure it then meets is the stop's, not the user's. A job
// that does not publish ends cancelled when it was stopped, failed when its
// transfer failed. `unnamed`, when
// open, holds what the transfer made in place of the staging file; it is
// published by its name, and never gets a second one (a list that records
// the end stages a named file). `secondName`, when set, gives a normal
// window's published file its second name (a list records its end).
// `session` says whether a failure may be told on standard error; a private
// window's download records a name it needs (`record`) and forgets it once
// the name is gone.
End publish(const Outcome& outcome, bool publishing, const std::stop_token& stop, const QString& staging,
            const UnnamedFile& unnamed, const QUrl& destination, const LinkMaker& secondName, SessionKind session,
            PrivateStaging::Record& record);

// Records, for `record`, the staging name about to stand in `folder`; throws
// a BridgeError with the sentence that says why it could not be, after
// `opening` ("İndirme başlatılamadı: ", "İndirme tamamlanamadı: ").
void recordStagingName(PrivateStaging::Record& record, const QString& folder, const QString& opening);

// The sentence of a download that failed on its way to `destination`: the
// file system's failures in Turkish with the destination's path as the user
// knows it, every other error's own text. A normal window's download tells
// developers the system's own account on standard error; a private
// window's tells no one.
QString failureText(const std::exception& error, const QUrl& destination, SessionKind session);

// The destination as Qt's file classes reach it (through the folder held
// open for it when a name on the way is not UTF-8); empty when it cannot be
// reached.
QString reachableDestination(const QUrl& destination);
// The folder of a file's path ("/" for a file at the root).
QString folderOf(const QString& path);

// Removes a staging file; there may be none, and a leftover one is removed
// again at the next start. An empty path (a folder that cannot be reached)
// names none. Returns 0 or the errno value of the failure (ENOENT: none).
int removeStaging(const QString& path);

// The second name of a download's published file (".kivo-<ID>.published"
// beside its staging file), which it keeps until the list has recorded its
// end; empty for a staging file that names none.
QString publishedPath(const QString& staging);
// Gives the finished staging file its second name `name` (publishedPath):
// a hard link made by `makeLink`, or, where the file system has none, a
// small file of that name holding the file's size and a sample of its
// content (contentSample), which a start after a kill compares with the
// file at the destination. False when neither could be made (also when
// something is at `name` already, which stays as it is).
bool giveSecondName(const QString& staging, const QString& name, const LinkMaker& makeLink);
// For a start: finishes the publishing of a download that a process ended
// while it moved the file into place (a quit that could not wait for the
// disk, a kill): the second name `name` is still the staging file's own (or a
// mark of its size and sampled content), so the staging file was whole,
// verified and marked. Puts it at `target` as the job would have; true when
// it stands there now.
bool finishCutPublishing(const QString& name, const QString& staging, const QString& target);
// True when the download whose staging file is `staging` stands published at
// `target` by its second name `name`: the staging file is gone, and the
// second name is the target's own file, or a mark that the target's size
// and sampled content still match (or, for a mark an earlier Kivo made, its
// size and second of last change).
bool standsPublished(const QString& name, const QString& staging, const QString& target);
// Removes a published file's second name: the link, or the mark that stands
// for it; there may be none. An empty path names none.
void removeSecondName(const QString& path);

}  // namespace DownloadPublishing
