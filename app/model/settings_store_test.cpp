#include "model/settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <QSignalSpy>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "model/browser_preferences.h"
#include "platform/event_wait.h"
#include "platform/file_descriptor.h"
#include "platform/file_failure_text.h"
#include "platform/file_lock.h"
#include "platform/regular_file.h"
#include "platform/temporary_folder.h"
#include "platform/testing/disk_gate.h"
#include "profile/browsing_profile.h"
#include "profile/profile_files.h"

namespace {

QByteArray contents(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

QByteArray repeated(char c, qsizetype count) {
  return QByteArray(count, c);
}

// A file of its own for every test, in the config folder of the test mode;
// the file, whatever it has become, and its kept-aside copies are removed
// afterwards.
class SettingsFileTest : public testing::Test {
protected:
  void SetUp() override {
    m_name = QStringLiteral("kivo-test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto store = SettingsStore::open(m_name);
    ASSERT_NE(store, nullptr);
    m_path = store->file();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(m_path).absolutePath()));
  }
  void TearDown() override {
    const QByteArray native = QFile::encodeName(m_path);
    ::chmod(native.constData(), 0600);
    if (::unlink(native.constData()) != 0) ::rmdir(native.constData());
    for (const QString& copy : copies()) QFile::remove(copy);
    QFile::remove(m_path + QStringLiteral(".lock"));
  }

  void writeFile(const QByteArray& bytes) const {
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  std::shared_ptr<SettingsStore> open() const { return SettingsStore::open(m_name); }

  // The kept-aside copies of the file, by name.
  QStringList copies() const {
    const QFileInfo info(m_path);
    QStringList found;
    for (const QString& name :
         QDir(info.absolutePath()).entryList({info.fileName() + QStringLiteral(".bad-*")}, QDir::Files, QDir::Name)) {
      found << info.absoluteDir().filePath(name);
    }
    return found;
  }

  QString m_name;
  QString m_path;
};

// Files the store cannot take as a whole; each must survive unchanged under
// a new name, and the store must start from nothing.
struct BrokenCase {
  const char* name;
  QByteArray bytes;
};

void PrintTo(const BrokenCase& c, std::ostream* out) {
  *out << c.name;
}

class BrokenFiles : public SettingsFileTest, public testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenFiles, AreKeptAsideByteForByteAndTheStoreStartsEmpty) {
  const QByteArray& original = GetParam().bytes;
  writeFile(original);
  const auto store = open();
  EXPECT_FALSE(QFileInfo::exists(m_path));
  EXPECT_EQ(store->opened(), SettingsStore::Opened::KeptAside);
  BrowserPreferences preferences(store);
  EXPECT_EQ(preferences.appearance(), BrowserAppearance::System);

  // The next change writes a new file of its own, never more than was read.
  preferences.setShowShortcuts(false);
  store->finishSaves();
  EXPECT_EQ(contents(m_path), QByteArray(R"({"kivo.shortcuts":false})"));

  // The damaged file survives whole under a name of its own.
  ASSERT_EQ(copies().size(), 1);
  const QString copy = copies().front();
  EXPECT_TRUE(QFileInfo(copy).fileName().contains(QRegularExpression(QStringLiteral("\\.json\\.bad-\\d{8}T\\d{6}Z$"))))
      << copy.toStdString();
  EXPECT_EQ(store->keptAside(), copy);
  EXPECT_EQ(contents(copy), original);
  // The user learns where the old settings went.
  ASSERT_TRUE(preferences.storageNotice());
  EXPECT_TRUE(preferences.storageNotice()->contains(copy)) << preferences.storageNotice()->toStdString();
}

QByteArray nested(const QByteArray& key, int levels) {
  return "{\"" + key + "\":" + repeated('[', levels) + repeated(']', levels) + ",\"kivo.appearance\":\"dark\"}";
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenFiles,
    testing::Values(BrokenCase{"Truncated", R"({"kivo.appearance":"dark","kivo.accent":"25846a","kivo.backd)"},
                    BrokenCase{"Empty", ""}, BrokenCase{"NotJson", "appearance = dark\n"},
                    BrokenCase{"NotAnObject", R"(["kivo.appearance","dark"])"},
                    BrokenCase{"InvalidUtf8", "{\"kivo.accent\":\"\xff\xfe\"}"},
                    // Deep enough to overflow the stack of a recursive reader
                    // or writer; refused at the depth limit.
                    BrokenCase{"HundredThousandLevels", nested("theme", 100'000)},
                    BrokenCase{"TooDeepUnderAKnownKey", nested("kivo.accent", SettingsStore::kDepthLimit + 1)},
                    BrokenCase{"TooLarge", R"({"kivo.appearance":"dark","x":")" +
                                               repeated('a', SettingsStore::kFileLimit) + "\"}"}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, KeepsOnlyTheLastThreeCopies) {
  for (int i = 0; i < 5; ++i) {
    writeFile("{\"broken\":" + QByteArray::number(i));
    open();
  }
  std::set<QByteArray> kept;
  for (const QString& copy : copies()) kept.insert(contents(copy));
  EXPECT_EQ(kept, (std::set<QByteArray>{"{\"broken\":2", "{\"broken\":3", "{\"broken\":4"}));
}

// Files that parse: only the application's settings of their own kinds are
// used, each on its own; everything else stays in the file through a save.
struct KnownCase {
  const char* name;
  QByteArray file;
  nlohmann::json kept;
};

void PrintTo(const KnownCase& c, std::ostream* out) {
  *out << c.name;
}

class KnownSettings : public SettingsFileTest, public testing::WithParamInterface<KnownCase> {};

TEST_P(KnownSettings, UnknownKeysAndForeignKindsAreUnusedButKept) {
  const KnownCase& c = GetParam();
  writeFile(c.file);
  const auto store = open();
  EXPECT_EQ(store->opened(), SettingsStore::Opened::Read);
  for (const char* key : {"kivo.appearance", "kivo.accent", "kivo.backdrop", "kivo.shortcuts"}) {
    const auto expected = c.kept.find(key);
    EXPECT_EQ(store->value(QString::fromLatin1(key)),
              expected == c.kept.end() ? std::nullopt : std::optional<nlohmann::json>(*expected))
        << key;
  }
  EXPECT_FALSE(store->value(QStringLiteral("theme")).has_value());

  EXPECT_TRUE(store->setValue(QStringLiteral("kivo.shortcuts"), false));
  store->finishSaves();
  nlohmann::json written = nlohmann::json::parse(c.file.toStdString());
  written["kivo.shortcuts"] = false;
  EXPECT_EQ(contents(m_path).toStdString(), written.dump());
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(m_path).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_TRUE(copies().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, KnownSettings,
    testing::Values(
        KnownCase{"UnknownKeys", R"({"kivo.appearance":"dark","theme":{"a":[1,{"b":null}]},"kivo.zoom":2})",
                  {{"kivo.appearance", "dark"}}},
        KnownCase{"OneWrongKindAmongGoodOnes",
                  R"({"kivo.shortcuts":"false","kivo.accent":"25846a","kivo.backdrop":"forest"})",
                  {{"kivo.accent", "25846a"}, {"kivo.backdrop", "forest"}}},
        // A text setting is read as text, so a number stays.
        KnownCase{"TextSettingsOfOtherKinds", R"({"kivo.accent":123456,"kivo.appearance":true,"kivo.backdrop":["dawn"]})",
                  {{"kivo.accent", 123456}}},
        KnownCase{"NullAndNumberForABoolean", R"({"kivo.shortcuts":0,"kivo.appearance":null})",
                  nlohmann::json::object()},
        // Nesting within the limit parses, and is dropped with its key.
        KnownCase{"NestedUnknownWithinTheLimit",
                  "{\"theme\":" + repeated('[', SettingsStore::kDepthLimit) + repeated(']', SettingsStore::kDepthLimit) +
                      ",\"kivo.backdrop\":\"plain\"}",
                  {{"kivo.backdrop", "plain"}}},
        // The old indented form reads as before and is written compactly.
        KnownCase{"Indented", "{\n  \"kivo.appearance\": \"light\",\n  \"kivo.shortcuts\": true\n}",
                  {{"kivo.appearance", "light"}, {"kivo.shortcuts", true}}}),
    [](const testing::TestParamInfo<KnownCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, RefusesAWriteTheReaderWouldRefuse) {
  const auto store = open();
  ASSERT_TRUE(store->setValue(QStringLiteral("kivo.appearance"), "dark"));
  store->finishSaves();
  const QByteArray before = contents(m_path);
  const std::string huge(static_cast<size_t>(SettingsStore::kFileLimit), 'a');
  EXPECT_FALSE(store->setValue(QStringLiteral("kivo.accent"), huge));
  EXPECT_TRUE(store->writeError().has_value());
  EXPECT_FALSE(store->value(QStringLiteral("kivo.accent")).has_value());
  EXPECT_EQ(contents(m_path), before);
  // Values the reader would drop are not taken either.
  EXPECT_FALSE(store->setValue(QStringLiteral("theme"), "dark"));
  EXPECT_FALSE(store->setValue(QStringLiteral("kivo.shortcuts"), "false"));
  store->finishSaves();
  EXPECT_EQ(contents(m_path), before);
  // The store goes on working.
  EXPECT_TRUE(store->setValue(QStringLiteral("kivo.backdrop"), "dawn"));
  store->finishSaves();
  EXPECT_EQ(contents(m_path), QByteArray(R"({"kivo.appearance":"dark","kivo.backdrop":"dawn"})"));
  EXPECT_FALSE(store->writeError().has_value());
}

// Paths the store cannot read although something is there. It must leave
// them exactly as they are for the whole run, while the settings still
// change in memory.
enum class Unreadable { LinkLoop, Fifo, Folder, NoPermission };

class UnreadableFiles : public SettingsFileTest, public testing::WithParamInterface<Unreadable> {};

TEST_P(UnreadableFiles, AreLeftUntouchedAfterAChange) {
  const QByteArray native = QFile::encodeName(m_path);
  switch (GetParam()) {
    case Unreadable::LinkLoop:
      ASSERT_EQ(::symlink(QFile::encodeName(QFileInfo(m_path).fileName()).constData(), native.constData()), 0);
      break;
    case Unreadable::Fifo:
      ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
      break;
    case Unreadable::Folder:
      ASSERT_EQ(::mkdir(native.constData(), 0700), 0);
      break;
    case Unreadable::NoPermission:
      if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads any file";
      writeFile(R"({"kivo.appearance":"light"})");
      ASSERT_EQ(::chmod(native.constData(), 0), 0);
      break;
  }
  struct stat before {};
  ASSERT_EQ(::lstat(native.constData(), &before), 0);

  const auto store = open();
  EXPECT_EQ(store->opened(), SettingsStore::Opened::Unreadable);
  BrowserPreferences preferences(store);
  // Told before any change is lost.
  ASSERT_TRUE(preferences.storageNotice());
  EXPECT_TRUE(preferences.storageNotice()->startsWith(QStringLiteral("Ayar dosyası okunamıyor: ")))
      << preferences.storageNotice()->toStdString();
  preferences.setAppearance(BrowserAppearance::Dark);
  preferences.setShowShortcuts(false);
  store->finishSaves();
  EXPECT_EQ(preferences.appearance(), BrowserAppearance::Dark);
  EXPECT_EQ(store->text(QStringLiteral("kivo.appearance")), QStringLiteral("dark"));
  EXPECT_TRUE(store->writeError().has_value());
  store->removeAll();

  struct stat after {};
  ASSERT_EQ(::lstat(native.constData(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_TRUE(copies().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, UnreadableFiles,
                         testing::Values(Unreadable::LinkLoop, Unreadable::Fifo, Unreadable::Folder,
                                         Unreadable::NoPermission),
                         [](const testing::TestParamInfo<Unreadable>& info) {
                           switch (info.param) {
                             case Unreadable::LinkLoop:
                               return "LinkLoop";
                             case Unreadable::Fifo:
                               return "Fifo";
                             case Unreadable::Folder:
                               return "Folder";
                             case Unreadable::NoPermission:
                               return "NoPermission";
                           }
                           return "";
                         });

TEST_F(SettingsFileTest, AMissingFileIsWrittenOnTheFirstChange) {
  const auto store = open();
  EXPECT_EQ(store->opened(), SettingsStore::Opened::Missing);
  EXPECT_FALSE(QFileInfo::exists(m_path));
  EXPECT_TRUE(store->setValue(QStringLiteral("kivo.accent"), "25846a"));
  store->finishSaves();
  EXPECT_EQ(contents(m_path), QByteArray(R"({"kivo.accent":"25846a"})"));
  EXPECT_EQ(open()->text(QStringLiteral("kivo.accent")), QStringLiteral("25846a"));
}

}  // namespace

namespace {

// A save that fails or finds something in the file's way after the store
// was opened: the choices stay in memory, the user is told once when the
// saves start failing and for as long as the notice holds, nothing on disk
// is destroyed, and once the way is clear the next change saves every
// choice that was held back.
enum class Fault { ReadOnlyFolder, FullFileSystem, FolderInPlace, FifoInPlace, DamagedFile };

struct FaultCase {
  const char* name;
  Fault fault;
  const char* told;  // the start of the notice after the changes
  bool fails;        // whether the saves fail (else the file is kept aside)
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

class StorageFaults : public SettingsFileTest, public testing::WithParamInterface<FaultCase> {
protected:
  void arrange(SettingsStore& store) const {
    const QByteArray native = QFile::encodeName(m_path);
    switch (GetParam().fault) {
      case Fault::ReadOnlyFolder:
        // The superuser writes into a read-only folder, so the refusal comes
        // through the writer.
        store.setWriter([](const QByteArray&, const QString& path) {
          throw SystemError(EROFS, "create temporary file for " + path.toStdString());
        });
        break;
      case Fault::FullFileSystem:
        store.setWriter([](const QByteArray& bytes, const QString& path) {
          FileDescriptor full = FileDescriptor::open(QStringLiteral("/dev/full"), O_WRONLY | O_CLOEXEC);
          if (!full.isOpen()) throw SystemError(errno, "open /dev/full");
          if (const int code = full.writeAll(bytes); code != 0) throw SystemError(code, "write " + path.toStdString());
        });
        break;
      case Fault::FolderInPlace:
        ASSERT_EQ(::unlink(native.constData()), 0);
        ASSERT_EQ(::mkdir(native.constData(), 0700), 0);
        break;
      case Fault::FifoInPlace:
        ASSERT_EQ(::unlink(native.constData()), 0);
        ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        break;
      case Fault::DamagedFile:
        writeFile(R"({"kivo.backdrop":"forest","kivo.acc)");
        break;
    }
  }

  void clear(SettingsStore& store) const {
    const QByteArray native = QFile::encodeName(m_path);
    switch (GetParam().fault) {
      case Fault::ReadOnlyFolder:
      case Fault::FullFileSystem:
        store.setWriter(ProfileFiles::write);
        break;
      case Fault::FolderInPlace:
        ASSERT_EQ(::rmdir(native.constData()), 0);
        break;
      case Fault::FifoInPlace:
        ASSERT_EQ(::unlink(native.constData()), 0);
        break;
      case Fault::DamagedFile:
        break;
    }
  }

  // What is at the path now.
  mode_t type() const {
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(m_path).constData(), &info), 0);
    return info.st_mode & S_IFMT;
  }
};

TEST_P(StorageFaults, TellTheUserAndLoseNoChoice) {
  const FaultCase& c = GetParam();
  const QByteArray before = R"({"kivo.backdrop":"forest"})";
  writeFile(before);
  const auto store = open();
  BrowserPreferences preferences(store);
  QSignalSpy failed(&preferences, &BrowserPreferences::saveFailed);
  QSignalSpy noticeChanged(&preferences, &BrowserPreferences::storageNoticeChanged);
  EXPECT_FALSE(preferences.storageNotice());
  arrange(*store);

  preferences.setAppearance(BrowserAppearance::Dark);
  preferences.setShowShortcuts(false);
  store->finishSaves();

  // The choices hold in this run.
  EXPECT_EQ(preferences.appearance(), BrowserAppearance::Dark);
  EXPECT_FALSE(preferences.showShortcuts());
  EXPECT_EQ(preferences.backdrop(), Backdrop::Forest);
  // What the user is told.
  const std::optional<QString> notice = preferences.storageNotice();
  ASSERT_TRUE(notice);
  EXPECT_TRUE(notice->startsWith(QString::fromUtf8(c.told))) << notice->toStdString();
  EXPECT_GE(noticeChanged.count(), 1);
  EXPECT_EQ(failed.count(), c.fails ? 1 : 0);
  if (c.fails) {
    EXPECT_EQ(failed.first().first().toString(), *notice);
  }
  // What is on disk.
  switch (c.fault) {
    case Fault::ReadOnlyFolder:
    case Fault::FullFileSystem:
      EXPECT_EQ(contents(m_path), before);
      break;
    case Fault::FolderInPlace:
      EXPECT_EQ(type(), mode_t(S_IFDIR));
      EXPECT_TRUE(QDir(m_path).isEmpty());
      break;
    case Fault::FifoInPlace:
      EXPECT_EQ(type(), mode_t(S_IFIFO));
      break;
    case Fault::DamagedFile:
      ASSERT_EQ(copies().size(), 1);
      EXPECT_EQ(contents(copies().front()), QByteArray(R"({"kivo.backdrop":"forest","kivo.acc)"));
      EXPECT_TRUE(notice->contains(copies().front()));
      EXPECT_EQ(contents(m_path),
                QByteArray(R"({"kivo.appearance":"dark","kivo.backdrop":"forest","kivo.shortcuts":false})"));
      break;
  }
  EXPECT_TRUE(copies().isEmpty() || c.fault == Fault::DamagedFile);

  // Once the way is clear, the next change saves every choice held back.
  clear(*store);
  preferences.setBackdrop(Backdrop::Dawn);
  store->finishSaves();
  EXPECT_EQ(contents(m_path),
            QByteArray(R"({"kivo.appearance":"dark","kivo.backdrop":"dawn","kivo.shortcuts":false})"));
  EXPECT_EQ(preferences.storageNotice().has_value(), c.fault == Fault::DamagedFile);
  EXPECT_EQ(failed.count(), c.fails ? 1 : 0);
  const auto reopened = open();
  EXPECT_EQ(reopened->text(QStringLiteral("kivo.appearance")), QStringLiteral("dark"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, StorageFaults,
    testing::Values(FaultCase{"ReadOnlyFolder", Fault::ReadOnlyFolder, "Ayarlar kaydedilemedi: klasör salt okunur (",
                              true},
                    FaultCase{"FullFileSystem", Fault::FullFileSystem, "Ayarlar kaydedilemedi: diskte yer kalmadı (",
                              true},
                    FaultCase{"FolderInPlace", Fault::FolderInPlace,
                              "Ayarlar kaydedilemedi: dosyanın yerinde bir klasör var (", true},
                    FaultCase{"FifoInPlace", Fault::FifoInPlace,
                              "Ayarlar kaydedilemedi: dosyanın yerinde normal dosya olmayan bir öğe var (", true},
                    FaultCase{"DamagedFile", Fault::DamagedFile, "Ayar dosyası bozuktu; eski hali ", false}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Two processes on one file, each with a store of its own: a save writes its
// own change over what the file holds now, so neither loses the other's.
TEST_F(SettingsFileTest, TwoStoresKeepEachOthersChanges) {
  const auto first = open();
  const auto second = open();
  BrowserPreferences one(first);
  BrowserPreferences other(second);

  one.setAppearance(BrowserAppearance::Dark);
  first->finishSaves();
  other.setAccentHex(QStringLiteral("25846a"));
  second->finishSaves();
  EXPECT_EQ(contents(m_path), QByteArray(R"({"kivo.accent":"25846a","kivo.appearance":"dark"})"));
  // The second saw the first's change when it saved.
  EXPECT_EQ(other.appearance(), BrowserAppearance::Dark);

  // The first reads the second's change when its folder changes.
  QSignalSpy accent(&one, &BrowserPreferences::accentHexChanged);
  QSignalSpy appearance(&one, &BrowserPreferences::appearanceChanged);
  first->reload();
  first->finishReading();
  EXPECT_EQ(one.accentHex(), QStringLiteral("25846a"));
  EXPECT_EQ(accent.count(), 1);
  EXPECT_EQ(appearance.count(), 0);

  // A removal takes only its own key away.
  second->remove(QStringLiteral("kivo.appearance"));
  second->finishSaves();
  one.setShowShortcuts(false);
  first->finishSaves();
  EXPECT_EQ(contents(m_path), QByteArray(R"({"kivo.accent":"25846a","kivo.shortcuts":false})"));
  EXPECT_EQ(one.appearance(), BrowserAppearance::System);
}

TEST_F(SettingsFileTest, AChangeSavedByAnotherStoreArrivesWithoutAReload) {
  const auto first = open();
  const auto second = open();
  BrowserPreferences one(first);
  BrowserPreferences other(second);
  QSignalSpy backdrop(&other, &BrowserPreferences::backdropChanged);
  one.setBackdrop(Backdrop::Forest);
  // The folder watch delivers it through the event loop; the bound is only
  // reached by a watch that never reports.
  ASSERT_TRUE(backdrop.wait(30000));
  EXPECT_EQ(other.backdrop(), Backdrop::Forest);
}

// How long a wait on the folder watch or the retry may last: only a watch
// that never reports or a save never made again reaches it.
constexpr std::chrono::milliseconds kWatchdog{120'000};

// A read of the file that began before a save's outcome was taken may have
// found the file as it was before that save: what it found is never taken,
// also when the read has ended and another is asked for (a change in the
// folder, the save's own) before what it found reaches the store. The choice
// stays as saved throughout, and the file is read once more.
TEST_F(SettingsFileTest, AReadOlderThanASaveIsNeverTaken) {
  writeFile(R"({"kivo.appearance":"light"})");
  const auto store = open();
  const QString key = QStringLiteral("kivo.appearance");
  QStringList seen;
  QObject::connect(store.get(), &SettingsStore::valuesChanged, [&] { seen << store->text(key).value_or(QString()); });

  // The first read finds "light" and is held before it hands that over; it
  // alone keeps the reader, whose end tells that the read's thread is done.
  struct Ending {
    std::promise<void> done;
    ~Ending() { done.set_value(); }
  };
  auto ending = std::make_shared<Ending>();
  std::future<void> firstEnded = ending->done.get_future();
  const auto firstGate = std::make_shared<DiskGate>();
  store->setReader([firstGate, ending](const QString& path) {
    SettingsFile::Look look = SettingsFile::read(path);
    firstGate->pass();
    return look;
  });
  ending.reset();
  store->reload();
  ASSERT_TRUE(firstGate->entered());
  const auto laterGate = std::make_shared<DiskGate>();
  store->setReader([laterGate](const QString& path) {
    SettingsFile::Look look = SettingsFile::read(path);
    laterGate->pass();
    return look;
  });

  // "dark" is saved and its outcome taken while the read is held.
  ASSERT_TRUE(store->setValue(key, "dark"));
  store->finishSaves();
  ASSERT_TRUE(store->unsavedKeys().isEmpty());
  ASSERT_EQ(contents(m_path), QByteArray(R"({"kivo.appearance":"dark"})"));

  // The read ends; what it found waits in the event queue when another read
  // is asked for.
  firstGate->open();
  ASSERT_EQ(firstEnded.wait_for(kWatchdog), std::future_status::ready);
  store->reload();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(store->text(key), QStringLiteral("dark"));
  EXPECT_TRUE(store->reading());

  // The file is read again, and that read is taken.
  ASSERT_TRUE(laterGate->entered());
  laterGate->open();
  ASSERT_TRUE(runEventsUntil([&] { return !store->reading(); }, kWatchdog));
  EXPECT_EQ(store->text(key), QStringLiteral("dark"));
  EXPECT_FALSE(seen.contains(QStringLiteral("light"))) << seen.join(u',').toStdString();
}

// Another process holds the lock (a stopped Kivo is enough): a change neither
// waits for it nor writes without it. The choice holds in memory, the user is
// told once, and the save is made when the lock is let go.
TEST_F(SettingsFileTest, AHeldLockNeitherHoldsUpAChangeNorIsWrittenPast) {
  writeFile(R"({"kivo.accent":"25846a"})");
  const auto store = open();
  BrowserPreferences preferences(store);
  QSignalSpy told(&preferences, &BrowserPreferences::saveFailed);
  std::optional<FileLock> other(FileLock::take(m_path + QStringLiteral(".lock")));
  ASSERT_TRUE(other->held());

  preferences.setAppearance(BrowserAppearance::Dark);
  preferences.setBackdrop(Backdrop::Forest);
  store->finishSaves();
  EXPECT_EQ(contents(m_path), QByteArray(R"({"kivo.accent":"25846a"})"));
  EXPECT_EQ(preferences.appearance(), BrowserAppearance::Dark);
  ASSERT_TRUE(store->writeError());
  EXPECT_EQ(store->writeError()->code, EWOULDBLOCK);
  EXPECT_EQ(told.count(), 1);
  // The holder is this very process, a Kivo of its own kind.
  ASSERT_TRUE(store->writeError()->holder);
  EXPECT_EQ(store->writeError()->holder->pid, ::getpid());
  EXPECT_EQ(preferences.storageNotice(),
            QStringLiteral("Ayarlar henüz kaydedilemedi: dosya başka bir Kivo sürecinde (süreç %1) kilitli (")
                    .arg(::getpid()) +
                m_path + QStringLiteral("). Kilit kalkınca kaydedilecek."));
  // The quit sheet and standard error name the same file, the one the user
  // knows, as locked.
  EXPECT_EQ(preferences.unsavedNotice(true),
            QStringLiteral("Şu ayarlar henüz kaydedilmedi: Görünüm, Yeni sekme arka planı. Neden: dosya başka bir Kivo "
                           "sürecinde (süreç %1) kilitli (")
                    .arg(::getpid()) +
                m_path + QStringLiteral(")."));
  for (const std::optional<QString>& notice :
       {preferences.storageNotice(), preferences.unsavedNotice(true), preferences.unsavedNotice()}) {
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->contains(QStringLiteral(" kilitli (") + m_path + QLatin1Char(')'))) << notice->toStdString();
    EXPECT_FALSE(notice->contains(QStringLiteral(".lock"))) << notice->toStdString();
  }

  other.reset();
  ASSERT_TRUE(runEventsUntil([&] { return !store->writeError(); }, kWatchdog));
  EXPECT_EQ(contents(m_path), QByteArray(R"({"kivo.accent":"25846a","kivo.appearance":"dark","kivo.backdrop":"forest"})"));
  EXPECT_FALSE(preferences.storageNotice());
}

// Another program that holds a file's lock until its standard input ends:
// util-linux's flock, started under the command name `program` (a copy of it
// under that name), so that the kernel lists the lock as that program's. As
// "Kivo" it also keeps a Kivo's record in the lock file, which is what tells
// another Kivo, whatever its name.
class LockHolder {
public:
  LockHolder(const QString& lockFile, const QString& program, const TemporaryFolder& folder) {
    QString command = QStringLiteral("/usr/bin/flock");
    if (program != QLatin1String("flock")) {
      command = folder.filePath(program);
      EXPECT_TRUE(QFile::copy(QStringLiteral("/usr/bin/flock"), command));
      QFile::setPermissions(command, QFile::ReadOwner | QFile::ExeOwner);
    }
    m_process.start(command, {lockFile, QStringLiteral("-c"), QStringLiteral("echo held; exec cat")});
    EXPECT_TRUE(m_process.waitForStarted());
    EXPECT_TRUE(runEventsUntil([&] { return m_process.canReadLine() || m_process.state() != QProcess::Running; },
                               std::chrono::milliseconds(120'000)));
    EXPECT_EQ(m_process.readLine(), QByteArray("held\n"));
    if (program == QLatin1String("Kivo")) {
      QFile record(lockFile);
      EXPECT_TRUE(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
      record.write(FileLock::holderRecord(m_process.processId()));
    }
  }
  ~LockHolder() { letGo(); }
  void letGo() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.closeWriteChannel();
    m_process.waitForFinished(120'000);
  }
  qint64 pid() const { return m_process.processId(); }

private:
  QProcess m_process;
};

// The quit's last save of choices that wait for another process's lock: on
// disk when the lock goes within the wait, named with their holder when it
// does not.
struct QuitCase {
  const char* name;
  const char* holder;      // the program that holds the lock; nullptr: this test, let go during the wait
  bool heldThroughout;     // the lock stays held for the whole wait
  const char* reason;      // how the notice names the holder ("%1": its pid)
};

class SettingsAtQuit : public SettingsFileTest, public testing::WithParamInterface<QuitCase> {};

TEST_P(SettingsAtQuit, AreSavedWhenTheLockGoesOrNamedWhenItStays) {
  const QuitCase& c = GetParam();
  const TemporaryFolder programs(QStringLiteral("kivo-lock-holder-"));
  writeFile(R"({"kivo.accent":"25846a"})");
  const auto store = open();
  BrowserPreferences preferences(store);
  const QString lockFile = m_path + QStringLiteral(".lock");
  std::optional<FileLock> ours;
  std::optional<LockHolder> theirs;
  if (c.holder) {
    theirs.emplace(lockFile, QString::fromUtf8(c.holder), programs);
  } else {
    ours.emplace(FileLock::take(lockFile));
    ASSERT_TRUE(ours->held());
  }
  // The first try of the quit's wait finds the lock held; this holder lets
  // go there, so that the wait must try again to succeed.
  // Read on the saves' worker thread.
  std::atomic<bool> tried = false;
  store->setLockCall([&](int descriptor) {
    const int code = lockExclusivelyWithoutWaiting(descriptor);
    if (code == EWOULDBLOCK && tried && !c.heldThroughout) ours.reset();
    return code;
  });
  preferences.setAppearance(BrowserAppearance::Dark);
  store->finishSaves();
  ASSERT_TRUE(store->waitsForLock());
  EXPECT_EQ(store->unsavedKeys(), QStringList{QStringLiteral("kivo.appearance")});
  tried = true;

  // Only a holder that never lets go makes the wait run out; the case where
  // the lock goes passes the watchdog as its patience.
  const auto patience = c.heldThroughout ? std::chrono::milliseconds(50) : std::chrono::milliseconds(120'000);
  const bool saved = store->saveBeforeQuit(patience, std::chrono::steady_clock::now() + kWatchdog);
  EXPECT_EQ(saved, !c.heldThroughout);
  if (saved) {
    EXPECT_EQ(contents(m_path), QByteArray(R"({"kivo.accent":"25846a","kivo.appearance":"dark"})"));
    EXPECT_FALSE(preferences.unsavedNotice());
    return;
  }
  EXPECT_EQ(contents(m_path), QByteArray(R"({"kivo.accent":"25846a"})"));
  ASSERT_TRUE(store->writeError() && store->writeError()->holder);
  EXPECT_EQ(store->writeError()->holder->pid, theirs->pid());
  EXPECT_EQ(preferences.unsavedNotice(), QStringLiteral("Şu ayarlar kaydedilmedi: Görünüm. Neden: ") +
                                             QString::fromUtf8(c.reason).arg(theirs->pid()) + QStringLiteral(" (") +
                                             m_path + QStringLiteral(")."));
  EXPECT_EQ(preferences.storageNotice(), QStringLiteral("Ayarlar henüz kaydedilemedi: ") +
                                             QString::fromUtf8(c.reason).arg(theirs->pid()) + QStringLiteral(" (") +
                                             m_path + QStringLiteral("). Kilit kalkınca kaydedilecek."));
  // The choice is still there for the store's own later tries.
  theirs->letGo();
  ASSERT_TRUE(
      store->saveBeforeQuit(std::chrono::milliseconds(120'000), std::chrono::steady_clock::now() + kWatchdog));
  EXPECT_EQ(contents(m_path), QByteArray(R"({"kivo.accent":"25846a","kivo.appearance":"dark"})"));
}

INSTANTIATE_TEST_SUITE_P(
    Holders, SettingsAtQuit,
    testing::Values(QuitCase{"LetGoDuringTheWait", nullptr, false, ""},
                    QuitCase{"AnotherProgramHoldsOn", "flock", true, "dosya başka bir programda (flock, süreç %1) kilitli"},
                    QuitCase{"AnotherKivoHoldsOn", "Kivo", true, "dosya başka bir Kivo sürecinde (süreç %1) kilitli"},
                    // A program names itself; the notice, which standard error
                    // gets too, stays on one line and reads left to right.
                    QuitCase{"AProgramWithALineFeedAndAnOverride", "\xE2\x80\xAE" "gnp\nflock", true,
                             "dosya başka bir programda (gnp flock, süreç %1) kilitli"}),
    [](const testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// The temporary files of saves that never finished go, but not while another
// process holds the lock: that one may be writing its own now.
TEST_F(SettingsFileTest, LeftoverTemporariesGoOnlyWhenNoSaveCanRun) {
  const auto store = open();
  const QFileInfo info(m_path);
  const QString leftover = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".9c.tmp");
  writeNewFile(leftover, R"({"kivo.accent":"25846a"})");
  {
    const FileLock other = FileLock::take(m_path + QStringLiteral(".lock"));
    ASSERT_TRUE(other.held());
    store->removeLeftoverTemporaries();
    EXPECT_TRUE(QFileInfo::exists(leftover));
  }
  store->removeLeftoverTemporaries();
  EXPECT_FALSE(QFileInfo::exists(leftover));
}

// The profile's lock and the settings' lock never hold the same bytes, so a
// tool that joins files of the same bytes leaves them apart; and when some
// tool has made them one file all the same, the settings lock is this
// process's own: the save is made and nobody is named as holding it.
TEST_F(SettingsFileTest, ALockFileLinkedToTheProfilesLockIsThisProcesssOwn) {
  const TemporaryFolder profileFolder(QStringLiteral("kivo-profile-"));
  const QString profileLock = profileFolder.filePath(QStringLiteral("kivo.lock"));
  const QString settingsLock = m_path + QStringLiteral(".lock");
  {
    BrowsingProfile profile(false, profileFolder.path());
    ASSERT_TRUE(profile.ownsFiles());
    const auto store = open();
    BrowserPreferences preferences(store);
    preferences.setAppearance(BrowserAppearance::Dark);
    store->finishSaves();
    ASSERT_FALSE(store->writeError());
    EXPECT_NE(contents(profileLock), contents(settingsLock));
  }
  ASSERT_TRUE(QFile::remove(profileLock));
  ASSERT_EQ(::link(QFile::encodeName(settingsLock).constData(), QFile::encodeName(profileLock).constData()), 0);

  BrowsingProfile profile(false, profileFolder.path());
  ASSERT_TRUE(profile.ownsFiles());
  const auto store = open();
  BrowserPreferences preferences(store);
  QSignalSpy told(&preferences, &BrowserPreferences::saveFailed);
  preferences.setAccentHex(QStringLiteral("25846a"));
  store->finishSaves();
  EXPECT_FALSE(store->writeError());
  EXPECT_FALSE(store->waitsForLock());
  EXPECT_EQ(told.count(), 0);
  EXPECT_FALSE(preferences.storageNotice());
  EXPECT_EQ(contents(m_path), QByteArray(R"({"kivo.accent":"25846a","kivo.appearance":"dark"})"));
  // The profile still keeps other processes out.
  BrowsingProfile second(false, profileFolder.path());
  EXPECT_FALSE(second.ownsFiles());
}

// A process that opened the preferences before their folder existed (a new
// profile) follows the first save another process makes, which creates the
// folders on the way.
TEST(SettingsFolderTest, AStoreFollowsAFolderMadeAfterItOpened) {
  for (const char* missing : {"Kivo", "config/Kivo", "home/config/Kivo"}) {
    SCOPED_TRACE(missing);
    TemporaryFolder root(QStringLiteral("kivo-settings-folder-test-"));
    const QString folder = root.filePath(QString::fromUtf8(missing));
    const auto store = SettingsStore::openIn(folder, QStringLiteral("preferences"));
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->opened(), SettingsStore::Opened::Missing);
    BrowserPreferences preferences(store);

    ProfileFiles::write(R"({"kivo.appearance":"dark"})", folder + QStringLiteral("/preferences.json"));
    ASSERT_TRUE(runEventsUntil([&] { return preferences.appearance() == BrowserAppearance::Dark; }, kWatchdog));
    // And it goes on following the file in the folder now there.
    ProfileFiles::write(R"({"kivo.appearance":"light"})", folder + QStringLiteral("/preferences.json"));
    ASSERT_TRUE(runEventsUntil([&] { return preferences.appearance() == BrowserAppearance::Light; }, kWatchdog));
  }
}

// A hand edit of the file reaches a running store, whether the editor writes
// over the file in place, appends a line or replaces the file (renamed over
// it, or removed and written anew), also through a link to the file or a
// link to such a link, where the file replaced is the one at the links' end,
// in its own folder. One made in several writes is taken once it is whole:
// what each step leaves that cannot be read (an emptied file, half an
// object) costs no setting and is neither kept aside nor written over. (A
// file removed is read as missing, as at a start without one.)
struct HandEditCase {
  const char* name;
  // How many links lead from the store's path to the file, each in a folder
  // of its own.
  int links;
  // Each step writes its bytes to the file at the links' end, and closes it.
  struct Step {
    enum class Kind {
      WriteOver,
      Append,
      // A new file written beside it and renamed over it.
      RenameOver,
      // The file removed and written anew at once.
      RemoveAndWrite,
      // The file removed, the next step made once the store has read it
      // missing (and taken what a missing file holds).
      Remove,
    };
    Kind kind;
    const char* bytes = "";
  };
  std::vector<Step> steps;
};

void PrintTo(const HandEditCase& c, std::ostream* out) { *out << c.name; }

class HandEdits : public testing::TestWithParam<HandEditCase> {};

TEST_P(HandEdits, AreTakenOnceWholeWithoutLosingASetting) {
  const HandEditCase& c = GetParam();
  TemporaryFolder root(QStringLiteral("kivo-settings-edit-test-"));
  const QString path = root.filePath(QStringLiteral("preferences.json"));
  QString written = path;
  const QStringList folders = {QStringLiteral("dotfiles"), QStringLiteral("zincir")};
  for (int link = 0; link < c.links; ++link) {
    ASSERT_TRUE(QDir(root.path()).mkdir(folders[link]));
    const QString next = root.filePath(folders[link] + QStringLiteral("/preferences.json"));
    ASSERT_TRUE(QFile::link(next, written));
    written = next;
  }
  ProfileFiles::write(R"({"kivo.accent":"25846a","kivo.appearance":"dark"})", written);
  const auto store = SettingsStore::openIn(root.path(), QStringLiteral("preferences"));
  ASSERT_NE(store, nullptr);
  // How many of the store's reads found a file that cannot be read whole;
  // shared with the reads, which may outlive the test.
  struct Reads {
    std::mutex mutex;
    int damaged = 0;
    int missing = 0;
  };
  const auto reads = std::make_shared<Reads>();
  store->setReader([reads](const QString& file) {
    SettingsFile::Look look = SettingsFile::read(file);
    const std::lock_guard lock(reads->mutex);
    if (look.found == SettingsFile::Look::Found::Damaged) ++reads->damaged;
    if (look.found == SettingsFile::Look::Found::Missing) ++reads->missing;
    return look;
  });
  const auto damagedReads = [reads] {
    const std::lock_guard lock(reads->mutex);
    return reads->damaged;
  };
  const auto missingReads = [reads] {
    const std::lock_guard lock(reads->mutex);
    return reads->missing;
  };
  BrowserPreferences preferences(store);
  ASSERT_EQ(preferences.appearance(), BrowserAppearance::Dark);
  ASSERT_TRUE(runEventsUntil([&] { return store->watchesWrites(); }, kWatchdog));

  using Kind = HandEditCase::Step::Kind;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    SCOPED_TRACE(i);
    const HandEditCase::Step& step = c.steps[i];
    if (step.kind == Kind::Remove) {
      const auto before = missingReads();
      ASSERT_TRUE(QFile::remove(written));
      ASSERT_TRUE(runEventsUntil([&] { return missingReads() > before && !store->reading(); }, kWatchdog));
      continue;
    }
    const QString replacement = written + QStringLiteral(".yeni");
    if (step.kind == Kind::RemoveAndWrite) {
      ASSERT_TRUE(QFile::remove(written));
    }
    const BrowserAppearance appearance = preferences.appearance();
    const QString accent = preferences.accentHex();
    int flags = O_WRONLY | O_CLOEXEC | O_CREAT | O_TRUNC;
    if (step.kind == Kind::Append) flags = O_WRONLY | O_CLOEXEC | O_APPEND;
    if (step.kind == Kind::RenameOver || step.kind == Kind::RemoveAndWrite) flags |= O_CREAT | O_EXCL;
    FileDescriptor file = FileDescriptor::open(step.kind == Kind::RenameOver ? replacement : written, flags, 0600);
    ASSERT_TRUE(file.isOpen());
    ASSERT_EQ(file.writeAll(QByteArray(step.bytes)), 0);
    const auto before = damagedReads();
    ASSERT_EQ(file.close(), 0);
    if (step.kind == Kind::RenameOver) {
      ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(written).constData()), 0);
    }
    if (i + 1 == c.steps.size()) break;
    // The store reads what the step left, and keeps every setting.
    ASSERT_TRUE(runEventsUntil([&] { return damagedReads() > before && !store->reading(); }, kWatchdog));
    EXPECT_EQ(preferences.appearance(), appearance);
    EXPECT_EQ(preferences.accentHex(), accent);
  }
  ASSERT_TRUE(runEventsUntil([&] { return preferences.appearance() == BrowserAppearance::Light; }, kWatchdog));
  EXPECT_EQ(preferences.accentHex(), QStringLiteral("25846a"));
  EXPECT_FALSE(store->keptAside());
  for (const QString& folder : QStringList{root.path(), QFileInfo(written).absolutePath()}) {
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.bad-*")}, QDir::Files).size(), 0) << folder.toStdString();
  }
  EXPECT_EQ(QFileInfo(path).isSymLink(), c.links > 0);
  EXPECT_EQ(QFileInfo(written).isSymLink(), false);
}

constexpr char kLight[] = R"({"kivo.accent":"25846a","kivo.appearance":"light"})";
constexpr char kHalfLight[] = R"({"kivo.accent":"25846a","kivo.appea)";
constexpr char kLightsRest[] = R"(rance":"light"})";

using EditKind = HandEditCase::Step::Kind;

INSTANTIATE_TEST_SUITE_P(
    Table, HandEdits,
    testing::Values(
        HandEditCase{"WrittenOver", 0, {{EditKind::WriteOver, kLight}}},
        HandEditCase{"EmptiedThenAppended", 0, {{EditKind::WriteOver, ""}, {EditKind::Append, kLight}}},
        HandEditCase{"HalfWrittenThenAppended",
                     0,
                     {{EditKind::WriteOver, kHalfLight}, {EditKind::Append, kLightsRest}}},
        HandEditCase{"BehindALink", 1, {{EditKind::WriteOver, kLight}}},
        HandEditCase{"BehindALinkRenamedOver", 1, {{EditKind::RenameOver, kLight}}},
        HandEditCase{"BehindALinkRenamedOverHalfWrittenThenAppended",
                     1,
                     {{EditKind::RenameOver, kHalfLight}, {EditKind::Append, kLightsRest}}},
        HandEditCase{"BehindALinkRemovedAndWrittenAgain", 1, {{EditKind::RemoveAndWrite, kLight}}},
        HandEditCase{"BehindALinkRemovedThenWrittenAgain", 1, {{EditKind::Remove}, {EditKind::WriteOver, kLight}}},
        HandEditCase{"BehindALinkRemovedThenHalfWrittenThenAppended",
                     1,
                     {{EditKind::Remove}, {EditKind::WriteOver, kHalfLight}, {EditKind::Append, kLightsRest}}},
        HandEditCase{"BehindAChainRenamedOver", 2, {{EditKind::RenameOver, kLight}}},
        HandEditCase{"BehindAChainRemovedThenWrittenAgain", 2, {{EditKind::Remove}, {EditKind::WriteOver, kLight}}}),
    [](const testing::TestParamInfo<HandEditCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A writer that holds every save open on the saves' thread until the test
// lets it go, and notes what it wrote. On the main thread it never waits
// (that would hang the test), and notes that it ran there.
class HeldWriter {
public:
  HeldWriter() = default;
  // Writes through `write` once a save is let go.
  explicit HeldWriter(SettingsStore::Writer write) : m_write(std::move(write)) {}

  SettingsStore::Writer writer() {
    return [this](const QByteArray& bytes, const QString& path) {
      const bool onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
      {
        std::unique_lock lock(m_mutex);
        ++m_entered;
        m_ranOnMainThread = m_ranOnMainThread || onMainThread;
        if (!onMainThread) m_changed.wait(lock, [&] { return m_released >= m_entered; });
      }
      m_write(bytes, path);
      const std::lock_guard lock(m_mutex);
      m_written.push_back(bytes);
    };
  }
  // Lets the next held save go on.
  void release() {
    const std::lock_guard lock(m_mutex);
    ++m_released;
    m_changed.notify_all();
  }
  int entered() {
    const std::lock_guard lock(m_mutex);
    return m_entered;
  }
  bool ranOnMainThread() {
    const std::lock_guard lock(m_mutex);
    return m_ranOnMainThread;
  }
  std::vector<QByteArray> written() {
    const std::lock_guard lock(m_mutex);
    return m_written;
  }

private:
  SettingsStore::Writer m_write = ProfileFiles::write;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_entered = 0;
  int m_released = 0;
  bool m_ranOnMainThread = false;
  std::vector<QByteArray> m_written;
};

// A save that takes long (a slow disk) never holds up the window: the event
// loop goes on while it runs, the choice holds at once, and a second change
// is saved after the first, with it.
TEST_F(SettingsFileTest, ASaveHeldOpenLeavesTheEventLoopRunningAndSavesStayInOrder) {
  const auto store = open();
  HeldWriter held;
  store->setWriter(held.writer());
  BrowserPreferences preferences(store);
  preferences.setAppearance(BrowserAppearance::Dark);
  EXPECT_EQ(preferences.appearance(), BrowserAppearance::Dark);
  ASSERT_TRUE(runEventsUntil([&] { return held.entered() == 1; }, kWatchdog));
  ASSERT_FALSE(held.ranOnMainThread());

  // While the save is held, a posted call and a timer are delivered.
  bool posted = false;
  bool timed = false;
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { posted = true; }, Qt::QueuedConnection);
  QTimer::singleShot(0, QCoreApplication::instance(), [&] { timed = true; });
  ASSERT_TRUE(runEventsUntil([&] { return posted && timed; }, kWatchdog));

  preferences.setAccentHex(QStringLiteral("25846a"));
  EXPECT_TRUE(store->saving());
  EXPECT_EQ(store->unsavedKeys(), (QStringList{QStringLiteral("kivo.accent"), QStringLiteral("kivo.appearance")}));
  EXPECT_FALSE(QFileInfo::exists(m_path));

  held.release();
  ASSERT_TRUE(runEventsUntil([&] { return held.entered() == 2; }, kWatchdog));
  held.release();
  ASSERT_TRUE(runEventsUntil([&] { return !store->saving(); }, kWatchdog));
  const QByteArray first = R"({"kivo.appearance":"dark"})";
  const QByteArray second = R"({"kivo.accent":"25846a","kivo.appearance":"dark"})";
  EXPECT_EQ(held.written(), (std::vector<QByteArray>{first, second}));
  EXPECT_EQ(contents(m_path), second);
  EXPECT_TRUE(store->unsavedKeys().isEmpty());
  EXPECT_FALSE(store->writeError());
  EXPECT_EQ(preferences.accentHex(), QStringLiteral("25846a"));
}

// A setting turned back and forth while saves run keeps its last value:
// the outcome of an earlier save of that same value does not count as its
// save while a save of another value is still to come.
TEST_F(SettingsFileTest, AValueChosenAgainStaysUntilTheSaveThatCarriesItEnds) {
  const auto store = open();
  HeldWriter held;
  store->setWriter(held.writer());
  int finished = 0;
  QObject::connect(store.get(), &SettingsStore::saveFinished, [&] { ++finished; });
  const QString key = QStringLiteral("kivo.shortcuts");
  ASSERT_TRUE(store->setValue(key, true));                                       // save 1: true
  ASSERT_TRUE(runEventsUntil([&] { return held.entered() == 1; }, kWatchdog));
  ASSERT_TRUE(store->setValue(key, false));                                      // save 2: false
  held.release();
  // Save 2 starts writing; save 1's outcome is not taken yet (no events run).
  const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
  while (held.entered() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_EQ(held.entered(), 2);
  ASSERT_TRUE(store->setValue(key, true));                                       // save 3: true
  ASSERT_TRUE(runEventsUntil([&] { return finished == 1; }, kWatchdog));
  EXPECT_EQ(store->unsavedKeys(), QStringList{key});
  held.release();
  ASSERT_TRUE(runEventsUntil([&] { return finished == 2; }, kWatchdog));
  // Save 2 wrote false, but the choice is true and still to be saved.
  EXPECT_EQ(store->boolean(key), true);
  EXPECT_EQ(store->unsavedKeys(), QStringList{key});
  ASSERT_TRUE(runEventsUntil([&] { return held.entered() == 3; }, kWatchdog));
  held.release();
  ASSERT_TRUE(runEventsUntil([&] { return !store->saving(); }, kWatchdog));
  EXPECT_EQ(store->boolean(key), true);
  EXPECT_TRUE(store->unsavedKeys().isEmpty());
  EXPECT_EQ(contents(m_path), QByteArray(R"({"kivo.shortcuts":true})"));
}

// The quit, and the store's end, wait for the save that runs: the choice
// reaches the file. The test lets the save go from another thread while it
// waits (or just before).
TEST_F(SettingsFileTest, TheQuitAndTheStoresEndWaitForTheRunningSave) {
  for (const bool quit : {true, false}) {
    SCOPED_TRACE(quit ? "quit" : "end");
    std::shared_ptr<SettingsStore> store = open();
    HeldWriter held;
    store->setWriter(held.writer());
    const char* value = quit ? "dark" : "light";
    ASSERT_TRUE(store->setValue(QStringLiteral("kivo.appearance"), value));
    ASSERT_TRUE(runEventsUntil([&] { return held.entered() == 1; }, kWatchdog));
    std::jthread letGo([&] { held.release(); });
    if (quit) {
      EXPECT_TRUE(store->saveBeforeQuit(std::chrono::milliseconds(0), std::chrono::steady_clock::now() + kWatchdog));
    } else {
      store.reset();
    }
    EXPECT_EQ(contents(m_path), QByteArray(R"({"kivo.appearance":")") + value + "\"}");
  }
}

// A file damaged after the store opened, found by a save that keeps it
// aside and then cannot write (a full disk, a folder made read-only); the
// next write succeeds. No value leaves the window while that save runs or
// after it failed, whatever the folder watch reads meanwhile, and the next
// good save writes every value, also when it was asked for before the
// failure was known.
struct AsideThenFailedCase {
  const char* name;
  int fault;                 // the errno value of the failed write
  bool changeWhileItRuns;    // a second change is asked for during that save
};

void PrintTo(const AsideThenFailedCase& c, std::ostream* out) {
  *out << c.name;
}

class KeptAsideThenAFailedWrite : public SettingsFileTest, public testing::WithParamInterface<AsideThenFailedCase> {};

TEST_P(KeptAsideThenAFailedWrite, LosesNoValueAndTheNextGoodSaveWritesThemAll) {
  const AsideThenFailedCase& c = GetParam();
  // The first write fails, as the device or the folder does.
  std::atomic<int> writes = 0;
  HeldWriter held([&](const QByteArray& bytes, const QString& path) {
    if (writes++ > 0) {
      ProfileFiles::write(bytes, path);
      return;
    }
    if (c.fault == ENOSPC) {
      FileDescriptor full = FileDescriptor::open(QStringLiteral("/dev/full"), O_WRONLY | O_CLOEXEC);
      if (!full.isOpen()) throw SystemError(errno, "open /dev/full");
      if (const int code = full.writeAll(bytes); code != 0) throw SystemError(code, "write " + path.toStdString());
    }
    throw SystemError(c.fault, "create temporary file for " + path.toStdString());
  });
  writeFile(R"({"kivo.appearance":"dark","kivo.accent":"25846a","user.note":"x"})");
  const auto store = open();
  BrowserPreferences preferences(store);
  QSignalSpy appearanceChanged(&preferences, &BrowserPreferences::appearanceChanged);
  QSignalSpy accentChanged(&preferences, &BrowserPreferences::accentHexChanged);
  const QByteArray damaged = R"({"kivo.appearance":"dark","kivo.acc)";
  writeFile(damaged);
  store->reload();
  store->finishReading();

  store->setWriter(held.writer());
  preferences.setShowShortcuts(false);
  ASSERT_TRUE(runEventsUntil([&] { return held.entered() == 1; }, kWatchdog));
  // The damaged file is aside and the save still runs: what the folder
  // watch reads now is no end of the settings.
  ASSERT_EQ(copies().size(), 1);
  EXPECT_EQ(contents(copies().front()), damaged);
  EXPECT_FALSE(QFileInfo::exists(m_path));
  store->reload();
  store->finishReading();
  EXPECT_EQ(preferences.appearance(), BrowserAppearance::Dark);
  EXPECT_EQ(preferences.accentHex(), QStringLiteral("25846a"));
  if (c.changeWhileItRuns) preferences.setBackdrop(Backdrop::Forest);

  held.release();
  if (c.changeWhileItRuns) {
    ASSERT_TRUE(runEventsUntil([&] { return held.entered() == 2; }, kWatchdog));
    held.release();
  }
  ASSERT_TRUE(runEventsUntil([&] { return !store->saving(); }, kWatchdog));
  store->reload();
  store->finishReading();
  EXPECT_EQ(preferences.appearance(), BrowserAppearance::Dark);
  EXPECT_EQ(preferences.accentHex(), QStringLiteral("25846a"));
  EXPECT_FALSE(preferences.showShortcuts());
  EXPECT_EQ(store->keptAside(), copies().front());
  if (c.changeWhileItRuns) {
    // The save asked for before the failure was known wrote every value.
    EXPECT_EQ(contents(m_path), QByteArray(R"({"kivo.accent":"25846a","kivo.appearance":"dark",)"
                                           R"("kivo.backdrop":"forest","kivo.shortcuts":false})"));
    EXPECT_TRUE(store->unsavedKeys().isEmpty());
  } else {
    // Nothing is on disk: every value waits for the next save.
    EXPECT_FALSE(QFileInfo::exists(m_path));
    EXPECT_TRUE(store->writeError());
    EXPECT_EQ(store->unsavedKeys(), (QStringList{QStringLiteral("kivo.accent"), QStringLiteral("kivo.appearance"),
                                                 QStringLiteral("kivo.shortcuts")}));
  }

  held.release();
  preferences.setBackdrop(Backdrop::Dawn);
  store->finishSaves();
  EXPECT_EQ(contents(m_path), QByteArray(R"({"kivo.accent":"25846a","kivo.appearance":"dark",)"
                                         R"("kivo.backdrop":"dawn","kivo.shortcuts":false})"));
  EXPECT_TRUE(store->unsavedKeys().isEmpty());
  EXPECT_FALSE(store->writeError());
  // The scheme and the accent never flipped.
  EXPECT_EQ(appearanceChanged.count(), 0);
  EXPECT_EQ(accentChanged.count(), 0);
  const auto reopened = open();
  EXPECT_EQ(reopened->text(QStringLiteral("kivo.appearance")), QStringLiteral("dark"));
  EXPECT_EQ(reopened->text(QStringLiteral("kivo.accent")), QStringLiteral("25846a"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeptAsideThenAFailedWrite,
    testing::Values(AsideThenFailedCase{"FullDisk", ENOSPC, false}, AsideThenFailedCase{"ReadOnlyFolder", EROFS, false},
                    AsideThenFailedCase{"FullDiskAndAChangeWhileItRuns", ENOSPC, true},
                    AsideThenFailedCase{"ReadOnlyFolderAndAChangeWhileItRuns", EROFS, true}),
    [](const testing::TestParamInfo<AsideThenFailedCase>& info) { return std::string(info.param.name); });

// A quit that waits for the settings while the window still serves (another
// process held the lock; now the disk is slow): it asks for the save and
// polls, and the event loop turns while the save is held open.
TEST_F(SettingsFileTest, AQuitWaitingForASaveHeldOpenLeavesTheEventLoopTurning) {
  HeldWriter held;
  const auto store = open();
  std::optional<FileLock> other(FileLock::take(m_path + QStringLiteral(".lock")));
  ASSERT_TRUE(other->held());
  store->setWriter(held.writer());
  ASSERT_TRUE(store->setValue(QStringLiteral("kivo.appearance"), "dark"));
  ASSERT_TRUE(runEventsUntil([&] { return store->waitsForLock(); }, kWatchdog));
  other.reset();

  // The quit's poll, as the application makes it, until nothing is unsaved.
  bool saved = false;
  int polls = 0;
  QTimer poll;
  poll.setInterval(std::chrono::milliseconds(10));
  QObject::connect(&poll, &QTimer::timeout, [&] {
    ++polls;
    saved = store->trySaveBeforeQuit();
    if (saved) poll.stop();
  });
  poll.start();
  ASSERT_TRUE(runEventsUntil([&] { return held.entered() == 1; }, kWatchdog));
  // The save is held on the disk: the poll goes on, and so does the window.
  const int before = polls;
  bool posted = false;
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { posted = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(runEventsUntil([&] { return posted && polls > before + 1; }, kWatchdog));
  EXPECT_FALSE(saved);
  EXPECT_FALSE(held.ranOnMainThread());
  EXPECT_EQ(held.entered(), 1);

  // The disk is fast again; the store's own retry may have asked for one
  // more save meanwhile.
  ASSERT_TRUE(runEventsUntil(
      [&] {
        held.release();
        return saved;
      },
      kWatchdog));
  EXPECT_EQ(contents(m_path), QByteArray(R"({"kivo.appearance":"dark"})"));
  EXPECT_FALSE(store->writeError());
}

}  // namespace
