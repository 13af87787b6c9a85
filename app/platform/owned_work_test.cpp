#include "platform/owned_work.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/regular_file.h"
#include "platform/temporary_folder.h"
#include "platform/testing/disk_gate.h"

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point soon() {
  return Clock::now() + DiskGate::kWatchdog;
}

// What a piece captures, whose end a test can hold as a slow transport's
// or a file's end would be held.
struct HeldCapture {
  std::shared_ptr<DiskGate> gate;
  ~HeldCapture() {
    if (gate) gate->pass();
  }
};

// A piece let go counts until what its body captured is gone, not only until
// its body has returned: the process must not end while a capture is still
// being destroyed on the piece's thread.
TEST(OwnedWorkTest, APieceLetGoCountsUntilItsCapturesAreGone) {
  ASSERT_EQ(OwnedWork::stillRunning(), 0);
  auto gate = std::make_shared<DiskGate>();
  auto capture = std::make_shared<HeldCapture>();
  capture->gate = gate;
  std::atomic<bool> returned = false;
  OwnedWork piece(QStringLiteral("a.bin indirmesinin diske yazılması"),
                  [capture = std::move(capture), &returned](std::stop_token) { returned = true; });
  capture = nullptr;
  piece.letGo();
  ASSERT_TRUE(gate->entered()) << "the capture goes after the body";
  EXPECT_TRUE(returned);
  EXPECT_EQ(OwnedWork::stillRunning(), 1);
  EXPECT_EQ(OwnedWork::giveUpAfter(Clock::now()), QStringList{QStringLiteral("a.bin indirmesinin diske yazılması")});
  gate->open();
  EXPECT_EQ(OwnedWork::giveUpAfter(soon()), QStringList());
  EXPECT_EQ(OwnedWork::stillRunning(), 0);
}

// An owner that does not let go asks its piece to stop and waits for it;
// a piece that has ended when it is let go is not counted at all.
TEST(OwnedWorkTest, AnOwnerWaitsForItsPieceUnlessItLetsGo) {
  std::atomic<bool> stopped = false;
  {
    OwnedWork piece(QString(), [&stopped](std::stop_token stop) {
      while (!stop.stop_requested()) std::this_thread::yield();
      stopped = true;
    });
    EXPECT_TRUE(piece.owns());
  }
  EXPECT_TRUE(stopped) << "the owner's end asked the piece to stop and waited";

  OwnedWork ended(QString(), [](std::stop_token) {});
  ended.wait();
  EXPECT_TRUE(ended.ended());
  ended.letGo();
  EXPECT_EQ(OwnedWork::stillRunning(), 0);

  auto gate = std::make_shared<DiskGate>();
  OwnedWork held(QString(), [gate](std::stop_token) { gate->pass(); });
  ASSERT_TRUE(gate->entered());
  EXPECT_FALSE(held.waitUntil(Clock::now())) << "still held";
  gate->open();
  EXPECT_TRUE(held.waitUntil(soon()));
  EXPECT_FALSE(held.owns());
}

// A quit names what the pieces still running at its deadline wait for, in
// the order they were let go, and removes at once the names they leave
// behind, without waiting for the pieces; a piece that holds its names (a
// download being moved into place) keeps them, and one whose names the quit
// took can no longer hold them.
TEST(OwnedWorkTest, AQuitRemovesWhatThePiecesLeaveBehindAndNamesThoseStillRunning) {
  const TemporaryFolder folder(QStringLiteral("kivo-owned-work-test-"));
  const QString staging = folder.filePath(QStringLiteral(".kivo-1.download"));
  const QString otherStaging = folder.filePath(QStringLiteral(".kivo-2.download"));
  const QString record = folder.filePath(QStringLiteral("record-of-2"));
  const QString publishing = folder.filePath(QStringLiteral(".kivo-3.download"));
  for (const QString& name : {staging, otherStaging, record, publishing}) writeNewFile(name, "bytes");
  auto gate = std::make_shared<DiskGate>();
  OwnedWork first(QStringLiteral("a.bin indirmesinin diske yazılması"), [gate](std::stop_token) { gate->pass(); });
  OwnedWork second(QString(), [gate](std::stop_token) { gate->pass(); });
  OwnedWork third(QStringLiteral("c.bin indirmesinin diske yazılması"), [gate](std::stop_token) { gate->pass(); });
  ASSERT_TRUE(gate->entered(3));
  const auto firstNames = std::make_shared<LeftBehind>(QStringList{staging});
  const auto heldNames = std::make_shared<LeftBehind>(QStringList{publishing});
  first.letGo(firstNames);
  second.letGo(std::make_shared<LeftBehind>(QStringList{otherStaging, record}));
  ASSERT_TRUE(heldNames->hold());
  third.letGo(heldNames);

  const QStringList names = OwnedWork::giveUpAfter(Clock::now());
  // The removal is a piece of its own, which may still run at that moment.
  ASSERT_GE(names.size(), 3);
  EXPECT_EQ(names.mid(0, 3), (QStringList{QStringLiteral("a.bin indirmesinin diske yazılması"), OwnedWork::unnamed(),
                                          QStringLiteral("c.bin indirmesinin diske yazılması")}));
  EXPECT_FALSE(firstNames->hold()) << "the quit has taken them";
  // The name goes while the piece that left it is still held.
  const auto watchdog = soon();
  const auto left = [&] { return QFile::exists(staging) || QFile::exists(otherStaging) || QFile::exists(record); };
  while (left() && Clock::now() < watchdog) std::this_thread::yield();
  EXPECT_FALSE(left());
  gate->open();
  EXPECT_EQ(OwnedWork::giveUpAfter(soon()), QStringList());
  EXPECT_TRUE(QFile::exists(publishing)) << "a piece that held its name settles it itself";
}

// What is kept goes with the last piece let go, and at once when none runs.
TEST(OwnedWorkTest, KeepsWhatItHoldsUntilTheLastPieceHasEnded) {
  ASSERT_EQ(OwnedWork::stillRunning(), 0);
  auto alone = std::make_shared<int>(1);
  const std::weak_ptr<int> aloneWatched = alone;
  OwnedWork::keepUntilEnded(std::move(alone));
  EXPECT_TRUE(aloneWatched.expired()) << "nothing runs: released at once";

  auto gate = std::make_shared<DiskGate>();
  OwnedWork piece(QString(), [gate](std::stop_token) { gate->pass(); });
  piece.letGo();
  auto lock = std::make_shared<int>(2);
  const std::weak_ptr<int> watched = lock;
  OwnedWork::keepUntilEnded(std::move(lock));
  ASSERT_TRUE(gate->entered());
  EXPECT_FALSE(watched.expired()) << "a piece still runs";
  gate->open();
  ASSERT_TRUE(OwnedWork::allEndedBy(soon()));
  EXPECT_TRUE(watched.expired());
}

// With nothing let go still running, the end of main goes on as usual.
TEST(OwnedWorkTest, EndProcessReturnsTheStatusWhenNothingRuns) {
  ASSERT_EQ(OwnedWork::stillRunning(), 0);
  EXPECT_EQ(OwnedWork::endProcess(5), 5);
}

// With a piece still running, the process ends at once with the status:
// what was written last reaches its reader, and nothing registered to run at
// the process's end (as the destructors of statics are) runs.
TEST(OwnedWorkDeathTest, EndProcessEndsAtOnceAfterFlushingWhileAPieceRuns) {
  // The child starts afresh: forking a process with Qt's threads running is
  // not safe.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Standard error is held in a buffer, as a redirected stream's would be.
        static char buffer[BUFSIZ];
        std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
        std::atexit([] { std::fputs(" then the process's end ran", stderr); });
        static DiskGate gate;
        OwnedWork piece(QString(), [](std::stop_token) { gate.pass(); });
        piece.letGo();
        std::fputs("the last line", stderr);
        OwnedWork::endProcess(3);
        std::fputs(" then main went on", stderr);
        std::fflush(stderr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(3), "^the last line$");
}

// What the last piece kept until it ended (the profile's lock) may still
// be going on that piece's thread when the quit's wait has ended: the end
// of main does not go on under it, but ends the process at once.
TEST(OwnedWorkDeathTest, EndProcessEndsAtOnceWhileWhatWasKeptIsStillReleased) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static DiskGate piecesGate;
        static DiskGate releaseGate;
        struct Kept {
          ~Kept() { releaseGate.pass(); }
        };
        OwnedWork piece(QString(), [](std::stop_token) { piecesGate.pass(); });
        piece.letGo();
        OwnedWork::keepUntilEnded(std::make_shared<Kept>());
        piecesGate.open();
        // The piece has ended, and its thread releases what was kept.
        (void)releaseGate.entered();
        while (OwnedWork::stillRunning() != 0) std::this_thread::yield();
        // The quit's wait has ended already.
        OwnedWork::giveUpAfter(Clock::now());
        std::fputs("the last line", stderr);
        OwnedWork::endProcess(3);
        std::fputs(" then main went on", stderr);
        std::fflush(stderr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(3), "^the last line$");
}

// Within the quit's wait, the end of main waits for a piece let go after
// it (a store that goes last lets its worker go) until its captures are
// gone, and then goes on as usual.
TEST(OwnedWorkDeathTest, EndProcessWaitsWithinTheQuitsBoundForCapturesToGo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static DiskGate gate;
        // Goes only once the gate is open.
        struct Told {
          ~Told() {
            gate.pass();
            std::fputs(" its capture went", stderr);
          }
        };
        OwnedWork::giveUpAfter(soon());
        auto capture = std::make_shared<Told>();
        OwnedWork piece(QString(), [capture = std::move(capture)](std::stop_token) {});
        capture = nullptr;
        piece.letGo();
        (void)gate.entered();
        std::fputs("the last line", stderr);
        std::thread opening([] { gate.open(); });
        const int status = OwnedWork::endProcess(3);
        std::fputs(" then main went on", stderr);
        std::fflush(stderr);
        opening.join();
        std::_Exit(status);
      },
      testing::ExitedWithCode(3), "^the last line its capture went then main went on$");
}

}  // namespace
