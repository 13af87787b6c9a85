#include "profile/download_store.h"

#include <fcntl.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>
#include <utility>

#include "base/bridge_error.h"
#include "base/decoding_error.h"
#include "network/network_error.h"
#include "loading/engine_bridge.h"
#include "network/network_transport.h"
#include "platform/content_sample.h"
#include "platform/download_folder.h"
#include "platform/file_descriptor.h"
#include "platform/file_failure_text.h"
#include "platform/file_mode.h"
#include "platform/file_rename.h"
#include "platform/folder_entries.h"
#include "platform/regular_file.h"
#include "platform/user_folders.h"
#include "profile/file_reveal.h"
#include "profile/list_file.h"
#include "profile/profile_values.h"
#include "profile/quarantine.h"

namespace {

const QString kRefusal = QStringLiteral(
    "En fazla dört indirme aynı anda çalışabilir; yalnızca HTTP/HTTPS adresleri desteklenir.");
const QString kNotAFile = QStringLiteral("İndirme başlatılamadı: hedef, yerel bir dosyanın tam yolu değil.");
const QString kNoDate = QStringLiteral("İndirme başlatılamadı: sistem saati geçerli bir tarih göstermiyor.");
const QString kLongAddress = QStringLiteral("İndirme başlatılamadı: adres çok uzun.");
// Followed by why the list could not be saved (fileFailureText) and ".".
const QString kNotListed = QStringLiteral("İndirme başlatılamadı: indirme listesi kaydedilemedi, ");
// What a quit that gives up a private window's download calls it: neither
// its file nor its address.
const QString kPrivateWork = QStringLiteral("gizli bir pencerenin indirmesinin diske yazılması");
// Followed by why the name of a private window's download could not be
// recorded where the next start looks (fileFailureText) and ".".
const QString kNotRecorded = QStringLiteral("gizli indirmenin geçici adı profil klasörüne yazılamadı, ");

const ListFile::Texts kTexts{
    QStringLiteral("İndirme listesi okunamadı: "),
    QStringLiteral("İndirme listesi kullanılamadı ve kenara alınamadı: "),
    QStringLiteral("İndirme listesi bu oturumda kaydedilmiyor: "),
    QStringLiteral("İndirme listesi kaydedilemedi: "),
    QStringLiteral("İndirme listesi dosyası boyut sınırına ulaştı; en eski %1 kayıt dosyaya yazılmadı."),
};

// Removes a staging file; there may be none, and a leftover one is removed
// again at the next start. An empty path (a folder that cannot be reached)
// names none. Returns 0 or the errno value of the failure (ENOENT: none).
int removeStaging(const QString& path) {
  return path.isEmpty() ? ENOENT : removeFile(path);
}

// Removes a published file's second name (publishedPath): the link, or the
// mark that stands for it; there may be none. An empty path names none.
void removeSecondName(const QString& path) {
  if (!path.isEmpty()) removeFile(path);
}

// The second name of a download's published file (".kivo-<ID>.published"
// beside its staging file), which it keeps until the list has recorded its
// end; empty for a staging file that names none.
QString publishedPath(const QString& staging) {
  static const QString kStaging = QStringLiteral(".download");
  if (!staging.endsWith(kStaging)) return {};
  return staging.chopped(kStaging.size()) + QStringLiteral(".published");
}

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

// True when the download whose staging file is `staging` stands published at
// `target` by its second name `name`: the staging file is gone, and the
// second name is the target's own file, or a mark that the target's size
// and content still match.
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

// The path by which Qt's file classes reach the file at the bytes `native`
// (a recorded destination, or its staging file): through the folder held
// open for it when a name on the way is not UTF-8. Empty when it cannot be
// reached.
QString reachablePath(const QByteArray& native) {
  return UserFolders::existingQtPath(native);
}

// The destination as Qt's file classes reach it.
QString reachableDestination(const QUrl& destination) {
  return reachablePath(EngineBridge::localFilePath(destination));
}

// The sentence of a download that failed on its way to `destination`: the
// file system's failures in Turkish with the destination's path as the user
// knows it, every other error's own text. A normal window's download tells
// developers the system's own account on standard error; a private
// window's tells no one.
QString failureText(const std::exception& error, const QUrl& destination, SessionKind session) {
  if (!dynamic_cast<const SystemError*>(&error)) return QString::fromUtf8(error.what());
  const QByteArray native = EngineBridge::localFilePath(destination);
  QString file = reachablePath(native);
  if (file.isEmpty()) file = UserFolders::shownName(native);
  const char* told = session == SessionKind::Normal ? "Kivo download failed" : nullptr;
  return QStringLiteral("İndirme tamamlanamadı: ") + fileFailureText(error, file, told) + QLatin1Char('.');
}

// The folder of a staging file, where its unnamed stand-in is made.
QString folderOf(const QString& staging) {
  const qsizetype slash = staging.lastIndexOf(QLatin1Char('/'));
  return slash <= 0 ? QStringLiteral("/") : staging.left(slash);
}

bool isLocalDestination(const QUrl& destination) {
  return destination.isLocalFile() && QDir::isAbsolutePath(destination.toLocalFile()) &&
         !QFileInfo(destination.toLocalFile()).fileName().isEmpty();
}

// The main thread's word that a job whose body arrived may publish it; a
// stop (a cancel, the shutdown, the store's end) ends the wait too.
class PublishDecision {
public:
  void allow() {
    const std::lock_guard lock(m_mutex);
    m_allowed = true;
    m_changed.notify_all();
  }
  void wait(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, stop, [this] { return m_allowed; });
  }

private:
  std::mutex m_mutex;
  std::condition_variable_any m_changed;
  bool m_allowed = false;
};

// Puts the finished staging file at the destination: replacing a file that
// is there, or moving it into a free place without ever overwriting one that
// appeared meanwhile. The staging file stays private while it fills; what is
// published gets the mode that any new file of the user gets (0666 less the
// umask), also where it replaces a file.
void publish(const QString& staging, const QString& destination) {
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

// Publishes a private window's finished file as publish() does a staging
// file, replacing a file at the destination and never one that appeared
// there meanwhile, but so that its bytes stand under no other name than
// the destination's longer than a rename takes, and there only private to
// the user and unmarked: a file without a name yet (`unnamed` open) goes
// straight to a free destination; a file there is replaced by the file's
// staging name (recorded first, since a link never replaces), renamed over
// it at once; a staging file filled by name (recorded before its first
// byte) is renamed. The marks and the mode of a new file come once the file
// stands at its destination, through the descriptor, whatever is at that
// name by then.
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
    if (const int code = unnamed.link(staging); code != 0) {
      throw SystemError(code, "replace " + destination.toStdString());
    }
  } else {
    named = FileDescriptor::open(staging, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (!named.isOpen()) throw SystemError(errno, "open " + staging.toStdString());
  }
  const int code = replaces ? renameFile(staging, destination) : renameWithoutReplacing(staging, destination);
  if (code != 0) throw SystemError(code, (replaces ? "replace " : "move to ") + destination.toStdString());
  finishPrivateFile(unnamed.isOpen() ? unnamed.descriptor() : named.get(), destination, origin);
}

// Records, for `record`, the staging name about to stand in `folder`; throws
// the sentence that says why it could not be, after `opening` ("İndirme
// başlatılamadı: ", "İndirme tamamlanamadı: ").
void recordStagingName(PrivateStaging::Record& record, const QString& folder, const QString& opening) {
  if (record.records().isEmpty()) throw BridgeError(opening + kNotRecorded + QStringLiteral("profil klasörü yok."));
  try {
    record.make(folder);
  } catch (const SystemError& error) {
    throw BridgeError(opening + kNotRecorded + fileFailureText(error.code(), record.records()) + QLatin1Char('.'));
  }
}

DownloadStore::Transfer transportTransfer(const std::shared_ptr<NetworkTransport>& network) {
  return [network](const QUrl& source, const QString& staging, const std::optional<QString>& expectedSHA256,
                   const std::optional<qint64>& expectedBytes, const DownloadStore::ProgressFunction& progress,
                   std::stop_token stop) {
    return network->download(source, staging, expectedSHA256, expectedBytes, progress, stop);
  };
}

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
  PrivateStaging::removeLeftovers(folderOf(file));
  // Every element is decoded (and so checked); the first 500 are kept, and
  // the staging files of all running and interrupted ones are collected: an
  // interrupted job's staging file can outlive the process that recorded the
  // interruption (it ended before the job's worker did). A download that was
  // running when the owner ended was interrupted; a store that does not own
  // the profile sees another process's running jobs here, and leaves them
  // and their staging files alone.
  //
  // A running download whose file was published before its end was recorded
  // (the process ended in between) left its staging file's second name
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
                const QString name = publishedPath(staging);
                const QString target = reachableDestination(entry.destination);
                if (!name.isEmpty() && standsPublished(name, staging, target)) {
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
                if (const QString name = publishedPath(stagingPath(entry.destination, entry.id)); !name.isEmpty()) {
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
    for (const QString& staging : std::as_const(stagingFiles)) removeStaging(staging);
    for (const QString& name : std::as_const(secondNames)) removeSecondName(name);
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

void DownloadStore::startWaitingJobs() {
  for (const std::function<void()>& job : std::exchange(m_waitingJobs, {})) job();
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

DownloadStore::~DownloadStore() {
  // Every job stops at its transfer's next cancellation test. One that still
  // runs (a flush to a slow disk holds it) ends by itself, without the main
  // thread waiting for it: it reports to nothing of the store (it holds the
  // store weakly), removes what its transfer left, and is let go, counted
  // until it has ended; a quit that finds it running removes its staging
  // file at once.
  for (auto& [id, job] : m_tasks) {
    job.stop.request_stop();
    job.worker.letGo(job.leftBehind);
  }
}

QString DownloadStore::stagingPath(const QUrl& destination, const QUuid& id) {
  const QByteArray path = EngineBridge::localFilePath(destination);
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return {};
  const QString folder = slash == 0 ? QString() : reachablePath(path.left(slash));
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

void DownloadStore::chooseDestination(const QUrl& source, const QString& suggestedFilename, QWidget* window,
                                      const std::optional<QString>& expectedSHA256,
                                      const std::optional<qint64>& expectedBytes) {
  // Only an allowed address is offered, and only where a panel can ask.
  if (!NetworkTransport::isAllowed(source) || !m_savePanel) return;
  // The panel's texts and first folder.
  SavePanel::Request request;
  request.title = QStringLiteral("Dosyayı indir");
  request.message = source.host() + QStringLiteral(" kaynağından indirilecek. Dosya otomatik açılmaz.");
  request.fileName = NetworkTransport::safeFilename(suggestedFilename);
  request.directory = DownloadFolder::existing();
  request.canCreateDirectories = true;
  // Show it, and start the download when the user chose a place.
  const QPointer<DownloadStore> store(this);
  m_savePanel->begin(request, window, [store, source, expectedSHA256, expectedBytes](const std::optional<QUrl>& chosen) {
    if (!chosen || !store) return;
    store->start(source, *chosen, expectedSHA256, expectedBytes);
  });
}

QUuid DownloadStore::start(const QUrl& source, const QUrl& destination, const std::optional<QString>& expectedSHA256,
                           const std::optional<qint64>& expectedBytes) {
  // Build the entry, put it first, trim the list and save it before any byte.
  DownloadEntry entry;
  entry.id = QUuid::createUuid();
  entry.address = source.toString(QUrl::FullyEncoded);
  entry.destination = destination;
  // A place in a folder reached through a descriptor held open for its name
  // (a home named in bytes that are not UTF-8, as the save panel shows it)
  // is recorded as that folder's own path, which names the same file in
  // every process and at the next start.
  if (destination.isLocalFile()) {
    const QByteArray native = UserFolders::nativePath(entry.destinationPath());
    if (native != entry.destinationPath()) entry.destination = DownloadEntry::fileUrl(native);
  }
  entry.startedAt = ProfileValues::now();
  // An entry that the list's reader would refuse is never saved (encode()
  // leaves it out), so it must not start either.
  std::optional<QString> invalid;
  try {
    DownloadEntry::validate(entry);
  } catch (const DecodingError&) {
    if (!ProfileValues::fitsUtf8(entry.address, DownloadEntry::kAddressLimit)) {
      invalid = kLongAddress;
    } else {
      invalid = ProfileValues::isValidDate(entry.startedAt) ? kNotAFile : kNoDate;
    }
  }
  m_entries.prepend(entry);
  trim(m_entries);
  Q_EMIT entriesChanged();
  persist();
  // Start the job when a place is free and the address allowed.
  if (static_cast<qsizetype>(m_tasks.size()) >= kJobLimit || !NetworkTransport::isAllowed(source)) {
    finish(entry.id, DownloadEntry::State::Failed, kRefusal);
  } else if (invalid) {
    finish(entry.id, DownloadEntry::State::Failed, *invalid);
  } else if (!isLocalDestination(entry.destination) || stagingPath(entry.destination, entry.id).isEmpty()) {
    finish(entry.id, DownloadEntry::State::Failed, QStringLiteral("İndirme geçici dosyası oluşturulamadı."));
  } else {
    launch(entry, source, expectedSHA256, expectedBytes);
  }
  // Return the id.
  return entry.id;
}

void DownloadStore::launch(const DownloadEntry& entry, const QUrl& source,
                           const std::optional<QString>& expectedSHA256, const std::optional<qint64>& expectedBytes) {
  // Before the file's list has landed nothing is saved, so the job waits
  // with its place taken (a cancel reaches it) until the save that lists it
  // has been asked for.
  if (m_keeper.reading()) {
    m_tasks[entry.id];
    m_waitingJobs.append([this, entry, source, expectedSHA256, expectedBytes] {
      launch(entry, source, expectedSHA256, expectedBytes);
    });
    return;
  }
  const QUuid id = entry.id;
  const QUrl destination = entry.destination;
  // The staging file beside the destination.
  const QString staging = stagingPath(destination, id);
  const QPointer<DownloadStore> store(this);
  const Transfer transfer = m_transfer ? m_transfer : transportTransfer(m_network);
  Job& job = m_tasks[id];
  const std::stop_source stop = job.stop;
  const std::shared_ptr<JobReport> report = job.report;
  const SessionKind session = m_session;
  // A private window's download records a name it gives its file where the
  // normal profile's next start looks.
  const QString records = session == SessionKind::Private ? m_privateRecords : QString();
  job.leftBehind = QStringList{staging};
  if (!records.isEmpty()) job.leftBehind.append(QDir(records).filePath(PrivateStaging::recordName(id)));
  // The list names the download, and so its staging file, before any byte
  // arrives: the job waits for the save that carries its entry, and does
  // not start when that save failed, so that no staging file is ever left
  // that no list names.
  const BackgroundWriter::SaveWait listed = m_writer.waitForSaves();
  const std::shared_ptr<ListSaveOutcome> saved = savesToFile() ? m_keeper.outcome() : nullptr;
  // A list that records the end gets the published file's second name.
  const LinkMaker secondName = savesToFile() ? m_makeLink : LinkMaker();
  const PublishHook beforePublish = m_beforePublish;
  // A quit that gives the job up names it on its line, a private window's
  // without its file.
  const QString name =
      session == SessionKind::Private
          ? kPrivateWork
          : QStringLiteral("%1 indirmesinin diske yazılması").arg(QFileInfo(destination.toLocalFile()).fileName());
  job.worker = OwnedWork(
      name, [store, id, source, destination, staging, transfer, stop, expectedSHA256, expectedBytes, report, listed,
             saved, secondName, beforePublish, session, records](std::stop_token) {
        // Progress reaches the entry on the main thread; nothing is saved.
        const ProgressFunction progress = [store, id, report](qint64 received, qint64 total) {
          report->received.store(received);
          report->expected.store(total);
          QCoreApplication* application = QCoreApplication::instance();
          if (!application) return;
          QMetaObject::invokeMethod(
              application, [store, id, received, total] {
                if (store) store->applyProgress(id, received, total);
              },
              Qt::QueuedConnection);
        };
        // The transfer into the staging file.
        TransferOutcome outcome;
        UnnamedFile unnamed;
        PrivateStaging::Record record =
            session == SessionKind::Private ? PrivateStaging::Record(records, id) : PrivateStaging::Record();
        try {
          const bool made = listed(stop.get_token());
          if (stop.stop_requested()) throw NetworkError::cancellation();
          // The last save made holds the entry (every save after the one that
          // first carried it does too): when it failed, the file does not.
          const std::optional<QString> notListed = saved && made ? saved->failure() : std::nullopt;
          if (notListed) {
            outcome.error = kNotListed + *notListed + QLatin1Char('.');
          } else {
            // A private window's bytes fill a file without a name where the
            // file system makes one, so that a kill leaves nothing of them;
            // elsewhere they fill the staging file, as a normal window's,
            // whose list names it for the next start to clean; a private
            // window's is recorded for that start first.
            if (record.wanted()) {
              unnamed = UnnamedFile::create(folderOf(staging));
              if (!unnamed.isOpen()) {
                recordStagingName(record, folderOf(staging), QStringLiteral("İndirme başlatılamadı: "));
              }
            }
            outcome.finalUrl = transfer(source, unnamed.isOpen() ? unnamed.path() : staging, expectedSHA256,
                                        expectedBytes, progress, stop.get_token());
          }
        } catch (const BridgeError& error) {
          outcome.error = error.message();
        } catch (const std::exception& error) {
          // The list shows the user's sentence, naming the file the user chose
          // rather than the hidden staging file; the details go to developers,
          // a private window's to no one.
          outcome.error = failureText(error, destination, session);
          if (session == SessionKind::Normal) NetworkError::logDetail("Kivo download failed", error);
        }
        // Whether the job was cancelled meanwhile is decided on the main
        // thread, where a cancel is asked for: a cancel made before the main
        // thread has heard that the body arrived publishes nothing. The
        // publishing itself runs here, so that no window waits for a disk
        // that holds a rename or a link; the main thread only records the
        // end.
        if (outcome.finalUrl && !stop.stop_requested()) {
          auto decided = std::make_shared<PublishDecision>();
          QCoreApplication* application = QCoreApplication::instance();
          if (application) {
            QMetaObject::invokeMethod(application, [decided] { decided->allow(); }, Qt::QueuedConnection);
          }
          decided->wait(stop.get_token());
        }
        if (outcome.finalUrl && !stop.stop_requested() && beforePublish) beforePublish();
        const JobEnd end =
            publishJob(outcome, stop.get_token(), staging, unnamed, destination, secondName, session, record);
        {
          // A shutdown that comes before the report below lands lists it.
          const std::lock_guard lock(report->mutex);
          report->end = end;
        }
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return;
        QMetaObject::invokeMethod(
            application, [store, id, end] {
              if (store) store->finish(id, end.state, end.detail, end.published);
            },
            Qt::QueuedConnection);
      });
}

bool DownloadStore::giveSecondName(const QString& staging, const QString& name, const LinkMaker& makeLink) {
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

DownloadStore::JobEnd DownloadStore::publishJob(const TransferOutcome& outcome, const std::stop_token& stop,
                                                const QString& staging, const UnnamedFile& unnamed,
                                                const QUrl& destination, const LinkMaker& secondName,
                                                SessionKind session, PrivateStaging::Record& record) {
  JobEnd end;
  if (stop.stop_requested()) {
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
        publish(staging, target);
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

void DownloadStore::applyProgress(const QUuid& id, qint64 received, qint64 total) {
  for (DownloadEntry& entry : m_entries) {
    if (entry.id != id) continue;
    entry.received = received;
    entry.expected = total;
    Q_EMIT entriesChanged();
    return;
  }
}

void DownloadStore::finish(const QUuid& id, DownloadEntry::State state, const QString& detail,
                           const QString& published) {
  // After the shutdown the list holds the interruption already, or this end
  // (whose second name its save removes then); the jobs are joined when the
  // store goes.
  if (m_shutDown) {
    const auto job = m_tasks.find(id);
    if (job != m_tasks.end() && job->second.endListed) return;
  }
  // The save that records the end removes the file's second name.
  if (!published.isEmpty()) removeOnceSaved({published});
  if (m_shutDown) return;
  // The job's place is free again (its worker has finished its work).
  m_tasks.erase(id);
  // Find the entry, set its end and save.
  for (DownloadEntry& entry : m_entries) {
    if (entry.id != id) continue;
    entry.state = state;
    entry.detail = detail;
    Q_EMIT entriesChanged();
    persist();
    return;
  }
}

void DownloadStore::cancel(const QUuid& id) {
  const auto found = m_tasks.find(id);
  if (found != m_tasks.end()) found->second.stop.request_stop();
}

void DownloadStore::cancelAll() {
  for (auto& [id, job] : m_tasks) job.stop.request_stop();
}

SavesEnd DownloadStore::shutdown(BackgroundWriter::Deadline deadline) {
  if (m_shutDown) return {};
  // The list saved at the end holds what the file held.
  const bool read = m_keeper.finishReadingBy(deadline);
  m_shutDown = true;
  // A job whose worker has ended already, its report still on its way to
  // this thread, is listed as it ended: a file it published is complete.
  // The others are stopped and listed interrupted; one whose publishing is
  // under way now still publishes (a stop does not undo it), and its second
  // name tells the next start that it finished.
  std::map<QUuid, JobEnd> ended;
  for (auto& [id, job] : m_tasks) {
    const std::lock_guard lock(job.report->mutex);
    if (job.report->end) {
      ended.emplace(id, *job.report->end);
      job.endListed = true;
    }
    job.stop.request_stop();
  }
  // Only this store's own jobs are interrupted here: a running entry without
  // a job here belongs to another process's list.
  bool changed = false;
  for (DownloadEntry& entry : m_entries) {
    const auto job = m_tasks.find(entry.id);
    if (entry.state != DownloadEntry::State::Running || job == m_tasks.end()) continue;
    const JobReport& report = *job->second.report;
    entry.received = std::max(entry.received, report.received.load());
    if (const qint64 expected = report.expected.load(); expected >= 0) entry.expected = expected;
    if (const auto end = ended.find(entry.id); end != ended.end()) {
      entry.state = end->second.state;
      entry.detail = end->second.detail;
      // The save below records the end: the file's second name goes then.
      if (!end->second.published.isEmpty()) removeOnceSaved({end->second.published});
    } else {
      entry.state = DownloadEntry::State::Interrupted;
    }
    changed = true;
  }
  if (changed) {
    Q_EMIT entriesChanged();
    persist();
  }
  // The list is written before the staging files go: a process ended now
  // still finds the interruption and its bytes on the next start. A list
  // whose last save failed is tried once more.
  SavesEnd saved = m_keeper.finishSaves(m_writer, deadline, [this] { persist(true); });
  // The jobs are let go: the quit waits for them with the rest of its work,
  // names those the disk still holds, and removes their staging files at
  // once, off this thread.
  for (auto& [id, job] : m_tasks) job.worker.letGo(job.leftBehind);
  if (!read) saved.late = true;
  return saved;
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
      for (const QString& name : std::as_const(gone)) removeSecondName(name);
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
