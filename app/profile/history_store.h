// The visit history of one browsing profile: an observable list, newest visit
// first, mirrored after every change into "history.json" when the profile
// stores files.
//
// Limits: the file is read only when it holds at most 8 MiB (a larger one is
// never read past that, nor copied when it is behind a link); at most 5,000
// visits are kept; an address of more than 8,192 UTF-8 bytes is not recorded,
// and a file that holds one is refused; titles are cut to 250 user-perceived
// characters, when recorded and when read. The file written never
// passes the 8 MiB read limit: the oldest visits are left out of it instead,
// and persistenceError() says how many. Only visits that the reader accepts
// are ever written. Lives on the main thread; the file is read at creation,
// there or on a worker (StartRead), and saved on a worker (BackgroundWriter):
// a change returns at once, changes made while a save runs are written
// together by the next one, the outcome reaches persistenceError() on the
// main thread, and the store waits for its last save when it goes.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/regular_file.h"
#include "profile/background_writer.h"
#include "profile/list_file.h"
#include "profile/list_keeper.h"
#include "profile/profile_files.h"
#include "profile/profile_values.h"
#include "profile/worker_read.h"

// One visit.
struct HistoryEntry {
  QUuid id;
  QString address;   // exactly as recorded
  QString title;     // at most 250 characters when recorded
  double visitedAt;  // seconds since 2001-01-01 00:00:00 UTC
};

class HistoryStore : public QObject {
  Q_OBJECT

public:
  static constexpr qint64 kFileLimit = 8'388'608;
  static constexpr qsizetype kEntryLimit = 5'000;
  static constexpr qsizetype kAddressLimit = 8'192;
  static constexpr qsizetype kTitleLimit = 250;

  // Loads `file` (an empty path: memory only). Never fails. A missing file
  // gives an empty list; so does an oversized or undecodable one, which the
  // owner keeps aside (ListFile::load). A file that is there but cannot be
  // read, or one past the size limit behind a link, is left alone: the list
  // starts empty, persistenceError() says why, and nothing is saved for the
  // rest of the store's life, so that no save replaces it. A ReadOnly store
  // reads and nothing else: it keeps nothing aside and never saves (until
  // takeOver()); its persistenceError() says so, ending with `readOnlyReason`
  // (by default: another process owns the profile).
  //
  // Read on a worker (`start`), the list starts empty, and what the file
  // holds lands on the main thread when the event loop turns: it is merged
  // with the visits recorded meanwhile (mergeTaken), less what a clear made
  // meanwhile removes, and entriesChanged() follows. Nothing is saved before
  // it has landed: the changes made meanwhile are saved with it, and
  // flush() and finishSaves() wait for it first.
  explicit HistoryStore(const QString& file = {}, ProfileFiles::Access access = ProfileFiles::Access::Owner,
                        const QString& readOnlyReason = {}, StartRead start = {}, QObject* parent = nullptr);

  // The visits, newest first.
  const QList<HistoryEntry>& entries() const { return m_entries; }
  // The text of the last failed save; nothing after a successful one.
  const std::optional<QString>& persistenceError() const { return m_persistenceError; }
  // The change counter of removals and clears; a load reads it when it begins.
  qint64 revision() const { return m_revision; }
  // Where the refused file of this store's load was moved, or copied when it
  // is kept behind a link ("history.json.bad-<time>"); nothing when no file
  // was kept aside or a clear has removed it (known once the save worker
  // has removed it, never before).
  const std::optional<QString>& keptAside() const { return m_keeper.list().keptAside(); }
  // Where the list is saved; empty for a memory-only store.
  const QString& file() const { return m_keeper.list().path(); }
  // True while changes reach the file: a store with a file that it may write.
  bool savesToFile() const { return m_keeper.list().savesToFile(); }

  // What a clear reaches of the saved history.
  enum class ClearReach {
    SavedFile,       // the file and the copies beside it
    OtherProcess,    // nothing on disk: a ReadOnly store (readOnlyReason())
    UnreadableFile,  // the copies beside the file; the file that could not be
                     // read (or kept aside) stays as it is
    MemoryOnly,      // everything: nothing is saved
  };
  ClearReach clearReach() const;
  // Why a ReadOnly store saves nothing (the end of its persistence error);
  // empty for any other store.
  // Known from the start, also while the file is read on a worker.
  const QString& readOnlyReason() const {
    const ListFile& list = m_keeper.list();
    return list.ownsFile() || file().isEmpty() ? list.readOnlyReason() : m_readOnlyReason;
  }

  // Records a visit at the front when `revision` is still current and the
  // address is an allowed http(s) address of at most 8,192 bytes; otherwise
  // nothing happens.
  void record(const QString& address, const QString& title, qint64 revision);
  // Removes the visit with `id` (if any), advances the revision and saves.
  void remove(const QUuid& id);
  // Removes every visit at or after `since` (by default all), advances the
  // revision and saves. The owner of the file then also removes the other
  // copies of those visits, on the save worker, even when its file could not
  // be read and is never saved (ProfileFiles::removeCopies): the temporary
  // files of saves and copies that never finished, which hold nothing the
  // list does not, and the files kept aside beside the file. Clearing from
  // the distant past removes every one of those; a clear of a period removes
  // only those whose visits all lie within it (leftBy()), so that no visit
  // of another period goes. A copy that cannot be removed stays named in
  // keptAside(), and clearFailure() and a line on standard error say so.
  // A ReadOnly store's clear reaches the file once the store takes it over
  // (takeOver()): every visit of the period made up to the clear goes from
  // it, and the visits made later stay. Its copies go then too, as the
  // owner's clear removes them, less those that hold a visit made after the
  // clear (or, their visits not all read, that changed after it).
  void clear(double since = ProfileValues::kDistantPast);

  // Why a clear of a period leaves a file kept aside.
  enum class CopyKept {
    OtherVisits,  // it holds a visit from before the period
    Unknown,      // not every visit in it can be read with its date
  };
  // Why a clear of the visits at or after `since` (a period, not the distant
  // past) leaves the file kept aside at `copy`, judged by the visits that can
  // be read from it (ProfileFiles::decodeReadableObjects): nothing when each
  // one of them lies within the period and nothing else is in the file. A
  // file past the size limit is read only up to it. Any thread.
  static std::optional<CopyKept> leftBy(const QString& copy, double since);
  // A file kept aside beside the file, by name, and why a clear leaves it.
  struct KeptCopy {
    QString fileName;
    CopyKept why;
  };
  // The files kept aside beside the file that a clear of the visits at or
  // after `since` would leave, oldest first; none for a clear of the distant
  // past. A store that does not own its file names those its clear would
  // leave once it takes the file over (clear()). Reads each file
  // once while it stays as it is. Reads on the calling thread: the
  // application asks copiesLeftByReading() instead.
  QList<KeptCopy> copiesLeftBy(double since) const;
  // copiesLeftBy() as a reading that runs on any thread: what it needs of the
  // store is taken now, and the files are read when it runs, also after the
  // store has gone.
  std::function<QList<KeptCopy>()> copiesLeftByReading(double since) const;
  // Reads at most `bound` bytes of a file kept aside; nothing when it is no
  // regular file; throws SystemError.
  using CopyReader = std::function<std::optional<QByteArray>(const QString& path, qint64 bound)>;
  // Replaces how copiesLeftBy() reads the files kept aside (by default
  // readRegularFile).
  void setCopyReader(CopyReader reader) { m_copyReader = std::move(reader); }
  // What the last clear could not remove of the copies it meant to remove,
  // naming each; nothing when it removed them all.
  const std::optional<QString>& clearFailure() const { return m_clearFailure; }

  // A ReadOnly store becomes the owner of its file once the profile has been
  // taken over from the process that owned it (ProfileTakeover). The file is
  // read on a worker as an owner reads it at its start (readTakenFile, which
  // also keeps a refused file aside and sweeps leftovers), and then, on the
  // main thread, takeOver() merges what this store holds into it and saves.
  using TakenFile = ListKeeper<HistoryEntry>::Taken;
  // Any thread; the caller holds the profile folder's lock.
  static TakenFile readTakenFile(const QString& file);
  // True while the file read at the start has not landed.
  bool reading() const { return m_keeper.reading(); }
  // Waits for the read of the start, if it has not landed, and lands it now.
  void finishReading();
  // Takes `taken` (read from this store's file) as the saved history: the
  // visits on disk, less those this store removed since it read them and
  // those its clears removed (clear()), and this store's own are merged
  // (mergeTaken) and saved, and persistenceError() says what the owner's
  // load and save say. A store that owns its file already, or has no file,
  // changes nothing.
  void takeOver(TakenFile taken);
  // The visits of a take-over: those on disk joined with this store's own
  // (ListFile::mergeTaken), newest first, cut to kEntryLimit.
  static QList<HistoryEntry> mergeTaken(const QList<HistoryEntry>& onDisk, const QList<HistoryEntry>& held,
                                        const QSet<QUuid>& readAtStart);

  // Waits until the file holds the list as it is now (the read of the start
  // has landed, the save running and the one waiting are done) and shows the
  // outcome in persistenceError().
  void flush();
  // flush(), waiting at most until `deadline` (a quit,
  // BackgroundWriter::quitDeadline()); says whether the read or the saves
  // still ran then (they then run on without the store), or why the last
  // save failed. A read that has not landed by then leaves the file as it
  // is. A list whose last save failed is saved once more (a failed save is
  // otherwise tried again by the next change).
  SavesEnd finishSaves(BackgroundWriter::Deadline deadline);
  // True while a clear made here waits to reach the file once this store
  // takes it over from the process that owns it.
  bool clearWaitsForFile() const { return m_keeper.clearWaitsForFile(); }

  // Writes file text to a path on the save worker; throws on failure.
  using FileWriter = ListFile::Writer;
  // Replaces how the list is written (by default ProfileFiles::write).
  void setFileWriter(FileWriter writer) { m_fileWriter = std::move(writer); }
  // Replaces how a clear removes copies (by default removeFile).
  void setFileRemover(ProfileFiles::Remover remover) { m_fileRemover = std::move(remover); }

  // The file text of `entries` as the store writes it, at most `limit` bytes:
  // the visits that validate() accepts, as many as fit, newest first.
  // `leftOut`, when given, receives how many of the oldest did not fit.
  static QByteArray encode(const QList<HistoryEntry>& entries, qint64 limit = kFileLimit,
                           qsizetype* leftOut = nullptr);
  // Decodes a file text; throws DecodingError. Keeps the first `keep` visits
  // but decodes (and so checks) every one.
  static QList<HistoryEntry> decode(const QByteArray& text, qsizetype keep = kEntryLimit);
  // The reader's rules for one visit, which the writer follows as well:
  // throws DecodingError for an address of more than 8,192 UTF-8 bytes and
  // for a visit date that is no valid date (ProfileValues::isValidDate).
  // Every other member may hold any value.
  static void validate(const HistoryEntry& entry);
  // The first `limit` user-perceived characters of `text`.
  static QString firstCharacters(const QString& text, qsizetype limit);

Q_SIGNALS:
  // Emitted after every change of entries().
  void entriesChanged();
  // Emitted after every change of persistenceError().
  void persistenceErrorChanged();
  // Emitted when keptAside() changes: a clear removed the copy it names.
  void keptAsideChanged();
  // Emitted after every change of clearFailure().
  void clearFailureChanged();

private:
  // What the save worker removed for the clears last taken, handed to the
  // main thread with the save's outcome.
  struct ClearRemoval {
    std::mutex mutex;
    std::optional<ProfileFiles::Removal> removal;
  };
  // What can be read of a file kept aside.
  struct CopyDates {
    std::optional<double> earliest;  // of the visits read
    std::optional<double> latest;    // of the visits read
    std::optional<double> changed;   // when the file last changed, as a visit date
    bool whole = false;              // every visit in it was read, with its date
  };
  // A clear whose copies are still to be removed: of the visits at or after
  // `since` (every one from the distant past), those made up to `until`.
  struct ClearedPeriod {
    static constexpr double kNoEnd = std::numeric_limits<double>::infinity();
    double since;
    double until = kNoEnd;
  };
  // The clears whose copies the next save that runs removes, whichever save
  // that is (a waiting save may be replaced by a later one before it runs).
  struct ClearedCopies {
    std::mutex mutex;
    QList<ClearedPeriod> periods;
  };
  // A file read for copiesLeftBy(), known by what changes with its content.
  struct ReadCopy {
    FileVersion version;
    CopyDates dates;
  };
  // The files copiesLeftBy() has read, by path; readings on several threads
  // share it.
  struct ReadCopies {
    std::mutex mutex;
    QHash<QString, ReadCopy> files;
  };

  static CopyDates readCopyDates(const QString& copy, const CopyReader& read);
  static std::optional<CopyKept> judge(const CopyDates& dates, const ClearedPeriod& period);
  // Removes the copies of the clears taken from `cleared`, on the save
  // worker, and leaves what it did in `removal`.
  static void removeClearedCopies(const QString& path, ClearedCopies& cleared, const ProfileFiles::Remover& remove,
                                  ClearRemoval& removal);
  // Has the next save that runs remove the copies of `periods`.
  void clearCopies(const QList<ClearedPeriod>& periods);
  // Reads `file` as a store with `access` reads it at its start.
  static TakenFile readFile(const QString& file, ProfileFiles::Access access, const QString& readOnlyReason);
  // Takes what the start's read found.
  void joinRead(TakenFile read);
  void takeOutcome(const std::optional<QString>& error);
  // Saves the list; a `quiet` save tells no failure on standard error (the
  // quit's retry).
  void persist(bool quiet = false);
  // Has the save worker remove the copies of the clears made since it last
  // did, for an owner whose file is never saved.
  void removeCopies();
  void setPersistenceError(const std::optional<QString>& error);

  QList<HistoryEntry> m_entries;
  std::optional<QString> m_persistenceError;
  // For a ReadOnly store: why it saves nothing.
  QString m_readOnlyReason;
  qint64 m_revision = 0;
  FileWriter m_fileWriter = &ProfileFiles::write;
  ProfileFiles::Remover m_fileRemover = &removeFile;
  std::optional<QString> m_clearFailure;
  std::shared_ptr<ClearRemoval> m_clearRemoval = std::make_shared<ClearRemoval>();
  std::shared_ptr<ReadCopies> m_readCopies = std::make_shared<ReadCopies>();
  CopyReader m_copyReader;
  // The clears whose copies are still to be removed, taken by the save worker.
  std::shared_ptr<ClearedCopies> m_clearedCopies = std::make_shared<ClearedCopies>();
  // For a store that does not own its file: the clears made meanwhile, whose
  // copies go once it takes the file over.
  QList<ClearedPeriod> m_copiesToClearAtTakeOver;
  // The file, its read, and what happens to the list around it.
  ListKeeper<HistoryEntry> m_keeper;
  // Last, so that it goes first and its last save still finds the store.
  BackgroundWriter m_writer{this, [this](const std::optional<QString>& error) { takeOutcome(error); }};
};
