#include "profile/given_up_work.h"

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
  int running = 0;
  std::vector<std::shared_ptr<void>> kept;

  static Registry& instance() {
    static Registry* const registry = new Registry;
    return *registry;
  }
};

}  // namespace

void began() {
  Registry& registry = Registry::instance();
  const std::lock_guard lock(registry.mutex);
  ++registry.running;
}

void ended() {
  Registry& registry = Registry::instance();
  std::vector<std::shared_ptr<void>> released;
  {
    const std::lock_guard lock(registry.mutex);
    if (--registry.running == 0) released.swap(registry.kept);
  }
  // `released` goes here, outside the lock.
}

int running() {
  Registry& registry = Registry::instance();
  const std::lock_guard lock(registry.mutex);
  return registry.running;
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
