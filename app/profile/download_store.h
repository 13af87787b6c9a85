// The download list of one browsing profile and the jobs that fill it.
//
// The list is observable, most recently started first, and mirrored after
// every change into "downloads.json" when the profile stores files. A job
// streams the body on a worker thread into a hidden staging file beside the
// destination (".kivo-<ID>.download"), or, for a private window, into a
// file without a name there, and publishes it on that worker too
// (DownloadPublishing), so that no window waits for the disk. Until the list
// has saved its end, a normal window's published file keeps a second name,
// so that a process ended in between leaves a list whose next owner knows
// the download finished whole: the entry that still says "running" then
// becomes complete rather than interrupted, also at a later start when the
// destination's folder could not be reached at the first.
//
// The list is kept in download_store.cpp, the jobs run in
// download_store_jobs.cpp.
//
// Limits: the list file is read only when it holds at most 4 MiB; at most 500
// entries are kept (running ones are never dropped); at most four jobs run at
// once. The file written never passes the 4 MiB read limit: the oldest entries
// are left out of it instead, and persistenceError() says how many. Only
// entries that the reader accepts are ever written: a start whose entry the
// reader would refuse is refused. Lives on the main thread; the file is read
// at creation, there or on a worker (StartRead), and saved on a worker
// (BackgroundWriter), as the history is: a change returns at once, changes made while a save runs are written
// together by the next one, the outcome reaches persistenceError() on the
// main thread, and the store waits for its last save when it goes.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "platform/file_rename.h"
#include "platform/owned_work.h"
#include "profile/background_writer.h"
#include "profile/download_entry.h"
#include "profile/download_publishing.h"
#include "profile/list_file.h"
#include "profile/list_keeper.h"
#include "profile/private_staging.h"
#include "profile/profile_files.h"
#include "profile/save_panel.h"
#include "profile/session_kind.h"
#include "profile/worker_read.h"

class NetworkTransport;
class QWidget;

class DownloadStore : public QObject {
  Q_OBJECT

public:
  static constexpr qint64 kFileLimit = 4'194'304;
  static constexpr qsizetype kEntryLimit = 500;
  static constexpr qsizetype kJobLimit = 4;

  // Receives (bytes received, announced total or -1); called on the worker.
  using ProgressFunction = std::function<void(qint64 received, qint64 total)>;
  // Streams `source` into the file at `staging`, verifying the expectations;
  // returns the final address after redirects. Runs on a worker thread and
  // throws on failure; stops soon after `stop` is requested. `staging` may
  // be the path of a file held open without a name (UnnamedFile::path()),
  // which only opening it reaches: it is written where it is, never
  // replaced by another file.
  using Transfer = std::function<QUrl(const QUrl& source, const QString& staging,
                                      const std::optional<QString>& expectedSHA256,
                                      const std::optional<qint64>& expectedBytes, const ProgressFunction& progress,
                                      std::stop_token stop)>;

  // Loads `file` (an empty path: memory only); entries still running when the
  // application last ended become interrupted and lose their staging files
  // (or complete, when their file stands published by its second name), and
  // the list is saved at once when there were any. Interrupted entries
  // lose theirs too, should one have outlived the interruption, and become
  // complete when their file stands published (its folder could not be
  // reached when they were interrupted); a second name that stands for
  // nothing goes once its folder can be reached.
  // Never fails. A missing file gives an empty list; so does an oversized or
  // undecodable one, which the owner keeps aside (ProfileFiles::keepAside). A
  // file that is there but cannot be read is left alone: the list starts
  // empty, persistenceError() says why, and nothing is saved for the rest of
  // the store's life. A ReadOnly store only reads: running entries stay as
  // the file has them (they are another process's jobs), no staging file is
  // touched, nothing is kept aside or saved (until takeOver()), and
  // persistenceError() says so, ending with `readOnlyReason` (by default:
  // another process owns the profile). Any store with a file first removes
  // the names that private windows' downloads of processes that have ended
  // recorded in the file's folder (PrivateStaging::removeLeftovers), and
  // their records. Jobs transfer through `network`.
  //
  // Read on a worker (`start`), the list starts empty, and what the file
  // holds lands on the main thread when the event loop turns: it is merged
  // with the downloads started meanwhile (mergeTaken), less the finished
  // ones a clear made meanwhile removes, and entriesChanged() follows.
  // Nothing is saved before it has landed, and no job transfers before the
  // save that lists it: the changes made meanwhile are saved with what the
  // file held, and flush() and shutdown() wait for it first.
  explicit DownloadStore(std::shared_ptr<NetworkTransport> network, const QString& file = {},
                         ProfileFiles::Access access = ProfileFiles::Access::Owner,
                         const QString& readOnlyReason = {}, StartRead start = {}, QObject* parent = nullptr);
  // Cancels the jobs still running without waiting for their workers: one
  // held by the disk ends by itself, let go (OwnedWork) and counted until it
  // has, and records nothing; a quit that finds it running removes its
  // staging file at once.
  ~DownloadStore() override;

  // The downloads, most recently started first.
  const QList<DownloadEntry>& entries() const { return m_entries; }
  // The text of the last failed save; nothing after a successful one.
  const std::optional<QString>& persistenceError() const { return m_persistenceError; }
  // Where the refused list of this store's load was moved
  // ("downloads.json.bad-<time>"); nothing when no file was kept aside.
  const std::optional<QString>& keptAside() const { return m_keeper.list().keptAside(); }
  // Where the list is saved; empty for a memory-only store.
  const QString& file() const { return m_keeper.list().path(); }
  // True while changes reach the file: a store with a file that it may write.
  bool savesToFile() const { return m_keeper.list().savesToFile(); }
  // The number of jobs started and not yet finished.
  qsizetype runningJobs() const { return static_cast<qsizetype>(m_tasks.size()); }

  // Removes the finished entry with `id` (a running one stays) and saves.
  void remove(const QUuid& id);
  // Removes every finished entry and saves.
  void clearFinished();
  // Shows the entry's destination in the file manager; emits revealFailed()
  // when nothing could show it.
  void reveal(const DownloadEntry& entry);

  // Asks the user where `source` goes, through the store's save panel, and
  // then starts it; returns at once. Does nothing for an address that is not
  // an allowed http(s) address, or while the store has no panel.
  void chooseDestination(const QUrl& source, const QString& suggestedFilename, QWidget* window,
                         const std::optional<QString>& expectedSHA256 = std::nullopt,
                         const std::optional<qint64>& expectedBytes = std::nullopt);
  // Adds a running entry and starts its job; with four jobs running, or for an
  // address that is not allowed, the entry fails at once. Returns its id.
  // The job takes its first byte once the list that names it is saved; when
  // that save fails, it fails without a byte, saying why.
  // A destination in a folder held open for its name ("/proc/self/fd/N/...",
  // as the save panel gives a place under a home named in bytes that are
  // not UTF-8) is recorded as the path the folder has in every process
  // (UserFolders::nativePath), and every later use of the recorded
  // destination reaches the file system by those bytes.
  // An entry that the list file's reader would refuse (an address longer than
  // the reader takes, a destination that is not an absolute local file URL, a
  // clock outside the dates a file may hold) fails at once with a detail that says why, and is never saved.
  QUuid start(const QUrl& source, const QUrl& destination,
              const std::optional<QString>& expectedSHA256 = std::nullopt,
              const std::optional<qint64>& expectedBytes = std::nullopt);
  // Requests cancellation of the job of `id`, if it has one.
  void cancel(const QUuid& id);
  // Requests cancellation of every job.
  void cancelAll();
  // At termination: cancels every job, records each running entry of this
  // store's jobs as interrupted with the bytes that had arrived (a job
  // whose worker had ended already as it ended: a file it published as
  // complete, even while the worker's report is still on its way), saves the
  // list and waits for that save until `deadline` (before the process can
  // end), and removes those entries' staging files. Jobs that end afterwards
  // change nothing more, and leave no staging file either: the transport
  // makes none once its job is stopped, and a worker removes what its
  // transfer left. Says whether the read of the start or the saves still
  // ran at the deadline (they then run on without the store), or why the
  // last save failed. A read that has not landed by then leaves the file as
  // it is. A list whose last save failed is saved once more (a failed save
  // is otherwise tried again by the next change).
  SavesEnd shutdown(BackgroundWriter::Deadline deadline = BackgroundWriter::quitDeadline());

  // Waits until the file holds the list as it is now (the read of the start
  // has landed, the save running and the one waiting are done) and shows the
  // outcome in persistenceError().
  void flush();
  // True while the file read at the start has not landed.
  bool reading() const { return m_keeper.reading(); }
  // Waits for the read of the start, if it has not landed, and lands it now.
  void finishReading();

  // Writes file text to a path on the save worker; throws on failure.
  using FileWriter = ListFile::Writer;
  // Replaces how the list is written (by default ProfileFiles::write).
  void setFileWriter(FileWriter writer) { m_fileWriter = std::move(writer); }

  // The staging file of the download `id` to `destination`, as Qt's file
  // classes reach it (UserFolders::existingQtPath of its folder's bytes);
  // empty when the folder cannot be reached.
  static QString stagingPath(const QUrl& destination, const QUuid& id);
  // Drops the oldest finished entries while more than 500 remain; running
  // entries are never dropped, so the list may stay longer.
  static void trim(QList<DownloadEntry>& entries);
  // The file text of `entries` as the store writes it, at most `limit` bytes:
  // the entries that DownloadEntry::validate() accepts, as many as fit, newest
  // first. `leftOut`, when given, receives how many of the oldest did not fit.
  static QByteArray encode(const QList<DownloadEntry>& entries, qint64 limit = kFileLimit,
                           qsizetype* leftOut = nullptr);

  // A ReadOnly store becomes the owner of its file once the profile has been
  // taken over from the process that owned it (ProfileTakeover): the file is
  // read on a worker as an owner reads it at its start (readTakenFile), and
  // then, on the main thread, takeOver() merges what this store holds into
  // it and saves.
  // A running entry on disk that became interrupted is a change the read
  // made (`changed`): the file hears of it at once.
  using TakenFile = ListKeeper<DownloadEntry>::Taken;
  // Any thread; the caller holds the profile folder's lock. The owner that
  // let the folder go has ended its jobs: an entry still running on disk was
  // interrupted, and the staging files of running and interrupted entries go.
  static TakenFile readTakenFile(const QString& file);
  // Takes `taken` (read from this store's file) as the saved list: merged
  // with this store's own (mergeTaken), trimmed and saved; persistenceError()
  // says what the owner's load and save say. A store that owns its file
  // already, or has no file, changes nothing.
  void takeOver(TakenFile taken);
  // The entries of a take-over (ListFile::mergeTaken), most recently started
  // first; not trimmed.
  static QList<DownloadEntry> mergeTaken(const QList<DownloadEntry>& onDisk, const QList<DownloadEntry>& held,
                                         const QSet<QUuid>& readAtStart);

  // The panel of chooseDestination; none at first. The windows give every
  // profile they show the application's file dialog.
  void setSavePanel(std::shared_ptr<SavePanel> panel) { m_savePanel = std::move(panel); }
  bool hasSavePanel() const { return m_savePanel != nullptr; }
  // Whose downloads the store keeps (by default a normal window's). A
  // private window's jobs fill files without a name where the file system
  // makes them (elsewhere the staging file, as a normal window's), and
  // neither their files nor their addresses reach standard error: a quit
  // that gives one up names it only as a private window's download. Set
  // before the first start.
  void setSession(SessionKind session) { m_session = session; }
  // Where a private window's downloads record the names they give their
  // files before these are published (PrivateStaging): the folder of the
  // normal profile, whose every start looks there. Without one, a private
  // download that needs such a name fails, saying why.
  void setPrivateRecords(const QString& folder) { m_privateRecords = folder; }
  // Replaces the transfer of the jobs (by default the transport's download).
  void setTransfer(Transfer transfer) { m_transfer = std::move(transfer); }
  // Gives the file at `file` the second name `name` (a hard link); returns 0
  // or the errno value of the failure.
  using LinkMaker = DownloadPublishing::LinkMaker;
  // Replaces how a published file gets its second name (by default linkFile;
  // DownloadPublishing::giveSecondName).
  void setLinkMaker(LinkMaker maker) { m_makeLink = std::move(maker); }
  // What reveal() does with a destination: shows it, and runs `notShown`
  // when nothing could.
  using RevealHandler = std::function<void(const QUrl& destination, std::function<void()> notShown)>;
  // Replaces what reveal() does with a destination (by default the file
  // manager is asked to show it).
  void setRevealHandler(RevealHandler handler) { m_reveal = std::move(handler); }
  // Runs on a job's worker before it publishes (a test holds the publishing
  // there, as a disk that holds a rename would).
  using PublishHook = std::function<void()>;
  void setBeforePublish(PublishHook hook) { m_beforePublish = std::move(hook); }

Q_SIGNALS:
  // Emitted after every change of entries(), progress included.
  void entriesChanged();
  // Emitted after every change of persistenceError().
  void persistenceErrorChanged();
  // Emitted when reveal() of an entry whose destination is `destination`
  // found nothing that could show it.
  void revealFailed(const QUrl& destination);
  // Emitted when keptAside() changes: a read on a worker kept the file aside.
  void keptAsideChanged();

private:
  // What a job's worker tells the main thread as it goes, read by a
  // shutdown that comes before the worker's queued reports have landed.
  struct JobReport {
    // The bytes the transfer has written so far, and the size announced.
    std::atomic<qint64> received = 0;
    std::atomic<qint64> expected = -1;
    std::mutex mutex;
    std::optional<DownloadPublishing::End> end;  // set once the worker has published, or not
  };
  struct Job {
    std::stop_source stop;
    std::shared_ptr<JobReport> report = std::make_shared<JobReport>();
    // Its staging file, which a quit that gives the job up removes, unless
    // the job holds it as it moves the finished file into place. A private
    // window's record of the name is never the quit's: the job forgets it
    // once the name is gone, or the next start does.
    std::shared_ptr<LeftBehind> leftBehind;
    OwnedWork worker;
    // The shutdown listed the end the worker had reported.
    bool endListed = false;
  };
  // True for an absolute local file URL that names a file.
  static bool isLocalDestination(const QUrl& destination);
  // Reads `file` as a store with `access` reads it at its start.
  static TakenFile readFile(const QString& file, ProfileFiles::Access access, const QString& readOnlyReason);
  // Takes what the start's read found.
  void joinRead(TakenFile read);
  void startWaitingJobs();
  void launch(const DownloadEntry& entry, const QUrl& source, const std::optional<QString>& expectedSHA256,
              const std::optional<qint64>& expectedBytes);
  void applyProgress(const QUuid& id, qint64 received, qint64 total);
  // Records how the download `id` ended; `published`: the second name its
  // published file keeps until that is saved.
  void finish(const QUuid& id, DownloadEntry::State state, const QString& detail, const QString& published = {});
  // Saves the list; a `quiet` save tells no failure on standard error (the
  // quit's retry).
  void persist(bool quiet = false);
  // Has the first successful save made from now on remove `names`.
  void removeOnceSaved(QStringList names);
  void setPersistenceError(const std::optional<QString>& error);

  std::shared_ptr<NetworkTransport> m_network;
  QList<DownloadEntry> m_entries;
  std::optional<QString> m_persistenceError;
  std::map<QUuid, Job> m_tasks;
  Transfer m_transfer;
  std::shared_ptr<SavePanel> m_savePanel;
  RevealHandler m_reveal;
  SessionKind m_session = SessionKind::Normal;
  QString m_privateRecords;
  // Set by shutdown(): the list says how the jobs ended, whatever they report.
  bool m_shutDown = false;
  FileWriter m_fileWriter = &ProfileFiles::write;
  LinkMaker m_makeLink = &linkFile;
  PublishHook m_beforePublish;
  // While the start's read has not landed: the jobs that wait to transfer
  // until the save that lists them has been asked for.
  QList<std::function<void()>> m_waitingJobs;
  // The second names of published files (".kivo-<ID>.published") that wait for a save to record their downloads' ends, each with its
  // number; a save removes those numbered up to the last named before it
  // was asked for, once it has succeeded.
  struct SecondNames {
    std::mutex mutex;
    quint64 named = 0;
    QList<std::pair<quint64, QString>> waiting;
  };
  std::shared_ptr<SecondNames> m_secondNames = std::make_shared<SecondNames>();
  // The file, its read, and what happens to the list around it.
  ListKeeper<DownloadEntry> m_keeper;
  // Last, so that it goes first and its last save still finds the store.
  BackgroundWriter m_writer{this, [this](const std::optional<QString>& error) { setPersistenceError(error); }};
};
