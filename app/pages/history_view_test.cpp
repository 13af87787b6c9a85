#include "pages/history_view.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAccessible>
#include <QAccessibleActionInterface>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "kit/kivo_action_button.h"
#include "kit/kivo_dialog.h"
#include "kit/kivo_panel.h"
#include "kit/kivo_select.h"
#include "pages/downloads_view.h"
#include "pages/keyboard_test_support.h"
#include "pages/page_widgets.h"
#include "pages/pages_test_support.h"
#include "platform/event_wait.h"
#include "platform/folder_entries.h"
#include "platform/regular_file.h"
#include "platform/temporary_folder.h"
#include "profile/profile_files.h"
#include "profile/profile_test_support.h"
#include "profile/profile_values.h"

namespace {

class HistoryViewTest : public testing::Test {
protected:
  void SetUp() override {
    preferences = PagesTest::preferences(QStringLiteral("pages-history-test"));
    model = PagesTest::model(preferences);
    store().record(QStringLiteral("https://example.com/cay"), QStringLiteral("Çay Evi"), store().revision());
    store().record(QStringLiteral("https://example.org/"), QString(), store().revision());
    store().record(QStringLiteral("https://news.example/"), QStringLiteral("Haberler"), store().revision());
  }
  HistoryStore& store() { return model->profile()->history(); }
  std::shared_ptr<BrowserPreferences> preferences;
  std::unique_ptr<BrowserModel> model;
};

struct QueryCase {
  const char* query;
  int count;
};

TEST_F(HistoryViewTest, SearchFiltersCaseAndDiacriticInsensitively) {
  const std::vector<QueryCase> cases{{"", 3},        {"cay", 1},        {"ÇAY", 1}, {"evi https", 1},
                                     {" ", 3},       {"example.org", 1}, {"yok", 0}};
  HistoryView view(*model, store());
  for (const QueryCase& c : cases) {
    view.searchField()->clear();
    QTest::keyClicks(view.searchField(), QString::fromUtf8(c.query));
    EXPECT_EQ(view.list()->entries().size(), c.count) << c.query;
    EXPECT_EQ(view.emptyState()->isHidden(), c.count != 0) << c.query;
  }
}

// A title is kept as the page gave it and its row shows it on one line: the
// words of either find the visit, the row's as they are typed in the field.
TEST_F(HistoryViewTest, SearchFindsATitleAsItsRowShowsIt) {
  HistoryEntry broken{QUuid::createUuid(), QStringLiteral("https://gcc.gnu.org/gcc-12/changes.html"),
                      QStringLiteral("Changes, and Fixes\n- GNU Project"), 1};
  HistoryEntry turned{QUuid::createUuid(), QStringLiteral("https://b.example/"),
                      QStringLiteral("Kitap\u202E Evi\t\r\n Kadıköy"), 2};
  const QList<HistoryEntry> entries{broken, turned};
  const struct {
    const char* query;
    QList<QUuid> found;
  } cases[] = {
      {"fixes - gnu", {broken.id}},
      {"Fixes\n- GNU", {broken.id}},
      {"project https", {broken.id}},
      {"kitap evi kadıkoy", {turned.id}},
      {"Evi\t\r\n", {turned.id}},
      {"fixes  - gnu", {}},
  };
  for (const auto& c : cases) {
    QList<QUuid> found;
    for (const HistoryEntry& entry :
         HistoryView::matches(entries, QString::fromUtf8(c.query), QLocale(QLocale::English, QLocale::UnitedStates))) {
      found.append(entry.id);
    }
    EXPECT_EQ(found, c.found) << c.query;
  }
  store().record(broken.address, broken.title, store().revision());
  HistoryView view(*model, store());
  QTest::keyClicks(view.searchField(), QStringLiteral("Fixes - GNU"));
  ASSERT_EQ(view.list()->entries().size(), 1);
  EXPECT_EQ(view.list()->entries().at(0).address, broken.address);
}

// Under a Turkish (or Azerbaijani) locale "I" and "ı", "İ" and "i" are one
// letter's two cases; elsewhere "I" is the capital of "i" and "ı" has none.
TEST_F(HistoryViewTest, SearchFoldsTheDottedAndDotlessIAsTheLocaleDoes) {
  const HistoryEntry welcome{QUuid::createUuid(), QStringLiteral("kivo://welcome"), QStringLiteral("Kivo ile tanış"), 1};
  const HistoryEntry download{QUuid::createUuid(), QStringLiteral("https://a.example/"),
                              QStringLiteral("Dosyayı İndir"), 2};
  const HistoryEntry capitals{QUuid::createUuid(), QStringLiteral("https://b.example/"), QStringLiteral("ILIK SU"), 3};
  const HistoryEntry small{QUuid::createUuid(), QStringLiteral("https://c.example/"),
                           QStringLiteral("ılık bir gün"), 4};
  const HistoryEntry links{QUuid::createUuid(), QStringLiteral("https://d.example/"), QStringLiteral("Bağlantılar"), 5};
  const QList<HistoryEntry> entries{welcome, download, capitals, small, links};
  const struct {
    const char* query;
    QList<QUuid> turkish;
    QList<QUuid> other;
  } cases[] = {
      {"TANIŞ", {welcome.id}, {}},
      {"İNDİR", {download.id}, {download.id}},
      {"INDIR", {}, {download.id}},
      {"ılık", {capitals.id, small.id}, {small.id}},
      {"ILIK", {capitals.id, small.id}, {capitals.id}},
      {"BAĞLANTILAR", {links.id}, {}},
      {"bağlantılar", {links.id}, {links.id}},
      {"kivo ile", {welcome.id}, {welcome.id}},
  };
  const auto found = [&entries](const char* query, const QLocale& locale) {
    QList<QUuid> ids;
    for (const HistoryEntry& entry : HistoryView::matches(entries, QString::fromUtf8(query), locale)) {
      ids.append(entry.id);
    }
    return ids;
  };
  for (const auto& c : cases) {
    EXPECT_EQ(found(c.query, QLocale(QLocale::Turkish, QLocale::Turkey)), c.turkish) << c.query;
    EXPECT_EQ(found(c.query, QLocale(QLocale::Azerbaijani, QLocale::Azerbaijan)), c.turkish) << c.query;
    EXPECT_EQ(found(c.query, QLocale(QLocale::English, QLocale::UnitedStates)), c.other) << c.query;
    EXPECT_EQ(found(c.query, QLocale(QLocale::French, QLocale::France)), c.other) << c.query;
  }

  // The page searches under the searches' locale.
  const QString visited = QStringLiteral("https://kivo.example/");
  store().record(visited, welcome.title, store().revision());
  for (const bool turkish : {true, false}) {
    PagesTest::SearchLocale locale(turkish ? QLocale(QLocale::Turkish, QLocale::Turkey)
                                           : QLocale(QLocale::English, QLocale::UnitedStates));
    HistoryView view(*model, store());
    // Typed as an input method would give it: "Ş" has no key of its own.
    view.searchField()->setText(QStringLiteral("TANIŞ"));
    ASSERT_EQ(view.list()->entries().size(), turkish ? 1 : 0) << turkish;
    if (turkish) {
      EXPECT_EQ(view.list()->entries().at(0).address, visited);
    }
  }
}

TEST_F(HistoryViewTest, TrashRemovesExactlyThatVisitAndRowOpensAddress) {
  HistoryView view(*model, store());
  view.resize(1000, 800);
  view.show();
  ASSERT_EQ(view.list()->entries().size(), 3);
  const QUuid middle = store().entries().at(1).id;
  QTest::mouseClick(view.list(), Qt::LeftButton, {}, view.list()->trashRect(1).center());
  ASSERT_EQ(store().entries().size(), 2);
  EXPECT_NE(store().entries().at(0).id, middle);
  EXPECT_NE(store().entries().at(1).id, middle);
  EXPECT_EQ(view.list()->entries().size(), 2);
  EXPECT_EQ(view.list()->entries().at(1).address, "https://example.com/cay");

  QTest::mouseClick(view.list(), Qt::LeftButton, {}, view.list()->openRect(1).center());
  EXPECT_EQ(model->current().address(), "https://example.com/cay");
}

TEST_F(HistoryViewTest, PeriodSelectDoesNotFilter) {
  HistoryView view(*model, store());
  view.periodSelect()->setSelection(24);
  EXPECT_EQ(view.period(), 24);
  EXPECT_EQ(view.list()->entries().size(), 3);
  EXPECT_EQ(HistoryView::periodLabel(24), "Son 24 saat");
  EXPECT_EQ(HistoryView::periodLabel(5), "Tüm zamanlar");
}

TEST_F(HistoryViewTest, TabReachesEveryControlAndEachActsFromTheKeyboard) {
  HistoryView view(*model, store());
  KeyboardTest::show(view);
  const QList<QWidget*> chain = KeyboardTest::tabChain(view);
  KeyboardTest::expectAllReached(view, chain);
  // Field, select, clear button, list: in reading order.
  ASSERT_EQ(chain.size(), 4);
  EXPECT_EQ(chain.at(0), view.searchField());
  EXPECT_EQ(chain.at(1), view.periodSelect());
  EXPECT_EQ(chain.at(2), view.clearButton());
  EXPECT_EQ(chain.at(3), view.list());
  KeyboardTest::expectButtonsAct(chain);

  // The list: Tab enters at the first row; Down and Return open the second
  // visit, Right and Space delete through the trash button, Delete deletes
  // from the title as well.
  HistoryList* list = view.list();
  KeyboardTest::focus(list);
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_TRUE(list->showsFocusRing());
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(model->current().address(), "https://example.org/");
  const QUuid second = store().entries().at(1).id;
  QTest::keyClick(list, Qt::Key_Right);
  EXPECT_EQ(list->currentPart(), HistoryList::Part::Trash);
  QTest::keyClick(list, Qt::Key_Space);
  ASSERT_EQ(store().entries().size(), 2);
  EXPECT_NE(store().entries().at(1).id, second);
  // The next row took the deleted one's place and keeps the focus.
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_TRUE(list->hasFocus());
  QTest::keyClick(list, Qt::Key_Left);
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(store().entries().size(), 1);
  EXPECT_EQ(list->currentRow(), 0);
  QTest::keyClick(list, Qt::Key_End);
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_TRUE(store().entries().isEmpty());
  EXPECT_EQ(list->currentRow(), -1);
  EXPECT_FALSE(view.emptyState()->isHidden());
}

TEST_F(HistoryViewTest, ArrowsStopAtTheEndsAndKeepTheRowInView) {
  for (int index = 0; index < 40; ++index) {
    store().record(QStringLiteral("https://example.net/%1").arg(index), QStringLiteral("Sayfa %1").arg(index),
                   store().revision());
  }
  HistoryView view(*model, store());
  KeyboardTest::show(view, QSize(900, 600));
  HistoryList* list = view.list();
  KeyboardTest::focus(list);
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(list->currentRow(), 0);
  QTest::keyClick(list, Qt::Key_End);
  EXPECT_EQ(list->currentRow(), list->entries().size() - 1);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->currentRow(), list->entries().size() - 1);
  // The last row lies inside the visible part of the page.
  const QRect row = list->trashRect(list->currentRow());
  const QRect shown = list->visibleRegion().boundingRect();
  EXPECT_TRUE(shown.contains(row)) << shown.top() << " " << shown.bottom() << " " << row.top();
  QTest::keyClick(list, Qt::Key_Home);
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_TRUE(list->visibleRegion().boundingRect().contains(list->openRect(0)));
}

TEST_F(HistoryViewTest, EveryRowIsAnAccessibleItemWithOpenAndDeleteActions) {
  HistoryView view(*model, store());
  KeyboardTest::show(view);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.list());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->role(), QAccessible::List);
  ASSERT_EQ(list->childCount(), 3);
  // Newest first: the row with an empty title is named after its address.
  QAccessibleInterface* row = list->child(1);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->role(), QAccessible::ListItem);
  EXPECT_EQ(row->text(QAccessible::Name), "https://example.org/");
  EXPECT_TRUE(row->text(QAccessible::Description).startsWith("https://example.org/ · "));
  EXPECT_EQ(row->parent(), list);
  EXPECT_EQ(list->indexOfChild(row), 1);
  EXPECT_EQ(list->child(0)->text(QAccessible::Name), "Haberler");
  EXPECT_TRUE(row->rect().intersects(QRect(view.list()->mapToGlobal(QPoint(0, 0)), view.list()->size())));
  EXPECT_EQ(list->childAt(row->rect().center().x(), row->rect().center().y()), row);
  // The focused row is the list's focus child.
  KeyboardTest::focus(view.list());
  QTest::keyClick(view.list(), Qt::Key_Down);
  EXPECT_EQ(list->focusChild(), row);
  EXPECT_TRUE(row->state().focused);

  QAccessibleActionInterface* actions = row->actionInterface();
  ASSERT_TRUE(actions);
  EXPECT_EQ(actions->actionNames(), (QStringList{QAccessibleActionInterface::pressAction(), QStringLiteral("Delete")}));
  EXPECT_EQ(actions->localizedActionDescription(QStringLiteral("Delete")), "Bu ziyareti geçmişten sil");
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(model->current().address(), "https://example.org/");
  const QUuid removed = store().entries().at(1).id;
  actions->doAction(QStringLiteral("Delete"));
  ASSERT_EQ(store().entries().size(), 2);
  EXPECT_NE(store().entries().at(1).id, removed);
  // The rows were made again for the new list.
  EXPECT_EQ(list->childCount(), 2);
  EXPECT_EQ(list->child(1)->text(QAccessible::Name), "Çay Evi");
}

// The history keeps a page's title as given, line feeds and direction marks
// included; each row draws it on one line, exactly as it draws the same
// words written on one line, and names it so to assistive tools.
TEST(HistoryRowTitleTest, ATitleWithLineBreaksIsDrawnOnOneLine) {
  const auto preferences = PagesTest::preferences(QStringLiteral("pages-history-row-title"));
  const QString address = QStringLiteral("file:///usr/share/doc/gcc-12-base/NEWS.html");
  const auto drawn = [&](const QString& title) {
    HistoryList list(preferences);
    list.setEntries({PagesTest::visit(address, 700'000'000, title)});
    list.resize(900, list.sizeHint().height());
    return list.grab().toImage();
  };
  EXPECT_TRUE(drawn(QStringLiteral("GCC 12 Release Series\n  - \u202EG\r\nNU")) ==
              drawn(QStringLiteral("GCC 12 Release Series - G NU")))
      << "the title with line breaks is drawn otherwise than on one line";

  HistoryList list(preferences);
  list.setEntries({PagesTest::visit(address, 700'000'000, QStringLiteral("A\n\nB\u2067"))});
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&list);
  ASSERT_TRUE(accessible);
  EXPECT_EQ(accessible->child(0)->text(QAccessible::Name), "A B");
}

// A visit's time is written in Turkish on the 24-hour clock, whatever the
// system's locale: the month's Turkish short name, the hour with its zero.
TEST(HistoryVisitTimeTest, IsTurkishWhateverTheSystemLocale) {
  const PagesTest::EnglishSystemLocale english;
  const struct {
    QDateTime local;
    const char* shown;
  } cases[] = {
      {QDateTime(QDate(2024, 12, 12), QTime(0, 23)), "12 Ara 00:23"},
      {QDateTime(QDate(2025, 8, 3), QTime(14, 5)), "3 Ağu 14:05"},
      {QDateTime(QDate(2023, 2, 1), QTime(9, 7)), "1 Şub 09:07"},
      {QDateTime(QDate(2022, 10, 29), QTime(23, 59)), "29 Eki 23:59"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HistoryList::visitTime(ProfileValues::fromDateTime(c.local)), QString::fromUtf8(c.shown));
  }
}

// A history file the store cannot use is moved aside at the start; the page
// says where it went, and shows this session's visits only. A file it can use
// stays as it is, its titles held to what a recorded visit may have.
struct HistoryFileCase {
  const char* name;
  QByteArray text;
  qsizetype shown;        // visits listed
  qsizetype titleLength;  // of the visit listed, if any
  bool keptAside;         // moved aside, and named on the page
};

QByteArray oneVisit(const QByteArray& address, const QByteArray& title, const QByteArray& date = "1") {
  return R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","address":")" + address + R"(","title":")" + title +
         R"(","visitedAt":)" + date + "}]";
}

TEST(HistoryPageFilesTest, AFileSetAsideIsNamedOnThePage) {
  const HistoryFileCase cases[] = {
      {"damaged", "[{\"id\":", 0, 0, true},
      {"date_out_of_range", oneVisit("https://a.com/", "A", "252423993600"), 0, 0, true},
      {"larger_than_the_limit", oneVisit("https://a.com/", "A") + QByteArray(HistoryStore::kFileLimit, ' '), 0, 0, true},
      {"huge_address", oneVisit("https://a.com/" + QByteArray(3 << 20, 'a'), "A"), 0, 0, true},
      {"huge_title", oneVisit("https://a.com/", QByteArray(7 << 20, 'b')), 1, 250, false},
      {"sound", oneVisit("https://a.com/", "A"), 1, 1, false},
  };
  auto preferences = PagesTest::preferences(QStringLiteral("pages-history-files-test"));
  for (const HistoryFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder(QStringLiteral("kivo-history-page-test-"));
    const QString file = folder.filePath(QStringLiteral("history.json"));
    ProfileFiles::write(c.text, file);
    auto profile = std::make_shared<BrowsingProfile>(false, folder.path());
    ProfileTestSupport::finishReading(*profile);
    BrowserModel model(preferences, nullptr, std::nullopt, profile);
    model.setServices(PagesTest::offlineServices());
    HistoryView view(model, profile->history());
    ASSERT_EQ(view.list()->entries().size(), c.shown);
    if (c.shown > 0) {
      EXPECT_EQ(view.list()->entries().at(0).title.size(), c.titleLength);
    }
    PagesTest::expectKeptAside(view.keptAsideLine(), file, QStringLiteral("Geçmiş dosyası okunamadı; "), c.text,
                               c.keptAside);
    // A new visit is listed; the notice stays, once.
    profile->history().record(QStringLiteral("https://b.com/"), QStringLiteral("B"), profile->history().revision());
    EXPECT_EQ(view.list()->entries().size(), c.shown + 1);
    EXPECT_EQ(view.keptAsideLine()->isHidden(), !c.keptAside);
    // A clear of every period removes the copy, and once it is gone the page
    // stops naming it.
    profile->history().clear();
    profile->history().flush();
    EXPECT_TRUE(view.keptAsideLine()->isHidden());
  }
}

// A Kivo started while the one before still quits says on its pages that
// nothing of its session is saved; once it has taken the profile over, the
// pages and the window stop saying so, and what it lists is saved.
TEST_F(HistoryViewTest, ThePagesStopSayingNothingIsSavedOnceTheProfileIsTakenOver) {
  TemporaryFolder folder(QStringLiteral("kivo-history-takeover-"));
  auto owner = std::make_shared<BrowsingProfile>(false, folder.path());
  ProfileTestSupport::finishReading(*owner);
  ASSERT_TRUE(owner->ownsFiles());
  owner->history().record(QStringLiteral("https://owner.example/"), QStringLiteral("Sahip"), 0);
  owner->history().flush();
  auto second = std::make_shared<BrowsingProfile>(false, folder.path());
  ProfileTestSupport::finishReading(*second);
  ASSERT_FALSE(second->ownsFiles());
  BrowserModel secondModel(preferences, nullptr, std::nullopt, second);
  secondModel.setServices(PagesTest::offlineServices());
  const QString locked = QStringLiteral(
      "Bu profil başka bir Kivo sürecinde açık; geçmiş ve indirmeler bu oturumda kaydedilmeyecek.");
  EXPECT_EQ(secondModel.notice(), locked);
  HistoryView history(secondModel, second->history());
  DownloadsView downloads(second->downloads(), false, preferences);
  history.show();
  downloads.show();
  EXPECT_EQ(history.errorLine()->text(),
            QStringLiteral("Geçmiş bu oturumda kaydedilmiyor: profil başka bir Kivo sürecinde açık."));
  EXPECT_FALSE(history.errorLine()->isHidden());
  EXPECT_EQ(downloads.errorLine()->text(),
            QStringLiteral("İndirme listesi bu oturumda kaydedilmiyor: profil başka bir Kivo sürecinde açık."));
  EXPECT_FALSE(downloads.errorLine()->isHidden());
  second->history().record(QStringLiteral("https://second.example/"), QStringLiteral("İkinci"),
                           second->history().revision());

  owner.reset();
  ASSERT_TRUE(runEventsUntil([&] { return second->ownsFiles(); }, std::chrono::milliseconds(120'000)));
  EXPECT_TRUE(history.errorLine()->isHidden());
  EXPECT_TRUE(downloads.errorLine()->isHidden());
  EXPECT_FALSE(secondModel.notice());
  ASSERT_EQ(history.list()->entries().size(), 2);
  second->history().flush();
  EXPECT_EQ(PagesTest::contents(folder.filePath(QStringLiteral("history.json"))),
            HistoryStore::encode(second->history().entries()));
}

TEST_F(HistoryViewTest, PrivateWindowShowsOnlyTitleAndNote) {
  auto privateModel = PagesTest::model(preferences, true);
  HistoryView view(*privateModel, privateModel->profile()->history());
  EXPECT_EQ(view.noteText(), "Gizli pencere ziyaretleri geçmişe kaydedilmez.");
  EXPECT_EQ(view.searchField(), nullptr);
  EXPECT_EQ(view.list(), nullptr);
  EXPECT_EQ(view.clearButton(), nullptr);
}

using PagesTest::FakeWindow;

class ClearHistoryTest : public testing::Test {
protected:
  void SetUp() override {
    preferences = PagesTest::preferences(QStringLiteral("pages-clear-history-test"));
    window = KitTest::window();
    ASSERT_TRUE(folder.isValid());
    double now = ProfileValues::now();
    QList<HistoryEntry> entries = {
        {QUuid::createUuid(), QStringLiteral("https://recent.example/"), QStringLiteral("Yeni"), now - 3600},
        {QUuid::createUuid(), QStringLiteral("https://old.example/"), QStringLiteral("Eski"), now - 3 * 86400},
    };
    QFile file(folder.path() + QStringLiteral("/history.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(HistoryStore::encode(entries));
    file.close();
    profile = std::make_shared<BrowsingProfile>(false, folder.path());
    ProfileTestSupport::finishReading(*profile);
    model = std::make_unique<BrowserModel>(preferences, nullptr, std::nullopt, profile);
    ASSERT_EQ(profile->history().entries().size(), 2);
  }

  void TearDown() override { preferences->storage()->removeAll(); }

  static KivoDialogCard* card(KivoPanel* panel) { return qobject_cast<KivoDialogCard*>(panel->content()); }
  // The question of a period shows once the copies it names are read.
  QPointer<KivoPanel> shownQuestion() {
    (void)runEventsUntil([&] { return KivoPanel::attachedSheet(window.get()) != nullptr; }, std::chrono::minutes(2));
    return KivoPanel::attachedSheet(window.get());
  }

  std::shared_ptr<BrowserPreferences> preferences;
  std::unique_ptr<QWidget> window;
  QTemporaryDir folder;
  std::shared_ptr<BrowsingProfile> profile;
  std::unique_ptr<BrowserModel> model;
};

TEST_F(ClearHistoryTest, DefaultsAskAboutTheWholeHistoryAndClearItOnConfirmation) {
  FakeWindow fake(window.get());
  model->setBrowserWindow(&fake);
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
  model->setBrowserWindow(nullptr);
}

TEST_F(ClearHistoryTest, APeriodRemovesOnlyItsVisits) {
  FakeWindow fake(window.get());
  model->setBrowserWindow(&fake);
  HistoryClearing::ask(*model, 24, QStringLiteral("Son 24 saat"));
  QPointer<KivoPanel> panel = shownQuestion();
  ASSERT_TRUE(panel);
  EXPECT_EQ(card(panel)->detail(), QStringLiteral("Diğer dönemlerdeki ziyaretler ve açık sayfalar korunur."));
  EXPECT_TRUE(card(panel)->message().startsWith(QStringLiteral("Son 24 saat dönemindeki")));
  QTest::mouseClick(card(panel)->confirmButton(), Qt::LeftButton);
  ASSERT_EQ(profile->history().entries().size(), 1);
  EXPECT_EQ(profile->history().entries().front().address, QStringLiteral("https://old.example/"));
  model->setBrowserWindow(nullptr);
}

TEST_F(ClearHistoryTest, CancellingOrHavingNoWindowDeletesNothing) {
  HistoryClearing::ask(*model);
  EXPECT_EQ(KivoPanel::attachedSheet(window.get()), nullptr);
  FakeWindow fake(window.get());
  model->setBrowserWindow(&fake);
  HistoryClearing::ask(*model);
  QPointer<KivoPanel> panel = KivoPanel::attachedSheet(window.get());
  ASSERT_TRUE(panel);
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
    EXPECT_EQ(HistoryClearing::detail(c.hours, c.reach, c.readOnlyReason, {}, c.atTakeOver), c.detail);
    EXPECT_EQ(HistoryClearing::confirmLabel(c.reach, c.atTakeOver), c.button);
  }
}

// A second Kivo on the same profile saves no history while the first owns
// it: its clear empties its own windows at once, and the file once the
// first lets the profile go. The question says so before.
TEST_F(ClearHistoryTest, ASecondKivoClearsTheFileOnceTheOwnerLetsTheProfileGo) {
  const auto second = std::make_shared<BrowsingProfile>(false, folder.path());
  ProfileTestSupport::finishReading(*second);
  ASSERT_FALSE(second->ownsFiles());
  auto secondModel = std::make_unique<BrowserModel>(preferences, nullptr, std::nullopt, second);
  ASSERT_EQ(second->history().entries().size(), 2);
  QFile file(folder.path() + QStringLiteral("/history.json"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray saved = file.readAll();
  file.close();
  FakeWindow fake(window.get());
  secondModel->setBrowserWindow(&fake);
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
  profile.reset();
  ASSERT_TRUE(runEventsUntil([&] { return second->ownsFiles(); }, std::chrono::minutes(2)));
  second->history().flush();
  EXPECT_TRUE(second->history().entries().isEmpty());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("[]"));
}

// A second Kivo's question before a clear of a period names, as the owner's
// does, the copy kept aside that its clear will leave; once the owner lets
// the profile go, the copies whose visits all lie within the period go.
TEST_F(ClearHistoryTest, ASecondKivosQuestionNamesTheCopiesItsClearLeaves) {
  const double now = ProfileValues::now();
  const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  const QString older = folder.path() + QStringLiteral("/history.json.bad-") + stamp;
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
  EXPECT_TRUE(detail.contains(QStringLiteral("geçmiş dosyasından ve kenara alınan kopyalarından da silinir")));
  EXPECT_TRUE(detail.endsWith(QStringLiteral("Diğer dönemlerdeki ziyaretler ve açık sayfalar korunur. Kenara alınan ") +
                              QFileInfo(older).fileName() +
                              QStringLiteral(" dosyası bu dönemden önceki ziyaretleri içerdiği için silinmez, onu "
                                             "yalnızca “Tüm zamanlar” siler.")))
      << detail.toStdString();
  QTest::mouseClick(card(panel)->confirmButton(), Qt::LeftButton);
  second->history().flush();
  EXPECT_TRUE(QFileInfo::exists(recent));
  secondModel->setBrowserWindow(nullptr);

  model.reset();
  profile.reset();
  ASSERT_TRUE(runEventsUntil([&] { return second->ownsFiles(); }, std::chrono::minutes(2)));
  second->history().flush();
  EXPECT_TRUE(QFileInfo::exists(older));
  EXPECT_FALSE(QFileInfo::exists(recent));
}

// An owner whose history file cannot be read says it leaves the file as it
// is, and still removes the copies beside it whose visits all lie in the
// cleared period; the question names the one it leaves.
TEST_F(ClearHistoryTest, AnUnreadableHistoryIsLeftAsItIsAndThePeriodsCopiesGo) {
  QTemporaryDir unreadable;
  ASSERT_TRUE(unreadable.isValid());
  const QString path = unreadable.path() + QStringLiteral("/history.json");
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
  history.record(QStringLiteral("https://a.example/"), QStringLiteral("A"), history.revision());
  ProfileFiles::write(HistoryStore::encode({PagesTest::visit(QStringLiteral("https://gizli.example/"), now - 7200)}),
                      older);
  ProfileFiles::write(HistoryStore::encode({PagesTest::visit(QStringLiteral("https://gizli.example/"), now - 600)}),
                      recent);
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
  EXPECT_EQ(card(panel)->confirmButton()->text(), QStringLiteral("Dosyaya dokunmadan sil"));
  QTest::mouseClick(card(panel)->confirmButton(), Qt::LeftButton);
  history.flush();
  EXPECT_TRUE(history.entries().isEmpty());
  EXPECT_TRUE(QFileInfo(path).exists() && !QFileInfo(path).isFile());
  EXPECT_TRUE(QFileInfo::exists(older));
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
    QString why;  // the end of the copy's sentence; empty: no sentence, the copy goes
  };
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
    EXPECT_EQ(QFileInfo::exists(copy), !c.why.isEmpty());
    EXPECT_TRUE(profile->history().clearFailure() == std::nullopt);
  }
  // A clear of every period says nothing of copies, and removes them all.
  ProfileFiles::write(visits({now - 7200}), copy);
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
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<bool> entered = false;
    std::atomic<bool> onMainThread = false;
  };
  const auto gate = std::make_shared<Gate>();
  QThread* const mainThread = QThread::currentThread();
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
  ASSERT_TRUE(runEventsUntil([&] { return gate->entered || gate->onMainThread; }, std::chrono::minutes(2)));
  EXPECT_FALSE(gate->onMainThread);
  // The event loop turns while the read is held, and no question shows yet.
  int turns = 0;
  QTimer::singleShot(0, [&] { ++turns; });
  ASSERT_TRUE(runEventsUntil([&] { return turns == 1; }, std::chrono::minutes(2)));
  EXPECT_EQ(KivoPanel::attachedSheet(window.get()), nullptr);
  {
    const std::lock_guard lock(gate->mutex);
    gate->open = true;
  }
  gate->opened.notify_all();
  QPointer<KivoPanel> panel = shownQuestion();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(card(panel)->detail().value_or(QString()).contains(QStringLiteral("Kenara alınan ") +
                                                                 QFileInfo(copy).fileName()));
  QTest::keyClick(panel->focusWidget() ? panel->focusWidget() : panel.data(), Qt::Key_Escape);
  model->setBrowserWindow(nullptr);
}

// A copy that a clear could not remove stays named on the page, beside the
// line that names the file kept aside, until a clear removes it.
TEST(HistoryPageFilesTest, ACopyThatAClearCouldNotRemoveIsNamedOnThePage) {
  auto preferences = PagesTest::preferences(QStringLiteral("pages-history-files-test"));
  TemporaryFolder folder(QStringLiteral("kivo-history-page-test-"));
  const QString file = folder.filePath(QStringLiteral("history.json"));
  ProfileFiles::write("[{\"id\":", file);
  auto profile = std::make_shared<BrowsingProfile>(false, folder.path());
  ProfileTestSupport::finishReading(*profile);
  BrowserModel model(preferences, nullptr, std::nullopt, profile);
  model.setServices(PagesTest::offlineServices());
  HistoryView view(model, profile->history());
  HistoryStore& history = profile->history();
  ASSERT_TRUE(history.keptAside());
  const QString kept = *history.keptAside();
  EXPECT_TRUE(view.clearFailureLine()->isHidden());
  history.setFileRemover([&](const QString& path) { return path == kept ? EROFS : removeFile(path); });
  history.clear();
  history.flush();
  EXPECT_FALSE(view.clearFailureLine()->isHidden());
  EXPECT_EQ(view.clearFailureLine()->text(),
            QStringLiteral("Geçmiş silindi; ancak silinen ziyaretleri içerebilen bir kopyası kaldırılamadı: klasör "
                           "salt okunur (") +
                kept + QStringLiteral(")."));
  EXPECT_FALSE(view.keptAsideLine()->isHidden());
  EXPECT_TRUE(QFileInfo::exists(kept));
  history.setFileRemover(&removeFile);
  history.clear();
  history.flush();
  EXPECT_TRUE(view.clearFailureLine()->isHidden());
  EXPECT_TRUE(view.keptAsideLine()->isHidden());
  EXPECT_FALSE(QFileInfo::exists(kept));
}

}  // namespace
