#include "pages/history_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>

#include <QDateTime>
#include <QFileInfo>

#include <chrono>
#include <memory>

#include "kit/kivo_action_button.h"
#include "kit/kivo_select.h"
#include "pages/downloads_view.h"
#include "pages/keyboard_test_support.h"
#include "pages/page_widgets.h"
#include "pages/pages_test_support.h"
#include "platform/event_wait.h"
#include "platform/folder_entries.h"
#include "platform/temporary_folder.h"
#include "profile/profile_files.h"
#include "profile/profile_test_support.h"
#include "profile/profile_values.h"

namespace {

class HistoryViewTest : public PagesTest::ModelTest {
protected:
  HistoryViewTest() : ModelTest(QStringLiteral("pages-history-test")) {}
  void SetUp() override {
    store().record(QStringLiteral("https://example.com/cay"), QStringLiteral("Çay Evi"), store().revision());
    store().record(QStringLiteral("https://example.org/"), QString(), store().revision());
    store().record(QStringLiteral("https://news.example/"), QStringLiteral("Haberler"), store().revision());
  }
  HistoryStore& store() { return model->profile()->history(); }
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

// A click on a row's trash, or on its title, leaves the keyboard where it
// was: text typed after it goes on into the search field.
TEST_F(HistoryViewTest, AClickOnARowLeavesTheKeyboardInTheSearchField) {
  HistoryView view(*model, store());
  KeyboardTest::show(view);
  QLineEdit* field = view.searchField();
  field->setFocus(Qt::TabFocusReason);
  QTest::keyClick(view.windowHandle(), Qt::Key_E);
  ASSERT_EQ(view.list()->entries().size(), 3);
  HistoryList* list = view.list();
  const QPoint trash = list->mapTo(&view, list->trashRect(1).center());
  QTest::mouseClick(view.windowHandle(), Qt::LeftButton, Qt::NoModifier, trash);
  ASSERT_EQ(store().entries().size(), 2);
  EXPECT_EQ(QApplication::focusWidget(), field);
  QTest::keyClick(view.windowHandle(), Qt::Key_X);
  EXPECT_EQ(view.query(), QStringLiteral("ex"));
  const QPoint title = list->mapTo(&view, list->openRect(0).center());
  QTest::mousePress(view.windowHandle(), Qt::LeftButton, Qt::NoModifier, title);
  EXPECT_EQ(QApplication::focusWidget(), field);
  QTest::mouseRelease(view.windowHandle(), Qt::LeftButton, Qt::NoModifier, title);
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
  // Tab enters the list, taller than the page, at its first row, in view.
  KeyboardTest::focus(view.clearButton());
  QTest::keyClick(view.clearButton(), Qt::Key_Tab);
  ASSERT_TRUE(list->hasFocus());
  QApplication::processEvents();
  EXPECT_TRUE(list->visibleRegion().boundingRect().contains(list->openRect(0)));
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
