#include "profile/given_up_work.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// What is kept goes with the last piece of given-up work, and at once when
// none runs.
TEST(GivenUpWorkTest, KeepsWhatItHoldsUntilTheLastPieceHasEnded) {
  ASSERT_EQ(GivenUpWork::running(), 0);
  auto alone = std::make_shared<int>(1);
  const std::weak_ptr<int> aloneWatched = alone;
  GivenUpWork::keepUntilEnded(std::move(alone));
  EXPECT_TRUE(aloneWatched.expired()) << "nothing runs: released at once";

  GivenUpWork::began();
  GivenUpWork::began();
  auto lock = std::make_shared<int>(2);
  const std::weak_ptr<int> watched = lock;
  GivenUpWork::keepUntilEnded(std::move(lock));
  EXPECT_EQ(GivenUpWork::running(), 2);
  GivenUpWork::ended();
  EXPECT_FALSE(watched.expired()) << "one piece still runs";
  GivenUpWork::ended();
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(GivenUpWork::running(), 0);
}

// A quit waits for the pieces given up before it until they end, and at
// its deadline names what those still running wait for, in order.
TEST(GivenUpWorkTest, FinishByWaitsForThePiecesAndNamesThoseStillRunningAtTheDeadline) {
  ASSERT_EQ(GivenUpWork::running(), 0);
  const auto now = std::chrono::steady_clock::now();
  EXPECT_EQ(GivenUpWork::finishBy(now), QStringList()) << "nothing runs";

  GivenUpWork::began(QStringLiteral("a.bin indirmesinin diske yazılması"));
  GivenUpWork::began();
  GivenUpWork::began(QStringLiteral("b.bin indirmesinin diske yazılması"));
  EXPECT_EQ(GivenUpWork::finishBy(now), (QStringList{QStringLiteral("a.bin indirmesinin diske yazılması"),
                                                     QStringLiteral("arka plandaki bir iş"),
                                                     QStringLiteral("b.bin indirmesinin diske yazılması")}));
  GivenUpWork::ended(QStringLiteral("a.bin indirmesinin diske yazılması"));
  GivenUpWork::ended();
  EXPECT_EQ(GivenUpWork::finishBy(now), QStringList{QStringLiteral("b.bin indirmesinin diske yazılması")});

  // The last piece ends on its own thread while the quit waits for it.
  std::thread piece([] { GivenUpWork::ended(QStringLiteral("b.bin indirmesinin diske yazılması")); });
  EXPECT_EQ(GivenUpWork::finishBy(now + std::chrono::minutes(2)), QStringList());
  EXPECT_EQ(GivenUpWork::running(), 0);
  piece.join();
}

// With nothing given up, the end of main goes on as usual.
TEST(GivenUpWorkTest, EndProcessReturnsTheStatusWhenNothingRuns) {
  ASSERT_EQ(GivenUpWork::running(), 0);
  EXPECT_EQ(GivenUpWork::endProcess(5), 5);
}

// With a piece still running, the process ends at once with the status:
// what was written last reaches its reader, and nothing registered to run at
// the process's end (as the destructors of statics are) runs.
TEST(GivenUpWorkDeathTest, EndProcessEndsAtOnceAfterFlushingWhileAPieceRuns) {
  // The child starts afresh: forking a process with Qt's threads running is
  // not safe.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Standard error is held in a buffer, as a redirected stream's would be.
        static char buffer[BUFSIZ];
        std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
        std::atexit([] { std::fputs(" then the process's end ran", stderr); });
        GivenUpWork::began();
        std::fputs("the last line", stderr);
        GivenUpWork::endProcess(3);
        std::fputs(" then main went on", stderr);
        std::fflush(stderr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(3), "^the last line$");
}

}  // namespace
