#include "profile/background_writer.h"

#include <utility>


BackgroundWriter::BackgroundWriter(QObject* context, Report report)
    : m_shared(std::make_shared<Shared>()) {
  m_shared->context = context;
  m_shared->delivery = std::make_shared<Delivery>(Delivery{std::move(report)});
}

BackgroundWriter::~BackgroundWriter() {
  bool letGo = false;
  {
    std::unique_lock lock(m_shared->mutex);
    if (m_gaveUp && !m_shared->idle()) {
      // The quit has waited as long as it may: the worker finishes what it
      // holds by itself and never reports to the context, which goes next.
      m_shared->letGo = letGo = true;
    } else {
      m_shared->changed.wait(lock, [this] { return m_shared->idle(); });
    }
  }
  m_shared->delivery->open = false;
  if (letGo) {
    m_shared->changed.notify_all();
    m_worker.letGo();
    return;
  }
  // The worker now waits for work; the stop request ends it, and the
  // owner's end waits for that.
  m_worker.requestStop();
}

void BackgroundWriter::save(Save save) {
  {
    std::lock_guard lock(m_shared->mutex);
    m_shared->waiting = std::move(save);
    ++m_shared->asked;
    if (!m_worker.owns()) {
      m_worker = OwnedWork(QString(), [shared = m_shared](std::stop_token stop) { run(shared, stop); });
    }
  }
  m_shared->changed.notify_all();
}

void BackgroundWriter::flush() {
  std::unique_lock lock(m_shared->mutex);
  m_shared->changed.wait(lock, [this] { return m_shared->idle(); });
  reportLast(lock);
}

bool BackgroundWriter::finishBy(Deadline deadline) {
  std::unique_lock lock(m_shared->mutex);
  if (!m_shared->changed.wait_until(lock, deadline, [this] { return m_shared->idle(); })) {
    m_gaveUp = true;
    return false;
  }
  reportLast(lock);
  return true;
}

BackgroundWriter::SaveWait BackgroundWriter::waitForSaves() const {
  std::uint64_t asked = 0;
  {
    std::lock_guard lock(m_shared->mutex);
    asked = m_shared->asked;
  }
  return [shared = m_shared, asked](std::stop_token stop) {
    std::unique_lock lock(shared->mutex);
    shared->changed.wait(lock, stop, [&] { return shared->done >= asked || shared->letGo; });
    return shared->done >= asked;
  };
}

void BackgroundWriter::reportLast(std::unique_lock<std::mutex>& lock) {
  const std::uint64_t sequence = m_shared->made;
  const std::optional<QString> outcome = m_shared->lastOutcome;
  lock.unlock();
  deliver(*m_shared->delivery, sequence, outcome);
}

void BackgroundWriter::run(const std::shared_ptr<Shared>& shared, std::stop_token stop) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    // A stop is asked for only once nothing waits; a writer that has gone
    // without waiting leaves the worker to end once nothing waits.
    if (!shared->changed.wait(lock, stop, [&] { return shared->waiting.has_value() || shared->letGo; })) return;
    // Only a writer gone without waiting ends its worker here.
    if (!shared->waiting) return;
    Save save = std::move(*shared->waiting);
    shared->waiting.reset();
    // The save waiting carries every one asked for before it.
    const std::uint64_t covers = shared->asked;
    shared->running = true;
    lock.unlock();
    std::optional<QString> outcome = save();
    lock.lock();
    shared->running = false;
    const std::uint64_t sequence = ++shared->made;
    shared->done = covers;
    shared->lastOutcome = outcome;
    // A call queued to the context is dropped if the context goes first;
    // none is queued once the writer has gone without waiting, as the
    // context may be going at this moment.
    if (!shared->letGo) {
      QMetaObject::invokeMethod(
          shared->context,
          [delivery = shared->delivery, sequence, outcome] { deliver(*delivery, sequence, outcome); },
          Qt::QueuedConnection);
    }
    shared->changed.notify_all();
  }
}

void BackgroundWriter::deliver(Delivery& delivery, std::uint64_t sequence, const std::optional<QString>& outcome) {
  // Each outcome once, never an older one after a newer, and nothing once
  // the writer has gone.
  if (!delivery.open || sequence <= delivery.delivered) return;
  delivery.delivered = sequence;
  if (delivery.report) delivery.report(outcome);
}
