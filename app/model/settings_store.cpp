#include "model/settings_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/file_failure_text.h"
#include "platform/file_lock.h"
#include "platform/folder_entries.h"
#include "platform/private_file.h"
#include "platform/regular_file.h"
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

enum class Kind { Text, Boolean };

std::optional<Kind> kindOf(const std::string& key) {
  if (key == SettingKeys::kAppearance || key == SettingKeys::kAccent || key == SettingKeys::kBackdrop) return Kind::Text;
  if (key == SettingKeys::kShortcuts) return Kind::Boolean;
  return std::nullopt;
}

// Whether `value` is something a setting of `kind` is read from: a text
// setting takes a text or a finite number (read as its decimal text).
bool fits(Kind kind, const nlohmann::json& value) {
  switch (kind) {
    case Kind::Text:
      if (value.is_number_float()) return std::isfinite(value.get<double>());
      return value.is_string() || value.is_number_integer() || value.is_number_unsigned();
    case Kind::Boolean:
      return value.is_boolean();
  }
  return false;
}

struct TooDeep {};

// The settings in `text`, or nothing when the text cannot be taken as a
// whole. The parser itself does not recurse, and the callback stops it at the
// depth limit before a deeper tree exists; values under unknown keys are
// skipped while parsing, so they are never built.
std::optional<nlohmann::json> decode(const QByteArray& text) {
  using Event = nlohmann::json::parse_event_t;
  const auto callback = [](int depth, Event event, nlohmann::json& parsed) -> bool {
    if (depth > SettingsStore::kDepthLimit) throw TooDeep{};
    if (depth == 1 && event == Event::key) return kindOf(parsed.get_ref<const std::string&>()).has_value();
    return true;
  };
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(text.constBegin(), text.constEnd(), callback);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  } catch (const TooDeep&) {
    return std::nullopt;
  }
  if (!root.is_object()) return std::nullopt;
  for (auto item = root.begin(); item != root.end();) {
    if (fits(*kindOf(item.key()), item.value())) {
      ++item;
    } else {
      item = root.erase(item);
    }
  }
  return root;
}

// The file text of `values`, or nothing when the reader would not give back
// exactly these values: too large, or a value that does not survive the
// round trip.
std::optional<std::string> encode(const nlohmann::json& values) {
  std::string text;
  try {
    text = values.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  if (static_cast<qint64>(text.size()) > SettingsStore::kFileLimit) return std::nullopt;
  const std::optional<nlohmann::json> read = decode(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
  if (!read || *read != values) return std::nullopt;
  return text;
}

// How soon a save that found the lock held by another process tries again,
// if no change in the folder (the other process's save) makes it try sooner.
constexpr std::chrono::milliseconds kLockRetry{500};

SettingsStore::Failure failureOf(const SystemError& error) {
  return {error.code(), QString::fromUtf8(error.what()), std::nullopt};
}

// One watcher of folders for every store of the process, so that however
// many stores are open, the process uses one watch of the system.
class FolderWatch {
public:
  static FolderWatch& instance() {
    static FolderWatch watch;
    return watch;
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

private:
  static QString folderOf(const SettingsStore* store) { return QFileInfo(store->file()).absolutePath(); }

  // The folder to watch for `store`: its own, or while that is missing the
  // nearest existing folder above it.
  static QString watchedFolder(const SettingsStore* store) {
    QString folder = folderOf(store);
    while (!QFileInfo(folder).isDir()) {
      const QString parent = QFileInfo(folder).absolutePath();
      if (parent == folder) break;
      folder = parent;
    }
    return folder;
  }

  // Watches exactly the folders the stores need now. A store whose own
  // folder has just come to be watched is read at once: its file may have
  // been written before the watch began. A folder may also appear while the
  // watches change, so they are looked at again until they hold still; a
  // folder the system refuses to watch (or to stop watching) is not asked
  // for again in the same look.
  void refresh() {
    QFileSystemWatcher* watcher = this->watcher();
    if (!watcher) return;
    QStringList refused;
    for (;;) {
      QStringList wanted;
      for (const SettingsStore* store : std::as_const(m_stores)) {
        const QString folder = watchedFolder(store);
        if (!wanted.contains(folder)) wanted.append(folder);
      }
      const QStringList watched = watcher->directories();
      QStringList added;
      for (const QString& folder : std::as_const(wanted)) {
        if (!watched.contains(folder) && !refused.contains(folder)) added.append(folder);
      }
      QStringList dropped;
      for (const QString& folder : watched) {
        if (!wanted.contains(folder) && !refused.contains(folder)) dropped.append(folder);
      }
      if (added.isEmpty() && dropped.isEmpty()) return;
      if (!dropped.isEmpty()) refused += watcher->removePaths(dropped);
      if (!added.isEmpty()) {
        const QStringList failed = watcher->addPaths(added);
        refused += failed;
        for (const QString& folder : failed) added.removeAll(folder);
      }
      readStoresIn(added);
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

  // The watcher lives as a child of the application, and not without one.
  QFileSystemWatcher* watcher() {
    if (!m_watcher && QCoreApplication::instance()) {
      m_watcher = new QFileSystemWatcher(QCoreApplication::instance());
      QObject::connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_watcher, [this](const QString& folder) {
        // A folder that appeared, or one that went, changes what is watched.
        refresh();
        readStoresIn({folder});
      });
    }
    return m_watcher;
  }

  QPointer<QFileSystemWatcher> m_watcher;
  QList<SettingsStore*> m_stores;
};

}  // namespace

std::shared_ptr<SettingsStore> SettingsStore::open(const QString& name) {
  return openIn(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation), name);
}

std::shared_ptr<SettingsStore> SettingsStore::openIn(const QString& folder, const QString& name) {
  if (!isStoreName(name) || folder.isEmpty()) return nullptr;
  return std::shared_ptr<SettingsStore>(new SettingsStore(QDir(folder).filePath(name + QStringLiteral(".json"))));
}

std::shared_ptr<SettingsStore> SettingsStore::standard() {
  return open(QStringLiteral("preferences"));
}

SettingsStore::SettingsStore(QString file) : m_file(std::move(file)), m_writer(ProfileFiles::write) {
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
}

void SettingsStore::load() {
  Disk disk = readDisk();
  std::optional<Failure> locked;
  if (disk.found == Disk::Found::Damaged) {
    // Only one process keeps the file aside; the other may find the new file.
    // A process that holds the lock is writing the file now: its new file is
    // read when the folder changes, and this store never waits for it.
    const FileLock lock = FileLock::take(lockFile());
    if (lock.error() == EWOULDBLOCK) {
      locked = lockFailure();
    } else {
      disk = readDisk();
    }
  }
  switch (disk.found) {
    case Disk::Found::Missing:
      m_opened = Opened::Missing;
      break;
    case Disk::Found::Read:
      m_values = std::move(disk.values);
      m_opened = Opened::Read;
      break;
    case Disk::Found::Damaged:
      m_unreadable = locked ? locked : keepAside();
      m_opened = m_unreadable ? Opened::Unreadable : Opened::KeptAside;
      break;
    case Disk::Found::Unreadable:
      m_unreadable = disk.failure;
      m_opened = Opened::Unreadable;
      break;
  }
  m_announcedKeptAside = m_keptAside;
}

SettingsStore::Disk SettingsStore::readDisk() const {
  Disk disk;
  std::optional<QByteArray> bytes;
  try {
    // One byte more than the limit tells an oversized file from a full one.
    bytes = readRegularFile(m_file, kFileLimit + 1);
  } catch (const SystemError& error) {
    if (error.code() != ENOENT) {
      disk.found = Disk::Found::Unreadable;
      disk.failure = failureOf(error);
    }
    return disk;
  }
  if (!bytes) {
    // A folder, a FIFO or a device: not ours to replace.
    disk.found = Disk::Found::Unreadable;
    disk.failure = {QFileInfo(m_file).isDir() ? EISDIR : kNotARegularFile, QStringLiteral("Not a regular file: ") + m_file, std::nullopt};
    return disk;
  }
  std::optional<nlohmann::json> values;
  if (bytes->size() <= kFileLimit) values = decode(*bytes);
  if (!values) {
    disk.found = Disk::Found::Damaged;
    return disk;
  }
  disk.found = Disk::Found::Read;
  disk.values = std::move(*values);
  return disk;
}

// Keeps a damaged file under a new name, so that the next change cannot
// destroy what it held. When the file cannot be moved it stays where it is
// and is treated as unreadable.
std::optional<SettingsStore::Failure> SettingsStore::keepAside() {
  try {
    m_keptAside = ProfileFiles::keepAside(m_file);
    return std::nullopt;
  } catch (const SystemError& error) {
    return failureOf(error);
  }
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
  const std::optional<Kind> kind = kindOf(name);
  if (!kind || !fits(*kind, value)) return false;
  nlohmann::json values = m_values;
  values[name] = value;
  if (!encode(values)) {
    setState(m_unreadable, Failure{EFBIG, QStringLiteral("The setting %1 cannot be stored: the file would be refused "
                                                         "on reading.")
                                              .arg(key),
                                    std::nullopt});
    return false;
  }
  m_values = std::move(values);
  m_unsaved[name] = value;
  save();
  return true;
}

void SettingsStore::remove(const QString& key) {
  const std::string name = key.toStdString();
  m_values.erase(name);
  m_unsaved[name] = std::nullopt;
  save();
}

void SettingsStore::removeLeftoverTemporaries() {
  // A process that holds the lock may be writing its temporary file now.
  const FileLock lock = FileLock::take(lockFile());
  if (lock.held()) ::removeLeftoverTemporaries(m_file);
}

SettingsStore::Failure SettingsStore::lockFailure() const {
  const std::optional<FileLock::Holder> holder = FileLock::holderOf(lockFile());
  QString detail = QStringLiteral("lock ") + lockFile() + QStringLiteral(": held by another process");
  if (holder) detail += QStringLiteral(" (%1, pid %2)").arg(holder->program).arg(holder->pid);
  return {EWOULDBLOCK, detail, holder};
}

QStringList SettingsStore::unsavedKeys() const {
  QStringList keys;
  for (const auto& [key, value] : m_unsaved) keys.append(QString::fromStdString(key));
  return keys;
}

bool SettingsStore::saveBeforeQuit(std::chrono::milliseconds patience) {
  if (m_unsaved.empty()) return true;
  save(patience);
  return m_unsaved.empty();
}

void SettingsStore::removeAll() {
  m_values = nlohmann::json::object();
  m_unsaved.clear();
  if (readDisk().found == Disk::Found::Unreadable) return;
  QFile::remove(m_file);
  QFile::remove(lockFile());
}

void SettingsStore::reload() {
  const Disk disk = readDisk();
  switch (disk.found) {
    case Disk::Found::Missing:
    case Disk::Found::Read:
      setState(std::nullopt, m_writeError);
      takeValues(withUnsaved(disk.values));
      break;
    case Disk::Found::Damaged:
      // Kept aside by the next save, under the lock.
      break;
    case Disk::Found::Unreadable:
      setState(disk.failure, m_writeError);
      break;
  }
  // A change in the folder may be the other process's save ending.
  if (m_waitsForLock) save();
}

void SettingsStore::save(std::chrono::milliseconds patience) {
  // The lock file needs its folder, which the first save makes.
  try {
    createPrivateFolder(QFileInfo(m_file).absolutePath());
  } catch (const SystemError&) {
    // The write below fails the same way and says so.
  }
  // The window never waits for another process: while another process holds
  // the lock, nothing is written (writing without it could undo that
  // process's change), the changes stay unsaved, the user is told, and the
  // save is made again when the folder changes or after kLockRetry. Only
  // the quit passes a patience.
  const FileLock lock = FileLock::take(lockFile(), patience, m_lockCall);
  m_waitsForLock = lock.error() == EWOULDBLOCK;
  if (m_waitsForLock) {
    setState(m_unreadable, lockFailure());
    m_retry.start();
    return;
  }
  m_retry.stop();
  // Without any lock at all (a file system without locks, something else in
  // the lock file's place) the file is still replaced in one step; only a
  // change another process makes at the same moment may be lost.
  const Disk disk = readDisk();
  std::optional<Failure> failure;
  switch (disk.found) {
    case Disk::Found::Missing:
    case Disk::Found::Read:
      break;
    case Disk::Found::Damaged:
      failure = keepAside();
      break;
    case Disk::Found::Unreadable:
      failure = disk.failure;
      break;
  }
  // Whatever kept the file from being read is also why nothing is written.
  const std::optional<Failure> unreadable = failure;
  // A file that was not read adds nothing to what this store holds.
  const bool read = disk.found == Disk::Found::Missing || disk.found == Disk::Found::Read;
  nlohmann::json merged = read ? withUnsaved(disk.values) : m_values;
  if (!failure) {
    if (const std::optional<std::string> text = encode(merged)) {
      try {
        m_writer(QByteArray(text->data(), static_cast<qsizetype>(text->size())), m_file);
        m_unsaved.clear();
      } catch (const SystemError& error) {
        // The user reads the reason; developers also find the failed step.
        logSystemError("Kivo preferences", error);
        failure = failureOf(error);
      }
    } else {
      failure = Failure{EFBIG, QStringLiteral("The settings of %1 and of this process together are too large.")
                                   .arg(m_file),
                        std::nullopt};
    }
  }
  // The folder may have been made just now.
  FolderWatch::instance().add(this);
  setState(unreadable, failure);
  takeValues(std::move(merged));
}

nlohmann::json SettingsStore::withUnsaved(nlohmann::json values) const {
  for (const auto& [key, value] : m_unsaved) {
    if (value) {
      values[key] = *value;
    } else {
      values.erase(key);
    }
  }
  return values;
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
