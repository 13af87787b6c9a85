#include "profile/profile_takeover.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/temporary_folder.h"
#include "platform/owned_work.h"
#include "profile/profile_files.h"
#include "profile/profile_test_support.h"

namespace {

using ProfileTestSupport::runEventsUntil;

// Every try runs off the main thread; what the one that took the folder
// hands back runs on it, once, and nothing is tried afterwards.
TEST(ProfileTakeoverTest, TriesOnAWorkerUntilItTakesTheFolderAndThenNoMore) {
  const TemporaryFolder folder(QStringLiteral("kivo-takeover-"));
  const std::thread::id main = std::this_thread::get_id();
  std::atomic<int> tries = 0;
  std::atomic<bool> triedOnMain = false;
  int adopted = 0;
  bool adoptedOnMain = false;
  ProfileTakeover takeover(folder.path(), [&]() -> ProfileTakeover::Adopt {
    if (std::this_thread::get_id() == main) triedOnMain = true;
    if (++tries < 3) return {};
    return [&] {
      ++adopted;
      adoptedOnMain = std::this_thread::get_id() == main;
    };
  });
  QSignalSpy tookOver(&takeover, &ProfileTakeover::tookOver);
  // A change in the folder (the owner's last save) is one reason to try.
  ProfileFiles::write("[]", folder.filePath(QStringLiteral("history.json")));
  ASSERT_TRUE(runEventsUntil([&] { return tookOver.count() == 1; }));
  EXPECT_TRUE(takeover.tookOverAlready());
  EXPECT_FALSE(triedOnMain);
  EXPECT_EQ(adopted, 1);
  EXPECT_TRUE(adoptedOnMain);
  EXPECT_EQ(tries, 3);
  takeover.tryNow();
  ProfileFiles::write("[]", folder.filePath(QStringLiteral("history.json")));
  EXPECT_EQ(tries, 3);
}

// What a try took goes when the take-over ends before the main thread ran
// it: a profile that ends never keeps its folder's lock.
TEST(ProfileTakeoverTest, WhatATryTookGoesWithTheTakeoverUnrun) {
  const TemporaryFolder folder(QStringLiteral("kivo-takeover-"));
  const auto taken = std::make_shared<int>(1);
  const std::weak_ptr<int> watched = taken;
  ProfileTestSupport::Signal tried;
  bool adopted = false;
  {
    auto takeover = std::make_unique<ProfileTakeover>(folder.path(), [&, held = taken]() -> ProfileTakeover::Adopt {
      ProfileTakeover::Adopt adopt = [&adopted, held] { adopted = true; };
      tried.raise();
      return adopt;
    });
    takeover->tryNow();
    ASSERT_TRUE(tried.wait());
  }
  // A try that had not quite ended goes by itself.
  ASSERT_TRUE(runEventsUntil([] { return OwnedWork::stillRunning() == 0; }));
  EXPECT_FALSE(adopted);
  EXPECT_EQ(watched.use_count(), 1) << "only the test holds it";
}

// A try held by a slow disk (its read of the lists) never holds the main
// thread: the take-over goes without it, the try counts as given-up work
// until it ends, and what it took goes then, unrun.
TEST(ProfileTakeoverTest, GoesWithoutWaitingForATryTheDiskHolds) {
  ASSERT_EQ(OwnedWork::stillRunning(), 0);
  const TemporaryFolder folder(QStringLiteral("kivo-takeover-"));
  const auto taken = std::make_shared<int>(1);
  const std::weak_ptr<int> watched = taken;
  auto entered = std::make_shared<ProfileTestSupport::Signal>();
  auto disk = std::make_shared<ProfileTestSupport::Signal>();
  bool adopted = false;
  auto takeover = std::make_unique<ProfileTakeover>(
      folder.path(), [&adopted, entered, disk, held = taken]() -> ProfileTakeover::Adopt {
        entered->raise();
        disk->wait();
        return [&adopted, held] { adopted = true; };
      });
  takeover->tryNow();
  ASSERT_TRUE(entered->wait());
  takeover.reset();
  EXPECT_EQ(OwnedWork::stillRunning(), 1);
  EXPECT_FALSE(disk->raised()) << "the take-over waited for its try";

  disk->raise();
  ASSERT_TRUE(runEventsUntil([] { return OwnedWork::stillRunning() == 0; }));
  EXPECT_FALSE(adopted);
  EXPECT_EQ(watched.use_count(), 1) << "only the test holds it";
}

// A quit waits for the try that runs until its deadline: one that has the
// folder by then is taken over at once, one that still runs is left.
TEST(ProfileTakeoverTest, AQuitWaitsForTheTryUntilItsDeadline) {
  const TemporaryFolder folder(QStringLiteral("kivo-takeover-"));
  for (const bool endsInTime : {true, false}) {
    SCOPED_TRACE(endsInTime ? "the try ends in time" : "the disk holds the try");
    auto entered = std::make_shared<ProfileTestSupport::Signal>();
    auto disk = std::make_shared<ProfileTestSupport::Signal>();
    if (endsInTime) disk->raise();
    int adopted = 0;
    auto takeover = std::make_unique<ProfileTakeover>(folder.path(), [&adopted, entered, disk]() -> ProfileTakeover::Adopt {
      entered->raise();
      disk->wait();
      return [&adopted] { ++adopted; };
    });
    QSignalSpy tookOver(takeover.get(), &ProfileTakeover::tookOver);
    takeover->tryNow();
    ASSERT_TRUE(entered->wait());
    const auto deadline = endsInTime ? std::chrono::steady_clock::now() + ProfileTestSupport::kWatchdog
                                     : std::chrono::steady_clock::now();
    EXPECT_EQ(takeover->finishBy(deadline), endsInTime);
    EXPECT_EQ(adopted, endsInTime ? 1 : 0);
    EXPECT_EQ(takeover->tookOverAlready(), endsInTime);
    // The posted result does not run what was taken a second time.
    QCoreApplication::processEvents();
    EXPECT_EQ(tookOver.count(), endsInTime ? 1 : 0);
    takeover.reset();
    disk->raise();
    ASSERT_TRUE(runEventsUntil([] { return OwnedWork::stillRunning() == 0; }));
    EXPECT_EQ(adopted, endsInTime ? 1 : 0);
  }
}

}  // namespace
