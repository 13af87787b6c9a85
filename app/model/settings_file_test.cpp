#include "model/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/browser_preferences.h"
#include "model/settings_store.h"
#include "platform/file_failure_text.h"
#include "network/network_transport.h"
#include "platform/regular_file.h"
#include "platform/temporary_folder.h"
#include "platform/testing/unwritable_folder.h"
#include "profile/download_store.h"
#include "profile/history_store.h"
#include "profile/profile_files.h"

namespace {

QByteArray contents(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

struct stat statOf(const QString& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
  return info;
}

QStringList namesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What a file holds that this version does not use: every such key keeps its
// value through the saves of one store and of two stores (two processes) on
// the file, which change only their own keys.
struct CarriedCase {
  const char* name;
  QByteArray file;
};

void PrintTo(const CarriedCase& c, std::ostream* out) {
  *out << c.name;
}

class CarriedKeys : public testing::TestWithParam<CarriedCase> {
protected:
  void SetUp() override { writeFile(m_path, GetParam().file); }

  std::shared_ptr<SettingsStore> open() const { return SettingsStore::openIn(m_folder.path(), QStringLiteral("preferences")); }
  nlohmann::json onDisk() const { return nlohmann::json::parse(contents(m_path).toStdString()); }
  nlohmann::json original() const { return nlohmann::json::parse(GetParam().file.toStdString()); }

  TemporaryFolder m_folder{QStringLiteral("kivo-settings-carried-")};
  QString m_path = m_folder.filePath(QStringLiteral("preferences.json"));
};

TEST_P(CarriedKeys, StayThroughTheSavesOfOneStore) {
  const auto store = open();
  ASSERT_EQ(store->opened(), SettingsStore::Opened::Read);
  BrowserPreferences preferences(store);
  preferences.setAppearance(BrowserAppearance::Dark);
  preferences.setShowShortcuts(false);
  store->remove(QStringLiteral("kivo.backdrop"));
  ASSERT_TRUE(
      store->saveBeforeQuit(std::chrono::milliseconds(0), std::chrono::steady_clock::now() + std::chrono::minutes(2)));

  nlohmann::json expected = original();
  expected["kivo.appearance"] = "dark";
  expected["kivo.shortcuts"] = false;
  expected.erase("kivo.backdrop");
  EXPECT_EQ(onDisk(), expected);
  // The file is as the reader takes it, and reading uses only the settings.
  const auto reopened = open();
  EXPECT_EQ(reopened->opened(), SettingsStore::Opened::Read);
  EXPECT_EQ(reopened->text(QStringLiteral("kivo.appearance")), QStringLiteral("dark"));
  EXPECT_FALSE(reopened->value(QStringLiteral("user.note")));
}

TEST_P(CarriedKeys, StayThroughTheSavesOfTwoStores) {
  const auto first = open();
  const auto second = open();
  first->setValue(QStringLiteral("kivo.appearance"), "dark");
  first->finishSaves();
  second->setValue(QStringLiteral("kivo.accent"), "25846a");
  second->finishSaves();
  nlohmann::json expected = original();
  expected["kivo.appearance"] = "dark";
  expected["kivo.accent"] = "25846a";
  EXPECT_EQ(onDisk(), expected);

  // A key written by hand while both run stays through the next save.
  expected["added.by.hand"] = {{"at", 1}};
  writeFile(m_path, QByteArray::fromStdString(expected.dump(2)));
  first->setValue(QStringLiteral("kivo.shortcuts"), true);
  first->finishSaves();
  expected["kivo.shortcuts"] = true;
  EXPECT_EQ(onDisk(), expected);
}

QByteArray nestedUnder(const QByteArray& key, int levels) {
  return "{\"" + key + "\":" + QByteArray(levels, '[') + "1" + QByteArray(levels, ']') + ",\"kivo.backdrop\":\"plain\"}";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CarriedKeys,
    testing::Values(
        CarriedCase{"KeysOfANewerVersion", R"({"kivo.accent":"2673ce","kivo.future":{"a":1},"user.note":"keep me"})"},
        CarriedCase{"KeysWrittenByHand", R"({"theme":{"a":[1,{"b":null}],"c":""},"zoom":2.5,"kivo.backdrop":"dawn"})"},
        // Known keys of another type are not used, and not lost either;
        // the accent is one the second store changes.
        CarriedCase{"KnownKeysOfAnotherType",
                    R"({"kivo.shortcuts":"false","kivo.backdrop":["dawn"],"kivo.accent":true,"kivo.appearance":null})"},
        // The innermost value at the depth limit.
        CarriedCase{"NestedToTheDepthLimit", nestedUnder("deep", SettingsStore::kDepthLimit - 1)},
        CarriedCase{"NumbersAtTheirLimits",
                    R"({"big":18446744073709551615,"low":-9223372036854775808,"tenth":0.1,"huge":1e300,"none":null})"},
        CarriedCase{"TextsBeyondAscii", R"({"not\u00e9":"ğüşiöç \ud83d\ude00","tab\tkey":"\u0000"})"}),
    [](const testing::TestParamInfo<CarriedCase>& info) { return std::string(info.param.name); });

// Values as they are written, which a reader of doubles and valid texts
// would change or refuse: each stays byte for byte through the save of a
// known key, beside a known key that is read as before.
struct WrittenCase {
  const char* name;
  QByteArray members;  // after the accent in the file, sorted after "kivo.shortcuts"
  QByteArray written;  // the whole file as the save of "kivo.shortcuts" writes it
  QByteArray lead = {};  // what comes before the object in the file
};

// The file that a save of "kivo.shortcuts" writes with `members` after it.
QByteArray savedWith(const QByteArray& members) {
  return R"({"kivo.accent":"25846a","kivo.shortcuts":false,)" + members + "}";
}

void PrintTo(const WrittenCase& c, std::ostream* out) {
  *out << c.name;
}

class ValuesAsWritten : public testing::TestWithParam<WrittenCase> {};

QByteArray deepUnder(const QByteArray& key, int levels, const QByteArray& inner) {
  return "\"" + key + "\":" + QByteArray(levels, '[') + inner + QByteArray(levels, ']');
}

TEST_P(ValuesAsWritten, StayByteForByteThroughASave) {
  const WrittenCase& c = GetParam();
  const TemporaryFolder folder(QStringLiteral("kivo-settings-written-"));
  const QString path = folder.filePath(QStringLiteral("preferences.json"));
  writeFile(path, c.lead + R"({"kivo.accent":"25846a",)" + c.members + "}");
  const auto store = SettingsStore::openIn(folder.path(), QStringLiteral("preferences"));
  ASSERT_EQ(store->opened(), SettingsStore::Opened::Read);
  EXPECT_EQ(store->text(QStringLiteral("kivo.accent")), QStringLiteral("25846a"));
  ASSERT_TRUE(store->setValue(QStringLiteral("kivo.shortcuts"), false));
  store->finishSaves();
  EXPECT_FALSE(store->writeError());
  const QByteArray& expected = c.written;
  EXPECT_EQ(contents(path), expected);
  // Read again, the file is the same, and so is the next save.
  const auto reopened = SettingsStore::openIn(folder.path(), QStringLiteral("preferences"));
  ASSERT_EQ(reopened->opened(), SettingsStore::Opened::Read);
  EXPECT_EQ(reopened->boolean(QStringLiteral("kivo.shortcuts")), false);
  ASSERT_TRUE(reopened->setValue(QStringLiteral("kivo.accent"), "25846a"));
  reopened->finishSaves();
  EXPECT_EQ(contents(path), expected);
  EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("*.bad-*")}, QDir::Files).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValuesAsWritten,
    testing::Values(
        WrittenCase{"NumbersBeyondADouble", R"("user.x":1e400,"user.y":-1E+400,"user.z":1e-400)",
                    savedWith(R"("user.x":1e400,"user.y":-1E+400,"user.z":1e-400)")},
        WrittenCase{"ExponentsAndFractions", R"("user.a":1E5,"user.b":0.10,"user.c":-0.0,"user.d":2e+02)",
                    savedWith(R"("user.a":1E5,"user.b":0.10,"user.c":-0.0,"user.d":2e+02)")},
        WrittenCase{"BigIntegers", R"("user.big":123456789012345678901234567890,"user.low":-98765432109876543210)",
                    savedWith(R"("user.big":123456789012345678901234567890,"user.low":-98765432109876543210)")},
        WrittenCase{"LoneSurrogateEscapes", R"("user.s":"\ud800","user.t":"a\udc00\ud800\u0041","\udfff":1)",
                    savedWith(R"("user.s":"\ud800","user.t":"a\udc00\ud800\u0041","\udfff":1)")},
        WrittenCase{"EscapesAndSpacesInsideAValue",
                    "\"user.e\":\"\\u00e9\\/\\t\" , \"user.l\" :\n [1, {\"a\" : null}]\t",
                    savedWith(R"("user.e":"\u00e9\/\t","user.l":[1, {"a" : null}])")},
        WrittenCase{"DeepWithinTheLimit", deepUnder("user.deep", SettingsStore::kDepthLimit - 1, "1e400"),
                    savedWith(deepUnder("user.deep", SettingsStore::kDepthLimit - 1, "1e400"))},
        // Known keys whose values are not of their kind stay unused and as
        // they are.
        WrittenCase{"KnownKeysOfNoUsableValue", R"("kivo.backdrop":1e400,"kivo.appearance":"\ud800")",
                    R"({"kivo.accent":"25846a","kivo.appearance":"\ud800","kivo.backdrop":1e400,"kivo.shortcuts":false})"},
        // Of equal names the last counts, as it always did.
        WrittenCase{"EqualNames", R"("user.x":1,"user.x":[2])", savedWith(R"("user.x":[2])")},
        // The byte order mark some editors write is read past, and the save
        // writes the file without it.
        WrittenCase{"AfterAByteOrderMark", R"("user.note":"\ufeff keep")", savedWith(R"("user.note":"\ufeff keep")"),
                    "\xEF\xBB\xBF"},
        WrittenCase{"AfterAByteOrderMarkAndSpace", R"("user.x":1e400)", savedWith(R"("user.x":1e400)"),
                    "\xEF\xBB\xBF \r\n"}),
    [](const testing::TestParamInfo<WrittenCase>& info) { return std::string(info.param.name); });

// The file of a newer version, a choice made in this one, and the quit.
TEST(CarriedKeysExample, AChoiceIsWrittenBesideEveryKeyItDoesNotKnow) {
  const TemporaryFolder folder(QStringLiteral("kivo-settings-example-"));
  const QString path = folder.filePath(QStringLiteral("preferences.json"));
  writeFile(path, R"({"kivo.accent":"2673ce","kivo.future":{"a":1},"user.note":"keep me"})");
  BrowserPreferences preferences(SettingsStore::openIn(folder.path(), QStringLiteral("preferences")));
  preferences.setAppearance(BrowserAppearance::Dark);
  ASSERT_TRUE(preferences.storage()->saveBeforeQuit(std::chrono::milliseconds(0),
                                                    std::chrono::steady_clock::now() + std::chrono::minutes(2)));
  EXPECT_EQ(contents(path),
            QByteArray(R"({"kivo.accent":"2673ce","kivo.appearance":"dark","kivo.future":{"a":1},"user.note":"keep me"})"));
}

// A change that would make the file too large with what it holds besides the
// settings is refused, and the file stays whole; one that fits exactly is
// saved.
TEST(CarriedKeysExample, CountTowardsTheFileLimit) {
  const TemporaryFolder folder(QStringLiteral("kivo-settings-limit-"));
  const QString path = folder.filePath(QStringLiteral("preferences.json"));
  const QByteArray added = R"(,"kivo.shortcuts":true)";
  const QByteArray frame = R"({"note":""})";
  const QByteArray full = R"({"note":")" + QByteArray(SettingsStore::kFileLimit - frame.size() - added.size(), 'a') + "\"}";
  writeFile(path, full);
  const auto store = SettingsStore::openIn(folder.path(), QStringLiteral("preferences"));
  EXPECT_EQ(store->opened(), SettingsStore::Opened::Read);
  EXPECT_FALSE(store->setValue(QStringLiteral("kivo.appearance"), "dark"));
  ASSERT_TRUE(store->writeError());
  EXPECT_EQ(store->writeError()->code, EFBIG);
  EXPECT_TRUE(store->setValue(QStringLiteral("kivo.shortcuts"), true));
  store->finishSaves();
  EXPECT_FALSE(store->writeError());
  EXPECT_EQ(contents(path).size(), SettingsStore::kFileLimit);
}

// Preferences kept in a dotfiles folder behind a symbolic link, as the
// history and downloads lists may be: the link stays, saves reach the file
// it leads to, and a damaged file there is kept aside as a private copy
// beside the link.
class LinkedPreferences : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(m_config));
    ASSERT_TRUE(QDir().mkpath(m_dotfiles));
    ASSERT_EQ(::symlink("../dotfiles/kivo.json", QFile::encodeName(m_link).constData()), 0);
  }
  void writeTarget(const QByteArray& bytes) const {
    writeFile(m_target, bytes);
    ASSERT_EQ(::chmod(QFile::encodeName(m_target).constData(), 0644), 0);
  }
  std::shared_ptr<SettingsStore> open() const { return SettingsStore::openIn(m_config, QStringLiteral("preferences")); }
  // The link is still the link it was.
  void expectTheLink() const {
    EXPECT_TRUE(S_ISLNK(statOf(m_link).st_mode));
    EXPECT_EQ(QFile::symLinkTarget(m_link), QFileInfo(m_target).absoluteFilePath());
    const struct stat target = statOf(m_target);
    EXPECT_TRUE(S_ISREG(target.st_mode));
    EXPECT_EQ(target.st_mode & 07777, 0644u);
  }
  QStringList copies() const {
    QStringList found;
    for (const QString& name : namesIn(m_config)) {
      if (name.startsWith(QStringLiteral("preferences.json.bad-"))) found << m_config + QLatin1Char('/') + name;
    }
    return found;
  }

  TemporaryFolder m_root{QStringLiteral("kivo-settings-linked-")};
  QString m_config = m_root.filePath(QStringLiteral("config/Kivo"));
  QString m_dotfiles = m_root.filePath(QStringLiteral("config/dotfiles"));
  QString m_link = m_config + QStringLiteral("/preferences.json");
  QString m_target = m_dotfiles + QStringLiteral("/kivo.json");
};

TEST_F(LinkedPreferences, SavesReachTheFileTheLinkLeadsTo) {
  writeTarget(R"({"kivo.backdrop":"forest","user.note":"keep me"})");
  const auto store = open();
  EXPECT_EQ(store->text(QStringLiteral("kivo.backdrop")), QStringLiteral("forest"));
  store->setValue(QStringLiteral("kivo.appearance"), "dark");
  store->finishSaves();
  EXPECT_FALSE(store->writeError());
  expectTheLink();
  EXPECT_EQ(contents(m_target), QByteArray(R"({"kivo.appearance":"dark","kivo.backdrop":"forest","user.note":"keep me"})"));
  EXPECT_EQ(namesIn(m_dotfiles), QStringList{QStringLiteral("kivo.json")});
}

// A damaged file behind the link, found on opening or by a save.
class DamagedBehindALink : public LinkedPreferences, public testing::WithParamInterface<bool> {};

TEST_P(DamagedBehindALink, IsCopiedAsideAndTheLinkStays) {
  const bool onOpening = GetParam();
  const QByteArray damaged = R"({"kivo.backdrop":"forest","kivo.acc)";
  writeTarget(onOpening ? damaged : QByteArray(R"({"kivo.backdrop":"forest"})"));
  const auto store = open();
  EXPECT_EQ(store->opened(), onOpening ? SettingsStore::Opened::KeptAside : SettingsStore::Opened::Read);
  if (!onOpening) writeTarget(damaged);
  BrowserPreferences preferences(store);
  preferences.setAppearance(BrowserAppearance::Dark);
  store->finishSaves();

  // The copy: a private regular file beside the link, holding what the
  // damaged file held.
  ASSERT_EQ(copies().size(), 1);
  const QString copy = copies().front();
  EXPECT_EQ(store->keptAside(), copy);
  const struct stat info = statOf(copy);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(contents(copy), damaged);
  ASSERT_TRUE(preferences.storageNotice());
  EXPECT_TRUE(preferences.storageNotice()->contains(copy));

  // The link stays and its file gets the settings: on opening the store
  // starts empty; on a save it writes what it holds.
  expectTheLink();
  EXPECT_EQ(contents(m_target), onOpening ? QByteArray(R"({"kivo.appearance":"dark"})")
                                          : QByteArray(R"({"kivo.appearance":"dark","kivo.backdrop":"forest"})"));
  // And it goes on getting them, with no second copy of the same damage.
  preferences.setShowShortcuts(false);
  store->finishSaves();
  expectTheLink();
  EXPECT_EQ(nlohmann::json::parse(contents(m_target).toStdString())["kivo.shortcuts"], false);
  EXPECT_EQ(copies().size(), 1);
  EXPECT_EQ(namesIn(m_dotfiles), QStringList{QStringLiteral("kivo.json")});
}

INSTANTIATE_TEST_SUITE_P(Found, DamagedBehindALink, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "OnOpening" : "ByASave"; });

// A file past the limit behind a link is neither copied nor replaced: it
// stays as it is, the settings change in memory, and the store says why.
TEST_F(LinkedPreferences, AFilePastTheLimitIsLeftAsItIs) {
  writeTarget("{}");
  const qint64 size = SettingsStore::kFileLimit * 64;
  ASSERT_EQ(::truncate(QFile::encodeName(m_target).constData(), size), 0);
  const auto store = open();
  EXPECT_EQ(store->opened(), SettingsStore::Opened::Unreadable);
  BrowserPreferences preferences(store);
  preferences.setAppearance(BrowserAppearance::Dark);
  store->finishSaves();
  EXPECT_EQ(preferences.appearance(), BrowserAppearance::Dark);
  EXPECT_TRUE(copies().isEmpty());
  expectTheLink();
  EXPECT_EQ(statOf(m_target).st_size, size);
  ASSERT_TRUE(store->unreadable());
  EXPECT_EQ(store->unreadable()->code, kFileOverLimit);
  // It is past the limit already, not one that a change would pass.
  ASSERT_TRUE(preferences.storageNotice());
  EXPECT_TRUE(preferences.storageNotice()->contains(QStringLiteral("dosya boyut sınırını aşıyor (")))
      << preferences.storageNotice()->toStdString();
  EXPECT_EQ(namesIn(m_dotfiles), QStringList{QStringLiteral("kivo.json")});
}

// What saves killed before their rename left goes at start: beside the link
// and beside the file it leads to, where such saves write; nothing else.
TEST_F(LinkedPreferences, LeftoverTemporariesGoBesideTheLinkAndItsFile) {
  writeTarget(R"({"kivo.backdrop":"forest"})");
  const QStringList leftovers = {m_dotfiles + QStringLiteral("/.kivo.json.9c0ffee.tmp"),
                                 m_config + QStringLiteral("/.preferences.json.7f.tmp")};
  const QStringList others = {m_dotfiles + QStringLiteral("/.kivo.json.9C.tmp"),  // never in capitals
                              m_dotfiles + QStringLiteral("/.other.json.9c.tmp"),
                              m_config + QStringLiteral("/.kivo.json.9c.tmp")};
  for (const QString& path : leftovers + others) writeNewFile(path, "{}");
  const auto store = open();
  store->removeLeftoverTemporaries();
  for (const QString& path : leftovers) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
  for (const QString& path : others) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
  expectTheLink();
}

// A store whose file lives behind a link in a folder that Kivo may not write
// (a dotfiles folder of another owner, an immutable one): a damaged file there
// cannot be started over, so every save or start finds it damaged again. Each
// store copies it aside once, and an earlier copy of other damage stays; a
// link to the kernel's own file is never copied at all. The history, the
// downloads and the settings go through the same keeping aside.
TEST(LinkedFilesOfEveryStore, ARepeatedDamagedFileIsCopiedOnceAndAnOlderCopyStays) {
  // One kind of store: its file's name, and what makes it find the file again
  // `times` times (starts, or saves of a setting), returning what it said it
  // kept aside each time.
  struct Store {
    const char* file;
    std::function<QStringList(const QString& path, int times)> run;
  };
  const Store stores[] = {
      {"history.json",
       [](const QString& path, int times) {
         QStringList said;
         for (int start = 0; start < times; ++start) said << HistoryStore(path).keptAside().value_or(QString());
         return said;
       }},
      {"downloads.json",
       [](const QString& path, int times) {
         QStringList said;
         for (int start = 0; start < times; ++start) {
           said << DownloadStore(std::make_shared<NetworkTransport>(), path).keptAside().value_or(QString());
         }
         return said;
       }},
      {"preferences.json",
       [](const QString& path, int times) {
         QStringList said;
         const auto store = SettingsStore::openIn(QFileInfo(path).absolutePath(), QStringLiteral("preferences"));
         said << store->keptAside().value_or(QString());
         BrowserPreferences preferences(store);
         for (int save = 1; save < times; ++save) {
           preferences.setAppearance(save % 2 ? BrowserAppearance::Dark : BrowserAppearance::Light);
           store->finishSaves();
           said << store->keptAside().value_or(QString());
         }
         return said;
       }},
  };
  struct Case {
    const char* name;
    bool kernelFile;  // the link leads to /proc/self/environ
  };
  const Case cases[] = {{"a damaged file that cannot be started over", false},
                        {"the kernel's file of the environment", true}};
  const QByteArray damaged = R"({"kivo.backdrop":"forest","kivo.acc)";
  const QByteArray earlier = R"({"kivo.appearance":"dark","kivo.backdrop":"sea")";
  for (const Store& kind : stores) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.file) + ", " + c.name);
      TemporaryFolder root(QStringLiteral("kivo-linked-stores-"));
      const QString profile = root.filePath(QStringLiteral("Kivo"));
      const QString dotfiles = root.filePath(QStringLiteral("dotfiles"));
      ASSERT_TRUE(QDir().mkpath(profile));
      ASSERT_TRUE(QDir().mkpath(dotfiles));
      const QString path = profile + QLatin1Char('/') + QString::fromLatin1(kind.file);
      const QString target = c.kernelFile ? QStringLiteral("/proc/self/environ") : dotfiles + QStringLiteral("/kivo");
      if (!c.kernelFile) writeFile(target, damaged);
      ASSERT_TRUE(QFile::link(target, path));
      const QString older = path + QStringLiteral(".bad-20250101T000000Z");
      writeFile(older, earlier);
      const UnwritableFolder unwritable(dotfiles);
      if (!unwritable.holds()) GTEST_SKIP() << "no folder can be made unwritable here";

      const QStringList said = kind.run(path, 3);

      const QStringList copies = ProfileFiles::keptAsideFiles(path);
      ASSERT_FALSE(copies.isEmpty());
      EXPECT_EQ(copies.front(), older);
      EXPECT_EQ(contents(older), earlier);
      if (c.kernelFile) {
        EXPECT_EQ(copies, QStringList{older});
        EXPECT_EQ(said, QStringList(3, QString()));
      } else {
        ASSERT_EQ(copies.size(), 2);
        EXPECT_EQ(contents(copies.last()), damaged);
        // Each time the store names the one copy: it is said once, never as
        // a new copy.
        EXPECT_EQ(said, QStringList(3, copies.last()));
        EXPECT_EQ(contents(target), damaged);
      }
      EXPECT_TRUE(QFileInfo(path).isSymLink());
    }
  }
}

}  // namespace
