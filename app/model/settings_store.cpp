#include "model/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <utility>

#include "model/background_work.h"
#include "model/file_write_watch.h"
#include "platform/file_failure_text.h"
#include "platform/file_lock.h"
#include "platform/user_folders.h"
#include "profile/background_writer.h"
#include "profile/profile_files.h"

namespace {

bool isStoreName(const QString& name) {
  if (name.isEmpty() || name.size() > 200 || name.startsWith(QLatin1Char('.'))) return false;
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                    u == u'.' || u == u'-' || u == u'_';
    if (!ok) return false;
  }
  return true;
}

// How soon a save that found the lock held by another process tries again,
// if no change in the folder (the other process's save) makes it try sooner.
constexpr std::chrono::milliseconds kLockRetry{500};

// One watcher of folders for every store of the process, so that however
// many stores are open, the process uses one watch of the system. Beside it,
// a watch of the stores' files (FileWriteWatch) tells what a watch of names
// in a folder cannot: a file written over in place (an editor's save, a
// line appended), and the file a link in a store's place leads to.
//
// Which folders exist is learnt off the main thread, one look at a time, by
// a piece this watch owns and never lets go: it only looks, so neither a
// quit nor the process's end waits for one that a hanging folder holds
// (the watch itself is never destroyed).
class FolderWatch {
public:
  static FolderWatch& instance() {
    static FolderWatch* const watch = new FolderWatch;
    return *watch;
  }

  // Reads `store` again whenever its folder changes. A folder that does not
  // exist yet is waited for: the nearest folder above it that exists is
  // watched until it appears, since another process may make it.
  void add(SettingsStore* store) {
    if (!m_stores.contains(store)) m_stores.append(store);
    refresh();
  }

  void remove(SettingsStore* store) {
    m_stores.removeAll(store);
    refresh();
  }

  // Whether a write in place of the store's file reaches the store.
  bool watchesWritesOf(const SettingsStore* store) const { return m_writes && m_writes->watches(store->file()); }

private:
  static QString folderOf(const SettingsStore* store) { return QFileInfo(store->file()).absolutePath(); }

  // For each of `folders`, the folder to watch: itself, or while it is
  // missing the nearest existing folder above it. Blocking; on the look's
  // thread.
  static QHash<QString, QString> watchedFolders(const QStringList& folders) {
    QHash<QString, QString> watched;
    for (const QString& own : folders) {
      QString folder = own;
      while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder) break;
        folder = parent;
      }
      watched.insert(own, folder);
    }
    return watched;
  }

  // Looks again at the folders the stores need, and then watches exactly
  // those; a refresh asked for during a look makes another once it has
  // been taken.
  void refresh() {
    if (!watcher()) return;
    if (m_looking) {
      m_lookAgain = true;
      return;
    }
    m_refused.clear();
    look();
  }

  void look() {
    QStringList folders;
    for (const SettingsStore* store : std::as_const(m_stores)) {
      const QString folder = folderOf(store);
      if (!folders.contains(folder)) folders.append(folder);
    }
    m_looking = true;
    m_look = OwnedWork(QStringLiteral("ayarlar klasörünün denetlenmesi"), [folders](std::stop_token) {
      QHash<QString, QString> found = watchedFolders(folders);
      BackgroundWork::postToMain([found = std::move(found)] { instance().watch(found); });
    });
  }

  // Watches the folders the look found for the stores there are now. A
  // store whose own folder has just come to be watched is read at once: its
  // file may have been written before the watch began. A folder may also
  // appear while the watches change, so the folders are looked at again
  // until they hold still; a folder the system refuses to watch (or to stop
  // watching) is not asked for again until the next refresh.
  void watch(const QHash<QString, QString>& found) {
    // The look has handed over what it found; its thread ends at once.
    m_look.wait();
    m_looking = false;
    QFileSystemWatcher* watcher = this->watcher();
    if (!watcher) return;
    QStringList wanted;
    for (const SettingsStore* store : std::as_const(m_stores)) {
      const auto folder = found.constFind(folderOf(store));
      // A store that came during the look asked for another one.
      if (folder == found.cend()) continue;
      if (!wanted.contains(*folder)) wanted.append(*folder);
    }
    const QStringList watched = watcher->directories();
    QStringList added;
    for (const QString& folder : std::as_const(wanted)) {
      if (!watched.contains(folder) && !m_refused.contains(folder)) added.append(folder);
    }
    QStringList dropped;
    for (const QString& folder : watched) {
      if (!wanted.contains(folder) && !m_refused.contains(folder)) dropped.append(folder);
    }
    const bool changed = !added.isEmpty() || !dropped.isEmpty();
    if (!dropped.isEmpty()) m_refused += watcher->removePaths(dropped);
    if (!added.isEmpty()) {
      const QStringList failed = watcher->addPaths(added);
      m_refused += failed;
      for (const QString& folder : failed) added.removeAll(folder);
    }
    readStoresIn(added);
    // The files are looked at again with their folders: one may have come,
    // or a link in a store's place may lead elsewhere now.
    if (m_writes) {
      QStringList files;
      for (const SettingsStore* store : std::as_const(m_stores)) {
        if (!files.contains(store->file())) files.append(store->file());
      }
      m_writes->watch(files);
    }
    if (changed) {
      look();
    } else if (std::exchange(m_lookAgain, false)) {
      refresh();
    }
  }

  // Reads again every store whose own folder is one of `folders`.
  void readStoresIn(const QStringList& folders) {
    // A store may go away while an earlier one reads.
    const QList<SettingsStore*> stores = m_stores;
    for (SettingsStore* store : stores) {
      if (m_stores.contains(store) && folders.contains(folderOf(store))) store->reload();
    }
  }

  // Reads again every store of `file`.
  void readStoresOf(const QString& file) {
    const QList<SettingsStore*> stores = m_stores;
    for (SettingsStore* store : stores) {
      if (m_stores.contains(store) && store->file() == file) store->reload();
    }
  }

  // The watchers live as long as the application, and not without one.
  QFileSystemWatcher* watcher() {
    if (!m_watcher && QCoreApplication::instance()) {
      m_watcher = new QFileSystemWatcher(QCoreApplication::instance());
      QObject::connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_watcher, [this](const QString& folder) {
        // A folder that appeared, or one that went, changes what is watched.
        refresh();
        readStoresIn({folder});
      });
      m_writes = std::make_unique<FileWriteWatch>(QStringLiteral("ayarlar dosyasının izlenmesi"),
                                                  [this](const QString& file) { readStoresOf(file); });
      QObject::connect(m_watcher, &QObject::destroyed, [this] { m_writes.reset(); });
    }
    return m_watcher;
  }

  QPointer<QFileSystemWatcher> m_watcher;
  std::unique_ptr<FileWriteWatch> m_writes;
  QList<SettingsStore*> m_stores;
  OwnedWork m_look;
  // From a look's start until what it found is taken; it may not be, when
  // the application ends first.
  bool m_looking = false;
  bool m_lookAgain = false;
  // The folders the system refused to watch (or to stop watching) since the
  // last refresh.
  QStringList m_refused;
};

}  // namespace

std::shared_ptr<SettingsStore> SettingsStore::open(const QString& name) {
  return openIn(UserFolders::applicationConfigFolder(), name);
}

std::shared_ptr<SettingsStore> SettingsStore::openIn(const QString& folder, const QString& name) {
  if (!isStoreName(name) || folder.isEmpty()) return nullptr;
  return std::shared_ptr<SettingsStore>(new SettingsStore(QDir(folder).filePath(name + QStringLiteral(".json"))));
}

std::shared_ptr<SettingsStore> SettingsStore::standard() {
  return open(QStringLiteral("preferences"));
}

SettingsStore::SettingsStore(QString file)
    : m_file(std::move(file)),
      m_writer(ProfileFiles::write),
      m_reader(SettingsFile::read),
      m_saves(std::make_unique<BackgroundWriter>(this, [this](const std::optional<QString>&) { takeOutcomes(); })) {
  m_retry.setSingleShot(true);
  m_retry.setInterval(kLockRetry);
  connect(&m_retry, &QTimer::timeout, this, [this] {
    if (m_waitsForLock) save();
  });
  load();
  FolderWatch::instance().add(this);
}

SettingsStore::~SettingsStore() {
  FolderWatch::instance().remove(this);
  // A read still running ends by itself; a quit waits for it with the rest.
  if (m_reading.owns()) m_reading.letGo();
  // m_saves goes next, waiting for the running and the waiting save.
}

void SettingsStore::load() {
  using Found = SettingsFile::Look::Found;
  SettingsFile::Look look = SettingsFile::read(m_file);
  std::optional<Failure> locked;
  if (look.found == Found::Damaged) {
    // Only one process keeps the file aside; the other may find the new file.
    // A process that holds the lock is writing the file now: its new file is
    // read when the folder changes, and this store never waits for it.
    const FileLock lock = FileLock::take(lockFile());
    if (lock.error() == EWOULDBLOCK) {
      locked = SettingsFile::lockHeld(m_file);
    } else {
      look = SettingsFile::read(m_file);
    }
    if (!locked && look.found == Found::Damaged) {
      try {
        const bool linked = QFileInfo(m_file).isSymLink();
        m_keptAside = SettingsFile::keepAside(m_file);
        // The file behind a link starts over, so that what the copy holds is
        // not copied again by the next look.
        if (linked) {
          try {
            ProfileFiles::write(QByteArrayLiteral("{}"), m_file);
          } catch (const SystemError& error) {
            // The next save tries again and says why it cannot.
            logSystemError("Kivo preferences", error);
          }
        }
      } catch (const SystemError& error) {
        m_unreadable = SettingsFile::failureOf(error);
      }
    }
  }
  switch (look.found) {
    case Found::Missing:
      m_opened = Opened::Missing;
      break;
    case Found::Read:
      m_onDisk = look.object;
      m_values = SettingsFile::known(look.object);
      m_opened = Opened::Read;
      break;
    case Found::Damaged:
      if (locked) m_unreadable = locked;
      m_opened = m_unreadable ? Opened::Unreadable : Opened::KeptAside;
      break;
    case Found::Unreadable:
      m_unreadable = look.failure;
      m_opened = Opened::Unreadable;
      break;
  }
  m_announcedKeptAside = m_keptAside;
}

std::optional<nlohmann::json> SettingsStore::value(const QString& key) const {
  const auto found = m_values.find(key.toStdString());
  if (found == m_values.end()) return std::nullopt;
  return *found;
}

std::optional<QString> SettingsStore::text(const QString& key) const {
  const std::optional<nlohmann::json> stored = value(key);
  if (!stored) return std::nullopt;
  if (stored->is_string()) return QString::fromStdString(stored->get<std::string>());
  if (stored->is_number_integer()) return QString::number(stored->get<qint64>());
  if (stored->is_number_unsigned()) return QString::number(stored->get<quint64>());
  if (stored->is_number_float()) {
    const double number = stored->get<double>();
    if (std::isfinite(number)) return QString::number(number, 'g', 17);
  }
  return std::nullopt;
}

std::optional<bool> SettingsStore::boolean(const QString& key) const {
  const std::optional<nlohmann::json> stored = value(key);
  if (!stored || !stored->is_boolean()) return std::nullopt;
  return stored->get<bool>();
}

bool SettingsStore::setValue(const QString& key, const nlohmann::json& value) {
  const std::string name = key.toStdString();
  if (!SettingsFile::accepts(name, value)) return false;
  // What the file would hold, with what it holds besides the settings.
  SettingsFile::Changes changes = m_unsaved;
  changes[name] = value;
  const std::optional<SettingsFile::Object> written = SettingsFile::withChanges(m_onDisk, changes);
  if (!written || !SettingsFile::encode(*written)) {
    setState(m_unreadable, Failure{EFBIG, QStringLiteral("The setting %1 cannot be stored: the file would be refused "
                                                         "on reading.")
                                              .arg(key),
                                    std::nullopt});
    return false;
  }
  m_values[name] = value;
  m_unsaved = std::move(changes);
  save();
  m_changedFor[name] = m_lastAsked;
  return true;
}

void SettingsStore::remove(const QString& key) {
  const std::string name = key.toStdString();
  m_values.erase(name);
  m_unsaved[name] = std::nullopt;
  save();
  m_changedFor[name] = m_lastAsked;
}

void SettingsStore::removeLeftoverTemporaries() {
  // A process that holds the lock, or a save of this one, may be writing its
  // temporary file now.
  const FileLock lock = FileLock::take(lockFile());
  if (lock.held()) ProfileFiles::removeUnfinishedSaves(m_file);
}

QStringList SettingsStore::unsavedKeys() const {
  QStringList keys;
  for (const auto& [key, value] : m_unsaved) keys.append(QString::fromStdString(key));
  return keys;
}

void SettingsStore::finishSaves() {
  m_saves->flush();
  takeOutcomes();
}

bool SettingsStore::trySaveBeforeQuit() {
  if (m_unsaved.empty()) return true;
  if (!saving()) save(std::chrono::milliseconds(0), true);
  return false;
}

bool SettingsStore::saveBeforeQuit(std::chrono::milliseconds patience,
                                   std::chrono::steady_clock::time_point deadline) {
  if (!m_saves->finishBy(deadline)) return false;
  takeOutcomes();
  if (m_unsaved.empty()) return true;
  // The wait for the lock ends with the quit's, whichever comes first; with
  // nothing of the quit's time left, what the last save found stays the
  // reason.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  save(std::min(left, patience), true);
  if (!m_saves->finishBy(deadline)) return false;
  takeOutcomes();
  return m_unsaved.empty();
}

void SettingsStore::removeAll() {
  finishSaves();
  m_retry.stop();
  m_waitsForLock = false;
  m_values = nlohmann::json::object();
  m_onDisk.clear();
  m_unsaved.clear();
  m_changedFor.clear();
  if (SettingsFile::read(m_file).found == SettingsFile::Look::Found::Unreadable) return;
  QFile::remove(m_file);
  QFile::remove(lockFile());
}

bool SettingsStore::watchesWrites() const {
  return FolderWatch::instance().watchesWritesOf(this);
}

void SettingsStore::reload() {
  // What the running read finds is taken first: a read begun now would
  // count the saves taken since as known to both, and the older read's
  // result, still on its way, would then pass for this one's.
  if (m_readPending) {
    m_readAgain = true;
    return;
  }
  m_readPending = true;
  m_readSince = m_lastTaken;
  // The read before has handed over what it found; its thread ends at once.
  m_reading = OwnedWork(QStringLiteral("ayarların okunması"),
                        [file = m_file, reader = m_reader, outcomes = m_outcomes,
                         store = QPointer<SettingsStore>(this)](std::stop_token) {
                          SettingsFile::Look look = reader(file);
                          {
                            const std::lock_guard lock(outcomes->mutex);
                            outcomes->read = std::move(look);
                          }
                          QCoreApplication* application = QCoreApplication::instance();
                          if (!application) return;
                          QMetaObject::invokeMethod(
                              application, [store] {
                                if (store) store->takeRead();
                              },
                              Qt::QueuedConnection);
                        });
}

void SettingsStore::finishReading() {
  if (m_reading.owns()) m_reading.wait();
  takeRead();
}

void SettingsStore::takeRead() {
  std::optional<SettingsFile::Look> read;
  {
    const std::lock_guard lock(m_outcomes->mutex);
    read = std::exchange(m_outcomes->read, std::nullopt);
  }
  if (!read) return;
  m_readPending = false;
  using Found = SettingsFile::Look::Found;
  // A save taken while the file was read holds the file as that save left
  // it: what the read found may be older, and is read again instead.
  const bool overtaken = m_lastTaken != m_readSince;
  if (overtaken) m_readAgain = true;
  // The file a save of this store kept aside, with nothing written in its
  // place yet, is not the settings' end: every value stays as it is.
  const bool asideUnwritten = read->found == Found::Missing && m_asideUnwritten->load();
  if (!overtaken && !asideUnwritten) {
    switch (read->found) {
      case Found::Missing:
      case Found::Read:
        setState(std::nullopt, m_writeError);
        m_onDisk = read->object;
        takeValues(withUnsaved(read->object));
        break;
      case Found::Damaged:
        // Kept aside by the next save, under the lock.
        break;
      case Found::Unreadable:
        setState(read->failure, m_writeError);
        break;
    }
  }
  // A change in the folder may be the other process's save ending.
  if (m_waitsForLock) save();
  if (std::exchange(m_readAgain, false)) reload();
}

void SettingsStore::save(std::chrono::milliseconds patience, bool quiet) {
  // The worker gets copies of all it needs: it never touches the store,
  // which may go while a save runs.
  SettingsFile::SaveRequest request{m_file,   m_unsaved,  m_values,     m_asideUnwritten, m_writer,
                                    m_lockCall, patience, ++m_lastAsked, m_pastLock,       quiet};
  m_saves->save([request = std::move(request), outcomes = m_outcomes]() -> std::optional<QString> {
    SettingsFile::SaveOutcome outcome = SettingsFile::save(request);
    const std::lock_guard lock(outcomes->mutex);
    outcomes->finished.push_back(std::move(outcome));
    return std::nullopt;
  });
}

void SettingsStore::takeOutcomes() {
  std::vector<SettingsFile::SaveOutcome> finished;
  {
    const std::lock_guard lock(m_outcomes->mutex);
    finished.swap(m_outcomes->finished);
  }
  for (const SettingsFile::SaveOutcome& outcome : finished) take(outcome);
}

void SettingsStore::take(const SettingsFile::SaveOutcome& outcome) {
  m_lastTaken = std::max(m_lastTaken, outcome.number);
  if (outcome.lockHeld) {
    // The window never waits for another process: the changes stay unsaved,
    // the user is told, and the save is made again when the folder changes
    // or after kLockRetry. Only the quit passes a patience.
    m_waitsForLock = true;
    setState(m_unreadable, outcome.failure);
    m_retry.start();
    Q_EMIT saveFinished();
    return;
  }
  m_waitsForLock = false;
  m_retry.stop();
  if (outcome.keptAside) m_keptAside = outcome.keptAside;
  // What the file held is aside and nothing took its place: every value
  // stays unsaved until a save writes it, whatever a later read finds.
  if (outcome.keptAside && !outcome.written) {
    for (auto item = m_values.begin(); item != m_values.end(); ++item) {
      if (m_unsaved.contains(item.key())) continue;
      m_unsaved[item.key()] = item.value();
      m_changedFor[item.key()] = outcome.number;
    }
  }
  // A change made again after the save was asked for stays unsaved, also
  // when it gave the key the value this save wrote: a save asked for in
  // between may still write another.
  for (const auto& [key, value] : outcome.saved) {
    const auto unsaved = m_unsaved.find(key);
    if (unsaved == m_unsaved.end() || unsaved->second != value || m_changedFor[key] > outcome.number) continue;
    m_unsaved.erase(unsaved);
    m_changedFor.erase(key);
  }
  // The folder may have been made just now.
  FolderWatch::instance().add(this);
  setState(outcome.unreadable, outcome.failure);
  // The file as the save left it, read and written under the lock; what
  // another process saves later reaches this store through the folder watch.
  if (outcome.object) {
    m_onDisk = *outcome.object;
    takeValues(withUnsaved(*outcome.object));
  }
  Q_EMIT saveFinished();
}

nlohmann::json SettingsStore::withUnsaved(const SettingsFile::Object& object) const {
  return SettingsFile::merged(SettingsFile::known(object), m_unsaved);
}

void SettingsStore::takeValues(nlohmann::json values) {
  if (values == m_values) return;
  m_values = std::move(values);
  Q_EMIT valuesChanged();
}

void SettingsStore::setState(const std::optional<Failure>& unreadable, const std::optional<Failure>& writeError) {
  if (unreadable == m_unreadable && writeError == m_writeError && m_keptAside == m_announcedKeptAside) return;
  m_unreadable = unreadable;
  m_writeError = writeError;
  m_announcedKeptAside = m_keptAside;
  Q_EMIT stateChanged();
}
