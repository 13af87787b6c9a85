#include "platform/file_change_queue.h"

#include <gtest/gtest.h>

#include <QFile>

#include <ostream>
#include <vector>

#include "platform/temporary_folder.h"
#include "platform/testing/file_contents.h"

void PrintTo(const FileChangeQueue::Event& event, std::ostream* out) {
  *out << "{" << event.watch << ", 0x" << std::hex << event.mask << std::dec << ", \"" << event.name.toStdString()
       << "\"}";
}

namespace {

using Event = FileChangeQueue::Event;

// The events of `events` about `watch`, in their order: the order between
// the events of a file and of its folder, which one call causes together,
// is the kernel's own.
std::vector<Event> of(const std::vector<Event>& events, int watch) {
  std::vector<Event> its;
  for (const Event& event : events) {
    if (event.watch == watch) its.push_back(event);
  }
  return its;
}

// The kernel queues an event in the very call that causes it: what a test
// did is in the queue once its calls have returned.
TEST(FileChangeQueueTest, TellsEachWatchWhatHappenedToItsFileOrInItsFolder) {
  const TemporaryFolder folder(QStringLiteral("kivo-change-queue-"));
  const QString file = folder.filePath(QStringLiteral("ayarlar"));
  TestFiles::writeBytes(file, "a");
  FileChangeQueue queue;
  ASSERT_TRUE(queue.isOpen());
  const int own = queue.watch(file, IN_CLOSE_WRITE);
  const int parent = queue.watch(folder.path(), IN_CLOSE_WRITE | IN_CREATE | IN_ONLYDIR);
  ASSERT_GE(own, 0);
  ASSERT_GE(parent, 0);
  EXPECT_EQ(queue.watch(file, IN_CLOSE_WRITE), own) << "one file, one watch";
  EXPECT_TRUE(queue.take().empty());

  TestFiles::writeBytes(file, "b");
  TestFiles::writeBytes(folder.filePath(QStringLiteral("yeni")), "c");
  const std::vector<Event> written = queue.take();
  EXPECT_EQ(written.size(), 4u);
  EXPECT_EQ(of(written, own), std::vector<Event>({{own, IN_CLOSE_WRITE, {}}}));
  EXPECT_EQ(of(written, parent), std::vector<Event>({{parent, IN_CLOSE_WRITE, "ayarlar"},
                                                     {parent, IN_CREATE, "yeni"},
                                                     {parent, IN_CLOSE_WRITE, "yeni"}}));

  // An ended watch says so once, and hears nothing more.
  queue.unwatch(own);
  TestFiles::writeBytes(file, "d");
  const std::vector<Event> ended = queue.take();
  EXPECT_EQ(ended.size(), 2u);
  EXPECT_EQ(of(ended, own), std::vector<Event>({{own, IN_IGNORED, {}}}));
  EXPECT_EQ(of(ended, parent), std::vector<Event>({{parent, IN_CLOSE_WRITE, "ayarlar"}}));
  EXPECT_TRUE(queue.take().empty());
}

TEST(FileChangeQueueTest, NothingIsWatchedWhereNothingFitsThePath) {
  const TemporaryFolder folder(QStringLiteral("kivo-change-queue-"));
  const QString file = folder.filePath(QStringLiteral("dosya"));
  TestFiles::writeBytes(file, "a");
  FileChangeQueue queue;
  EXPECT_EQ(queue.watch(folder.filePath(QStringLiteral("yok")), IN_CLOSE_WRITE), -1) << "missing";
  EXPECT_EQ(queue.watch(file, IN_CREATE | IN_ONLYDIR), -1) << "no folder";
}

}  // namespace
