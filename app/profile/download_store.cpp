#include "profile/download_store.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <limits>
#include <utility>

#include "loading/engine_bridge.h"
#include "platform/regular_file.h"
#include "platform/user_folders.h"
#include "profile/download_publishing.h"
#include "profile/file_reveal.h"
#include "profile/list_file.h"
#include "profile/private_staging.h"
#include "profile/profile_values.h"

// Keeping the list: its read at the start (with the clean-up of what the
// downloads running when the last owner ended left), the take-over of a
// folder another process let go, trimming, saving, removing entries and
// showing a downloaded file. The jobs are download_store_jobs.cpp's.

namespace {

const ListFile::Texts kTexts{
    QStringLiteral("İndirme listesi okunamadı: "),
    QStringLiteral("İndirme listesi kullanılamadı ve kenara alınamadı: "),
    QStringLiteral("İndirme listesi bu oturumda kaydedilmiyor: "),
    QStringLiteral("İndirme listesi kaydedilemedi: "),
    QStringLiteral("İndirme listesi dosyası boyut sınırına ulaştı; en eski %1 kayıt dosyaya yazılmadı."),
};

}  // namespace

DownloadStore::DownloadStore(std::shared_ptr<NetworkTransport> network, const QString& file,
                             ProfileFiles::Access access, const QString& readOnlyReason, StartRead start,
                             QObject* parent)
    : QObject(parent),
      m_network(std::move(network)),
      m_reveal(&FileReveal::showInFileManager),
      m_keeper(ListFile(file, kFileLimit, access, kTexts), [](const QList<DownloadEntry>& onDisk,
                                                              const QList<DownloadEntry>& held,
                                                              const QSet<QUuid>& readAtStart) {
        QList<DownloadEntry> merged = mergeTaken(onDisk, held, readAtStart);
        trim(merged);
        return merged;
      },
               {[this] { Q_EMIT entriesChanged(); }, [this] { Q_EMIT keptAsideChanged(); },
                [this](const std::optional<QString>& error) { setPersistenceError(error); }}) {
  if (file.isEmpty()) return;
  m_keeper.begin(
      this, std::move(start), [file, access, readOnlyReason] { return readFile(file, access, readOnlyReason); },
      [this](TakenFile read) { joinRead(std::move(read)); });
}

DownloadStore::TakenFile DownloadStore::readFile(const QString& file, ProfileFiles::Access access,
                                                 const QString& readOnlyReason) {
  TakenFile taken{ListFile(file, kFileLimit, access, kTexts), std::nullopt, std::nullopt, false, {}};
  // The names that private windows' downloads of processes that have ended
  // left in their folders go first: no list names them, and every start,
  // also one that does not own the profile, may remove them, since no
  // process writes them any more.
  PrivateStaging::removeLeftovers(DownloadPublishing::folderOf(file));
  // Every element is decoded (and so checked); the first 500 are kept, and
  // the staging files of all running and interrupted ones are collected: an
  // interrupted job's staging file can outlive the process that recorded the
  // interruption (it ended before the job's worker did). A download that was
  // running when the owner ended was interrupted; a store that does not own
  // the profile sees another process's running jobs here, and leaves them
  // and their staging files alone.
  //
  // A running download whose file was published before its end was recorded
  // (the process ended in between), or was being moved into place (a quit
  // that could not wait for the disk, a kill: the start finishes that move)
  // left its staging file's second name
  // (publishedPath) beside the published file: it finished, whole, and the
  // list says so; that name goes once the list is saved. Any other second
  // name goes at once. One whose folder cannot be reached (a stick taken
  // out) is interrupted meanwhile, and its second name stays until a start
  // that reaches the folder again: an interrupted download found published
  // there is complete too.
  const bool owner = access == ProfileFiles::Access::Owner;
  QStringList stagingFiles;
  QStringList secondNames;
  taken.error = taken.list.load(
      [&](const QByteArray& text) {
        QStringList unfinished;
        QStringList leftNames;
        bool changed = false;
        QList<DownloadEntry> entries =
            ListFile::decode<DownloadEntry>(text, kEntryLimit, [&](const nlohmann::json& value) {
              DownloadEntry entry = DownloadEntry::decode(value);
              const bool running = entry.state == DownloadEntry::State::Running;
              if (running || entry.state == DownloadEntry::State::Interrupted) {
                const QString staging = stagingPath(entry.destination, entry.id);
                unfinished.append(staging);
                if (!owner) return entry;
                const QString name = DownloadPublishing::publishedPath(staging);
                const QString target = DownloadPublishing::reachableDestination(entry.destination);
                // One whose publishing was cut halfway is put in place first.
                if (!name.isEmpty()) DownloadPublishing::finishCutPublishing(name, staging, target);
                if (!name.isEmpty() && DownloadPublishing::standsPublished(name, staging, target)) {
                  entry.state = DownloadEntry::State::Complete;
                  entry.received = fileVersion(target).value_or(FileVersion{}).size;
                  entry.detail.clear();
                  taken.goOnceSaved.append(name);
                  changed = true;
                } else {
                  if (running) {
                    entry.state = DownloadEntry::State::Interrupted;
                    changed = true;
                  }
                  if (!name.isEmpty()) leftNames.append(name);
                }
              } else if (owner && entry.state == DownloadEntry::State::Complete) {
                // Left when the process ended after the end was recorded.
                const QString staging = stagingPath(entry.destination, entry.id);
                if (const QString name = DownloadPublishing::publishedPath(staging); !name.isEmpty()) {
                  leftNames.append(name);
                }
              }
              return entry;
            });
        taken.entries = std::move(entries);
        taken.changed = changed;
        stagingFiles = std::move(unfinished);
        secondNames = std::move(leftNames);
      },
      readOnlyReason);
  if (taken.list.savesToFile()) {
    for (const QString& staging : std::as_const(stagingFiles)) DownloadPublishing::removeStaging(staging);
    for (const QString& name : std::as_const(secondNames)) DownloadPublishing::removeSecondName(name);
  } else {
    taken.goOnceSaved.clear();
  }
  return taken;
}

DownloadStore::TakenFile DownloadStore::readTakenFile(const QString& file) {
  return readFile(file, ProfileFiles::Access::Owner, {});
}

void DownloadStore::joinRead(TakenFile read) {
  // The changes made meanwhile are saved with what the file held, and the
  // file says at once that the downloads running when the owner ended were
  // interrupted (or finished): another process that reads it must not show
  // them running.
  removeOnceSaved(std::exchange(read.goOnceSaved, {}));
  if (m_keeper.joinRead(std::move(read), m_entries)) persist();
  startWaitingJobs();
}

void DownloadStore::takeOver(TakenFile taken) {
  QStringList names = std::exchange(taken.goOnceSaved, {});
  if (!m_keeper.takeOver(std::move(taken), m_entries)) return;
  removeOnceSaved(std::move(names));
  persist();
  startWaitingJobs();
}

QList<DownloadEntry> DownloadStore::mergeTaken(const QList<DownloadEntry>& onDisk, const QList<DownloadEntry>& held,
                                               const QSet<QUuid>& readAtStart) {
  return ListFile::mergeTaken(onDisk, held, readAtStart, [](const DownloadEntry& entry) { return entry.startedAt; },
                              std::numeric_limits<qsizetype>::max());
}

QString DownloadStore::stagingPath(const QUrl& destination, const QUuid& id) {
  const QByteArray path = EngineBridge::localFilePath(destination);
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return {};
  // The folder as Qt's file classes reach it: through the folder held open
  // for it when a name on the way is not UTF-8.
  const QString folder = slash == 0 ? QString() : UserFolders::existingQtPath(path.left(slash));
  if (slash > 0 && folder.isEmpty()) return {};
  return folder + QLatin1Char('/') + DownloadEntry::stagingName(id);
}

QByteArray DownloadStore::encode(const QList<DownloadEntry>& entries, qint64 limit, qsizetype* leftOut) {
  return ListFile::encode(entries, limit, leftOut, [](const DownloadEntry& entry) {
    DownloadEntry::validate(entry);
    return entry.encode();
  });
}

void DownloadStore::remove(const QUuid& id) {
  const qsizetype removed = m_entries.removeIf(
      [&](const DownloadEntry& entry) { return entry.id == id && entry.isFinished(); });
  if (removed > 0) Q_EMIT entriesChanged();
  persist();
}

void DownloadStore::clearFinished() {
  // The file's finished entries, once read, go too. A file another process
  // writes keeps what it holds: the entries this store read at its start
  // and removed here are removed from it at a take-over, and the downloads
  // that ended there meanwhile stay.
  m_keeper.cleared([](const DownloadEntry& entry) { return entry.isFinished(); }, false);
  const qsizetype removed = m_entries.removeIf([](const DownloadEntry& entry) { return entry.isFinished(); });
  if (removed > 0) Q_EMIT entriesChanged();
  persist();
}

void DownloadStore::reveal(const DownloadEntry& entry) {
  if (!isLocalDestination(entry.destination)) return;
  if (!m_reveal) return;
  m_reveal(entry.destination, [store = QPointer<DownloadStore>(this), destination = entry.destination] {
    if (store) Q_EMIT store->revealFailed(destination);
  });
}

bool DownloadStore::isLocalDestination(const QUrl& destination) {
  return destination.isLocalFile() && QDir::isAbsolutePath(destination.toLocalFile()) &&
         !QFileInfo(destination.toLocalFile()).fileName().isEmpty();
}

void DownloadStore::trim(QList<DownloadEntry>& entries) {
  qsizetype searchFrom = entries.size() - 1;
  while (entries.size() > kEntryLimit) {
    // The oldest finished entry is searched from the end; what lies behind a
    // removed one is running, so the search goes on from there.
    qsizetype oldestFinished = -1;
    for (qsizetype i = std::min(searchFrom, entries.size() - 1); i >= 0; --i) {
      if (entries.at(i).isFinished()) {
        oldestFinished = i;
        break;
      }
    }
    if (oldestFinished < 0) return;
    entries.removeAt(oldestFinished);
    searchFrom = oldestFinished - 1;
  }
}

void DownloadStore::persist(bool quiet) {
  // Nothing is saved before the file's entries have joined the list.
  if (!m_keeper.maySave()) return;
  // The worker gets its own copy of the list, the state to be saved.
  quint64 named = 0;
  {
    const std::lock_guard lock(m_secondNames->mutex);
    named = m_secondNames->named;
  }
  m_writer.save([entries = m_entries, list = m_keeper.list(), write = m_fileWriter, saved = m_keeper.outcome(),
                 names = m_secondNames, named, quiet] {
    std::optional<QString> error = ListKeeper<DownloadEntry>::save(
        list, [&entries](qsizetype& leftOut) { return encode(entries, kFileLimit, &leftOut); }, write, *saved, quiet);
    // The list on disk now says how the downloads named before this save
    // ended; their second names go.
    if (!saved->failure()) {
      QStringList gone;
      {
        const std::lock_guard lock(names->mutex);
        while (!names->waiting.isEmpty() && names->waiting.first().first <= named) {
          gone.append(names->waiting.takeFirst().second);
        }
      }
      for (const QString& name : std::as_const(gone)) DownloadPublishing::removeSecondName(name);
    }
    return error;
  });
}

void DownloadStore::removeOnceSaved(QStringList names) {
  if (names.isEmpty()) return;
  const std::lock_guard lock(m_secondNames->mutex);
  for (QString& name : names) m_secondNames->waiting.append({++m_secondNames->named, std::move(name)});
}

void DownloadStore::finishReading() {
  m_keeper.finishReading();
}

void DownloadStore::flush() {
  m_keeper.finishReading();
  m_writer.flush();
}

void DownloadStore::setPersistenceError(const std::optional<QString>& error) {
  if (error == m_persistenceError) return;
  m_persistenceError = error;
  Q_EMIT persistenceErrorChanged();
}

