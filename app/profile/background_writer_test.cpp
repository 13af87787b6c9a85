#include "profile/background_writer.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/owned_work.h"
#include "profile/profile_test_support.h"

namespace {

using ProfileTestSupport::runEventsUntil;
using ProfileTestSupport::Signal;

// Saves that note themselves in order; the first one waits at a gate until
// the test opens it.
class SaveLog {
public:
  BackgroundWriter::Save save(int number, std::optional<QString> outcome = std::nullopt) {
    return [this, number, outcome] {
      if (number == 1) {
        m_entered.raise();
        EXPECT_TRUE(m_gate.wait());
      }
      std::lock_guard lock(m_mutex);
      m_made.push_back(number);
      return outcome;
    };
  }
  std::vector<int> made() {
    std::lock_guard lock(m_mutex);
    return m_made;
  }
  Signal& entered() { return m_entered; }
  void open() { m_gate.raise(); }

private:
  std::mutex m_mutex;
  std::vector<int> m_made;
  Signal m_entered;
  Signal m_gate;
};

struct Reports {
  std::vector<std::optional<QString>> outcomes;
  bool onContextThread = true;
  BackgroundWriter::Report report() {
    return [this](const std::optional<QString>& outcome) {
      onContextThread = onContextThread && QThread::currentThread() == QCoreApplication::instance()->thread();
      outcomes.push_back(outcome);
    };
  }
};

class BackgroundWriterTest : public testing::Test {
protected:
  QObject context;
  Reports reports;
  SaveLog log;
  std::optional<BackgroundWriter> writer{std::in_place, &context, reports.report()};
};

TEST_F(BackgroundWriterTest, SavesAskedForWhileOneRunsCollapseIntoTheLatest) {
  writer->save(log.save(1, QStringLiteral("first")));
  ASSERT_TRUE(log.entered().wait());
  writer->save(log.save(2));
  writer->save(log.save(3));
  writer->save(log.save(4, QStringLiteral("latest")));
  log.open();
  writer->flush();
  EXPECT_EQ(log.made(), (std::vector<int>{1, 4}));
  // flush() reports the last outcome at once; the queued report of the first
  // save, older, is then dropped.
  ASSERT_EQ(reports.outcomes.size(), 1u);
  EXPECT_EQ(reports.outcomes.back(), QStringLiteral("latest"));
  QCoreApplication::processEvents();
  EXPECT_EQ(reports.outcomes.size(), 1u);
  // A later save runs again.
  writer->save(log.save(5));
  writer->flush();
  EXPECT_EQ(log.made(), (std::vector<int>{1, 4, 5}));
  EXPECT_EQ(reports.outcomes.back(), std::nullopt);
}

TEST_F(BackgroundWriterTest, OutcomesReachTheContextThreadInOrder) {
  writer->save(log.save(1, QStringLiteral("failed")));
  ASSERT_TRUE(log.entered().wait());
  writer->save(log.save(2));
  log.open();
  ASSERT_TRUE(runEventsUntil([&] { return reports.outcomes.size() == 2; }));
  EXPECT_EQ(reports.outcomes, (std::vector<std::optional<QString>>{QStringLiteral("failed"), std::nullopt}));
  EXPECT_TRUE(reports.onContextThread);
  writer->flush();
  EXPECT_EQ(reports.outcomes.size(), 2u) << "an outcome is reported once";
}

TEST_F(BackgroundWriterTest, GoingAwayWaitsForTheRunningAndTheWaitingSave) {
  writer->save(log.save(1));
  ASSERT_TRUE(log.entered().wait());
  writer->save(log.save(2));
  log.open();
  writer.reset();
  EXPECT_EQ(log.made(), (std::vector<int>{1, 2}));
  QCoreApplication::processEvents();
  EXPECT_TRUE(reports.outcomes.empty()) << "nothing is reported once the writer is gone";
}

// A quit waits for the saves only until its deadline; the writer then goes
// without waiting for them, they run on by themselves, and nothing of them is
// reported to a context that may be gone.
TEST_F(BackgroundWriterTest, AWriterGivenUpOnGoesWithoutWaitingAndItsSavesRunOn) {
  writer->save(log.save(1));
  ASSERT_TRUE(log.entered().wait());
  writer->save(log.save(2));
  EXPECT_FALSE(writer->finishBy(std::chrono::steady_clock::now()));
  writer.reset();
  EXPECT_EQ(log.made(), std::vector<int>());
  log.open();
  ASSERT_TRUE(runEventsUntil([&] { return log.made().size() == 2; }));
  EXPECT_EQ(log.made(), (std::vector<int>{1, 2}));
  QCoreApplication::processEvents();
  EXPECT_TRUE(reports.outcomes.empty());
}

// What must outlive the saves a quit gave up on (the profile's lock) is kept
// until they have ended, and goes at once when none runs; a writer given up on
// whose saves ended before it went leaves nothing running.
TEST_F(BackgroundWriterTest, WhatOutlivesTheGivenUpSavesIsKeptUntilTheyEnd) {
  // Saves an earlier case gave up on end by themselves.
  ASSERT_TRUE(runEventsUntil([] { return OwnedWork::stillRunning() == 0; }));
  auto unheld = std::make_shared<int>(1);
  const std::weak_ptr<int> unheldSeen = unheld;
  OwnedWork::keepUntilEnded(std::move(unheld));
  EXPECT_TRUE(unheldSeen.expired());

  {
    SaveLog endedLog;
    BackgroundWriter ended(&context, {});
    ended.save(endedLog.save(1));
    ASSERT_TRUE(endedLog.entered().wait());
    EXPECT_FALSE(ended.finishBy(std::chrono::steady_clock::now()));
    endedLog.open();
    ASSERT_TRUE(runEventsUntil([&] { return endedLog.made().size() == 1; }));
  }
  auto afterEnded = std::make_shared<int>(2);
  const std::weak_ptr<int> afterEndedSeen = afterEnded;
  OwnedWork::keepUntilEnded(std::move(afterEnded));
  ASSERT_TRUE(runEventsUntil([&] { return afterEndedSeen.expired(); }));

  writer->save(log.save(1));
  ASSERT_TRUE(log.entered().wait());
  writer->save(log.save(3));
  EXPECT_FALSE(writer->finishBy(std::chrono::steady_clock::now()));
  writer.reset();
  auto held = std::make_shared<int>(3);
  const std::weak_ptr<int> heldSeen = held;
  OwnedWork::keepUntilEnded(std::move(held));
  EXPECT_FALSE(heldSeen.expired()) << "kept while the given-up saves run";
  log.open();
  ASSERT_TRUE(runEventsUntil([&] { return heldSeen.expired(); }));
  EXPECT_EQ(log.made(), (std::vector<int>{1, 3}));
}

// A save finished by its deadline is reported as flush() reports it.
TEST_F(BackgroundWriterTest, SavesFinishedByTheDeadlineAreReported) {
  writer->save(log.save(2, QStringLiteral("failed")));
  EXPECT_TRUE(writer->finishBy(std::chrono::steady_clock::now() + std::chrono::minutes(2)));
  EXPECT_EQ(reports.outcomes, (std::vector<std::optional<QString>>{QStringLiteral("failed")}));
}

// Another thread waits until the saves asked for so far are made, also
// when a later save overtook the one it waits for; a stop ends the wait.
TEST_F(BackgroundWriterTest, AWaitForTheSavesAskedForEndsOnceTheyAreMade) {
  const BackgroundWriter::SaveWait nothingAsked = writer->waitForSaves();
  EXPECT_TRUE(nothingAsked(std::stop_token()));
  writer->save(log.save(1));
  ASSERT_TRUE(log.entered().wait());
  writer->save(log.save(2));
  const BackgroundWriter::SaveWait second = writer->waitForSaves();
  writer->save(log.save(3));
  std::stop_source stop;
  stop.request_stop();
  EXPECT_FALSE(second(stop.get_token()));
  std::optional<bool> waited;
  std::thread waiter([&] { waited = second(std::stop_token()); });
  log.open();
  waiter.join();
  EXPECT_EQ(waited, true);
  writer->flush();
  EXPECT_EQ(log.made(), (std::vector<int>{1, 3}));
}

}  // namespace
