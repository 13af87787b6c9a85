/*
 * Tests HistoryClearing against a real BrowsingProfile whose folder holds a history.json seeded
 * with one visit an hour old and one three days old. A whole-history question is looked for right
 * after ask, while a question for a period is awaited through shownQuestion, because the copies it
 * names are read on a worker. The cases cover confirming, cancelling, having no window, and a
 * second profile on the same folder that does not own the files and takes them over once the owner
 * is reset. They also cover a history file replaced by a named pipe, copies kept aside with varied
 * contents, and a worker read held back by a gate. A table test checks the three text functions
 * directly.
 */
#include "pages/history_clearing.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "kit/kit_test_support.h"
#include "kit/kivo_action_button.h"
#include "kit/kivo_dialog.h"
#include "kit/kivo_panel.h"
#include "model/browser_model.h"
#include "pages/pages_test_support.h"
#include "platform/event_wait.h"
#include "platform/regular_file.h"
#include "profile/browsing_profile.h"
#include "profile/profile_files.h"
#include "profile/profile_test_support.h"
#include "profile/profile_values.h"

namespace {

using PagesTest::FakeWindow;

// Each test gets its own temporary folder, a profile that owns it, and a model over that profile.
class ClearHistoryTest : public testing::Test {
protected:
  void SetUp() override {
    preferences = PagesTest::preferences(QStringLiteral("pages-clear-history-test"));
    window = KitTest::window();
    ASSERT_TRUE(folder.isValid());
    double now = ProfileValues::now();
    // The visit at now − 3600 lies within a 24-hour period and the one at now − 3 × 86400 lies
    // outside it, which APeriodRemovesOnlyItsVisits relies on.
    QList<HistoryEntry> entries = {
        {QUuid::createUuid(), QStringLiteral("https://recent.example/"), QStringLiteral("Yeni"), now - 3600},
        {QUuid::createUuid(), QStringLiteral("https://old.example/"), QStringLiteral("Eski"), now - 3 * 86400},
    };
    // The file is written before the profile is built, so the profile starts from these two
    // visits, as the size check below confirms.
    QFile file(folder.path() + QStringLiteral("/history.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(HistoryStore::encode(entries));
    file.close();
    profile = std::make_shared<BrowsingProfile>(false, folder.path());
    ProfileTestSupport::finishReading(*profile);
    model = std::make_unique<BrowserModel>(preferences, nullptr, std::nullopt, profile);
    ASSERT_EQ(profile->history().entries().size(), 2);
  }

  // The named preference storage is emptied so that nothing carries over into the next test.
  void TearDown() override { preferences->storage()->removeAll(); }

  // qobject_cast gives null if the sheet's content is not a KivoDialogCard.
  static KivoDialogCard* card(KivoPanel* panel) { return qobject_cast<KivoDialogCard*>(panel->content()); }
  // The question of a period shows once the copies it names are read.
  QPointer<KivoPanel> shownQuestion() {
    (void)runEventsUntil([&] { return KivoPanel::attachedSheet(window.get()) != nullptr; }, std::chrono::minutes(2));
    // The wait's result is discarded: a sheet that never appears comes back as a null pointer,
    // which each caller asserts on.
    return KivoPanel::attachedSheet(window.get());
  }

  std::shared_ptr<BrowserPreferences> preferences;
  std::unique_ptr<QWidget> window;
  // Declared before profile and model, so the folder is removed only after both are destroyed.
  QTemporaryDir folder;
  std::shared_ptr<BrowsingProfile> profile;
  // Declared last, so the model is destroyed before the profile it uses.
  std::unique_ptr<BrowserModel> model;
};

TEST_F(ClearHistoryTest, DefaultsAskAboutTheWholeHistoryAndClearItOnConfirmation) {
  FakeWindow fake(window.get());
  model->setBrowserWindow(&fake);
  // With the defaults the question is shown synchronously, so the sheet is checked with no event
  // wait.
  HistoryClearing::ask(*model);
  QPointer<KivoPanel> panel = KivoPanel::attachedSheet(window.get());
  ASSERT_TRUE(panel);
  KivoDialogCard* shown = card(panel);
  EXPECT_EQ(shown->title(), QStringLiteral("Geçmiş silinsin mi?"));
  EXPECT_EQ(shown->message(),
            QStringLiteral("Tüm zamanlar dönemindeki ziyaret kayıtları ve bunlardan oluşan başlangıç kısayolları "
                           "kaldırılacak. Bu işlem geri alınamaz."));
  EXPECT_EQ(shown->detail(), QStringLiteral("Geri/ileri ve kapatılan sekme listeleri de temizlenir. Açık sayfalar "
                                            "kapanmaz; indirilen dosyalar silinmez."));
  EXPECT_EQ(shown->confirmButton()->text(), QStringLiteral("Geçmişi sil"));
  EXPECT_EQ(shown->cancelButton()->text(), QStringLiteral("Vazgeç"));
  QTest::mouseClick(shown->confirmButton(), Qt::LeftButton);
  EXPECT_TRUE(profile->history().entries().isEmpty());
  // The model drops the window before the FakeWindow on the stack is destroyed; the other tests
  // end the same way.
  model->setBrowserWindow(nullptr);
}

TEST_F(ClearHistoryTest, APeriodRemovesOnlyItsVisits) {
  FakeWindow fake(window.get());
  model->setBrowserWindow(&fake);
  // A 24-hour cutoff falls three days before the old visit's age allows, so only the hour-old
  // visit is inside the period.
  HistoryClearing::ask(*model, 24, QStringLiteral("Son 24 saat"));
  QPointer<KivoPanel> panel = shownQuestion();
  ASSERT_TRUE(panel);
  // The fixture folder holds no kept copies and the profile owns its file, so the detail is the
  // period sentence alone.
  EXPECT_EQ(card(panel)->detail(), QStringLiteral("Diğer dönemlerdeki ziyaretler ve açık sayfalar korunur."));
  EXPECT_TRUE(card(panel)->message().startsWith(QStringLiteral("Son 24 saat dönemindeki")));
  QTest::mouseClick(card(panel)->confirmButton(), Qt::LeftButton);
  ASSERT_EQ(profile->history().entries().size(), 1);
  EXPECT_EQ(profile->history().entries().front().address, QStringLiteral("https://old.example/"));
  model->setBrowserWindow(nullptr);
}

TEST_F(ClearHistoryTest, CancellingOrHavingNoWindowDeletesNothing) {
  // With no browser window set, no sheet attaches to the window and nothing is cleared.
  HistoryClearing::ask(*model);
  EXPECT_EQ(KivoPanel::attachedSheet(window.get()), nullptr);
  FakeWindow fake(window.get());
  model->setBrowserWindow(&fake);
  HistoryClearing::ask(*model);
  QPointer<KivoPanel> panel = KivoPanel::attachedSheet(window.get());
  ASSERT_TRUE(panel);
  // Escape goes to the focused widget if there is one, otherwise to the panel itself. It cancels,
  // and both seeded visits stay.
  QTest::keyClick(panel->focusWidget() ? panel->focusWidget() : panel.data(), Qt::Key_Escape);
  EXPECT_EQ(profile->history().entries().size(), 2);
  model->setBrowserWindow(nullptr);
}

// The question says plainly what a clear cannot reach of the saved history,
// and its button says what it will do.
TEST(HistoryClearingTest, TheTextsSayWhatAClearReaches) {
  using Reach = HistoryStore::ClearReach;
  const QString all = QStringLiteral("Geri/ileri ve kapatılan sekme listeleri de temizlenir. Açık sayfalar kapanmaz; "
                                     "indirilen dosyalar silinmez.");
  const QString others = QStringLiteral("Diğer dönemlerdeki ziyaretler ve açık sayfalar korunur.");
  const QString removed = QStringLiteral("Son saat dönemindeki ziyaret kayıtları ve bunlardan oluşan başlangıç "
                                         "kısayolları ");
  // Each row gives a reach, the hours, a readOnlyReason and the three expected texts. atTakeOver
  // defaults to false, so only the first row sets it.
  struct Case {
    const char* name;
    Reach reach;
    int hours;
    QString readOnlyReason;
    QString message;
    QString detail;
    QString button;
    bool atTakeOver = false;
  };
  // The lockable-folder row passes its own reason with hours 0, so that reason and the
  // whole-history sentence appear. The other OtherProcess rows pass an empty reason and get the
  // held-elsewhere default.
  const Case cases[] = {
      {"another process's, until it lets the profile go", Reach::OtherProcess, 1, {},
       removed + QStringLiteral("bu pencerelerden hemen, geçmiş dosyasından ise diğer süreç profili bıraktığında "
                                "kaldırılacak."),
       QStringLiteral("Kayıtlı geçmiş şimdilik buradan silinemez: profil başka bir Kivo sürecinde açık. Diğer süreç "
                      "profili bıraktığında bu dönemin şimdiye kadarki ziyaretleri geçmiş dosyasından ve kenara alınan "
                      "kopyalarından da silinir; bu Kivo ondan önce kapanırsa ziyaretler dosyada kalır ve Kivo yeniden "
                      "açıldığında geri gelir. ") +
           others,
       QStringLiteral("Geçmişi sil"), true},
      {"saved file", Reach::SavedFile, 1, {}, removed + QStringLiteral("kaldırılacak. Bu işlem geri alınamaz."), others,
       QStringLiteral("Geçmişi sil")},
      {"memory only", Reach::MemoryOnly, 0, {}, removed + QStringLiteral("kaldırılacak. Bu işlem geri alınamaz."), all,
       QStringLiteral("Geçmişi sil")},
      {"another process's", Reach::OtherProcess, 1, {},
       removed + QStringLiteral("yalnızca bu pencerelerden kaldırılacak."),
       QStringLiteral("Kayıtlı geçmiş buradan silinemez: profil başka bir Kivo sürecinde açık. Ziyaretler geçmiş "
                      "dosyasında kalır ve Kivo yeniden açıldığında geri gelir. ") + others,
       QStringLiteral("Yalnızca bu pencerelerden sil")},
      {"a folder that cannot be locked", Reach::OtherProcess, 0,
       QStringLiteral("profil klasörü kilitlenemedi, kilit yok"),
       removed + QStringLiteral("yalnızca bu pencerelerden kaldırılacak."),
       QStringLiteral("Kayıtlı geçmiş buradan silinemez: profil klasörü kilitlenemedi, kilit yok. Ziyaretler geçmiş "
                      "dosyasında kalır ve Kivo yeniden açıldığında geri gelir. ") + all,
       QStringLiteral("Yalnızca bu pencerelerden sil")},
      {"unreadable file", Reach::UnreadableFile, 1, {},
       removed + QStringLiteral("bu pencerelerden kaldırılacak. Bu işlem geri alınamaz."),
       QStringLiteral("Geçmiş dosyası okunamadığı için olduğu gibi bırakılır; içindeki ziyaretler silinmez. ") + others,
       QStringLiteral("Dosyaya dokunmadan sil")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HistoryClearing::message(QStringLiteral("Son saat"), c.reach, c.atTakeOver), c.message);
    // No copies are passed here, so no copy sentences appear; those sentences are checked by the
    // fixture tests that write real copies.
    EXPECT_EQ(HistoryClearing::detail(c.hours, c.reach, c.readOnlyReason, {}, c.atTakeOver), c.detail);
    EXPECT_EQ(HistoryClearing::confirmLabel(c.reach, c.atTakeOver), c.button);
  }
}

// A second Kivo on the same profile saves no history while the first owns
// it: its clear empties its own windows at once, and the file once the
// first lets the profile go. The question says so before.
TEST_F(ClearHistoryTest, ASecondKivoClearsTheFileOnceTheOwnerLetsTheProfileGo) {
  // The fixture's profile already owns the folder, so this second profile does not, as asserted,
  // yet it still reads the same two visits.
  const auto second = std::make_shared<BrowsingProfile>(false, folder.path());
  ProfileTestSupport::finishReading(*second);
  ASSERT_FALSE(second->ownsFiles());
  auto secondModel = std::make_unique<BrowserModel>(preferences, nullptr, std::nullopt, second);
  ASSERT_EQ(second->history().entries().size(), 2);
  QFile file(folder.path() + QStringLiteral("/history.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The file's bytes are kept so the test can prove the clear leaves the file unchanged while the
  // owner holds it.
  const QByteArray saved = file.readAll();
  file.close();
  FakeWindow fake(window.get());
  secondModel->setBrowserWindow(&fake);
  // The second profile waits on a takeover, so the question uses the pending-takeover wording
  // while keeping the default button label.
  HistoryClearing::ask(*secondModel);
  QPointer<KivoPanel> panel = KivoPanel::attachedSheet(window.get());
  ASSERT_TRUE(panel);
  EXPECT_EQ(card(panel)->message(),
            QStringLiteral("Tüm zamanlar dönemindeki ziyaret kayıtları ve bunlardan oluşan başlangıç kısayolları bu "
                           "pencerelerden hemen, geçmiş dosyasından ise diğer süreç profili bıraktığında kaldırılacak."));
  EXPECT_TRUE(card(panel)->detail().value_or(QString()).startsWith(
      QStringLiteral("Kayıtlı geçmiş şimdilik buradan silinemez: profil başka bir Kivo sürecinde açık. Diğer süreç "
                     "profili bıraktığında")));
  EXPECT_EQ(card(panel)->confirmButton()->text(), QStringLiteral("Geçmişi sil"));
  QTest::mouseClick(card(panel)->confirmButton(), Qt::LeftButton);
  // The flush makes any pending write happen before the file is compared. The owner's two visits
  // and the file's bytes must both be unchanged.
  second->history().flush();
  EXPECT_TRUE(second->history().entries().isEmpty());
  EXPECT_EQ(profile->history().entries().size(), 2);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), saved);
  file.close();
  secondModel->setBrowserWindow(nullptr);

  // The owner goes: the second takes the profile over, and the file loses
  // what the clear removed.
  model.reset();
  // Resetting the model and then the owning profile releases the folder. The second profile takes
  // it over, and the clear it recorded then reaches the file.
  profile.reset();
  ASSERT_TRUE(runEventsUntil([&] { return second->ownsFiles(); }, std::chrono::minutes(2)));
  second->history().flush();
  EXPECT_TRUE(second->history().entries().isEmpty());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The clear of the whole history leaves the file holding an empty list.
  EXPECT_EQ(file.readAll(), QByteArray("[]"));
}

// A second Kivo's question before a clear of a period names, as the owner's
// does, the copy kept aside that its clear will leave; once the owner lets
// the profile go, the copies whose visits all lie within the period go.
TEST_F(ClearHistoryTest, ASecondKivosQuestionNamesTheCopiesItsClearLeaves) {
  // Both copies hold one visit each: older's is two hours old and lies outside a one-hour period,
  // while recent's is twenty minutes old and lies inside it.
  const double now = ProfileValues::now();
  const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  const QString older = folder.path() + QStringLiteral("/history.json.bad-") + stamp;
  // The copy names share the history.json.bad-<stamp> pattern, and the second one takes a -2
  // suffix.
  const QString recent = older + QStringLiteral("-2");
  ProfileFiles::write(HistoryStore::encode({PagesTest::visit(QStringLiteral("https://gizli.example/"), now - 7200)}),
                      older);
  ProfileFiles::write(HistoryStore::encode({PagesTest::visit(QStringLiteral("https://gizli.example/"), now - 1200)}),
                      recent);
  const auto second = std::make_shared<BrowsingProfile>(false, folder.path());
  ProfileTestSupport::finishReading(*second);
  ASSERT_FALSE(second->ownsFiles());
  auto secondModel = std::make_unique<BrowserModel>(preferences, nullptr, std::nullopt, second);
  FakeWindow fake(window.get());
  secondModel->setBrowserWindow(&fake);
  HistoryClearing::ask(*secondModel, 1, QStringLiteral("Son saat"));
  QPointer<KivoPanel> panel = shownQuestion();
  ASSERT_TRUE(panel);
  const QString detail = card(panel)->detail().value_or(QString());
  // Even without owning the files, the question names the older copy as left, in the same words
  // the owner's question would use.
  EXPECT_TRUE(detail.contains(QStringLiteral("geçmiş dosyasından ve kenara alınan kopyalarından da silinir")));
  EXPECT_TRUE(detail.endsWith(QStringLiteral("Diğer dönemlerdeki ziyaretler ve açık sayfalar korunur. Kenara alınan ") +
                              QFileInfo(older).fileName() +
                              QStringLiteral(" dosyası bu dönemden önceki ziyaretleri içerdiği için silinmez, onu "
                                             "yalnızca “Tüm zamanlar” siler.")))
      << detail.toStdString();
  QTest::mouseClick(card(panel)->confirmButton(), Qt::LeftButton);
  second->history().flush();
  // Right after confirmation the recent copy is still there, because the second profile does not
  // own the folder yet.
  EXPECT_TRUE(QFileInfo::exists(recent));
  secondModel->setBrowserWindow(nullptr);

  model.reset();
  profile.reset();
  ASSERT_TRUE(runEventsUntil([&] { return second->ownsFiles(); }, std::chrono::minutes(2)));
  second->history().flush();
  EXPECT_TRUE(QFileInfo::exists(older));
  // After the takeover, only the copy whose visits all lie within the hour is gone.
  EXPECT_FALSE(QFileInfo::exists(recent));
}

// An owner whose history file cannot be read says it leaves the file as it
// is, and still removes the copies beside it whose visits all lie in the
// cleared period; the question names the one it leaves.
TEST_F(ClearHistoryTest, AnUnreadableHistoryIsLeftAsItIsAndThePeriodsCopiesGo) {
  QTemporaryDir unreadable;
  ASSERT_TRUE(unreadable.isValid());
  const QString path = unreadable.path() + QStringLiteral("/history.json");
  // A named pipe stands where history.json should be, so the file exists but is not a regular
  // file. The profile still owns the folder, yet the texts show the UnreadableFile reach.
  ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  // Both made today: only what they hold tells them apart.
  const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  const QString older = path + QStringLiteral(".bad-") + stamp;
  const QString recent = path + QStringLiteral(".bad-") + stamp + QStringLiteral("-2");
  const double now = ProfileValues::now();
  const auto owned = std::make_shared<BrowsingProfile>(false, unreadable.path());
  ProfileTestSupport::finishReading(*owned);
  ASSERT_TRUE(owned->ownsFiles());
  auto ownedModel = std::make_unique<BrowserModel>(preferences, nullptr, std::nullopt, owned);
  HistoryStore& history = owned->history();
  // A recorded visit gives the windows something to clear, and the history is expected to be empty
  // afterwards.
  history.record(QStringLiteral("https://a.example/"), QStringLiteral("A"), history.revision());
  ProfileFiles::write(HistoryStore::encode({PagesTest::visit(QStringLiteral("https://gizli.example/"), now - 7200)}),
                      older);
  ProfileFiles::write(HistoryStore::encode({PagesTest::visit(QStringLiteral("https://gizli.example/"), now - 600)}),
                      recent);
  // A leftover temporary file beside the history is expected to be removed by the clear.
  ProfileFiles::write("[{\"address\":\"https://gizli.example/\"}]",
                      unreadable.path() + QStringLiteral("/.history.json.5eed.tmp"));
  FakeWindow fake(window.get());
  ownedModel->setBrowserWindow(&fake);
  HistoryClearing::ask(*ownedModel, 1, QStringLiteral("Son saat"));
  QPointer<KivoPanel> panel = shownQuestion();
  ASSERT_TRUE(panel);
  EXPECT_EQ(card(panel)->detail(), QStringLiteral("Geçmiş dosyası okunamadığı için olduğu gibi bırakılır; içindeki "
                                                  "ziyaretler silinmez. Diğer dönemlerdeki ziyaretler ve açık "
                                                  "sayfalar korunur. Kenara alınan ") +
                                       QFileInfo(older).fileName() +
                                       QStringLiteral(" dosyası bu dönemden önceki ziyaretleri içerdiği için "
                                                      "silinmez, onu yalnızca “Tüm zamanlar” siler."));
  // The button says the file is left untouched.
  EXPECT_EQ(card(panel)->confirmButton()->text(), QStringLiteral("Dosyaya dokunmadan sil"));
  QTest::mouseClick(card(panel)->confirmButton(), Qt::LeftButton);
  history.flush();
  EXPECT_TRUE(history.entries().isEmpty());
  // The pipe is still there and still not a regular file: the clear left it as it was.
  EXPECT_TRUE(QFileInfo(path).exists() && !QFileInfo(path).isFile());
  EXPECT_TRUE(QFileInfo::exists(older));
  // Even with the history file unreadable, the copy whose only visit lies within the hour is
  // removed and the older copy stays.
  EXPECT_FALSE(QFileInfo::exists(recent));
  EXPECT_FALSE(QFileInfo::exists(unreadable.path() + QStringLiteral("/.history.json.5eed.tmp")));
  ownedModel->setBrowserWindow(nullptr);
}

// A copy kept aside today can hold visits of any age. The question before a
// clear of the last hour names each copy that the clear leaves, and why, and
// that a clear of every period removes it; the clear then removes only the
// copies whose visits all lie within the hour.
TEST_F(ClearHistoryTest, TheQuestionNamesTheCopiesAPeriodsClearLeaves) {
  const double now = ProfileValues::now();
  // Encodes visits to the same address at the given times into one list.
  const auto visits = [](std::initializer_list<double> dates) {
    QList<HistoryEntry> entries;
    for (const double date : dates) entries.append(PagesTest::visit(QStringLiteral("https://gizli.example/"), date));
    return HistoryStore::encode(entries);
  };
  const QString others = QStringLiteral("Diğer dönemlerdeki ziyaretler ve açık sayfalar korunur.");
  const QString olderVisits =
      QStringLiteral(" dosyası bu dönemden önceki ziyaretleri içerdiği için silinmez, onu yalnızca “Tüm zamanlar” siler.");
  const QString unknownDates = QStringLiteral(" dosyası tam okunamadığından içindeki ziyaretlerin tarihleri "
                                              "bilinmiyor; bu yüzden silinmez, onu yalnızca “Tüm zamanlar” siler.");
  struct Case {
    const char* name;
    QByteArray text;
    // Each row writes the same copy path again, so every question sees exactly one copy.
    QString why;  // the end of the copy's sentence; empty: no sentence, the copy goes
  };
  // chopped(30) drops the last 30 bytes to make a copy that is cut short. A cut copy that still
  // shows an older visit is left for holding older visits. A cut copy whose readable visits are
  // all recent is left because its dates are unknown, and text that is not JSON is left for the
  // same reason.
  const Case cases[] = {
      {"only older visits", visits({now - 7200, now - 3 * 86400}), olderVisits},
      {"older visits, cut short", visits({now - 7200, now - 3 * 86400}).chopped(30), olderVisits},
      {"only newer visits", visits({now - 60, now - 600}), {}},
      {"newer and older visits", visits({now - 60, now - 7200}), olderVisits},
      {"newer visits, cut within one", visits({now - 60, now - 600}).chopped(30), unknownDates},
      {"no list", "not json", unknownDates},
  };
  const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  const QString copy = folder.path() + QStringLiteral("/history.json.bad-") + stamp;
  FakeWindow fake(window.get());
  model->setBrowserWindow(&fake);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileFiles::write(c.text, copy);
    HistoryClearing::ask(*model, 1, QStringLiteral("Son saat"));
    QPointer<KivoPanel> panel = shownQuestion();
    ASSERT_TRUE(panel);
    EXPECT_EQ(card(panel)->detail(),
              c.why.isEmpty() ? others
                              : others + QStringLiteral(" Kenara alınan ") + QFileInfo(copy).fileName() + c.why);
    QTest::mouseClick(card(panel)->confirmButton(), Qt::LeftButton);
    profile->history().flush();
    // The copy survives the clear exactly when the question named it; an empty why means it went.
    EXPECT_EQ(QFileInfo::exists(copy), !c.why.isEmpty());
    // No row may leave the store reporting a failed clear.
    EXPECT_TRUE(profile->history().clearFailure() == std::nullopt);
  }
  // A clear of every period says nothing of copies, and removes them all.
  ProfileFiles::write(visits({now - 7200}), copy);
  // The whole-history question shows at once and names no copies, yet its clear removes even a
  // copy holding older visits.
  HistoryClearing::ask(*model);
  QPointer<KivoPanel> panel = KivoPanel::attachedSheet(window.get());
  ASSERT_TRUE(panel);
  EXPECT_FALSE(card(panel)->detail().value_or(QString()).contains(QStringLiteral("Kenara alınan")));
  QTest::mouseClick(card(panel)->confirmButton(), Qt::LeftButton);
  profile->history().flush();
  EXPECT_FALSE(QFileInfo::exists(copy));
  model->setBrowserWindow(nullptr);
}

// The copies a clear of a period leaves are read on a worker: the window
// goes on while they are read, and the question shows once they are.
TEST_F(ClearHistoryTest, TheQuestionShowsOnceAWorkerHasReadTheCopies) {
  const QString copy = folder.path() + QStringLiteral("/history.json.bad-") +
                       QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  ProfileFiles::write(HistoryStore::encode({PagesTest::visit(QStringLiteral("https://gizli.example/"),
                                                             ProfileValues::now() - 7200)}),
                      copy);
  // Holds the worker's read until the test opens the gate. entered and onMainThread record which
  // thread ran the reader; they are atomics because the worker writes them while the main thread
  // polls them.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<bool> entered = false;
    std::atomic<bool> onMainThread = false;
  };
  const auto gate = std::make_shared<Gate>();
  QThread* const mainThread = QThread::currentThread();
  // The injected reader takes the copy path and a bound, and ends in readRegularFile. Only its
  // blocking and its thread check differ from a plain read.
  profile->history().setCopyReader([gate, mainThread](const QString& path, qint64 bound) {
    // Read on the main thread, the window would wait here for the test that
    // runs on it: that is noted, and the read goes on at once.
    if (QThread::currentThread() == mainThread) {
      gate->onMainThread = true;
    } else {
      gate->entered = true;
      std::unique_lock lock(gate->mutex);
      gate->opened.wait(lock, [&] { return gate->open; });
    }
    return readRegularFile(path, bound);
  });
  FakeWindow fake(window.get());
  model->setBrowserWindow(&fake);
  HistoryClearing::ask(*model, 1, QStringLiteral("Son saat"));
  // The wait ends once the reader has run on either thread, and the next check requires that this
  // was not the main thread.
  ASSERT_TRUE(runEventsUntil([&] { return gate->entered || gate->onMainThread; }, std::chrono::minutes(2)));
  EXPECT_FALSE(gate->onMainThread);
  // The event loop turns while the read is held, and no question shows yet.
  int turns = 0;
  // A zero-delay timer that fires proves the main event loop keeps turning while the worker is
  // blocked.
  QTimer::singleShot(0, [&] { ++turns; });
  ASSERT_TRUE(runEventsUntil([&] { return turns == 1; }, std::chrono::minutes(2)));
  // No question may show while the copies are still being read.
  EXPECT_EQ(KivoPanel::attachedSheet(window.get()), nullptr);
  {
    const std::lock_guard lock(gate->mutex);
    // open is set under the mutex, and notify_all comes after the lock is released. The wait's
    // predicate rechecks open, so a spurious wakeup does not release the worker early.
    gate->open = true;
  }
  gate->opened.notify_all();
  QPointer<KivoPanel> panel = shownQuestion();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(card(panel)->detail().value_or(QString()).contains(QStringLiteral("Kenara alınan ") +
                                                                 QFileInfo(copy).fileName()));
  // Escape cancels the question, so this test clears nothing.
  QTest::keyClick(panel->focusWidget() ? panel->focusWidget() : panel.data(), Qt::Key_Escape);
  model->setBrowserWindow(nullptr);
}

}  // namespace
