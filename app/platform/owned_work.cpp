#include "platform/owned_work.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/folder_entries.h"

struct OwnedWork::Piece {
  std::stop_source stop;
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;  // the body has returned and its captures are gone
  bool letGo = false;  // counted by the registry until it ends
};

namespace {

// The pieces let go and still running. Never destroyed: a piece may still
// end while the process ends.
struct Registry {
  std::mutex mutex;
  std::condition_variable changed;
  struct Running {
    std::shared_ptr<OwnedWork::Piece> piece;
    QString name;
    std::shared_ptr<LeftBehind> leftBehind;  // removed by a quit that finds the piece running
    std::thread thread;
  };
  std::vector<Running> running;
  // The threads of pieces that have ended, which may still be leaving:
  // joined by the next piece to end, and by the end of the process.
  std::vector<std::thread> finished;
  std::vector<std::shared_ptr<void>> kept;
  int releasing = 0;
  // The deadline of the last quit's wait (giveUpAfter).
  OwnedWork::Deadline quitDeadline;

  static Registry& instance() {
    static Registry* const registry = new Registry;
    return *registry;
  }

  // Called with the piece's lock held: a piece's lock comes before this
  // one's.
  void add(std::shared_ptr<OwnedWork::Piece> piece, QString name, std::shared_ptr<LeftBehind> leftBehind,
           std::thread thread) {
    const std::lock_guard lock(mutex);
    running.push_back({std::move(piece), std::move(name), std::move(leftBehind), std::move(thread)});
  }

  // Called on the piece's own thread, which cannot join itself: its thread
  // is joined later, and it joins those of the pieces that ended before it.
  void remove(const OwnedWork::Piece* piece) {
    std::vector<std::shared_ptr<void>> released;
    std::shared_ptr<OwnedWork::Piece> gone;
    std::vector<std::thread> leaving;
    {
      const std::lock_guard lock(mutex);
      leaving.swap(finished);
      for (auto it = running.begin(); it != running.end(); ++it) {
        if (it->piece.get() != piece) continue;
        gone = std::move(it->piece);
        finished.push_back(std::move(it->thread));
        running.erase(it);
        break;
      }
      if (running.empty() && !kept.empty()) {
        released.swap(kept);
        ++releasing;
      }
      changed.notify_all();
    }
    // The threads taken here have nothing left to do but leave.
    for (std::thread& thread : leaving) thread.join();
    if (released.empty()) return;
    // What was kept goes outside the lock, and the work counts as ended
    // only once it has gone.
    released.clear();
    const std::lock_guard lock(mutex);
    --releasing;
    changed.notify_all();
  }

  // Nothing let go runs, and nothing kept is still being released. Call
  // with the lock held.
  bool idle() const { return running.empty() && releasing == 0; }
};

// Runs on the piece's thread once its body has returned and gone.
void markEnded(OwnedWork::Piece& piece) {
  bool counted = false;
  {
    const std::lock_guard lock(piece.mutex);
    piece.ended = true;
    counted = piece.letGo;
    piece.changed.notify_all();
  }
  if (counted) Registry::instance().remove(&piece);
}

}  // namespace

QString OwnedWork::unnamed() {
  return QStringLiteral("arka plandaki bir iş");
}

OwnedWork::OwnedWork(QString name, Body body) : m_name(std::move(name)), m_piece(std::make_shared<Piece>()) {
  m_thread = std::thread([piece = m_piece, body = std::move(body)]() mutable {
    body(piece->stop.get_token());
    // What the body holds goes before the piece counts as ended.
    body = nullptr;
    markEnded(*piece);
  });
}

OwnedWork::~OwnedWork() {
  finish();
}

OwnedWork::OwnedWork(OwnedWork&& other) noexcept
    : m_name(std::move(other.m_name)), m_piece(std::move(other.m_piece)), m_thread(std::move(other.m_thread)) {}

OwnedWork& OwnedWork::operator=(OwnedWork&& other) noexcept {
  if (this != &other) {
    finish();
    m_name = std::move(other.m_name);
    m_piece = std::move(other.m_piece);
    m_thread = std::move(other.m_thread);
  }
  return *this;
}

void OwnedWork::finish() {
  if (!m_piece) return;
  m_piece->stop.request_stop();
  wait();
}

void OwnedWork::requestStop() {
  if (m_piece) m_piece->stop.request_stop();
}

bool OwnedWork::ended() const {
  if (!m_piece) return true;
  const std::lock_guard lock(m_piece->mutex);
  return m_piece->ended;
}

void OwnedWork::wait() {
  if (!m_piece) return;
  {
    std::unique_lock lock(m_piece->mutex);
    m_piece->changed.wait(lock, [this] { return m_piece->ended; });
  }
  // The thread has nothing left to do but leave.
  m_thread.join();
  m_piece = nullptr;
}

bool OwnedWork::waitUntil(Deadline deadline) {
  if (!m_piece) return true;
  {
    std::unique_lock lock(m_piece->mutex);
    if (!m_piece->changed.wait_until(lock, deadline, [this] { return m_piece->ended; })) return false;
  }
  m_thread.join();
  m_piece = nullptr;
  return true;
}

bool LeftBehind::hold() {
  const std::lock_guard lock(m_mutex);
  if (m_state == State::Taken) return false;
  m_state = State::Held;
  return true;
}

QStringList LeftBehind::take() {
  const std::lock_guard lock(m_mutex);
  if (m_state == State::Held) return {};
  m_state = State::Taken;
  return std::exchange(m_names, QStringList());
}

void OwnedWork::letGo(std::shared_ptr<LeftBehind> leftBehind) {
  if (!m_piece) return;
  bool running = false;
  {
    // Counted before the piece can end: its end takes it off the count
    // only once it finds itself let go.
    const std::lock_guard lock(m_piece->mutex);
    running = !m_piece->ended;
    if (running) {
      m_piece->letGo = true;
      Registry::instance().add(m_piece, m_name, std::move(leftBehind), std::move(m_thread));
    }
  }
  if (!running) m_thread.join();
  m_piece = nullptr;
}

QStringList OwnedWork::giveUpAfter(Deadline deadline) {
  Registry& registry = Registry::instance();
  QStringList leftBehind;
  {
    const std::lock_guard lock(registry.mutex);
    registry.quitDeadline = deadline;
    for (Registry::Running& running : registry.running) {
      if (running.leftBehind) leftBehind << running.leftBehind->take();
    }
  }
  // The names go on a piece of their own: removing a name does not wait for
  // the piece that fills the file, but a folder on a hanging disk may hold
  // the removal itself, which the wait below then names.
  if (!leftBehind.isEmpty()) {
    OwnedWork removal(QStringLiteral("indirmelerin geçici dosyalarının silinmesi"),
                      [leftBehind](std::stop_token) {
                        for (const QString& name : leftBehind) removeFile(name);
                      });
    removal.letGo();
  }
  QStringList names;
  std::unique_lock lock(registry.mutex);
  registry.changed.wait_until(lock, deadline, [&] { return registry.idle(); });
  for (const Registry::Running& running : registry.running) {
    names << (running.name.isEmpty() ? unnamed() : running.name);
  }
  return names;
}

int OwnedWork::stillRunning() {
  Registry& registry = Registry::instance();
  const std::lock_guard lock(registry.mutex);
  return static_cast<int>(registry.running.size());
}

bool OwnedWork::allEndedBy(Deadline deadline) {
  Registry& registry = Registry::instance();
  std::unique_lock lock(registry.mutex);
  return registry.changed.wait_until(lock, deadline, [&] { return registry.idle(); });
}

void OwnedWork::keepUntilEnded(std::shared_ptr<void> held) {
  Registry& registry = Registry::instance();
  const std::lock_guard lock(registry.mutex);
  if (!registry.running.empty()) registry.kept.push_back(std::move(held));
  // Otherwise `held` goes on return, after the lock.
}

int OwnedWork::endProcess(int status) {
  Registry& registry = Registry::instance();
  std::vector<std::thread> leaving;
  bool ended = false;
  {
    // A piece may still be destroying what it captured, or the last one
    // what was kept until it ended, after the quit's wait: the end waits
    // for them within what is left of that wait.
    std::unique_lock lock(registry.mutex);
    const Deadline deadline = std::max(registry.quitDeadline, Deadline::clock::now());
    ended = registry.changed.wait_until(lock, deadline, [&] { return registry.idle(); });
    if (ended) leaving.swap(registry.finished);
  }
  if (ended) {
    // Their threads have nothing left to do but leave.
    for (std::thread& thread : leaving) thread.join();
    return status;
  }
  // The lines written last stay; the kernel lets the folder's lock go with
  // the process.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
