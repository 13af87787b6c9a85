#include "profile/profile_takeover.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/temporary_folder.h"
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
  EXPECT_FALSE(adopted);
  EXPECT_EQ(watched.use_count(), 1) << "only the test holds it";
}

}  // namespace
