// What a list store (the history, the download list) does around its file,
// the same for every list: the read of its start, on a worker or at once;
// the guard that saves nothing before that read has landed and nothing to a
// file the store may not write; the join of what was read, which adds the file's
// entries to those the store gained meanwhile, less what its clears removed; the
// take-over, by which a store that found its profile owned by another
// process becomes the owner and joins its session into the file; and the
// outcome of its saves, so that a failed save is tried again and a caller
// can tell whether the list on disk holds what it was given.
//
// A clear made while the file is not this store's to write (another process
// owns the profile) reaches the file once the store takes it over: each
// clear is kept as what it removes, judged on the entries as they were when
// it was made, so that the file loses what the clear would have removed had
// the store owned it then, and keeps what the owner added afterwards.
//
// The store keeps its entries and signals; the keeper shows what a read
// or a take-over changed through the store's signals (Shown).
// Lives on the store's thread; the save outcome is shared with the save
// worker and the download jobs.
#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "profile/background_writer.h"
#include "profile/list_file.h"
#include "profile/quit_saves.h"
#include "profile/worker_read.h"

// How the saves of a list last ended, shared with whoever must know whether
// the file names what the list held (a download job before its first byte).
class ListSaveOutcome {
public:
  // Why the last save made failed, as fileFailureText says it: the file
  // does not hold the list; nothing after a save that succeeded. Whether and
  // why come from the same save.
  std::optional<QString> failure() const {
    const std::lock_guard lock(m_mutex);
    return m_failure;
  }
  // Records the end of a save (the save worker): why it failed, or nothing.
  void record(const std::optional<QString>& failure) {
    const std::lock_guard lock(m_mutex);
    m_failure = failure;
  }

private:
  mutable std::mutex m_mutex;
  std::optional<QString> m_failure;
};

template <typename Entry>
class ListKeeper {
public:
  // What a read of the file brought.
  struct Taken {
    ListFile list;                        // as loaded
    std::optional<QList<Entry>> entries;  // nothing: no list could be read
    std::optional<QString> error;         // what the load left
    bool changed = false;                 // the read changed entries the file must hear of at once
    QStringList goOnceSaved;              // files that go once the list is saved as the read found it
  };
  // Which entries a clear removes.
  using Removes = std::function<bool(const Entry&)>;
  // How the file's entries and the store's own join (the store's mergeTaken,
  // trimmed): the entries on disk, the store's, and the ids the store read at
  // its start (only a take-over passes them).
  using Merge = std::function<QList<Entry>(const QList<Entry>& onDisk, const QList<Entry>& held,
                                           const QSet<QUuid>& readAtStart)>;

  // What the store shows of a read or a take-over: its signals, and its
  // persistence error from then on.
  struct Shown {
    std::function<void()> entriesChanged;
    std::function<void()> keptAsideChanged;
    std::function<void(const std::optional<QString>& error)> persistenceError;
  };

  ListKeeper(ListFile list, Merge merge, Shown shown)
      : m_list(std::move(list)), m_merge(std::move(merge)), m_shown(std::move(shown)) {}

  const ListFile& list() const { return m_list; }
  ListFile& list() { return m_list; }

  // Begins the read of the start: `read` runs as `how` asks, and what it
  // brings goes to `onLand` on the thread of `context`, which hands it to
  // joinRead() below.
  void begin(QObject* context, StartRead how, std::function<Taken()> read, std::function<void(Taken)> onDeliver) {
    m_read.begin(context, std::move(how), std::move(read), std::move(onDeliver));
  }
  // True while the read of the start has not landed.
  bool reading() const { return m_read.pending(); }
  void finishReading() { m_read.finish(); }
  bool finishReadingBy(typename WorkerRead<Taken>::Deadline deadline) { return m_read.finishBy(deadline); }

  // The guard of every save: false while the read of the start has not
  // landed (the change is saved with what the file held, once it lands) and
  // for a list that does not save to its file.
  bool maySave() {
    if (m_read.pending()) {
      m_changedWhileReading = true;
      return false;
    }
    return m_list.savesToFile();
  }

  // A clear removed `removes` from the store's entries. The file's entries
  // lose them too once the read lands, and, when `reachesTakenFile`, once a
  // take-over reads the file (for a store that does not own its file).
  void cleared(const Removes& removes, bool reachesTakenFile) {
    if (m_read.pending()) m_clearedWhileReading = either(m_clearedWhileReading, removes);
    if (reachesTakenFile && !m_list.ownsFile() && !m_list.path().isEmpty()) {
      m_clearsForTakenFile = either(m_clearsForTakenFile, removes);
    }
  }

  // True while a clear made here waits to reach the file at a take-over.
  bool clearWaitsForFile() const { return static_cast<bool>(m_clearsForTakenFile); }

  // Takes what the read of the start found into `entries` and shows what
  // changed. True when the list must be saved now.
  bool joinRead(Taken read, QList<Entry>& entries) {
    ReadChanges changes;
    const bool keptAsideBefore = m_list.keptAside().has_value();
    m_list = std::move(read.list);
    const Removes cleared = std::exchange(m_clearedWhileReading, Removes());
    if (read.entries) {
      // An entry read and then removed here counts as read, so that a
      // take-over knows it was removed.
      if (!m_list.ownsFile()) {
        for (const Entry& entry : std::as_const(*read.entries)) m_readAtStart.insert(entry.id);
      }
      if (cleared) read.entries->removeIf(cleared);
      if (!read.entries->isEmpty()) {
        entries = entries.isEmpty() ? std::move(*read.entries) : m_merge(*read.entries, entries, {});
        changes.entriesChanged = true;
      }
    }
    changes.keptAsideChanged = m_list.keptAside().has_value() != keptAsideBefore;
    changes.error = read.error;
    changes.save = std::exchange(m_changedWhileReading, false) || read.changed;
    return show(changes);
  }

  // Takes `taken`, read by this store as the file's new owner, as the saved
  // list: the entries on disk, less what this store removed since it read
  // them and what its clears removed, joined with its own, and shows what
  // changed; the list must then be saved. False, with nothing changed, for a
  // store that owns its file already or has none, or for another file.
  bool takeOver(Taken taken, QList<Entry>& entries) {
    if (m_list.ownsFile() || m_list.path().isEmpty() || taken.list.path() != m_list.path()) return false;
    // A read of the start that has not landed is overtaken by this one.
    if (m_read.pending()) {
      m_read.drop(QStringLiteral("%1 dosyasının okunması").arg(m_list.path()));
      m_changedWhileReading = false;
      if (const Removes cleared = std::exchange(m_clearedWhileReading, Removes()); cleared && taken.entries) {
        taken.entries->removeIf(cleared);
      }
    }
    if (const Removes cleared = std::exchange(m_clearsForTakenFile, Removes()); cleared && taken.entries) {
      taken.entries->removeIf(cleared);
    }
    ReadChanges changes;
    const bool keptAsideBefore = m_list.keptAside().has_value();
    m_list = std::move(taken.list);
    // A file that held no list that could be read adds nothing and takes
    // nothing away.
    if (taken.entries) {
      entries = m_merge(*taken.entries, entries, m_readAtStart);
      changes.entriesChanged = true;
    }
    m_readAtStart.clear();
    changes.keptAsideChanged = m_list.keptAside().has_value() != keptAsideBefore;
    changes.error = taken.error;
    show(changes);
    return true;
  }

  // How the saves last ended.
  const std::shared_ptr<ListSaveOutcome>& outcome() const { return m_outcome; }

  // Waits until `deadline` for `writer`'s saves; a list whose last save
  // failed is saved once more through `persist` (the disk may have room
  // again, the folder be writable) and waited for too, while the deadline
  // has not passed. That save is the quit's own: `persist` makes it quiet,
  // since the quit's line names what stays unsaved. Says whether the
  // deadline came first, or why that last save failed.
  SavesEnd finishSaves(BackgroundWriter& writer, BackgroundWriter::Deadline deadline,
                       const std::function<void()>& persist) {
    if (!writer.finishBy(deadline)) return SavesEnd::stillRunning();
    if (!m_outcome->failure()) return {};
    // With nothing of the quit's time left, the last save's failure stays.
    if (std::chrono::steady_clock::now() < deadline) persist();
    if (!writer.finishBy(deadline)) return SavesEnd::stillRunning();
    SavesEnd end;
    end.failure = m_outcome->failure();
    return end;
  }

  // Saves on the save worker: `list` (a copy of list()) with the text
  // `encode` makes, through `write`, `quiet` as ListFile::save takes it;
  // records the outcome in `outcome` and returns what ListFile::save
  // returns.
  static std::optional<QString> save(const ListFile& list,
                                     const std::function<QByteArray(qsizetype& leftOut)>& encode,
                                     const ListFile::Writer& write, ListSaveOutcome& outcome, bool quiet = false) {
    std::optional<QString> failure;
    std::optional<QString> error = list.save(encode, write, &failure, quiet);
    outcome.record(failure);
    return error;
  }

private:
  // What a read or a take-over changed.
  struct ReadChanges {
    bool entriesChanged = false;
    bool keptAsideChanged = false;
    std::optional<QString> error;  // the store's persistence error from now on
    bool save = false;             // the list must be saved now
  };

  // Shows `changes` through the store; returns whether to save.
  bool show(const ReadChanges& changes) const {
    if (changes.entriesChanged) m_shown.entriesChanged();
    if (changes.keptAsideChanged) m_shown.keptAsideChanged();
    m_shown.persistenceError(changes.error);
    return changes.save;
  }

  static Removes either(const Removes& first, const Removes& second) {
    if (!first) return second;
    return [first, second](const Entry& entry) { return first(entry) || second(entry); };
  }

  ListFile m_list;
  Merge m_merge;
  Shown m_shown;
  // For a store that does not own its file: the ids of the entries it read
  // at its start.
  QSet<QUuid> m_readAtStart;
  // While the start's read has not landed: a change asked for a save, and
  // what the clears made meanwhile removed.
  bool m_changedWhileReading = false;
  Removes m_clearedWhileReading;
  // What the clears made while another process owned the file removed.
  Removes m_clearsForTakenFile;
  std::shared_ptr<ListSaveOutcome> m_outcome = std::make_shared<ListSaveOutcome>();
  WorkerRead<Taken> m_read;
};
