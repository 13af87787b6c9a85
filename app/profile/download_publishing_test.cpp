#include "profile/download_publishing.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/file_rename.h"
#include "platform/temporary_folder.h"
#include "platform/testing/file_contents.h"

namespace {

using TestFiles::moveTimeBy;
using TestFiles::writeBytes;

// The second name of a published file tells a later start whether the file
// at the destination is still the one published: by being that file (a
// hard link), or, on a file system without hard links (FAT and exFAT answer
// EPERM), by a mark of its size and sampled content, whatever times the
// file system stamps on it. A mark an earlier Kivo made, of the size and
// second of last change, still tells.
TEST(DownloadPublishingTest, ASecondNameTellsWhetherThePublishedFileStandsInItsPlace) {
  const TemporaryFolder folder(QStringLiteral("kivo-download-publishing-test-"));
  const QByteArray body = "the whole downloaded file";
  enum class After {
    Nothing,           // published, nothing since
    Stamped,           // the rename stamped a later time, as FAT does
    StagingBack,       // a staging file stands again (not yet published)
    Removed,           // the file at the destination is gone
    OtherOfItsSize,    // another file of its size and time put in its place
    Longer,            // the file grew
  };
  struct Case {
    const char* name;
    bool hardLinks;
    After after;
    bool stands;
  };
  const Case cases[] = {
      {"linked, published", true, After::Nothing, true},
      {"linked, stamped", true, After::Stamped, true},
      {"linked, another file in its place", true, After::OtherOfItsSize, false},
      {"marked, published", false, After::Nothing, true},
      {"marked, stamped", false, After::Stamped, true},
      {"marked, staging file there again", false, After::StagingBack, false},
      {"marked, file removed", false, After::Removed, false},
      {"marked, another file of its size and time in its place", false, After::OtherOfItsSize, false},
      {"marked, file grew", false, After::Longer, false},
  };
  const DownloadPublishing::LinkMaker link = &linkFile;
  const DownloadPublishing::LinkMaker noLinks = [](const QString&, const QString&) { return EPERM; };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString target = folder.filePath(QStringLiteral("file-%1.bin").arg(++number));
    const QString staging = folder.filePath(QStringLiteral(".kivo-%1.download").arg(number));
    const QString second = DownloadPublishing::publishedPath(staging);
    ASSERT_EQ(second, folder.filePath(QStringLiteral(".kivo-%1.published").arg(number)));
    writeBytes(staging, body);
    ASSERT_TRUE(DownloadPublishing::giveSecondName(staging, second, c.hardLinks ? link : noLinks));
    ASSERT_EQ(QFileInfo(second).size() == body.size(), c.hardLinks);
    ASSERT_EQ(renameFile(staging, target), 0);
    switch (c.after) {
      case After::Nothing: break;
      case After::Stamped: moveTimeBy(target, 3); break;
      case After::StagingBack: writeBytes(staging, "partial"); break;
      case After::Removed: ASSERT_TRUE(QFile::remove(target)); break;
      case After::OtherOfItsSize: {
        struct stat published {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &published), 0);
        ASSERT_TRUE(QFile::remove(target));
        writeBytes(target, QByteArray(body.size(), 'u'));
        const timespec times[2] = {published.st_atim, published.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0), 0);
        break;
      }
      case After::Longer: writeBytes(target, body + "!"); break;
    }
    EXPECT_EQ(DownloadPublishing::standsPublished(second, staging, target), c.stands);
    // Nothing is at a name that is taken: what holds it stays.
    EXPECT_FALSE(DownloadPublishing::giveSecondName(target, second, noLinks));
    EXPECT_TRUE(QFile::exists(second));
  }

  // An earlier Kivo's mark: the file's size and second of last change.
  const QString target = folder.filePath(QStringLiteral("earlier.bin"));
  const QString second = folder.filePath(QStringLiteral(".kivo-earlier.published"));
  const QString staging = folder.filePath(QStringLiteral(".kivo-earlier.download"));
  writeBytes(target, body);
  writeBytes(second, "Kivo published file\nsize " + QByteArray::number(body.size()) + "\nmodified " +
                         QByteArray::number(QFileInfo(target).lastModified().toSecsSinceEpoch()) + "\n");
  EXPECT_TRUE(DownloadPublishing::standsPublished(second, staging, target));
  moveTimeBy(target, 3600);
  EXPECT_FALSE(DownloadPublishing::standsPublished(second, staging, target));
}

}  // namespace
