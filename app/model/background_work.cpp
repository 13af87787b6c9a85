#include "model/background_work.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/check.h"

namespace {

class WorkerPool;

// The pool whose worker the current thread is, if any.
thread_local const WorkerPool* t_poolOfThisThread = nullptr;

class WorkerPool {
public:
  static constexpr std::size_t kThreadLimit = 8;

  void run(std::function<void()> job) {
    std::lock_guard lock(m_mutex);
    if (m_finishing) return;
    m_jobs.push_back(std::move(job));
    // A waiting thread takes one job when it wakes, and counts as waiting
    // until then, so every queued job beyond the waiting threads needs a
    // thread of its own: one that was only notified is not free for it.
    if (m_jobs.size() > m_idle && m_threads.size() < kThreadLimit) {
      m_threads.emplace_back([this] { work(); });
    } else {
      m_wake.notify_one();
    }
  }

  std::stop_token ending() {
    std::lock_guard lock(m_mutex);
    return m_ending.get_token();
  }

  void finish() {
    // A job that waited for the pool's threads would wait for its own.
    if (t_poolOfThisThread == this) {
      kivo_platform::failInvariant("BackgroundWork::finish() called from one of the pool's own jobs, which "
                                   "would wait for itself",
                                   __FILE__, __LINE__);
    }
    std::deque<std::function<void()>> dropped;
    std::vector<std::jthread> threads;
    std::stop_source ending;
    {
      std::lock_guard lock(m_mutex);
      m_finishing = true;
      dropped.swap(m_jobs);
      threads.swap(m_threads);
      ending = m_ending;
    }
    // The running jobs hear the stop on this thread (a render's process is
    // killed here), and the waiting ones go with their captures, all with
    // the lock free, since either may reach the pool again.
    ending.request_stop();
    m_wake.notify_all();
    dropped.clear();
    threads.clear();  // joins
    std::lock_guard lock(m_mutex);
    m_finishing = false;
    m_ending = std::stop_source();
  }

private:
  void work() {
    t_poolOfThisThread = this;
    std::unique_lock lock(m_mutex);
    for (;;) {
      ++m_idle;
      m_wake.wait(lock, [this] { return m_finishing || !m_jobs.empty(); });
      --m_idle;
      if (m_finishing) return;
      {
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
      }
      lock.lock();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  std::size_t m_idle = 0;
  bool m_finishing = false;
  std::stop_source m_ending;
  std::vector<std::jthread> m_threads;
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
  pool().finish();
}

}  // namespace

void BackgroundWork::run(std::function<void()> job) {
  const QCoreApplication* application = QCoreApplication::instance();
  if (application && application->thread() == QThread::currentThread()) watchApplication();
  pool().run(std::move(job));
}

std::stop_token BackgroundWork::ending() {
  return pool().ending();
}

void BackgroundWork::finish() {
  pool().finish();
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
