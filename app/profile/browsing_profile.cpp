#include "profile/browsing_profile.h"

#include <QDir>

#include <utility>

#include "base/display_text.h"
#include "platform/user_folders.h"
#include "platform/owned_work.h"

BrowsingProfile::BrowsingProfile(bool isPrivate, const QString& directory, std::shared_ptr<DocumentCache> cache,
                                 const ProfileLock::LockCall& lock, const StartRead& reads)
    : BrowsingProfile(isPrivate, directory, std::move(cache), lock, reads, nullptr) {}

BrowsingProfile::BrowsingProfile(const QString& directory, std::shared_ptr<ProfileLock> taken,
                                 std::shared_ptr<DocumentCache> cache)
    : BrowsingProfile(false, directory, std::move(cache), {}, StartRead::worker(), std::move(taken)) {}

BrowsingProfile::BrowsingProfile(bool isPrivate, const QString& directory, std::shared_ptr<DocumentCache> cache,
                                 const ProfileLock::LockCall& lock, const StartRead& reads,
                                 std::shared_ptr<ProfileLock> taken)
    : m_isPrivate(isPrivate),
      // The document cache, shared or new.
      m_cache(cache ? std::move(cache) : std::make_shared<DocumentCache>()),
      // A transport of this profile's own.
      m_network(std::make_shared<NetworkTransport>()),
      m_closed(std::make_shared<std::atomic<bool>>(false)) {
  // The two lists, on disk only for a normal profile with a directory,
  // and written only while this process owns the folder. The lock comes
  // before any store reads, so a second process never acts on what it read.
  const bool stores = !isPrivate && !directory.isEmpty();
  ProfileFiles::Access access = ProfileFiles::Access::Owner;
  QString readOnlyReason;
  if (stores) {
    m_lock = taken ? std::move(taken) : std::make_shared<ProfileLock>(directory, lock);
    // Without the lock nobody can tell whether another process writes the
    // folder: a lock held elsewhere, and one that cannot be had at all, both
    // leave this profile reading only, so that neither process loses the
    // other's saves.
    if (m_lock->state() != ProfileLock::State::Owner) {
      m_ownsFiles = false;
      access = ProfileFiles::Access::ReadOnly;
      if (m_lock->state() == ProfileLock::State::HeldElsewhere) {
        // Another Kivo is named only when the holder is one: a living process
        // that runs Kivo's program file or left Kivo's record in the lock.
        const std::optional<FileLock::Holder>& holder = m_lock->holder();
        if (holder && holder->isKivo()) {
          readOnlyReason = ProfileFiles::heldElsewhereReason();
          m_notice = QStringLiteral(
              "Bu profil başka bir Kivo sürecinde açık; geçmiş ve indirmeler bu oturumda kaydedilmeyecek.");
        } else {
          // The program names itself: shown on one line, so that the notice stays one.
          const QString program = holder ? DisplayText::oneLine(holder->program) : QString();
          readOnlyReason = !program.isEmpty()
                               ? QStringLiteral("profil klasörü başka bir programda (%1, süreç %2) kilitli")
                                     .arg(program)
                                     .arg(holder->pid)
                               : QStringLiteral("profil klasörü başka bir süreçte kilitli");
          m_notice = readOnlyReason.left(1).toUpper() + readOnlyReason.mid(1) +
                     QStringLiteral("; geçmiş ve indirmeler bu oturumda kaydedilmeyecek.");
        }
      } else {
        readOnlyReason = QStringLiteral("profil klasörü kilitlenemedi, %1").arg(m_lock->error());
        m_notice = QStringLiteral("Profil klasörü kilitlenemedi, %1. Geçmiş ve indirmeler bu oturumda kaydedilmeyecek.")
                       .arg(m_lock->error());
      }
    }
  }
  // The lists are read on workers; each lands in its store when the event
  // loop turns, joined with what was recorded meanwhile.
  m_history = std::make_unique<HistoryStore>(stores ? QDir(directory).filePath(QStringLiteral("history.json")) : QString(),
                                             access, readOnlyReason, reads);
  m_downloads = std::make_unique<DownloadStore>(
      m_network, stores ? QDir(directory).filePath(QStringLiteral("downloads.json")) : QString(), access, readOnlyReason,
      reads);
  m_downloads->setSession(session());
  // A private window's downloads record the names they give their files
  // where the normal profile's next start looks: in its folder (or the one
  // given, which this profile keeps no list in).
  if (isPrivate) m_downloads->setPrivateRecords(directory.isEmpty() ? BrowsingProfile::directory() : directory);
  if (m_lock && m_lock->state() == ProfileLock::State::HeldElsewhere) waitForFolder(directory, lock);
}

void BrowsingProfile::waitForFolder(const QString& directory, const ProfileLock::LockCall& lock) {
  m_takeover = std::make_unique<ProfileTakeover>(
      directory, [this, directory, lock, history = m_history->file(),
                  downloads = m_downloads->file()]() -> ProfileTakeover::Adopt {
        std::shared_ptr<ProfileLock> taken = ProfileLock::takeIfFree(directory, lock);
        if (!taken) return {};
        // Read as an owner reads at its start, now that this process is one.
        auto historyFile = std::make_shared<HistoryStore::TakenFile>(HistoryStore::readTakenFile(history));
        auto downloadsFile = std::make_shared<DownloadStore::TakenFile>(DownloadStore::readTakenFile(downloads));
        // Runs on the main thread while the take-over, and with it this
        // profile, still exists.
        return [this, taken, historyFile, downloadsFile] {
          m_lock = taken;
          m_ownsFiles = true;
          m_notice.reset();
          m_history->takeOver(std::move(*historyFile));
          m_downloads->takeOver(std::move(*downloadsFile));
        };
      });
}

BrowsingProfile::~BrowsingProfile() {
  // A try to take the folder over goes first, without waiting for the try
  // that runs; what it took goes with it, or once that try has ended.
  // The stores go next: their workers still use the transport. The lock
  // goes last, once nothing of this profile can write any more: a save or
  // a start read that a quit stopped waiting for still runs, and may still
  // replace, move aside or remove a file, so the lock stays until all such
  // work has ended (or the process ends).
  m_takeover.reset();
  m_downloads.reset();
  m_history.reset();
  if (m_lock) OwnedWork::keepUntilEnded(std::exchange(m_lock, nullptr));
}

std::optional<QString> BrowsingProfile::takeNotice() {
  return std::exchange(m_notice, std::nullopt);
}

QList<UnmadeSave> BrowsingProfile::finishSaves(BackgroundWriter::Deadline deadline) {
  // A try to take the folder over that runs now may still make this
  // session's lists the folder's: the quit waits for it as for a save, and
  // the lists' saves that its take-over asks for are waited for below.
  if (m_takeover && !m_takeover->finishBy(deadline)) m_takeoverGivenUp = true;
  QList<UnmadeSave> unmade;
  const auto note = [&unmade](const SavesEnd& end, const QString& file, const QString& what) {
    if (end.made()) return;
    unmade.append({file.isEmpty() ? what : UserFolders::shownPath(file), end.late ? std::nullopt : end.failure});
  };
  note(m_downloads->shutdown(deadline), m_downloads->file(), QStringLiteral("indirme listesi"));
  note(m_history->finishSaves(deadline), m_history->file(), QStringLiteral("geçmiş"));
  return unmade;
}

std::optional<QString> BrowsingProfile::unsavedSession() const {
  if (!m_lock || m_ownsFiles) return std::nullopt;
  // A quit that gave up on the take-over's read says so: the folder was had
  // by then, but not yet what its lists held.
  const QString reason = m_takeoverGivenUp
                             ? QStringLiteral("profil devralınırken geçmiş ve indirme listesinin okunması beklenenden "
                                              "uzun sürdü")
                             : m_history->readOnlyReason();
  QString line = QStringLiteral("bu oturumun geçmişi ve indirmeleri kaydedilmeden kapanıyor; ") + reason +
                 QLatin1Char('.');
  if (m_history->clearWaitsForFile()) {
    line += QStringLiteral(" Bu oturumda yapılan geçmiş temizliği profilin geçmiş dosyasına uygulanmayacak.");
  }
  return line;
}

QString BrowsingProfile::directory() {
  const QString data = UserFolders::kivoDataHome();
  return data.isEmpty() ? QString() : data + QStringLiteral("/Kivo/Profile");
}

void BrowsingProfile::endPrivateSession() {
  // A normal profile keeps everything.
  if (!m_isPrivate) return;
  // Cancel the downloads, then clear the history.
  m_downloads->cancelAll();
  m_history->clear(ProfileValues::kDistantPast);
  // Empty the cache, then close the transport, without waiting.
  m_closing.wait();
  m_closed->store(false);
  m_closing = OwnedWork(QString(), [cache = m_cache, network = m_network, closed = m_closed](std::stop_token) {
    cache->clear();
    network->close();
    closed->store(true);
  });
}

bool BrowsingProfile::privateSessionClosed() const {
  return m_closed->load();
}
