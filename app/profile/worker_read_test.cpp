#include "profile/worker_read.h"

#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/owned_work.h"
#include "platform/testing/disk_gate.h"
#include "profile/profile_test_support.h"

namespace {

using ProfileTestSupport::kWatchdog;
using ProfileTestSupport::runEventsUntil;

// How the store is done with the read when it goes.
enum class Before {
  GivenUpAtTheDeadline,         // a quit's wait ran out while the read ran
  Dropped,                      // a take-over overtook it while it ran
  GivenUpButDeliveredMeanwhile  // the wait ran out, then the read ended and was delivered
};

struct ReadCase {
  const char* name;
  Before before;
  bool countedWhileItRuns;  // the read is given-up work until it ends
  bool delivered;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

class ReaderGoes : public testing::TestWithParam<ReadCase> {};

// The store's end waits for no read it has stopped waiting for: one that
// still runs counts as given-up work until it ends, and one that has ended
// counts no more.
TEST_P(ReaderGoes, WithoutWaitingForAReadItGaveUpOn) {
  const ReadCase& c = GetParam();
  ASSERT_EQ(OwnedWork::stillRunning(), 0);
  QObject context;
  const auto gate = std::make_shared<DiskGate>();
  const auto ended = std::make_shared<std::atomic<bool>>(false);
  std::optional<int> delivered;
  auto reader = std::make_unique<WorkerRead<int>>();
  reader->start(
      &context,
      [gate, ended] {
        gate->pass();
        ended->store(true);
        return 7;
      },
      [&delivered](int read) { delivered = read; });
  ASSERT_TRUE(gate->entered());

  if (c.before == Before::Dropped) {
    reader->drop(QStringLiteral("a.json dosyasının okunması"));
    // A quit that comes now waits for the read, and names it.
    EXPECT_EQ(OwnedWork::giveUpAfter(std::chrono::steady_clock::now()),
              QStringList{QStringLiteral("a.json dosyasının okunması")});
  } else {
    EXPECT_FALSE(reader->finishBy(std::chrono::steady_clock::now()));
  }
  if (c.before == Before::GivenUpButDeliveredMeanwhile) {
    gate->open();
    ASSERT_TRUE(runEventsUntil([&] { return !reader->pending(); }));
  }
  reader.reset();
  if (c.countedWhileItRuns) {
    EXPECT_EQ(OwnedWork::stillRunning(), 1);
    EXPECT_FALSE(ended->load()) << "the reader waited for the read";
  }

  gate->open();
  ASSERT_TRUE(runEventsUntil([] { return OwnedWork::stillRunning() == 0; }));
  ASSERT_TRUE(runEventsUntil([&] { return ended->load(); }));
  EXPECT_EQ(delivered, c.delivered ? std::optional<int>(7) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ReaderGoes,
    testing::Values(ReadCase{"GivenUpAtTheDeadline", Before::GivenUpAtTheDeadline, true, false},
                    ReadCase{"Dropped", Before::Dropped, true, false},
                    ReadCase{"GivenUpButDeliveredMeanwhile", Before::GivenUpButDeliveredMeanwhile, false, true}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// A read waited for within the deadline is delivered at once, and nothing
// is given up.
TEST(WorkerReadTest, AReadThatEndsByTheDeadlineIsDeliveredAtOnce) {
  QObject context;
  std::optional<int> delivered;
  WorkerRead<int> reader;
  reader.start(&context, [] { return 3; }, [&delivered](int read) { delivered = read; });
  EXPECT_TRUE(reader.finishBy(std::chrono::steady_clock::now() + kWatchdog));
  EXPECT_EQ(delivered, 3);
  EXPECT_FALSE(reader.pending());
}

}  // namespace
