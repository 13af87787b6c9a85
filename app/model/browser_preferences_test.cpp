/*
 * Tests BrowserPreferences over a SettingsStore: defaults from an empty store, values carried
 * across objects and a reopened file, reset, and tolerant reading of stored values that are
 * foreign or of the wrong type. It also checks accent colour parsing, change signals, a preview
 * appearance that is never stored, and the saveFailed signal with the origin of the change that
 * began a run of failures. Other tests check notices about failed saves, which name a home folder
 * in non-UTF-8 bytes by its readable path. The last test checks the names SettingsStore refuses.
 */
#include "model/browser_preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUuid>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <vector>

#include "platform/file_failure_text.h"
#include "platform/temporary_folder.h"
#include "platform/user_folders.h"
#include "profile/profile_files.h"

namespace {

// A store of its own for every test, removed afterwards.
class PreferencesTest : public testing::Test {
protected:
  void SetUp() override {
    // A random suffix gives each test a store file of its own, so tests and leftovers from earlier
    // runs never share values.
    m_name = QStringLiteral("kivo-test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_store = SettingsStore::open(m_name);
    ASSERT_NE(m_store, nullptr);
  }
  // Deletes the store's file so later tests start from an empty store.
  void TearDown() override { m_store->removeAll(); }

  QString m_name;
  std::shared_ptr<SettingsStore> m_store;
};

TEST_F(PreferencesTest, EmptyStoreGivesDefaultsAndStaysEmpty) {
  const BrowserPreferences preferences(m_store);
  EXPECT_EQ(preferences.appearance(), BrowserAppearance::System);
  EXPECT_EQ(preferences.accentHex(), QStringLiteral("6658d3"));
  EXPECT_EQ(preferences.backdrop(), Backdrop::Mist);
  EXPECT_TRUE(preferences.showShortcuts());
  // Reading defaults creates no file: only an assignment writes.
  EXPECT_FALSE(QFile::exists(m_store->file()));
}

TEST_F(PreferencesTest, ValuesSurviveANewObjectAndAFreshStore) {
  BrowserPreferences first(m_store);
  first.setAppearance(BrowserAppearance::Dark);
  first.setAccentHex(QStringLiteral("25846a"));
  first.setBackdrop(Backdrop::Forest);
  first.setShowShortcuts(false);
  // A second object on the same store sees the first one's values at once, without waiting for a
  // save to finish.
  const BrowserPreferences second(m_store);
  EXPECT_EQ(second.appearance(), BrowserAppearance::Dark);
  EXPECT_EQ(second.accentHex(), QStringLiteral("25846a"));
  EXPECT_EQ(second.backdrop(), Backdrop::Forest);
  EXPECT_FALSE(second.showShortcuts());
  // The file keeps the types: a reopened store reads the same values.
  m_store->finishSaves();
  // The file's base name is the store name, so this opens a second store over the same file.
  const auto reopened = SettingsStore::open(QFileInfo(m_store->file()).completeBaseName());
  // The shortcuts flag comes back as a JSON boolean, not as text.
  EXPECT_EQ(reopened->boolean(QStringLiteral("kivo.shortcuts")), false);
  EXPECT_EQ(BrowserPreferences(reopened).appearance(), BrowserAppearance::Dark);
  // Reset on one object restores defaults that every later reader of the store sees.
  first.reset();
  const BrowserPreferences third(m_store);
  EXPECT_EQ(third.appearance(), BrowserAppearance::System);
  EXPECT_EQ(third.accentHex(), QStringLiteral("6658d3"));
  EXPECT_EQ(third.backdrop(), Backdrop::Mist);
  EXPECT_TRUE(third.showShortcuts());
}

// One raw store file, and the values that preferences read from it should give: the appearance and
// backdrop as raw names, then the accent text and the shortcuts flag.
struct StoredCase {
  QByteArray file;
  const char* appearance;
  const char* accent;
  const char* backdrop;
  bool shortcuts;
};

class StoredValues : public PreferencesTest, public testing::WithParamInterface<StoredCase> {};

TEST_P(StoredValues, ForeignValuesReadAsDefaults) {
  const StoredCase& c = GetParam();
  // The store's folder may not exist yet, since an empty store writes nothing.
  QDir().mkpath(QFileInfo(m_store->file()).absolutePath());
  QFile file(m_store->file());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(c.file), c.file.size());
  file.close();
  // A store opened after the write reads this file rather than m_store's state.
  const BrowserPreferences preferences(SettingsStore::open(m_name));
  EXPECT_EQ(BrowserAppearances::rawValue(preferences.appearance()), QString::fromUtf8(c.appearance));
  EXPECT_EQ(preferences.accentHex(), QString::fromUtf8(c.accent));
  EXPECT_EQ(Backdrops::rawValue(preferences.backdrop()), QString::fromUtf8(c.backdrop));
  EXPECT_EQ(preferences.showShortcuts(), c.shortcuts);
  // Reading never rewrites the store.
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The file bytes are compared whole, so any rewrite on read would fail here.
  EXPECT_EQ(file.readAll(), c.file);
}

// Names match exactly, so "Dark", "Forest" and " dawn" fall back. An accent is kept as six
// characters, and a JSON number is read as its digits. "#6658d3", five digits, "g" and "-00001"
// fall back, while "+abcde" and "-00000" are kept. Text or a number where a boolean belongs gives
// the default.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredValues,
    testing::Values(StoredCase{R"({"kivo.accent":"#6658d3"})", "system", "6658d3", "mist", true},
                    StoredCase{R"({"kivo.accent":"12345"})", "system", "6658d3", "mist", true},
                    StoredCase{R"({"kivo.accent":"12345g"})", "system", "6658d3", "mist", true},
                    StoredCase{R"({"kivo.accent":"ABCDEF"})", "system", "ABCDEF", "mist", true},
                    StoredCase{R"({"kivo.accent":"+abcde"})", "system", "+abcde", "mist", true},
                    StoredCase{R"({"kivo.accent":"-00000"})", "system", "-00000", "mist", true},
                    StoredCase{R"({"kivo.accent":"-00001"})", "system", "6658d3", "mist", true},
                    StoredCase{R"({"kivo.accent":123456})", "system", "123456", "mist", true},
                    StoredCase{R"({"kivo.appearance":"Dark"})", "system", "6658d3", "mist", true},
                    StoredCase{R"({"kivo.appearance":""})", "system", "6658d3", "mist", true},
                    StoredCase{R"({"kivo.appearance":"light"})", "light", "6658d3", "mist", true},
                    StoredCase{R"({"kivo.appearance":1})", "system", "6658d3", "mist", true},
                    StoredCase{R"({"kivo.backdrop":"Forest"})", "system", "6658d3", "mist", true},
                    StoredCase{R"({"kivo.backdrop":" dawn"})", "system", "6658d3", "mist", true},
                    StoredCase{R"({"kivo.backdrop":"plain"})", "system", "6658d3", "plain", true},
                    StoredCase{R"({"kivo.shortcuts":"false"})", "system", "6658d3", "mist", true},
                    StoredCase{R"({"kivo.shortcuts":0})", "system", "6658d3", "mist", true},
                    StoredCase{R"({"kivo.shortcuts":false})", "system", "6658d3", "mist", false},
                    // A value of the wrong type costs only itself.
                    StoredCase{R"({"kivo.shortcuts":"no","kivo.appearance":"dark","kivo.accent":["25846a"],)"
                               R"("kivo.backdrop":"dawn","theme":{"x":[1]}})",
                               "dark", "6658d3", "dawn", true}));

// `rgb` is the expected colour without its alpha byte.
struct ColorCase {
  const char* text;
  quint32 rgb;
};

class AccentColor : public testing::TestWithParam<ColorCase> {};

TEST_P(AccentColor, ParsesHexadecimalOrFallsBack) {
  // color() is static and needs no store.
  const QColor color = BrowserPreferences::color(QString::fromUtf8(GetParam().text));
  // Masking off the alpha byte compares only red, green and blue.
  EXPECT_EQ(color.rgb() & 0xFFFFFF, GetParam().rgb) << GetParam().text;
  EXPECT_EQ(color.alpha(), 255);
}

INSTANTIATE_TEST_SUITE_P(Table, AccentColor,
                         testing::Values(ColorCase{"25846a", 0x25846A}, ColorCase{"", 0x6658D3},
                                         ColorCase{"12x456", 0x6658D3}, ColorCase{"ff6658d3", 0x6658D3},
                                         ColorCase{"1ff6658d3", 0x6658D3}, ColorCase{"fff", 0x000FFF},
                                         ColorCase{"+", 0x6658D3}, ColorCase{"0x1234", 0x6658D3},
                                         ColorCase{"-0", 0x000000}));

// Assigning the value a key already holds, here each default, still emits one signal and writes
// the key.
TEST_F(PreferencesTest, EveryAssignmentWritesAndNotifies) {
  BrowserPreferences preferences(m_store);
  QSignalSpy appearance(&preferences, &BrowserPreferences::appearanceChanged);
  QSignalSpy accent(&preferences, &BrowserPreferences::accentHexChanged);
  preferences.setAppearance(BrowserAppearance::System);
  preferences.setAccentHex(QStringLiteral("6658d3"));
  EXPECT_EQ(appearance.count(), 1);
  EXPECT_EQ(accent.count(), 1);
  // Writing a default stores it as text, so the store is no longer empty.
  EXPECT_EQ(m_store->text(QStringLiteral("kivo.appearance")), QStringLiteral("system"));
  EXPECT_EQ(m_store->text(QStringLiteral("kivo.accent")), QStringLiteral("6658d3"));
}

// A preview overrides the scheme of its own object only.
TEST_F(PreferencesTest, PreviewChangesTheSchemeButIsNeverStored) {
  BrowserPreferences preferences(m_store);
  preferences.setAppearance(BrowserAppearance::Light);
  preferences.setPreviewAppearance(BrowserAppearance::Dark);
  EXPECT_EQ(preferences.scheme(), ColorScheme::Dark);
  EXPECT_EQ(m_store->text(QStringLiteral("kivo.appearance")), QStringLiteral("light"));
  const BrowserPreferences fresh(m_store);
  // The preview lives in the object and is never read back from the store.
  EXPECT_FALSE(fresh.previewAppearance().has_value());
  EXPECT_EQ(fresh.scheme(), ColorScheme::Light);
  preferences.reset();
  // Reset clears stored values but leaves the preview as it was.
  EXPECT_EQ(preferences.previewAppearance(), BrowserAppearance::Dark);
}

// A save that starts failing is told once, when its outcome is back, with
// the origin of the change that started the run of failures.
TEST_F(PreferencesTest, AFailedSaveIsToldOnceWithTheOriginOfItsChange) {
  BrowserPreferences preferences(m_store);
  QSignalSpy failed(&preferences, &BrowserPreferences::saveFailed);
  QObject page;
  // Every save through this writer fails as a full disk would.
  const auto failing = [](const QByteArray&, const QString& path) {
    throw SystemError(ENOSPC, "write " + path.toStdString());
  };
  m_store->setWriter(failing);
  {
    // A change made while the ChangeOrigin lives is credited to `page`.
    const BrowserPreferences::ChangeOrigin origin(preferences, &page);
    preferences.setAppearance(BrowserAppearance::Dark);
  }
  // The failure is only known once the save's outcome is back, so the signal waits for this.
  m_store->finishSaves();
  ASSERT_EQ(failed.count(), 1);
  // The signal's text is the same notice storageNotice() gives afterwards.
  EXPECT_EQ(failed.at(0).at(0).toString(), preferences.storageNotice());
  EXPECT_EQ(failed.at(0).at(1).value<QObject*>(), &page);
  // The next failures of the same run are not told again.
  preferences.setBackdrop(Backdrop::Dawn);
  m_store->finishSaves();
  EXPECT_EQ(failed.count(), 1);
  // After a save that works, a new run is told, here with no origin.
  m_store->setWriter(ProfileFiles::write);
  preferences.setShowShortcuts(false);
  m_store->finishSaves();
  // A save that works clears the notice.
  EXPECT_FALSE(preferences.storageNotice());
  m_store->setWriter(failing);
  // Made with no ChangeOrigin alive, so the new run's signal carries a null origin.
  preferences.setAccentHex(QStringLiteral("25846a"));
  m_store->finishSaves();
  ASSERT_EQ(failed.count(), 2);
  EXPECT_EQ(failed.at(1).at(1).value<QObject*>(), nullptr);
}

// Settings kept under a home folder named in bytes that are not UTF-8 are
// reached through "/proc/self/fd/N/...", which means another file in every
// other process: each notice names them by the home's own path instead.
TEST(SettingsNotices, NameTheFilesOfAHomeInOtherBytesAsTheUserKnowsThem) {
  // `before` prepares the settings file, `arrange` breaks the store, and `saves` says whether a
  // change is made.
  struct Case {
    const char* name;
    std::function<void(const QString& file)> before;  // before the store opens
    std::function<void(SettingsStore&)> arrange;       // before a change is saved
    bool saves;                                        // a change is asked for
  };
  // The store fails by a thrown write, a lock another holder keeps, an unparsable file read at
  // opening, or a folder in the file's place.
  const Case cases[] = {
      {"write fails", {},
       [](SettingsStore& store) {
         store.setWriter([](const QByteArray&, const QString& path) {
           throw SystemError(ENOSPC, "write " + path.toStdString());
         });
       },
       true},
      {"lock held", {}, [](SettingsStore& store) { store.setLockCall([](int) { return EWOULDBLOCK; }); }, true},
      {"damaged", [](const QString& file) { ProfileFiles::write("{", file); }, {}, false},
      {"unreadable", [](const QString& file) { ASSERT_TRUE(QDir().mkpath(file)); }, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh root, so files from one case never reach the next.
    const TemporaryFolder root(QStringLiteral("kivo-bytes-"));
    // The 0xFF byte makes the home folder's name invalid UTF-8.
    const QByteArray home = QFile::encodeName(root.path()) + "/h\xff" "ome";
    ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
    const QString folder = UserFolders::qtPath(home + "/.config/Kivo");
    // Such a path is reached through an open descriptor, which only this process can resolve.
    ASSERT_TRUE(folder.startsWith(QStringLiteral("/proc/self/fd/")));
    ASSERT_TRUE(QDir().mkpath(folder));
    if (c.before) c.before(folder + QStringLiteral("/preferences.json"));
    const std::shared_ptr<SettingsStore> store = SettingsStore::openIn(folder, QStringLiteral("preferences"));
    ASSERT_NE(store, nullptr);
    BrowserPreferences preferences(store);
    if (c.arrange) c.arrange(*store);
    if (c.saves) {
      preferences.setAppearance(BrowserAppearance::Dark);
      store->finishSaves();
    }
    // The readable form of the path has U+FFFD in place of the invalid byte.
    const QString shown = root.path() + QStringLiteral("/h\uFFFDome/.config/Kivo/preferences.json");
    std::vector<QString> notices;
    if (const std::optional<QString> notice = preferences.storageNotice()) notices.push_back(*notice);
    if (const std::optional<QString> notice = preferences.unsavedNotice()) notices.push_back(*notice);
    // With a change asked for there is a storage notice and an unsaved notice; the damaged file
    // without a change gives one notice.
    EXPECT_EQ(notices.size(), c.saves ? 2u : 1u);
    for (const QString& notice : notices) {
      EXPECT_TRUE(notice.contains(shown)) << notice.toStdString();
      EXPECT_FALSE(notice.contains(QStringLiteral("/proc/"))) << notice.toStdString();
    }
  }
}

// Empty names, parent steps, leading dots and slashes are refused; dots, dashes and underscores
// inside a name are allowed.
TEST(SettingsStore, RefusesNamesThatCouldLeaveTheFolder) {
  EXPECT_EQ(SettingsStore::open(QString()), nullptr);
  EXPECT_EQ(SettingsStore::open(QStringLiteral("../x")), nullptr);
  EXPECT_EQ(SettingsStore::open(QStringLiteral(".hidden")), nullptr);
  EXPECT_EQ(SettingsStore::open(QStringLiteral("a/b")), nullptr);
  EXPECT_NE(SettingsStore::open(QStringLiteral("com.kivo.browser.tests.X-1_2")), nullptr);
}

}  // namespace
