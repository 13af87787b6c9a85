#include "model/background_work.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/check.h"
#include "platform/owned_work.h"

namespace {

class WorkerPool;

// The pool whose worker the current thread is, if any.
thread_local const WorkerPool* t_poolOfThisThread = nullptr;

class WorkerPool {
public:
  static constexpr std::size_t kThreadLimit = 8;

  void run(std::function<void()> job, QString waitingFor) {
    std::lock_guard lock(m_mutex);
    if (m_finishing) return;
    m_jobs.push_back({std::move(job), std::move(waitingFor)});
    // A waiting thread takes one job when it wakes, and counts as waiting
    // until then, so every queued job beyond the waiting threads needs a
    // thread of its own: one that was only notified is not free for it.
    if (m_jobs.size() > m_idle && m_threads.size() < kThreadLimit) {
      auto slot = std::make_shared<Slot>();
      m_threads.push_back({OwnedWork(QString(), [this, slot](std::stop_token) { work(*slot); }), slot});
    } else {
      m_wake.notify_one();
    }
  }

  std::stop_token ending() {
    std::lock_guard lock(m_mutex);
    return m_ending.get_token();
  }

  // Ends the pool: drops the waiting jobs and asks the running ones to end;
  // then waits for them, or, for a quit (`letGo`), lets them go, each named
  // by what its job waits for, for the quit's one wait.
  void finish(bool letGo) {
    // A job that waited for the pool's threads would wait for its own.
    if (t_poolOfThisThread == this) {
      kivo_platform::failInvariant("BackgroundWork::finish() called from one of the pool's own jobs, which "
                                   "would wait for itself",
                                   __FILE__, __LINE__);
    }
    std::deque<Job> dropped;
    std::vector<Worker> threads;
    std::vector<bool> busy;
    std::stop_source ending;
    {
      std::lock_guard lock(m_mutex);
      m_finishing = true;
      dropped.swap(m_jobs);
      threads.swap(m_threads);
      ending = m_ending;
      for (Worker& worker : threads) {
        worker.slot->retired = true;
        busy.push_back(worker.slot->busy);
        if (letGo && worker.slot->busy) worker.thread.setName(worker.slot->waitingFor);
      }
    }
    // The running jobs hear the stop on this thread (a render's process is
    // killed here), and the waiting ones go with their captures, all with
    // the lock free, since either may reach the pool again.
    ending.request_stop();
    m_wake.notify_all();
    dropped.clear();
    // The threads leave once their jobs have ended. One without a job
    // leaves as soon as it wakes, and no job can reach it now: it is waited
    // for even at a quit, which lets go only of work that runs.
    for (std::size_t i = 0; i < threads.size(); ++i) {
      if (letGo && busy[i]) {
        threads[i].thread.letGo();
      } else {
        threads[i].thread.wait();
      }
    }
    threads.clear();
    std::lock_guard lock(m_mutex);
    m_finishing = false;
    m_ending = std::stop_source();
  }

private:
  struct Job {
    std::function<void()> run;
    QString waitingFor;
  };
  // One thread's state, under the pool's lock.
  struct Slot {
    bool retired = false;  // leaves once its job, if any, has ended
    bool busy = false;     // runs a job
    QString waitingFor;    // what the running job waits for
  };
  struct Worker {
    OwnedWork thread;
    std::shared_ptr<Slot> slot;
  };

  void work(Slot& slot) {
    t_poolOfThisThread = this;
    std::unique_lock lock(m_mutex);
    for (;;) {
      ++m_idle;
      m_wake.wait(lock, [&] { return slot.retired || !m_jobs.empty(); });
      --m_idle;
      if (slot.retired) break;
      {
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        slot.busy = true;
        slot.waitingFor = job.waitingFor;
        lock.unlock();
        job.run();
        job = Job();
      }
      lock.lock();
      slot.busy = false;
      if (slot.retired) break;
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Job> m_jobs;
  std::size_t m_idle = 0;
  bool m_finishing = false;
  std::stop_source m_ending;
  std::vector<Worker> m_threads;
};

// Posting and the application's destruction exclude each other, so a worker
// finishing while the program ends never posts to a dying application. Never
// destroyed, like the pool: a job may post while the program's statics go.
std::mutex& postMutex() {
  static std::mutex& mutex = *new std::mutex;
  return mutex;
}

bool g_applicationGone = false;
bool g_watching = false;

// Made on first use and never destroyed. The application's end finishes it
// (applicationEnding()); a pool destroyed with the program's statics would
// join jobs that still lock postMutex() or use other statics, which may be
// gone by then, whatever order they were made in.
WorkerPool& pool() {
  static WorkerPool& instance = *new WorkerPool;
  return instance;
}

// Runs first in the application's destructor, while its fonts, windows and
// event loop still exist.
void applicationEnding() {
  {
    const std::lock_guard lock(postMutex());
    g_applicationGone = true;
    g_watching = false;
  }
  // Without the lock: a job that ends meanwhile posts, and its post is
  // dropped.
  pool().finish(false);
}

}  // namespace

void BackgroundWork::run(std::function<void()> job, QString waitingFor) {
  const QCoreApplication* application = QCoreApplication::instance();
  if (application && application->thread() == QThread::currentThread()) watchApplication();
  pool().run(std::move(job), std::move(waitingFor));
}

std::stop_token BackgroundWork::ending() {
  return pool().ending();
}

void BackgroundWork::finish() {
  pool().finish(false);
}

void BackgroundWork::letGo() {
  pool().finish(true);
}

void BackgroundWork::postToMain(std::function<void()> job) {
  const std::lock_guard lock(postMutex());
  QCoreApplication* application = QCoreApplication::instance();
  if (!application || g_applicationGone) return;
  QMetaObject::invokeMethod(application, std::move(job), Qt::QueuedConnection);
}

void BackgroundWork::watchApplication() {
  const std::lock_guard lock(postMutex());
  if (g_watching || !QCoreApplication::instance()) return;
  g_watching = true;
  g_applicationGone = false;
  qAddPostRoutine(applicationEnding);
}
