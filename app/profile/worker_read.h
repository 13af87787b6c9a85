// Reads a store's file on a worker thread and hands what it read to the
// store on the thread of its context (the main thread), so that a large list
// never holds up the window while the profile opens. A file panel looks for
// a folder picked in it the same way (file_panel_dialog.h).
//
// The result is delivered once: through a queued call when the event loop
// turns, or at once when finish() or finishBy() waits for it first. A store
// that goes while the read still runs waits for the read (it works in the
// profile's folder under the profile's lock), unless a quit has already
// waited for it as long as it may (finishBy()) or what it brings was dropped
// (drop()): the read then ends by itself and is delivered nowhere, let go
// (OwnedWork) and counted until it has ended, since it may still move or
// write files in the folder.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/owned_work.h"

// How a store reads its file when it starts: at once on the calling thread
// (the default), or on a worker, the list staying empty until the read is delivered.
struct StartRead {
  bool onWorker = false;
  // Runs on the worker before the read begins (a test holds the read there).
  std::function<void()> beforeRead;

  static StartRead worker(std::function<void()> beforeRead = {}) { return {true, std::move(beforeRead)}; }
};

template <typename Result>
class WorkerRead {
public:
  using Read = std::function<Result()>;
  using Deliver = std::function<void(Result)>;
  using Deadline = std::chrono::steady_clock::time_point;

  WorkerRead() = default;
  // Waits for the read that runs, unless finishBy() gave up on it or drop()
  // dropped it; what it read is delivered nowhere. Call on the context's thread.
  ~WorkerRead() {
    if (!m_state) return;
    {
      const std::lock_guard lock(m_state->mutex);
      m_state->letGo = true;
    }
    m_state->delivered = true;
    // A read given up on or dropped runs on by itself; one that has ended
    // is only forgotten.
    if (m_gaveUp || m_dropped) m_worker.letGo();
  }

  WorkerRead(const WorkerRead&) = delete;
  WorkerRead& operator=(const WorkerRead&) = delete;

  // Runs `read` on a worker; what it returns is delivered to `onDeliver` on
  // the thread of `context` (the store that owns this). Once only.
  void start(QObject* context, Read read, Deliver onDeliver) {
    m_state = std::make_shared<State>();
    m_state->deliver = std::move(onDeliver);
    m_worker = OwnedWork(QString(), [state = m_state, context, read = std::move(read)](std::stop_token) {
      Result result = read();
      const std::lock_guard lock(state->mutex);
      state->result = std::move(result);
      state->changed.notify_all();
      // A queued call is dropped if the context goes first; none is queued
      // once this has gone without waiting, as the context may be going now.
      if (!state->letGo) {
        QMetaObject::invokeMethod(context, [state] { WorkerRead::deliver(*state); }, Qt::QueuedConnection);
      }
    });
  }

  // A store's first read as `how` asks: `read` is delivered to `onDeliver` at
  // once, or runs on a worker (after `how.beforeRead`) and is delivered later.
  void begin(QObject* context, StartRead how, Read read, Deliver onDeliver) {
    if (!how.onWorker) {
      onDeliver(read());
      return;
    }
    start(
        context,
        [read = std::move(read), before = std::move(how.beforeRead)] {
          if (before) before();
          return read();
        },
        std::move(onDeliver));
  }

  // True from start() until what was read has been delivered (or dropped).
  bool pending() const { return m_state && !m_state->delivered; }

  // Waits for the read and delivers it now, if it has not been delivered yet.
  void finish() {
    if (!pending()) return;
    {
      std::unique_lock lock(m_state->mutex);
      m_state->changed.wait(lock, [this] { return m_state->result.has_value(); });
    }
    deliver(*m_state);
  }
  // finish(), waiting at most until `deadline`; false when the read still
  // ran then, which then ends without the store.
  bool finishBy(Deadline deadline) {
    if (!pending()) return true;
    {
      std::unique_lock lock(m_state->mutex);
      if (!m_state->changed.wait_until(lock, deadline, [this] { return m_state->result.has_value(); })) {
        m_gaveUp = true;
        return false;
      }
    }
    deliver(*m_state);
    return true;
  }
  // Drops what the read brings: it is never delivered, and the reader's end does
  // not wait for it. A read that still runs counts as given-up work from
  // now on, waiting for `waitingFor`: a quit waits for it within its bound
  // and names it when it still runs then.
  void drop(const QString& waitingFor = QString()) {
    if (!m_state) return;
    m_state->delivered = true;
    m_dropped = true;
    {
      const std::lock_guard lock(m_state->mutex);
      m_state->letGo = true;
    }
    m_worker.setName(waitingFor);
    m_worker.letGo();
  }

private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Result> result;
    bool letGo = false;   // the reader has gone or dropped the read: queue nothing
    bool delivered = false;  // the context's thread alone touches it
    Deliver deliver;
  };

  static void deliver(State& state) {
    if (state.delivered) return;
    std::optional<Result> result;
    {
      const std::lock_guard lock(state.mutex);
      result.swap(state.result);
    }
    if (!result) return;
    state.delivered = true;
    state.deliver(std::move(*result));
  }

  std::shared_ptr<State> m_state;
  bool m_gaveUp = false;
  bool m_dropped = false;
  OwnedWork m_worker;  // waited for by its end unless given up or dropped
};
