#include "profile/private_staging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <optional>

#include "platform/file_failure_text.h"
#include "platform/process_state.h"
#include "platform/regular_file.h"
#include "platform/temporary_folder.h"
#include "profile/download_entry.h"
#include "profile/profile_values.h"
#include "platform/testing/file_contents.h"

namespace {

using TestFiles::contents;
using TestFiles::namesIn;

// The start of process `pid` as /proc tells it.
QByteArray startOf(qint64 pid) {
  return ProcessState::statFields(pid).value(22 - 3);
}

// A process id that no process has: one past the largest the kernel gives.
qint64 idOfNoProcess() {
  bool ok = false;
  const qint64 largest = contents(QStringLiteral("/proc/sys/kernel/pid_max")).trimmed().toLongLong(&ok);
  return ok ? largest + 1 : 4'194'305;
}

QString recordNameOf(qint64 pid, const QByteArray& started, const QUuid& id) {
  return QStringLiteral(".private-download-%1-%2-").arg(pid).arg(QString::fromLatin1(started)) +
         ProfileValues::uuidText(id);
}

TEST(PrivateStagingTest, ARecordsNameSaysWhoseItIsAndNothingElseIsOne) {
  const QUuid id = QUuid::createUuid();
  const QString idText = ProfileValues::uuidText(id);
  const std::optional<PrivateStaging::RecordName> own = PrivateStaging::parseRecordName(PrivateStaging::recordName(id));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->pid, ::getpid());
  EXPECT_EQ(own->started, startOf(::getpid()));
  EXPECT_EQ(own->id, id);
  EXPECT_TRUE(PrivateStaging::processRuns(*own));

  const std::optional<PrivateStaging::RecordName> other =
      PrivateStaging::parseRecordName(QStringLiteral(".private-download-12-345-") + idText.toLower());
  ASSERT_TRUE(other);
  EXPECT_EQ(other->pid, 12);
  EXPECT_EQ(other->started, QByteArray("345"));
  EXPECT_EQ(other->id, id);

  for (const QString& name : {
           QStringLiteral("private-download-12-345-") + idText,
           QStringLiteral(".private-download--345-") + idText,
           QStringLiteral(".private-download-12--") + idText,
           QStringLiteral(".private-download-12-") + idText,
           QStringLiteral(".private-download-0-345-") + idText,
           QStringLiteral(".private-download-1x-345-") + idText,
           QStringLiteral(".private-download-12-345-") + idText + QStringLiteral(".tmp"),
           QStringLiteral(".private-download-12-345-") + idText.chopped(1) + QStringLiteral("G"),
           QStringLiteral(".private-download-12-345-{") + idText.mid(1),
       }) {
    EXPECT_FALSE(PrivateStaging::parseRecordName(name)) << name.toStdString();
  }
}

// A record is made before the name it stands for, private, in a folder made
// for it when missing, and names the folder by what it is (device, inode,
// file system) and by the path every process reaches it by: links on the way
// followed. It goes once forgotten.
TEST(PrivateStagingTest, ARecordNamesTheFolderAsEveryProcessReachesIt) {
  const TemporaryFolder folder(QStringLiteral("kivo-private-staging-test-"));
  const QString real = folder.filePath(QStringLiteral("real"));
  const QString linked = folder.filePath(QStringLiteral("linked"));
  ASSERT_TRUE(QDir().mkdir(real));
  ASSERT_TRUE(QFile::link(real, linked));
  const QString records = folder.filePath(QStringLiteral("Kivo/Profile"));
  const QUuid id = QUuid::createUuid();

  PrivateStaging::record(records, id, linked + QStringLiteral("/."));
  const QString path = records + QLatin1Char('/') + PrivateStaging::recordName(id);
  EXPECT_EQ(namesIn(records), QStringList{PrivateStaging::recordName(id)});
  struct stat folderInfo {};
  struct statfs system {};
  ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &folderInfo), 0);
  ASSERT_EQ(::statfs(QFile::encodeName(real).constData(), &system), 0);
  const QByteArray identity = QByteArray::number(quint64(folderInfo.st_dev)) + ' ' +
                              QByteArray::number(quint64(folderInfo.st_ino)) + ' ' +
                              QByteArray::number(quint64(static_cast<unsigned long>(system.f_type)) & 0xffffffffu);
  EXPECT_EQ(contents(path), identity + '\n' + QFile::encodeName(QFileInfo(real).canonicalFilePath()).toHex() + '\n');
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(records).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  EXPECT_EQ(PrivateStaging::forget(records, id), 0);
  EXPECT_EQ(namesIn(records), QStringList());
  // A folder that is not there cannot hold the name: nothing is recorded.
  EXPECT_THROW(PrivateStaging::record(records, id, folder.filePath(QStringLiteral("missing"))), SystemError);
  EXPECT_EQ(namesIn(records), QStringList());
}

// A start removes the staging name that a record of a process that has
// ended names, and then the record; what a running process recorded stays,
// and so does a record whose folder cannot be reached, or whose path leads
// to another folder now (the empty mount point of a stick taken out, a link
// or a folder made in its place), until a start that reaches the folder
// itself. Only that one name goes: never a file elsewhere that a link,
// changed since, now leads to. A record of an earlier Kivo, holding the path
// alone, is settled by it.
TEST(PrivateStagingTest, AStartRemovesWhatEndedProcessesLeftAndNothingElse) {
  const TemporaryFolder folder(QStringLiteral("kivo-private-staging-test-"));
  const QString records = folder.filePath(QStringLiteral("Profile"));
  ASSERT_TRUE(QDir().mkdir(records));
  const qint64 noProcess = idOfNoProcess();
  const QByteArray ownStart = startOf(::getpid());
  const QByteArray parentStart = startOf(::getppid());
  ASSERT_FALSE(ownStart.isEmpty());
  ASSERT_FALSE(parentStart.isEmpty());
  enum class Record { Whole, CutShort, CutAfterItsIdentity, Earlier };
  // Away: nothing at the path; Emptied: an empty folder at the path, as a
  // stick's mount point once it is taken out; Linked: a link at the path,
  // to a folder that holds a file of the name.
  enum class Folder { There, Away, Emptied, Linked, LinkChanged };
  struct Case {
    const char* name;
    qint64 pid;
    QByteArray started;
    Record record;
    Folder folder;
    bool nameGoes;
    bool recordGoes;
  };
  const Case cases[] = {
      {"its process ended", noProcess, "100", Record::Whole, Folder::There, true, true},
      {"its process id now another process's", ::getpid(), ownStart + "1", Record::Whole, Folder::There, true, true},
      {"its process still runs", ::getppid(), parentStart, Record::Whole, Folder::There, false, false},
      {"its folder cannot be reached", noProcess, "100", Record::Whole, Folder::Away, false, false},
      {"cut short as it was written", noProcess, "100", Record::CutShort, Folder::There, false, true},
      {"a link on the way changed since", noProcess, "100", Record::Whole, Folder::LinkChanged, true, true},
      {"an empty folder stands in its place", noProcess, "100", Record::Whole, Folder::Emptied, false, false},
      {"a link stands in its place", noProcess, "100", Record::Whole, Folder::Linked, false, false},
      {"cut right after its identity", noProcess, "100", Record::CutAfterItsIdentity, Folder::There, false, true},
      {"an earlier Kivo's", noProcess, "100", Record::Earlier, Folder::There, true, true},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString downloads = folder.filePath(QStringLiteral("downloads-%1").arg(++number));
    const QString elsewhere = downloads + QStringLiteral("-elsewhere");
    ASSERT_TRUE(QDir().mkdir(downloads));
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    const QUuid id = QUuid::createUuid();
    const QString name = DownloadEntry::stagingName(id);
    for (const QString& place : {downloads, elsewhere}) {
      writeNewFile(place + QLatin1Char('/') + name, "private bytes");
      writeNewFile(place + QStringLiteral("/neighbour.bin"), "the user's file");
    }
    // The record, made through a link to the folder, under the name of
    // the case's process.
    const QString link = downloads + QStringLiteral("-link");
    ASSERT_TRUE(QFile::link(downloads, link));
    PrivateStaging::record(records, id, link);
    const QString record = records + QLatin1Char('/') + recordNameOf(c.pid, c.started, id);
    ASSERT_TRUE(QFile::rename(records + QLatin1Char('/') + PrivateStaging::recordName(id), record));
    if (c.record == Record::CutShort) {
      ASSERT_TRUE(QFile::resize(record, QFileInfo(record).size() / 2));
    }
    if (c.record == Record::CutAfterItsIdentity || c.record == Record::Earlier) {
      const QByteArray whole = contents(record);
      const qsizetype lineEnd = whole.indexOf('\n');
      ASSERT_GT(lineEnd, 0);
      QFile::remove(record);
      writeNewFile(record, c.record == Record::Earlier ? whole.mid(lineEnd + 1) : whole.left(lineEnd + 1));
    }
    if (c.folder == Folder::LinkChanged) {
      ASSERT_TRUE(QFile::remove(link));
      ASSERT_TRUE(QFile::link(elsewhere, link));
    }
    const QString away = downloads + QStringLiteral("-away");
    const bool moved = c.folder == Folder::Away || c.folder == Folder::Emptied || c.folder == Folder::Linked;
    if (moved) {
      ASSERT_TRUE(QDir().rename(downloads, away));
      if (c.folder == Folder::Emptied) { ASSERT_TRUE(QDir().mkdir(downloads)); }
      if (c.folder == Folder::Linked) { ASSERT_TRUE(QFile::link(elsewhere, downloads)); }
    }

    PrivateStaging::removeLeftovers(records);
    if (moved) {
      if (c.folder == Folder::Emptied) { ASSERT_TRUE(QDir().rmdir(downloads)); }
      if (c.folder == Folder::Linked) { ASSERT_TRUE(QFile::remove(downloads)); }
      ASSERT_TRUE(QDir().rename(away, downloads));
    }
    EXPECT_EQ(QFile::exists(downloads + QLatin1Char('/') + name), !c.nameGoes);
    EXPECT_EQ(QFile::exists(record), !c.recordGoes);
    EXPECT_TRUE(QFile::exists(elsewhere + QLatin1Char('/') + name));
    EXPECT_TRUE(QFile::exists(downloads + QStringLiteral("/neighbour.bin")));
    if (moved) {
      // A later start that reaches the folder settles it.
      PrivateStaging::removeLeftovers(records);
      EXPECT_FALSE(QFile::exists(downloads + QLatin1Char('/') + name));
      EXPECT_FALSE(QFile::exists(record));
    }
    if (QFile::exists(record)) QFile::remove(record);
  }
  // A record this process made stays while it runs.
  const QUuid own = QUuid::createUuid();
  const QString downloads = folder.filePath(QStringLiteral("own"));
  ASSERT_TRUE(QDir().mkdir(downloads));
  PrivateStaging::record(records, own, downloads);
  writeNewFile(downloads + QLatin1Char('/') + DownloadEntry::stagingName(own), "bytes");
  PrivateStaging::removeLeftovers(records);
  EXPECT_EQ(namesIn(records), QStringList{PrivateStaging::recordName(own)});
  EXPECT_EQ(namesIn(downloads), QStringList{DownloadEntry::stagingName(own)});
}

}  // namespace
