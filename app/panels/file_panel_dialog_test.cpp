#include "panels/file_panel_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "panels/open_panel.h"
#include "panels/panels_test_support.h"
#include "panels/save_panel.h"
#include "platform/event_wait.h"
#include "platform/owned_work.h"
#include "platform/regular_file.h"
#include "platform/temporary_folder.h"
#include "platform/testing/turkish_catalogue.h"
#include "platform/testing/window_keyboard.h"
#include "platform/window_manager.h"

// Paths in a failure's message as text.
static void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace {

// The panel asks before it takes a name as Qt's dialog would, in Qt's own
// Turkish words and buttons, but as a window of its own that leaves the
// call at once: nothing is taken until the question is answered, Yes takes
// the name, No leaves the panel open. A name no file has, a folder, or a
// panel told not to ask takes no question.
TEST(FilePanelDialogTest, AsksBeforeItTakesANameAndWaitsForTheAnswer) {
  const TurkishCatalogue turkish;
  ASSERT_TRUE(turkish);
  TemporaryFolder folder(QStringLiteral("kivo-file-panel-dialog-test-"));
  const PanelsTest::Home home(QFile::encodeName(folder.path()));
  writeNewFile(folder.filePath(QStringLiteral("a.zip")), "x");
  writeNewFile(folder.filePath(QStringLiteral("b.html")), "x");
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("inner")));
  struct Case {
    const char* name;
    QFileDialog::AcceptMode mode;
    bool confirmsReplacing;
    const char* question;  // none when nothing is asked
    std::optional<QMessageBox::StandardButton> answer;
    bool taken;
  };
  const std::vector<Case> cases{
      {"a.zip", QFileDialog::AcceptSave, true, "a.zip zaten var.\nDeğiştirmek istiyor musunuz?", QMessageBox::Yes,
       true},
      {"a.zip", QFileDialog::AcceptSave, true, "a.zip zaten var.\nDeğiştirmek istiyor musunuz?", QMessageBox::No,
       false},
      {"new.zip", QFileDialog::AcceptSave, true, nullptr, std::nullopt, true},
      {"a.zip", QFileDialog::AcceptSave, false, nullptr, std::nullopt, true},
      {"inner", QFileDialog::AcceptSave, true, nullptr, std::nullopt, false},
      {"b.html", QFileDialog::AcceptOpen, true, nullptr, std::nullopt, true},
      {"yok.html", QFileDialog::AcceptOpen, true,
       "yok.html\nDosya bulunamadı.\nLütfen doğru dosya adının verildiğini doğrulayın.", QMessageBox::Ok, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.mode == QFileDialog::AcceptSave ? " saved" : " opened") +
                 (c.answer == QMessageBox::No ? ", answered No" : ""));
    const QPointer<FilePanelDialog> dialog = new FilePanelDialog(nullptr, QStringLiteral("Panel"));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !c.confirmsReplacing);
    dialog->setAcceptMode(c.mode);
    dialog->setFileMode(c.mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setDirectory(folder.path());
    dialog->selectFile(QString::fromUtf8(c.name));
    QSignalSpy taken(dialog.data(), &QFileDialog::fileSelected);
    dialog->show();
    dialog->accept();
    const QPointer<QMessageBox> question = dialog->question();
    ASSERT_EQ(question != nullptr, c.question != nullptr);
    if (question) {
      EXPECT_TRUE(question->isVisible());
      EXPECT_EQ(question->text(), QString::fromUtf8(c.question));
      EXPECT_EQ(question->windowTitle(), QStringLiteral("Panel"));
      EXPECT_EQ(taken.count(), 0) << "nothing is taken before the answer";
      dialog->accept();
      EXPECT_EQ(dialog->question(), question.data()) << "one question at a time";
      question->button(*c.answer)->click();
    }
    EXPECT_EQ(taken.count(), c.taken ? 1 : 0);
    EXPECT_EQ(dialog->isVisible(), !c.taken) << "a panel that took nothing stays open";
    PanelsTest::end(QPointer<QFileDialog>(dialog.data()));
  }
}

// Far beyond what listing a folder or moving the keyboard needs; only a
// fault reaches it.
constexpr int kLimitMs = 60'000;

// The save panel shown now.
QPointer<QFileDialog> shownDialog() {
  QPointer<QFileDialog> dialog;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible()) dialog = found;
  }
  return dialog;
}

// The view of the panel's list shown now: the detailed one, or the plain.
QAbstractItemView* shownList(const QFileDialog& panel) {
  return panel.viewMode() == QFileDialog::Detail
             ? static_cast<QAbstractItemView*>(panel.findChild<QTreeView*>(QStringLiteral("treeView")))
             : panel.findChild<QListView*>(QStringLiteral("listView"));
}

// The row of the list `view` that names `name`, once the list shows it.
QModelIndex rowNamed(const QAbstractItemView& view, const QString& name) {
  QModelIndex found;
  runEventsUntil(
      [&] {
        const QAbstractItemModel& model = *view.model();
        for (int row = 0; row < model.rowCount(view.rootIndex()); ++row) {
          const QModelIndex index = model.index(row, 0, view.rootIndex());
          if (index.data().toString() == name) found = index;
        }
        return found.isValid();
      },
      std::chrono::milliseconds(kLimitMs));
  return found;
}

// The questions Qt's own dialog asks itself: whether a file of the list is
// to be deleted (its Delete key), that a recent folder picked from the
// folder list is gone.
enum class QtQuestion { Delete, FolderGone };

class PanelQuestionKeyboard : public testing::TestWithParam<QtQuestion> {};

// The question holds only its panel and the panel's window: it comes up
// modal for them alone, with the keyboard; another window then takes the
// keyboard, and "e" typed there is that window's, not the question's "Evet"
// (the file is still there, the question still up). Answered, the question
// does what it asked. Also on plain X, where nothing else moves the
// keyboard.
TEST_P(PanelQuestionKeyboard, AKeyTypedInAnotherWindowIsThatWindows) {
  const TurkishCatalogue turkish;
  ASSERT_TRUE(turkish);
  const bool deleting = GetParam() == QtQuestion::Delete;
  TemporaryFolder folder(QStringLiteral("kivo-file-panel-dialog-test-"));
  const QString other = folder.filePath(QStringLiteral("other.txt"));
  writeNewFile(other, "x");
  const QString gone = folder.filePath(QStringLiteral("eski"));
  QWidget window;
  ASSERT_TRUE(PanelsTest::showWithTheKeyboard(window, kLimitMs));

  FileDialogSavePanel(SessionKind::Private)
      .begin({QStringLiteral("Dosyayı indir"), QString(), QStringLiteral("a.zip"), folder.path(), true}, &window,
             [](const std::optional<QUrl>&) {});
  const QPointer<QFileDialog> panel = shownDialog();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == panel->windowHandle(); }, kLimitMs));

  if (deleting) {
    QAbstractItemView* list = shownList(*panel);
    ASSERT_NE(list, nullptr);
    const QModelIndex row = rowNamed(*list, QStringLiteral("other.txt"));
    ASSERT_TRUE(row.isValid());
    list->setCurrentIndex(row);
    list->setFocus();
    ASSERT_TRUE(WindowKeyboard::type(Qt::Key_Delete));
  } else {
    panel->setHistory({gone});
    auto* folders = panel->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
    ASSERT_NE(folders, nullptr);
    // The folder list shows the recent folders under its own heading.
    folders->showPopup();
    const int entry = folders->findText(QStringLiteral("eski"));
    ASSERT_GE(entry, 0) << "the recent folder is listed";
    EXPECT_GE(folders->findText(QStringLiteral("Son Yerler")), 0);
    folders->view()->setCurrentIndex(folders->model()->index(entry, folders->modelColumn(), folders->rootModelIndex()));
    QTest::keyClick(folders->view(), Qt::Key_Return);
  }
  QPointer<QMessageBox> question;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        question = panel ? panel->findChild<QMessageBox*>() : nullptr;
        return question && question->isVisible() && WindowKeyboard::focusWindow() == question->windowHandle();
      },
      kLimitMs))
      << "the question came up with the keyboard";
  EXPECT_EQ(question->text(), deleting ? QStringLiteral("'other.txt' silinecek, emin misiniz?")
                                       : gone + QStringLiteral("\nDizin bulunamadı.\nLütfen doğru dizin adının "
                                                               "verildiğini doğrulayın."));
  EXPECT_EQ(question->windowModality(), Qt::WindowModal) << "modal for its panel and window only";
  EXPECT_EQ(question->parentWidget(), panel.data());
  // Its own edge where nothing frames it.
  const bool plainX = QGuiApplication::platformName() == QLatin1String("xcb") && !WindowManager::runs().value_or(true);
  const auto* edge = question->findChild<QWidget*>(QStringLiteral("filePanelEdge"));
  EXPECT_EQ(edge && edge->isVisible(), plainX);

  // Another window takes the keyboard and its keys.
  QLineEdit field;
  field.resize(320, 40);
  field.move(window.geometry().right() + 40, window.geometry().top());
  field.show();
  field.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&field, kLimitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == field.windowHandle(); }, kLimitMs))
      << "the other window has the keyboard";
  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_E));
  ASSERT_TRUE(QTest::qWaitFor([&] { return field.text() == QStringLiteral("e"); }, kLimitMs)) << "typed there";
  ASSERT_TRUE(question && question->isVisible()) << "the question is still up";
  EXPECT_TRUE(QFileInfo::exists(other)) << "nothing was deleted";

  // Answered, it does what it asked.
  question->button(deleting ? QMessageBox::Yes : QMessageBox::Ok)->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !question || !question->isVisible(); }, kLimitMs));
  if (deleting) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(other); }, kLimitMs));
  }
  EXPECT_TRUE(panel && panel->isVisible()) << "the panel stays open";
  PanelsTest::end(panel);
}

INSTANTIATE_TEST_SUITE_P(Panels, PanelQuestionKeyboard, testing::Values(QtQuestion::Delete, QtQuestion::FolderGone),
                         [](const auto& info) {
                           return info.param == QtQuestion::Delete ? "TheDeleteQuestion" : "TheFolderGoneQuestion";
                         });

// The panel's folder list ("Arama konumu").
QComboBox* folderList(const QFileDialog& panel) {
  return panel.findChild<QComboBox*>(QStringLiteral("lookInCombo"));
}

// Picks the entry of the panel's folder list that leads to `path` (a recent
// folder), with the keyboard in the list's popup; false when it lists none.
bool pick(QFileDialog& panel, const QString& path) {
  QComboBox* folders = folderList(panel);
  if (!folders) return false;
  folders->showPopup();
  // Where the list keeps an entry's address.
  const int entry = folders->findData(QUrl::fromLocalFile(path), Qt::UserRole + 1);
  if (entry < 0) {
    folders->hidePopup();
    return false;
  }
  folders->view()->setCurrentIndex(folders->model()->index(entry, folders->modelColumn(), folders->rootModelIndex()));
  QTest::keyClick(folders->view(), Qt::Key_Return);
  return true;
}

// The question the panel asks now, once it is up.
QPointer<QMessageBox> questionOf(const QFileDialog& panel) {
  QPointer<QMessageBox> question;
  runEventsUntil(
      [&] {
        question = panel.findChild<QMessageBox*>();
        return question && question->isVisible();
      },
      std::chrono::milliseconds(kLimitMs));
  return question;
}

// What the panel said of a folder that is gone.
QString folderGone(const QString& path) {
  return path + QStringLiteral("\nDizin bulunamadı.\nLütfen doğru dizin adının verildiğini doğrulayın.");
}

// The panels both: the save panel of the downloads and the open panel.
enum class PanelKind { Save, Open };

void PrintTo(PanelKind kind, std::ostream* out) {
  *out << (kind == PanelKind::Save ? "the save panel" : "the open panel");
}

class PanelPickingAGoneFolder : public testing::TestWithParam<PanelKind> {};

// A recent folder that is gone, picked in the folder list: the panel says
// so, and then the folder list names the folder the list shows, whose file
// is the one taken; the panel's way back and forth is the one it had.
TEST_P(PanelPickingAGoneFolder, LeavesTheListWhereItWasAndTheFolderListNamingIt) {
  const TurkishCatalogue turkish;
  ASSERT_TRUE(turkish);
  const bool saving = GetParam() == PanelKind::Save;
  TemporaryFolder root(QStringLiteral("kivo-file-panel-dialog-test-"));
  const QString first = root.filePath(QStringLiteral("ilk"));
  const QString shown = root.filePath(QStringLiteral("sonraki"));
  const QString gone = root.filePath(QStringLiteral("eski"));
  ASSERT_TRUE(QDir().mkdir(first));
  ASSERT_TRUE(QDir().mkdir(shown));
  writeNewFile(shown + QStringLiteral("/sayfa.html"), "x");

  std::optional<QString> taken;
  if (saving) {
    FileDialogSavePanel(SessionKind::Private)
        .begin({QStringLiteral("Dosyayı indir"), QString(), QStringLiteral("a.zip"), first, true}, nullptr,
               [&](const std::optional<QUrl>& url) { taken = url ? url->toLocalFile() : QString(); });
  } else {
    OpenPanel::begin([&](const QString& path) { taken = path; }, nullptr, SessionKind::Private);
  }
  const QPointer<QFileDialog> panel = shownDialog();
  ASSERT_NE(panel, nullptr);
  // The user went from the first folder into the next.
  panel->setDirectory(first);
  panel->setDirectory(shown);
  panel->setHistory({gone});
  QComboBox* folders = folderList(*panel);
  ASSERT_NE(folders, nullptr);
  ASSERT_EQ(folders->currentText(), shown);

  ASSERT_TRUE(pick(*panel, gone)) << "the recent folder is listed";
  const QPointer<QMessageBox> question = questionOf(*panel);
  ASSERT_NE(question, nullptr) << "the panel said the folder is gone";
  EXPECT_EQ(question->text(), folderGone(gone));
  question->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(runEventsUntil([&] { return !question; }, std::chrono::milliseconds(kLimitMs)));
  EXPECT_EQ(panel->directory().path(), shown) << "the list stays";
  EXPECT_EQ(folders->currentText(), shown) << "the folder list names the folder the list shows";

  // Back leads to the folder before it, forth to it again.
  auto* back = panel->findChild<QToolButton*>(QStringLiteral("backButton"));
  auto* forth = panel->findChild<QToolButton*>(QStringLiteral("forwardButton"));
  ASSERT_TRUE(back && forth);
  back->click();
  EXPECT_EQ(panel->directory().path(), first);
  EXPECT_EQ(folders->currentText(), first);
  forth->click();
  EXPECT_EQ(panel->directory().path(), shown);
  EXPECT_EQ(folders->currentText(), shown);

  // The file taken is in the folder the list shows.
  const QString name = saving ? QStringLiteral("a.zip") : QStringLiteral("sayfa.html");
  QAbstractItemView* list = shownList(*panel);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(rowNamed(*list, QStringLiteral("sayfa.html")).isValid());
  auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(field, nullptr);
  field->setText(name);
  auto* buttons = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(buttons, nullptr);
  QPushButton* take = buttons->button(saving ? QDialogButtonBox::Save : QDialogButtonBox::Open);
  ASSERT_NE(take, nullptr);
  // Once the list has found the file named.
  ASSERT_TRUE(runEventsUntil([&] { return take->isEnabled(); }, std::chrono::milliseconds(kLimitMs)));
  take->click();
  ASSERT_TRUE(runEventsUntil([&] { return taken.has_value(); }, std::chrono::milliseconds(kLimitMs)));
  EXPECT_EQ(*taken, shown + QLatin1Char('/') + name);
  PanelsTest::end(panel);
}

INSTANTIATE_TEST_SUITE_P(Panels, PanelPickingAGoneFolder, testing::Values(PanelKind::Save, PanelKind::Open),
                         [](const auto& info) {
                           return info.param == PanelKind::Save ? "TheSavePanel" : "TheOpenPanel";
                         });

// Holds the panels' look for one picked folder on its worker until it is
// released (at the latest when it goes), and tells on which thread the look
// ran. A look on the main thread is told and not held, so that it fails the
// test rather than stopping it.
class HeldLook {
public:
  explicit HeldLook(QString path) : m_state(std::make_shared<State>()) { m_state->path = std::move(path); }
  ~HeldLook() { release(); }
  HeldLook(const HeldLook&) = delete;
  HeldLook& operator=(const HeldLook&) = delete;

  std::function<void(const QString&)> hook() const {
    return [state = m_state](const QString& path) {
      std::unique_lock lock(state->mutex);
      if (path != state->path) return;
      state->reached = true;
      state->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
      if (!state->onMainThread) state->changed.wait(lock, [&] { return state->released; });
    };
  }
  bool reached() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->reached;
  }
  bool onMainThread() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->onMainThread;
  }
  void release() {
    const std::lock_guard lock(m_state->mutex);
    m_state->released = true;
    m_state->changed.notify_all();
  }

private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    QString path;
    bool reached = false;
    bool onMainThread = false;
    bool released = false;
  };
  std::shared_ptr<State> m_state;
};

// Waits until the looks let go have ended, and then takes what they posted:
// nothing of them is still to come.
bool looksEnded() {
  if (!runEventsUntil([] { return OwnedWork::stillRunning() == 0; }, std::chrono::milliseconds(kLimitMs))) {
    return false;
  }
  QApplication::processEvents();
  return true;
}

// A picked folder is looked for on a worker: while its look is held the
// panel answers, and lists the folder it showed. A later pick replaces it:
// the earlier one, once it ends, neither moves the list nor asks.
TEST(PickedFolder, IsLookedForOffTheMainThreadAndALaterPickWins) {
  const TurkishCatalogue turkish;
  ASSERT_TRUE(turkish);
  ASSERT_EQ(OwnedWork::stillRunning(), 0);
  TemporaryFolder root(QStringLiteral("kivo-file-panel-dialog-test-"));
  const QString first = root.filePath(QStringLiteral("ilk"));
  const QString there = root.filePath(QStringLiteral("orada"));
  const QString gone = root.filePath(QStringLiteral("eski"));
  ASSERT_TRUE(QDir().mkdir(first));
  ASSERT_TRUE(QDir().mkdir(there));
  const struct {
    const char* name;
    QString held;   // picked first, its look held
    QString later;  // picked while it is held
    bool laterGone;
  } cases[] = {
      {"a folder there, then one gone", there, gone, true},
      {"a folder gone, then one there", gone, there, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileDialogSavePanel(SessionKind::Private)
        .begin({QStringLiteral("Dosyayı indir"), QString(), QStringLiteral("a.zip"), first, true}, nullptr,
               [](const std::optional<QUrl>&) {});
    const QPointer<QFileDialog> panel = shownDialog();
    auto* dialog = dynamic_cast<FilePanelDialog*>(panel.data());
    ASSERT_NE(dialog, nullptr);
    HeldLook held(c.held);
    dialog->setBeforeFolderLook(held.hook());
    panel->setHistory({there, gone});
    QComboBox* folders = folderList(*panel);
    ASSERT_NE(folders, nullptr);

    ASSERT_TRUE(pick(*panel, c.held));
    ASSERT_TRUE(runEventsUntil([&] { return held.reached(); }, std::chrono::milliseconds(kLimitMs)));
    EXPECT_FALSE(held.onMainThread()) << "looked for off the main thread";
    bool answered = false;
    QTimer::singleShot(0, panel, [&] { answered = true; });
    EXPECT_TRUE(runEventsUntil([&] { return answered; }, std::chrono::milliseconds(kLimitMs)))
        << "the main thread answers while the look is held";
    EXPECT_EQ(panel->directory().path(), first);
    EXPECT_EQ(panel->findChild<QMessageBox*>(), nullptr);

    ASSERT_TRUE(pick(*panel, c.later));
    if (c.laterGone) {
      const QPointer<QMessageBox> question = questionOf(*panel);
      ASSERT_NE(question, nullptr);
      EXPECT_EQ(question->text(), folderGone(c.later));
      question->button(QMessageBox::Ok)->click();
      ASSERT_TRUE(runEventsUntil([&] { return !question; }, std::chrono::milliseconds(kLimitMs)));
    } else {
      ASSERT_TRUE(runEventsUntil([&] { return panel->directory().path() == c.later; },
                                 std::chrono::milliseconds(kLimitMs)));
    }
    const QString listed = c.laterGone ? first : c.later;
    EXPECT_EQ(OwnedWork::stillRunning(), 1) << "the earlier look runs on by itself, forgotten";
    held.release();
    ASSERT_TRUE(looksEnded());
    EXPECT_EQ(panel->directory().path(), listed) << "the earlier pick moved nothing";
    EXPECT_EQ(folders->currentText(), listed);
    EXPECT_EQ(panel->findChild<QMessageBox*>(), nullptr) << "the earlier pick asked nothing";
    PanelsTest::end(panel);
  }
}

// A panel closed while its picked folder is looked for goes nowhere and
// asks nothing once the look ends. Until then a quit names the look, but not
// the folder, which a private window's panel may have picked.
TEST(PickedFolder, APanelClosedWhileItsPickIsLookedForGoesNowhere) {
  ASSERT_EQ(OwnedWork::stillRunning(), 0);
  TemporaryFolder root(QStringLiteral("kivo-file-panel-dialog-test-"));
  const QString first = root.filePath(QStringLiteral("ilk"));
  const QString there = root.filePath(QStringLiteral("gizli-klasor"));
  ASSERT_TRUE(QDir().mkdir(first));
  ASSERT_TRUE(QDir().mkdir(there));
  std::optional<std::optional<QUrl>> chosen;
  FileDialogSavePanel(SessionKind::Private)
      .begin({QStringLiteral("Dosyayı indir"), QString(), QStringLiteral("a.zip"), first, true}, nullptr,
             [&](const std::optional<QUrl>& url) { chosen = url; });
  QPointer<QFileDialog> panel = shownDialog();
  auto* dialog = dynamic_cast<FilePanelDialog*>(panel.data());
  ASSERT_NE(dialog, nullptr);
  HeldLook held(there);
  dialog->setBeforeFolderLook(held.hook());
  panel->setHistory({there});
  ASSERT_TRUE(pick(*panel, there));
  ASSERT_TRUE(runEventsUntil([&] { return held.reached(); }, std::chrono::milliseconds(kLimitMs)));

  panel->reject();
  EXPECT_EQ(OwnedWork::stillRunning(), 1) << "the closed panel forgot the look, which runs on by itself";
  const QStringList named = OwnedWork::giveUpAfter(std::chrono::steady_clock::now());
  ASSERT_EQ(named.size(), 1);
  EXPECT_FALSE(named.first().contains(QStringLiteral("gizli"))) << named.first().toStdString();
  ASSERT_TRUE(runEventsUntil([&] { return !panel; }, std::chrono::milliseconds(kLimitMs))) << "the panel went";
  ASSERT_TRUE(chosen.has_value());
  EXPECT_FALSE(chosen->has_value());

  held.release();
  ASSERT_TRUE(looksEnded());
  EXPECT_EQ(shownDialog(), nullptr);
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(qobject_cast<QMessageBox*>(widget) && widget->isVisible()) << "nothing was asked";
  }
}

// A name given in the list that the folder cannot take (a new folder named
// after one that exists, a name with a slash) is not taken, and the panel
// says why; the new folder keeps its first name.
TEST(FilePanelDialogTest, SaysWhyTheListTookNoNewName) {
  const TurkishCatalogue turkish;
  ASSERT_TRUE(turkish);
  const struct {
    const char* name;
    const char* said;
  } cases[] = {
      {"mevcut", "mevcut bu klasörde zaten var.\nAd değiştirilmedi; başka bir ad verin."},
      {"a/b", "a/b\nBir ad “/” içeremez; başka bir ad verin."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder(QStringLiteral("kivo-file-panel-dialog-test-"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("mevcut")));
    FileDialogSavePanel(SessionKind::Private)
        .begin({QStringLiteral("Dosyayı indir"), QString(), QStringLiteral("a.zip"), folder.path(), true}, nullptr,
               [](const std::optional<QUrl>&) {});
    const QPointer<QFileDialog> panel = shownDialog();
    ASSERT_NE(panel, nullptr);
    QAbstractItemView* list = shownList(*panel);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(rowNamed(*list, QStringLiteral("mevcut")).isValid());
    // A new folder, named in the field the list opens for it.
    auto* newFolder = panel->findChild<QToolButton*>(QStringLiteral("newFolderButton"));
    ASSERT_NE(newFolder, nullptr);
    newFolder->click();
    QLineEdit* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
          return editor && list->isAncestorOf(editor);
        },
        kLimitMs))
        << "the list opened a field for the new folder's name";
    const QString first = editor->text();
    editor->setText(QString::fromUtf8(c.name));
    QTest::keyClick(editor, Qt::Key_Return);
    QPointer<QMessageBox> question;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          question = panel->findChild<QMessageBox*>();
          return question && question->isVisible();
        },
        kLimitMs))
        << "the panel says why";
    EXPECT_EQ(question->text(), QString::fromUtf8(c.said));
    EXPECT_EQ(question->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(QFileInfo(folder.filePath(first)).isDir()) << "the new folder keeps its name";
    question->button(QMessageBox::Ok)->click();
    PanelsTest::end(panel);
  }
}

}  // namespace
