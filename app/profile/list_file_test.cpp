#include "profile/list_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "network/network_transport.h"
#include "platform/temporary_folder.h"
#include "platform/umask_scope.h"
#include "profile/download_store.h"
#include "profile/history_store.h"
#include "profile/profile_files.h"
#include "platform/testing/file_contents.h"

namespace {

using TestFiles::contents;
using TestFiles::namesIn;

// What a store's load left of its list file.
struct Loaded {
  std::optional<QString> keptAside;
  std::optional<QString> persistenceError;
  bool savesToFile = false;
};

// One of the lists that Kivo keeps through ListFile.
struct ListKind {
  const char* file;
  qint64 limit;
  QString unusable;  // the opening of the sentence about a file it could not keep aside
  std::function<Loaded(const QString& path)> load;
};

std::vector<ListKind> listKinds() {
  return {
      {"history.json", HistoryStore::kFileLimit, QStringLiteral("Geçmiş dosyası kullanılamadı ve kenara alınamadı: "),
       [](const QString& path) {
         const HistoryStore store(path);
         return Loaded{store.keptAside(), store.persistenceError(), store.savesToFile()};
       }},
      {"downloads.json", DownloadStore::kFileLimit,
       QStringLiteral("İndirme listesi kullanılamadı ve kenara alınamadı: "),
       [](const QString& path) {
         const DownloadStore store(std::make_shared<NetworkTransport>(), path);
         return Loaded{store.keptAside(), store.persistenceError(), store.savesToFile()};
       }},
  };
}

// Every list is kept the same way. A list behind a link stays behind it: a
// damaged one is copied aside into the profile folder, where the link is,
// and starts over as an empty list where it is kept; one past the size limit
// is neither copied nor replaced. A damaged list in the profile folder is
// moved aside. Before reading, the owner sweeps the temporary files of saves
// and copies that never finished, beside the link and beside the file it
// leads to, by the strict names those have, and nothing else.
TEST(ListFileTest, EveryListIsKeptAsideAndSweptTheSameWay) {
  enum class Outcome { Copied, LeftAsItIs, Moved };
  struct Case {
    const char* name;
    bool linked;
    std::function<void(const QString& file, qint64 limit)> make;
    Outcome outcome;
  };
  const QByteArray damaged = "[{\"address\":\"https://gizli.example/\"";
  const auto write = [&](const QString& file, qint64) { ProfileFiles::write(damaged, file); };
  const auto pastTheLimit = [](const QString& file, qint64 limit) {
    ProfileFiles::write("[", file);
    ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), limit + 1), 0);
  };
  const Case cases[] = {
      {"damaged, behind a link", true, write, Outcome::Copied},
      {"past the limit, behind a link", true, pastTheLimit, Outcome::LeftAsItIs},
      {"damaged, in the profile folder", false, write, Outcome::Moved},
  };
  for (const ListKind& kind : listKinds()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.file) + ", " + c.name);
      TemporaryFolder folder(QStringLiteral("kivo-list-file-test-"));
      const QString profile = folder.filePath(QStringLiteral("Profile"));
      const QString dotfiles = folder.filePath(QStringLiteral("dotfiles"));
      ASSERT_TRUE(QDir().mkpath(profile));
      ASSERT_TRUE(QDir().mkpath(dotfiles));
      const QString name = QString::fromLatin1(kind.file);
      const QString path = profile + QLatin1Char('/') + name;
      // The file behind the link has a name of its own.
      const QString target = dotfiles + QStringLiteral("/kivo-") + name;
      c.make(c.linked ? target : path, kind.limit);
      if (c.linked) {
        ASSERT_TRUE(QFile::link(target, path));
      }
      const qint64 size = QFileInfo(c.linked ? target : path).size();
      // Leftovers: of a save beside the file it replaces, of a copy beside the
      // link; and names that only look like them.
      const QString targetName = QFileInfo(target).fileName();
      const QString savesLeftover = QStringLiteral(".") + targetName + QStringLiteral(".1a2b.tmp");
      ProfileFiles::write("[1]", dotfiles + QLatin1Char('/') + savesLeftover);
      ProfileFiles::write("[2]", profile + QStringLiteral("/.") + name + QStringLiteral(".c0ffee.tmp"));
      const QStringList strangers = {QStringLiteral(".") + targetName + QStringLiteral(".1A2B.tmp"),
                                     QStringLiteral(".") + targetName + QStringLiteral(".01.tmp"),
                                     QStringLiteral("notes.txt")};
      for (const QString& stranger : strangers) ProfileFiles::write("x", dotfiles + QLatin1Char('/') + stranger);

      const Loaded loaded = kind.load(path);

      // Without a link, the folder of the other name is none of the list's.
      QStringList dotfilesLeft = strangers + (c.linked ? QStringList{targetName} : QStringList{savesLeftover});
      dotfilesLeft.sort();
      EXPECT_EQ(namesIn(dotfiles), dotfilesLeft);
      EXPECT_EQ(QFileInfo(path).isSymLink(), c.linked);
      if (c.linked) {
        EXPECT_EQ(QFileInfo(path).symLinkTarget(), target);
      }
      switch (c.outcome) {
        case Outcome::Copied:
          ASSERT_TRUE(loaded.keptAside);
          EXPECT_EQ(QFileInfo(*loaded.keptAside).absolutePath(), profile);
          EXPECT_FALSE(QFileInfo(*loaded.keptAside).isSymLink());
          EXPECT_EQ(contents(*loaded.keptAside), damaged);
          EXPECT_EQ(permissionBits(*loaded.keptAside), 0600u);
          EXPECT_EQ(contents(target), "[]");
          EXPECT_FALSE(loaded.persistenceError);
          EXPECT_TRUE(loaded.savesToFile);
          EXPECT_EQ(namesIn(profile), (QStringList{name, QFileInfo(*loaded.keptAside).fileName()}));
          break;
        case Outcome::LeftAsItIs:
          EXPECT_FALSE(loaded.keptAside);
          EXPECT_EQ(QFileInfo(target).size(), size);
          EXPECT_EQ(loaded.persistenceError,
                    kind.unusable + QStringLiteral("dosya boyut sınırını aşıyor; olduğu gibi bırakıldı ve bu "
                                                   "oturumdaki değişiklikler ona yazılmıyor (") +
                        path + QStringLiteral(")."));
          EXPECT_FALSE(loaded.savesToFile);
          EXPECT_EQ(namesIn(profile), QStringList{name});
          break;
        case Outcome::Moved:
          ASSERT_TRUE(loaded.keptAside);
          EXPECT_EQ(contents(*loaded.keptAside), damaged);
          EXPECT_FALSE(loaded.persistenceError);
          EXPECT_TRUE(loaded.savesToFile);
          EXPECT_EQ(namesIn(profile), QStringList{QFileInfo(*loaded.keptAside).fileName()});
          break;
      }
    }
  }
}

}  // namespace

namespace {

// The lists of a take-over, by one letter per entry: its id, and its date
// the letter's place in the alphabet.
QUuid letterId(char letter) {
  return QUuid(QStringLiteral("00000000-0000-4000-8000-0000000000") + QString::number(letter, 16));
}
QList<HistoryEntry> visits(const char* letters) {
  QList<HistoryEntry> list;
  for (const char* l = letters; *l; ++l) list.append({letterId(*l), QString(QLatin1Char(*l)), {}, double(*l - 'a' + 1)});
  return list;
}
QString lettersOf(const QList<HistoryEntry>& list) {
  QString letters;
  for (const HistoryEntry& entry : list) letters += entry.address;
  return letters;
}

}  // namespace

// What a store that takes its file over keeps: the file's entries but those
// it removed since it read them, its own new ones, each once, newest first
// as both lists run.
TEST(ListFileTest, ATakeOverMergesTheFileAndTheStoresOwnEntries) {
  const struct {
    const char* name;
    const char* onDisk;
    const char* held;
    const char* readAtStart;
    const char* merged;
  } cases[] = {
      {"both new, interleaved by date", "ca", "db", "", "dcba"},
      {"removed here stays removed", "cba", "ca", "ba", "ca"},
      {"removed by the owner goes", "c", "cba", "ba", "c"},
      {"held as read and on disk: once", "ba", "dba", "ba", "dba"},
      {"a list on disk out of order keeps its order", "acb", "d", "", "dacb"},
      {"nothing on disk", "", "ba", "a", "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QSet<QUuid> read;
    for (const char* l = c.readAtStart; *l; ++l) read.insert(letterId(*l));
    EXPECT_EQ(lettersOf(HistoryStore::mergeTaken(visits(c.onDisk), visits(c.held), read)), QString::fromLatin1(c.merged));
  }

  // A download read at the start, as the file has it now: the owner knows
  // how it ended.
  DownloadEntry read;
  read.id = QUuid::createUuid();
  read.startedAt = 1;
  DownloadEntry ended = read;
  ended.state = DownloadEntry::State::Complete;
  const QList<DownloadEntry> merged = DownloadStore::mergeTaken({ended}, {read}, {read.id});
  ASSERT_EQ(merged.size(), 1);
  EXPECT_EQ(merged[0].state, DownloadEntry::State::Complete);

  // At most as many visits as the history keeps: the oldest go.
  QList<HistoryEntry> full;
  for (qsizetype i = 0; i < HistoryStore::kEntryLimit; ++i) {
    full.append({QUuid::createUuid(), QStringLiteral("https://a.example/"), {}, double(HistoryStore::kEntryLimit - i)});
  }
  const HistoryEntry own{QUuid::createUuid(), QStringLiteral("https://own.example/"), {}, 1e9};
  const QList<HistoryEntry> capped = HistoryStore::mergeTaken(full, {own}, {});
  ASSERT_EQ(capped.size(), HistoryStore::kEntryLimit);
  EXPECT_EQ(capped.first().id, own.id);
  EXPECT_EQ(capped.last().id, full.at(HistoryStore::kEntryLimit - 2).id);
}
