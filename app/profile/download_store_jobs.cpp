#include "profile/download_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

#include "base/bridge_error.h"
#include "base/decoding_error.h"
#include "network/network_error.h"
#include "network/network_transport.h"
#include "platform/download_folder.h"
#include "platform/user_folders.h"
#include "profile/download_publishing.h"
#include "profile/profile_values.h"

// The jobs of the store: where a download goes, its start as a new entry of
// the list, its transfer on a worker of its own, its end in the list, its
// cancellation and the quit's shutdown. Publishing a finished download is
// DownloadPublishing's; keeping the list is download_store.cpp's.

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

DownloadStore::Transfer transportTransfer(const std::shared_ptr<NetworkTransport>& network) {
  return [network](const QUrl& source, const QString& staging, const std::optional<QString>& expectedSHA256,
                   const std::optional<qint64>& expectedBytes, const DownloadStore::ProgressFunction& progress,
                   std::stop_token stop) {
    return network->download(source, staging, expectedSHA256, expectedBytes, progress, stop);
  };
}

}  // namespace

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
  job.leftBehind = std::make_shared<LeftBehind>(QStringList{staging});
  const std::shared_ptr<LeftBehind> leftBehind = job.leftBehind;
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
             saved, secondName, beforePublish, session, records, leftBehind](std::stop_token) {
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
        DownloadPublishing::Outcome outcome;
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
              unnamed = UnnamedFile::create(DownloadPublishing::folderOf(staging));
              if (!unnamed.isOpen()) {
                DownloadPublishing::recordStagingName(record, DownloadPublishing::folderOf(staging),
                                                      QStringLiteral("İndirme başlatılamadı: "));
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
          outcome.error = DownloadPublishing::failureText(error, destination, session);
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
        // Publishing, once begun, is the job's own to finish: a stop that
        // comes meanwhile (a cancel, a quit) lets it end, and a quit leaves
        // its names to it, so that a download moved into place is never
        // undone halfway. A quit that took them first has it publish nothing.
        const bool publishing = outcome.finalUrl && !stop.stop_requested() && leftBehind->hold();
        if (publishing && beforePublish) beforePublish();
        const DownloadPublishing::End end = DownloadPublishing::publish(
            outcome, publishing, stop.get_token(), staging, unnamed, destination, secondName, session, record);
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

void DownloadStore::startWaitingJobs() {
  for (const std::function<void()>& job : std::exchange(m_waitingJobs, {})) job();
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
  // under way now still publishes (neither the stop nor the quit's removal
  // of staging files undoes it), and its second name tells the next start
  // that it finished, or that it was being moved into place, which that
  // start then finishes.
  std::map<QUuid, DownloadPublishing::End> ended;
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
  // names those the disk still holds, and removes at once, off this thread,
  // the staging files of those not publishing.
  for (auto& [id, job] : m_tasks) job.worker.letGo(job.leftBehind);
  if (!read) saved.late = true;
  return saved;
}
