// The per-session services that the windows of one kind of browsing share:
// visit history, download list and jobs, network transport (with its cookies
// and HTTP cache) and the cache of rendered documents.
//
// A normal profile with a directory keeps "history.json" and
// "downloads.json" there; without a directory, and always for a private
// profile, both lists live in memory only. One profile folder has one owner:
// a normal profile with a directory takes the folder's lock (ProfileLock)
// before its stores read anything. When another process holds it, or when it
// cannot be had at all (something else in the lock file's place, a file
// system without locks), the profile shows the lists as they are on disk but
// writes nothing but what no other process writes (the records of its own
// private windows' downloads, and the removal of those that processes which
// have ended left, PrivateStaging): no save, no clean-up of running
// downloads or staging files or of the temporary files of saves that never
// finished, no bad file kept aside; it offers a notice that says so and why,
// once. A profile whose folder another process holds keeps trying to take it
// (ProfileTakeover): a Kivo started while the one before still quits then
// becomes the owner, its stores read the lists on a worker, merge what they
// hold into them and save, and nothing says any more that nothing is saved.
// Ending a private session cancels
// its downloads, clears its history at once and then, on a worker, empties
// its document cache and closes its transport. Lives on the main thread.
#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "loading/document_cache.h"
#include "network/network_transport.h"
#include "profile/download_store.h"
#include "profile/history_store.h"
#include "profile/profile_lock.h"
#include "profile/profile_takeover.h"
#include "profile/quit_saves.h"
#include "profile/session_kind.h"

class BrowsingProfile {
public:
  // Creates the profile's transport and stores. A normal profile with a
  // directory first creates the directory (0700) and takes its lock, then
  // reads the lists on workers: they land in the stores when the event loop
  // turns (HistoryStore::reading(), DownloadStore::reading()). A null `cache` gets a new cache with the default limits.
  // `lock` replaces the lock call on the folder's lock file, and `reads`
  // how the lists are read at the start (tests). Never fails.
  explicit BrowsingProfile(bool isPrivate, const QString& directory = {},
                           std::shared_ptr<DocumentCache> cache = nullptr, const ProfileLock::LockCall& lock = {},
                           const StartRead& reads = StartRead::worker());
  // A normal profile in `directory` whose lock the start has taken already
  // (`taken`, a ProfileLock on `directory`): it takes no other.
  BrowsingProfile(const QString& directory, std::shared_ptr<ProfileLock> taken,
                  std::shared_ptr<DocumentCache> cache = nullptr);
  // Waits for a private session's closing work, if it still runs; releases
  // the folder's lock after the stores are gone, or once the saves and the
  // reads that a quit stopped waiting for have ended (OwnedWork).
  ~BrowsingProfile();

  BrowsingProfile(const BrowsingProfile&) = delete;
  BrowsingProfile& operator=(const BrowsingProfile&) = delete;

  bool isPrivate() const { return m_isPrivate; }
  // The session this profile serves: private when isPrivate().
  SessionKind session() const { return m_isPrivate ? SessionKind::Private : SessionKind::Normal; }
  HistoryStore& history() { return *m_history; }
  DownloadStore& downloads() { return *m_downloads; }
  const std::shared_ptr<NetworkTransport>& network() const { return m_network; }
  const std::shared_ptr<DocumentCache>& cache() const { return m_cache; }

  // The normal profile's folder: "Kivo/Profile" in the user's data folder
  // (UserFolders::kivoDataHome); empty when there is none. Reading it
  // creates nothing but, for a home folder named in bytes that are not
  // UTF-8, that folder, which is then reached through a descriptor held open.
  static QString directory();

  // For a private profile: cancels every download, clears the history, and
  // starts emptying the document cache and closing the transport; returns
  // without waiting. Does nothing for a normal profile.
  void endPrivateSession();

  // True once the closing work of endPrivateSession() has finished.
  bool privateSessionClosed() const;

  // False when another process owns the profile folder, or its lock cannot
  // be had, so that nothing of this profile reaches its files; true again
  // once this profile has taken the folder over.
  bool ownsFiles() const { return m_ownsFiles; }
  // While another process owns the folder: what tries to take it over, and
  // tells when it has (ProfileTakeover::tookOver); null for a profile that
  // never waited for its folder.
  ProfileTakeover* takeover() const { return m_takeover.get(); }
  // True when this profile keeps its lists in a folder and holds the
  // folder's lock: this process is the profile's owner.
  bool ownsFolder() const { return m_lock && m_lock->state() == ProfileLock::State::Owner; }
  // The notice that this profile's lists are not saved, and why (another
  // process owns them, or the folder cannot be locked): given once, nothing afterwards (and nothing for a
  // profile that owns its files, also once it has taken the folder over).
  std::optional<QString> takeNotice();
  // The quit's last saves of this profile, all bounded by `deadline`: waits
  // for a try to take the folder over that runs (ProfileTakeover::finishBy),
  // ends its downloads (DownloadStore::shutdown) and waits for its lists' saves.
  // Returns the files whose last save was still running at the deadline
  // (they run on without their stores, and the folder's lock stays held
  // until they have ended) or failed, with why, in the order waited for.
  QList<UnmadeSave> finishSaves(BackgroundWriter::Deadline deadline);

  // At a quit, for a profile that keeps its lists in a folder it never came
  // to own: the line (behind "Kivo: ") that says on standard error that
  // this session's history and downloads were not saved, and why (another
  // process held the folder, or the quit gave up on the read of a take-over
  // that had it already), and that
  // a clear of the history made here will not reach the file; nothing for
  // any other profile.
  std::optional<QString> unsavedSession() const;

private:
  BrowsingProfile(bool isPrivate, const QString& directory, std::shared_ptr<DocumentCache> cache,
                  const ProfileLock::LockCall& lock, const StartRead& reads, std::shared_ptr<ProfileLock> taken);
  // Tries, for as long as another process holds the folder, to take it over.
  void waitForFolder(const QString& directory, const ProfileLock::LockCall& lock);

  const bool m_isPrivate;
  bool m_ownsFiles = true;
  // A quit stopped waiting for the take-over's try.
  bool m_takeoverGivenUp = false;
  std::optional<QString> m_notice;
  std::shared_ptr<ProfileLock> m_lock;
  std::shared_ptr<DocumentCache> m_cache;
  std::shared_ptr<NetworkTransport> m_network;
  std::unique_ptr<HistoryStore> m_history;
  std::unique_ptr<DownloadStore> m_downloads;
  std::unique_ptr<ProfileTakeover> m_takeover;
  std::shared_ptr<std::atomic<bool>> m_closed;
  OwnedWork m_closing;
};
