// The application's typed settings: one JSON object file per store in the
// application's config folder, "<name>.json". Values keep their JSON type (a
// text stays a text, a Boolean a Boolean), which an INI file would lose.
//
// Every store uses the settings the application knows (SettingKeys, each of
// one kind); the name only chooses the file, so that tests can have a store
// of their own. Reading uses those settings whose values are of their kind
// and nothing else, each value on its own, so that one foreign value never
// costs the others. What the store does not use stays on disk: a save
// changes only the keys this process changed, and every other key (one of a
// newer version, one written by hand, a known key holding a value of another
// type) keeps its value as it was.
//
// The settings are held in memory; every change is saved at once, compactly,
// through an atomic replace (ProfileFiles::write). Nothing is written that
// the reader would refuse. Saves run on a worker thread of their own
// (BackgroundWriter), one at a time and in the order they were asked for, so
// that flushing the file to storage never holds up the window; a save asked
// for while another runs takes the place of any save still waiting, with
// every change not yet saved. What a save found (writeError(), keptAside(),
// the values on disk) comes back to the main thread, which reads the file
// again then; the changes stay in unsavedKeys() until a save has written
// them. removeAll() waits for the saves asked for, saveBeforeQuit() until the
// quit's deadline, and the destructor for the running and the waiting one
// unless the quit gave up on them.
//
// Several processes may use one file. A save takes an advisory lock on
// "<name>.json.lock" beside the file, reads the file again and writes what it
// holds now with this store's unsaved changes over it, so that a setting
// another process changed meanwhile survives. While the window runs, the lock
// is never waited for: while another process holds it, the save writes
// nothing, writeError() says so (EWOULDBLOCK, with the holder when the
// system can tell), and the save is made again when the folder changes and
// every half second until it gets the lock. Only the quit waits for it, for
// a bounded time (saveBeforeQuit), so that a choice made behind another
// process's lock is not lost silently. The store also watches its
// folder (until the folder exists, the nearest folder above it that does,
// which a look off the main thread finds) and the file itself, and reads
// the file again whenever something in the folder changes or a writer of
// the file has closed it, so the other process's changes, and the user's
// own edits made in place, reach this one without a restart.
//
// What the store finds at its path:
// - no file: the store starts empty, and the first change creates the file;
// - a symbolic link (the settings kept in a dotfiles folder): it stays a
//   link; saves replace the file it leads to, in that file's folder, keeping
//   that file's mode;
// - a file that cannot be taken as a whole (larger than kFileLimit, not JSON
//   or not UTF-8, nested deeper than kDepthLimit, not an object) is kept
//   aside as "<name>.json.bad-<UTC time>" beside the path, so that the next
//   change cannot destroy what it held, and only the newest three such
//   copies are kept: a regular file is moved there, the file a link leads to
//   is copied there (a private file; the link stays and leads to its file,
//   which starts over). The store starts empty (on opening) or saves its own
//   values (on a save). When that save cannot write them, every value stays
//   unsaved until a save writes it, and the missing file that the save left
//   changes no value when the store reads it;
// - anything there that cannot be read (no permission, an I/O error, a link
//   loop, not a regular file) is left exactly as it is: the settings change
//   in memory only, and this store never writes or removes that path while
//   it stays so. A FIFO there is never waited on.
// The temporary files that saves killed before their rename left (beside the
// path, or beside the file a link leads to) go at the profile owner's start
// (removeLeftoverTemporaries).
//
// Lives on the main thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/settings_file.h"
#include "platform/file_lock.h"
#include "platform/owned_work.h"

class BackgroundWriter;

// The keys of the application's settings. Appearance, accent and backdrop
// are texts (a stored number is read as its decimal text); shortcuts is a
// Boolean.
namespace SettingKeys {
inline constexpr char kAppearance[] = "kivo.appearance";
inline constexpr char kAccent[] = "kivo.accent";
inline constexpr char kBackdrop[] = "kivo.backdrop";
inline constexpr char kShortcuts[] = "kivo.shortcuts";
}  // namespace SettingKeys

class SettingsStore : public QObject {
  Q_OBJECT

public:
  static constexpr qint64 kFileLimit = SettingsFile::kFileLimit;
  // The deepest nesting read, the top-level object being level 0. The
  // settings themselves are flat; the limit only bounds what a damaged or
  // foreign file can cost.
  static constexpr int kDepthLimit = SettingsFile::kDepthLimit;

  // What opening found at the store's path.
  enum class Opened {
    Missing,     // nothing there
    Read,        // a settings file, read
    KeptAside,   // a damaged file, now kept under the name keptAside()
    Unreadable,  // something this store must leave alone; see unreadable()
  };

  // Why the path could not be read or written (see SettingsFailure).
  using Failure = SettingsFailure;

  // Writes the bytes as the file's new content; throws SystemError. Called on
  // the saves' worker thread.
  using Writer = SettingsFile::Writer;
  // Reads the file at a path (SettingsFile::read). Called on a read's worker
  // thread.
  using Reader = std::function<SettingsFile::Look(const QString& path)>;

  // The store named `name` in the config folder; nothing for a name that is
  // empty, longer than 200 characters, or holds anything but ASCII letters,
  // digits, ".", "-" and "_", or begins with ".".
  static std::shared_ptr<SettingsStore> open(const QString& name);
  // The store named `name` in `folder` (which need not exist yet), by the
  // same rules.
  static std::shared_ptr<SettingsStore> openIn(const QString& folder, const QString& name);
  // The application's own store, "preferences".
  static std::shared_ptr<SettingsStore> standard();

  // The stored value of `key` (one of SettingKeys, of its kind), whatever its
  // type.
  std::optional<nlohmann::json> value(const QString& key) const;
  // The stored text of `key`: a text as it is, a number in its decimal form;
  // nothing for a missing key or another type.
  std::optional<QString> text(const QString& key) const;
  // The stored Boolean of `key`; nothing for a missing key or another type.
  std::optional<bool> boolean(const QString& key) const;

  // Stores `value` under `key` and asks for a save. Refuses (false, nothing
  // changes) a key that is not one of SettingKeys, a value of another kind,
  // and a value that would make the file larger than kFileLimit. When the
  // save fails the value is kept in memory and in every later save until one
  // succeeds (writeError() says why nothing was written).
  bool setValue(const QString& key, const nlohmann::json& value);
  void remove(const QString& key);

  // Waits for the saves asked for, then forgets every value and deletes the
  // file (a link, not the file it leads to) and its lock file (not an
  // unreadable path, and not the kept-aside copies); for stores that tests and
  // suites make and must leave nothing behind.
  void removeAll();

  // Reads the file again, on a worker: the values on disk with this store's
  // unsaved changes over them, taken on this thread once read. A damaged
  // file is left for the next save to keep aside. A save that found the lock
  // held is tried again. One read runs at a time, from its start until what
  // it found is taken; a read asked for meanwhile is made once more then.
  // What a read found is not taken when a save's outcome was taken after
  // the read began (the save knows the file as well, or better): the file is
  // read again instead. The folder watch calls it; tests may call it at once.
  void reload();
  // Waits for the read reload() began, and takes what it found now.
  void finishReading();
  // True from reload() until what the read found has been taken, and on
  // until the read it makes once more (see above) has been taken too.
  bool reading() const { return m_readPending; }
  // True once the file itself is watched, as well as its folder: a write in
  // place (or in the file a link in its place leads to) reaches the store
  // from then on.
  bool watchesWrites() const;

  // Removes the temporary files that saves of this file left when their
  // process ended before the rename, beside the file and beside the file a
  // link in its place leads to (ProfileFiles::removeUnfinishedSaves), unless
  // another process or a save of this one holds the lock (and may be writing
  // one now). For the owner of the profile, at start.
  void removeLeftoverTemporaries();

  // The keys whose changes are not on disk yet, in key order.
  QStringList unsavedKeys() const;
  // True while a save waits for another process's lock.
  bool waitsForLock() const { return m_waitsForLock; }
  // True from a change until the save it asked for has told its outcome.
  bool saving() const { return m_lastTaken < m_lastAsked; }
  // Waits for the saves asked for so far and takes what they found; for the
  // quit and for tests.
  void finishSaves();
  // For the quit: waits for the saves asked for, then makes a save that waits
  // for another process's lock, waiting up to `patience` for it; all of it
  // within `deadline`, the quit's one bound for every store (once it has
  // passed, no save is asked for any more). Returns true
  // when nothing is left unsaved (also when there was nothing to save);
  // false when the lock stayed held or the save failed, leaving
  // unsavedKeys() and writeError() to say what and why, or when a save still
  // ran at the deadline: saving() then stays true, and the save runs on
  // without the store. Blocks: for the end of the quit, once no window is
  // left to serve. The save it makes is the quit's own and tells no failure
  // on standard error: the quit's one line names what stays unsaved.
  bool saveBeforeQuit(std::chrono::milliseconds patience, std::chrono::steady_clock::time_point deadline);
  // True while the unsaved changes wait for another process's lock: the last
  // save found it held, and no save asked for since has got past it (one
  // still running at a quit's deadline then waits for that lock, not for the
  // disk).
  bool heldBackByLock() const { return m_waitsForLock && m_pastLock->load() <= m_lastTaken; }
  // For a quit that waits while its window still serves: true once nothing
  // is left unsaved; otherwise asks for a save of the unsaved changes unless
  // one is under way, and returns false at once (that save, the quit's own,
  // tells no failure on standard error). Neither waits nor touches the file
  // on this thread; the outcome arrives through the event loop.
  bool trySaveBeforeQuit();

  // Replaces the call that tries the lock (tests only); called on the saves'
  // worker thread, by the saves asked for from now on.
  void setLockCall(FileLock::LockCall call) { m_lockCall = std::move(call); }
  // Replaces the file writer (tests only); called on the saves' worker
  // thread, by the saves asked for from now on.
  void setWriter(Writer writer) { m_writer = std::move(writer); }
  // Replaces the file reader of reload() (tests only); called on the read's
  // worker thread, by the reads begun from now on.
  void setReader(Reader reader) { m_reader = std::move(reader); }

  ~SettingsStore() override;

  // The file this store reads and writes: the file the user knows, which
  // every notice names.
  const QString& file() const { return m_file; }
  // The lock file beside it, which every save takes.
  QString lockFile() const { return SettingsFile::lockFileOf(m_file); }
  // What opening found.
  Opened opened() const { return m_opened; }
  // The path of the newest copy this store kept aside, on opening or on a
  // save.
  const std::optional<QString>& keptAside() const { return m_keptAside; }
  // What made the path unreadable at the last look; nothing while it reads.
  const std::optional<Failure>& unreadable() const { return m_unreadable; }
  // Why the last save failed or was skipped; nothing after a successful one.
  const std::optional<Failure>& writeError() const { return m_writeError; }

Q_SIGNALS:
  // Emitted when reading the file again brought other values.
  void valuesChanged();
  // Emitted after every change of keptAside(), unreadable() or writeError().
  void stateChanged();
  // Emitted when the outcome of a save has been taken, after the signals it
  // caused.
  void saveFinished();

private:
  // What the saves' worker hands back to the main thread.
  struct Outcomes {
    std::mutex mutex;
    std::vector<SettingsFile::SaveOutcome> finished;
    std::optional<SettingsFile::Look> read;  // what the last read found, until taken
  };

  explicit SettingsStore(QString file);
  void load();
  // Asks for a save of the unsaved changes, waiting up to `patience` for
  // another process's lock; a `quiet` one (the quit's retry) tells no failed
  // write on standard error.
  void save(std::chrono::milliseconds patience = std::chrono::milliseconds(0), bool quiet = false);
  // Takes the outcomes of the saves that have ended, in order.
  void takeOutcomes();
  void take(const SettingsFile::SaveOutcome& outcome);
  // Reads the file and takes its values, or what keeps it from being read.
  // Takes what the last read found, and makes the read asked for meanwhile.
  void takeRead();
  // The values a store uses from `object`, with the unsaved changes over
  // them.
  nlohmann::json withUnsaved(const SettingsFile::Object& object) const;
  // Takes the values read or merged, emitting valuesChanged() when they
  // differ.
  void takeValues(nlohmann::json values);
  void setState(const std::optional<Failure>& unreadable, const std::optional<Failure>& writeError);

  QString m_file;
  Opened m_opened = Opened::Missing;
  std::optional<QString> m_keptAside;
  // keptAside() as stateChanged() last told it.
  std::optional<QString> m_announcedKeptAside;
  std::optional<Failure> m_unreadable;
  std::optional<Failure> m_writeError;
  // What the file held at the last look, every member of it; bounds a change
  // by the file's limit.
  SettingsFile::Object m_onDisk;
  // The values in use: the known ones on disk with the unsaved changes over
  // them.
  nlohmann::json m_values = nlohmann::json::object();
  // The changes not yet saved: a value, or nothing for a removal.
  SettingsFile::Changes m_unsaved;
  // For each of them, the number of the first save that carries its latest
  // change: only that save's outcome, or a later one's, makes it saved (an
  // earlier save of the same value is followed by one of another value).
  std::map<std::string, quint64> m_changedFor;
  Writer m_writer;
  Reader m_reader;
  FileLock::LockCall m_lockCall;
  // True while a save waits for another process's lock; m_retry tries again.
  bool m_waitsForLock = false;
  QTimer m_retry;
  // The number of the last save asked for and of the last one whose outcome
  // was taken.
  quint64 m_lastAsked = 0;
  quint64 m_lastTaken = 0;
  std::shared_ptr<Outcomes> m_outcomes = std::make_shared<Outcomes>();
  // Set by the saves from a damaged file's keep-aside until a file is written
  // again (SettingsFile::SaveRequest::asideUnwritten).
  std::shared_ptr<std::atomic<bool>> m_asideUnwritten = std::make_shared<std::atomic<bool>>(false);
  // The number of the last save that got past the lock
  // (SettingsFile::SaveRequest::pastLock).
  std::shared_ptr<std::atomic<quint64>> m_pastLock = std::make_shared<std::atomic<quint64>>(0);
  // Last, so that it goes first: its end waits for the running save.
  std::unique_ptr<BackgroundWriter> m_saves;
  // The read of the file that reload() began; it counts as running until
  // what it found has been taken. Another is wanted once it has.
  OwnedWork m_reading;
  bool m_readPending = false;
  bool m_readAgain = false;
  // The saves taken when the running read began: a save taken since then
  // knows the file as well as the read, or better.
  quint64 m_readSince = 0;
};
