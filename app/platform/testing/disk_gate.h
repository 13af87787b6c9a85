// Holds the work that reaches it, as a disk that hangs would, until the test
// opens it: a read, a save, a write of a worker. The test learns when work
// has reached it and on which thread. Shared (through a shared pointer) with
// the work, which may outlive the store that started it. A wait that the
// test never ends is ended by a watchdog, so that a fault fails the test
// instead of hanging it. Test code only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class DiskGate {
public:
  static constexpr std::chrono::minutes kWatchdog{2};

  // Called by the work: waits until the gate is open.
  void pass() {
    std::unique_lock lock(m_mutex);
    ++m_entered;
    m_thread = std::this_thread::get_id();
    m_changed.notify_all();
    m_changed.wait_for(lock, kWatchdog, [this] { return m_open; });
  }
  // Waits until `count` pieces of work have reached the gate; false when the
  // watchdog ended the wait.
  bool entered(int count = 1) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, kWatchdog, [&] { return m_entered >= count; });
  }
  // The thread of the last work that reached the gate.
  std::thread::id thread() {
    const std::lock_guard lock(m_mutex);
    return m_thread;
  }
  void open() {
    const std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }

private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::thread::id m_thread;
  int m_entered = 0;
  bool m_open = false;
};
