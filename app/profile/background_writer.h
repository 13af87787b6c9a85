// Saves one file of a store on a worker thread, so that writing and flushing
// a large list never holds up the main thread.
//
// At most one save runs and at most one waits: a save asked for while another
// runs replaces the one waiting, so the file always ends with the latest state
// and saves that were overtaken are never made. Saves run in the order they
// were asked for. The outcome of each save made is reported on the thread of
// `context` (the main thread), in order; flush() reports the last one at once.
// Destroying the writer waits for the running and the waiting save, unless a
// quit has already waited for them as long as it may (finishBy()): the saves
// then run on by themselves for as long as the process lasts, and report
// nothing, let go (OwnedWork) and counted until they have ended.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "platform/owned_work.h"

class BackgroundWriter {
public:
  // Writes the state it holds; returns the error text to show, or nothing
  // after a save that fully succeeded. Runs on the worker and must not throw.
  using Save = std::function<std::optional<QString>()>;
  // Receives the outcome of a save on the thread of the context.
  using Report = std::function<void(const std::optional<QString>& error)>;
  using Deadline = std::chrono::steady_clock::time_point;

  // How long a quit waits for the last saves of the profile's stores, all
  // together: a disk that takes longer (a network folder that went away)
  // must not keep the application from ending.
  static constexpr std::chrono::milliseconds kQuitPatience{10'000};
  // The end of that wait for a quit that begins now.
  static Deadline quitDeadline() { return std::chrono::steady_clock::now() + kQuitPatience; }

  // Reports through queued calls to `context` (the store that owns the
  // writer).
  BackgroundWriter(QObject* context, Report report);
  // Waits for the running and the waiting save, unless finishBy() gave up on
  // them; their outcomes are no longer reported. Call on the context's
  // thread.
  ~BackgroundWriter();

  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Asks for `save` to run after the running one, in place of any save still
  // waiting. Returns at once.
  void save(Save save);
  // Waits until no save runs or waits, then reports the outcome of the last
  // save made unless it has been reported already. Call on the context's
  // thread.
  void flush();
  // Waits, on any thread, until the saves asked for so far have been made (or
  // overtaken by a later save that was made), or until `stop` is asked for,
  // or until the writer has gone without waiting; what stays of the writer
  // is held by the waiting itself, so it may outlive the writer. True when
  // the saves were made.
  using SaveWait = std::function<bool(std::stop_token stop)>;
  SaveWait waitForSaves() const;
  // flush(), waiting at most until `deadline`. Returns false when the saves
  // were still running then: nothing is reported, and the writer's end no
  // longer waits for them.
  bool finishBy(Deadline deadline);

private:
  // What the context's thread alone touches: reports queued there may still
  // arrive after the writer has gone, and then find it closed.
  struct Delivery {
    Report report;
    std::uint64_t delivered = 0;
    bool open = true;
  };
  // What the worker shares with the writer; it outlives the writer when the
  // writer's end does not wait for the worker.
  struct Shared {
    QObject* context;
    std::shared_ptr<Delivery> delivery;
    std::mutex mutex;
    std::condition_variable_any changed;
    std::optional<Save> waiting;
    bool running = false;
    bool letGo = false;  // the writer has gone without waiting: report nothing
    std::uint64_t made = 0;   // saves made so far
    std::uint64_t asked = 0;  // saves asked for so far
    std::uint64_t done = 0;   // the saves asked for up to this one are made
    std::optional<QString> lastOutcome;
    // No save runs and none waits. Call with `mutex` held.
    bool idle() const { return !running && !waiting; }
  };

  static void run(const std::shared_ptr<Shared>& shared, std::stop_token stop);
  static void deliver(Delivery& delivery, std::uint64_t sequence, const std::optional<QString>& outcome);
  void reportLast(std::unique_lock<std::mutex>& lock);

  std::shared_ptr<Shared> m_shared;
  bool m_gaveUp = false;  // finishBy() ran out of time
  OwnedWork m_worker;  // started by the first save
};
