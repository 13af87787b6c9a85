#include "profile/given_up_work.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace GivenUpWork {
namespace {

// Never destroyed: a given-up piece may still end while the process ends.
struct Registry {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  // What the running pieces wait for, in the order they began.
  QStringList waitingFor;
  std::vector<std::shared_ptr<void>> kept;

  static Registry& instance() {
    static Registry* const registry = new Registry;
    return *registry;
  }
};

}  // namespace

void began(const QString& waitingFor) {
  Registry& registry = Registry::instance();
  const std::lock_guard lock(registry.mutex);
  ++registry.running;
  registry.waitingFor << waitingFor;
}

void ended(const QString& waitingFor) {
  Registry& registry = Registry::instance();
  std::vector<std::shared_ptr<void>> released;
  {
    const std::lock_guard lock(registry.mutex);
    if (--registry.running == 0) released.swap(registry.kept);
    registry.waitingFor.removeOne(waitingFor);
    registry.changed.notify_all();
  }
  // `released` goes here, outside the lock.
}

int running() {
  Registry& registry = Registry::instance();
  const std::lock_guard lock(registry.mutex);
  return registry.running;
}

QStringList finishBy(std::chrono::steady_clock::time_point deadline) {
  Registry& registry = Registry::instance();
  std::unique_lock lock(registry.mutex);
  registry.changed.wait_until(lock, deadline, [&] { return registry.running == 0; });
  QStringList left = registry.waitingFor;
  for (QString& what : left) {
    if (what.isEmpty()) what = QStringLiteral("arka plandaki bir iş");
  }
  return left;
}

void keepUntilEnded(std::shared_ptr<void> held) {
  Registry& registry = Registry::instance();
  const std::lock_guard lock(registry.mutex);
  if (registry.running > 0) registry.kept.push_back(std::move(held));
  // Otherwise `held` goes on return, after the lock.
}

int endProcess(int status) {
  if (running() == 0) return status;
  // The lines written last stay; the kernel lets the folder's lock go with
  // the process.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace GivenUpWork
