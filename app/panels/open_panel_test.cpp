#include "panels/open_panel.h"

#include <QComboBox>
#include <QFile>
#include <QListView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "panels/panels_test_support.h"
#include "platform/event_wait.h"
#include "platform/regular_file.h"
#include "platform/temporary_folder.h"
#include "platform/testing/turkish_catalogue.h"

namespace {

// Far beyond what listing a folder needs; only a fault reaches it.
constexpr std::chrono::milliseconds kWatchdog{120'000};

// The folder a path leads to, by inode; 0 when it leads to none.
ino_t inode(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Qt's own dialog, whatever the platform theme would offer, so that it is
// Turkish like the save panel, its file list included; free-standing, in the
// home folder, with its message line and no file-type filter: every file is
// listed and can be chosen.
TEST(OpenPanelTest, IsQtsOwnTurkishDialogInTheHomeFolderWithoutAFilter) {
  const TurkishCatalogue turkish;
  ASSERT_TRUE(turkish);
  TemporaryFolder home(QStringLiteral("kivo-open-panel-test-"));
  writeNewFile(home.filePath(QStringLiteral("notes.txt")), "x");
  const PanelsTest::Home homeVariable(QFile::encodeName(home.path()));
  const QPointer<QFileDialog> dialog = OpenPanel::begin([](const QString&) {}, nullptr, SessionKind::Normal);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->parentWidget(), nullptr) << "free-standing, not a sheet of a window";
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Kivo motoruyla yerel HTML aç"));
  EXPECT_EQ(inode(dialog->directory().path()), inode(home.path()));
  const auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(types->count(), 1);
  EXPECT_EQ(types->currentText(), QStringLiteral("Tüm Dosyalar (*)"));
  const auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(buttons, nullptr);
  ASSERT_NE(buttons->button(QDialogButtonBox::Open), nullptr);
  EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text(), QStringLiteral("&Aç"));
  // A file that is not HTML is listed and chosen like any other.
  const auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(runEventsUntil([&] { return list->model()->rowCount(list->rootIndex()) == 1; }, kWatchdog));
  EXPECT_EQ(list->model()->index(0, 0, list->rootIndex()).data().toString(), QStringLiteral("notes.txt"));
  EXPECT_EQ(list->model()->index(0, 1, list->rootIndex()).data().toString(), QStringLiteral("1 bayt"));
  // Under the fields, the panel says what the engine supports.
  const auto* message = dialog->findChild<QLabel*>(QStringLiteral("messageLabel"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), QStringLiteral("Temel HTML ve CSS desteklenir. JavaScript henüz desteklenmez."));
  EXPECT_TRUE(message->isVisible());
  PanelsTest::end(dialog);
}

// A home folder named in bytes that are not UTF-8 is still where the panel
// starts, not the folder Kivo was started from, and the side bar's home
// entry leads to it; the entry and the folder list name it as a file
// manager does, not by the descriptor through which it is reached.
TEST(OpenPanelTest, StartsInAHomeFolderWhoseNameIsNotUtf8) {
  TemporaryFolder root(QStringLiteral("kivo-open-panel-test-"));
  const QByteArray home = QFile::encodeName(root.path()) + "/h\xff\xfeome";
  ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
  const PanelsTest::Home homeVariable(home);
  const QPointer<QFileDialog> dialog = OpenPanel::begin([](const QString&) {}, nullptr, SessionKind::Normal);
  ASSERT_NE(dialog, nullptr);
  struct stat expected {};
  ASSERT_EQ(::stat(home.constData(), &expected), 0);
  EXPECT_EQ(inode(dialog->directory().path()), expected.st_ino) << dialog->directory().path().toStdString();
  ASSERT_EQ(dialog->sidebarUrls().size(), 2);
  EXPECT_EQ(inode(dialog->sidebarUrls().at(1).toLocalFile()), expected.st_ino);
  const auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
  const auto* lookIn = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
  ASSERT_TRUE(sidebar && lookIn);
  EXPECT_EQ(sidebar->model()->index(1, 0).data().toString(), QStringLiteral("h\uFFFD\uFFFDome"));
  EXPECT_EQ(lookIn->currentText(), QFile::decodeName(home));
  PanelsTest::end(dialog);
}

// The chosen file's path comes back once; a cancelled panel gives nothing.
TEST(OpenPanelTest, GivesTheChosenFileAndNothingOnCancel) {
  TemporaryFolder folder(QStringLiteral("kivo-open-panel-test-"));
  const QString path = folder.filePath(QStringLiteral("sayfa.html"));
  writeNewFile(path, "<title>x</title>");
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accepted" : "cancelled");
    QStringList chosen;
    const QPointer<QFileDialog> dialog = OpenPanel::begin([&chosen](const QString& file) { chosen.append(file); }, nullptr, SessionKind::Normal);
    dialog->selectFile(path);
    // As the panel's buttons do.
    QDialog& panel = *dialog;
    if (accept) {
      panel.accept();
    } else {
      panel.reject();
    }
    EXPECT_EQ(chosen, accept ? QStringList{path} : QStringList{});
    EXPECT_FALSE(dialog && dialog->isVisible());
    PanelsTest::end(dialog);
  }
}

}  // namespace
