#include "panels/save_panel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "panels/panels_test_support.h"
#include "platform/event_wait.h"
#include "platform/regular_file.h"
#include "platform/temporary_folder.h"
#include "platform/testing/turkish_catalogue.h"
#include "platform/testing/window_keyboard.h"
#include "platform/user_folders.h"

namespace {

// The texts of a box's buttons, sorted.
QStringList buttonTexts(const QList<QAbstractButton*>& buttons) {
  QStringList texts;
  for (const QAbstractButton* button : buttons) texts.append(button->text());
  texts.sort();
  return texts;
}

QString labelText(const QFileDialog& dialog, const char* name) {
  const auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
  return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// The save panel shown now.
QPointer<QFileDialog> shownDialog() {
  QPointer<QFileDialog> dialog;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible()) dialog = found;
  }
  return dialog;
}

// The save panel is Qt's own dialog; with Qt's Turkish catalogue installed,
// as the application does at its start, every word on it is Turkish whatever
// the system's language, the question before a file is replaced included.
TEST(SavePanelTest, SpeaksTurkishToTheEndOfAReplacement) {
  const TurkishCatalogue turkish;
  ASSERT_TRUE(turkish);
  TemporaryFolder folder(QStringLiteral("kivo-save-panel-test-"));
  writeNewFile(folder.filePath(QStringLiteral("file.bin")), "old");

  std::optional<std::optional<QUrl>> chosen;
  FileDialogSavePanel panel(SessionKind::Normal);
  panel.begin({QStringLiteral("İndirmeyi kaydet"), QStringLiteral("Nereye kaydedilsin?"), QStringLiteral("file.bin"),
               folder.path(), true},
              nullptr, [&](const std::optional<QUrl>& url) { chosen = url; });
  QPointer<QFileDialog> dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);

  EXPECT_EQ(labelText(*dialog, "lookInLabel"), QStringLiteral("Arama konumu:"));
  EXPECT_EQ(labelText(*dialog, "fileNameLabel"), QStringLiteral("Dosya a&dı:"));
  EXPECT_EQ(labelText(*dialog, "fileTypeLabel"), QStringLiteral("Dosyaların türü:"));
  const auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(types->currentText(), QStringLiteral("Tüm Dosyalar (*)"));
  const auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(buttonTexts(buttons->buttons()), (QStringList{QStringLiteral("&Kaydet"), QStringLiteral("İptal")}));
  EXPECT_EQ(labelText(*dialog, "messageLabel"), QStringLiteral("Nereye kaydedilsin?"));
  // The file list's columns as well.
  const auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(runEventsUntil([&] { return list->model()->rowCount(list->rootIndex()) == 1; }, std::chrono::minutes(2)));
  EXPECT_EQ(list->model()->index(0, 1, list->rootIndex()).data().toString(), QStringLiteral("3 bayt"));

  // Saving under the name of a file that exists asks first, in a box of the
  // panel's own; nothing is chosen until it is answered.
  buttons->button(QDialogButtonBox::Save)->click();
  QPointer<QMessageBox> box = dialog->findChild<QMessageBox*>();
  ASSERT_TRUE(box && box->isVisible());
  EXPECT_FALSE(chosen.has_value());
  EXPECT_EQ(box->text(), QStringLiteral("file.bin zaten var.\nDeğiştirmek istiyor musunuz?"));
  EXPECT_EQ(buttonTexts(box->buttons()), (QStringList{QStringLiteral("&Evet"), QStringLiteral("&Hayır")}));
  box->button(QMessageBox::Yes)->click();
  ASSERT_TRUE(chosen.has_value());
  ASSERT_TRUE(chosen->has_value());
  EXPECT_EQ(**chosen, QUrl::fromLocalFile(folder.filePath(QStringLiteral("file.bin"))));
  PanelsTest::end(dialog);
}

// The folder a path leads to, by inode; 0 when it leads to none.
ino_t inode(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The panel starts in the folder it is given, and in the home folder when
// it is given none or one that is gone (no download folder on this
// desktop), never in the folder Kivo was started from; a home named in
// bytes that are not UTF-8 included. The side bar's home entry leads there.
TEST(SavePanelTest, StartsInTheGivenFolderElseInTheHomeFolder) {
  TemporaryFolder root(QStringLiteral("kivo-save-panel-test-"));
  const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
  ASSERT_TRUE(QDir().mkdir(elsewhere));
  for (const QByteArray& name : {QByteArray("home"), QByteArray("h\xff\xfeome")}) {
    const QByteArray home = QFile::encodeName(root.path()) + '/' + name;
    ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
    const PanelsTest::Home homeVariable(home);
    const ino_t homeNode = inode(QFile::decodeName(home).contains(QChar::ReplacementCharacter)
                                     ? UserFolders::qtPath(home)
                                     : QFile::decodeName(home));
    ASSERT_NE(homeNode, 0u);
    struct Case {
      const char* name;
      QString directory;
      ino_t shown;
    };
    const Case cases[] = {
        {"a folder", elsewhere, inode(elsewhere)},
        {"no folder", QString(), homeNode},
        {"a folder that is gone", root.filePath(QStringLiteral("gone")), homeNode},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(name.toStdString() + ", " + c.name);
      std::optional<std::optional<QUrl>> chosen;
      FileDialogSavePanel panel(SessionKind::Normal);
      panel.begin({QStringLiteral("Dosyayı indir"), QString(), QStringLiteral("a.zip"), c.directory, true}, nullptr,
                  [&](const std::optional<QUrl>& url) { chosen = url; });
      const QPointer<QFileDialog> dialog = shownDialog();
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(inode(dialog->directory().path()), c.shown) << dialog->directory().path().toStdString();
      const QList<QUrl> places = dialog->sidebarUrls();
      ASSERT_EQ(places.size(), 2);
      EXPECT_EQ(inode(places.at(1).toLocalFile()), homeNode);
      // The home's entry and the folder list name the home as the user
      // knows it, also once the dialog has looked at its files.
      const auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
      const auto* lookIn = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
      ASSERT_TRUE(sidebar && lookIn);
      for (int round = 0; round < 2; ++round) {
        const QModelIndex homeEntry = sidebar->model()->index(1, 0);
        EXPECT_EQ(homeEntry.data(Qt::DisplayRole).toString(), UserFolders::shownName(name));
        EXPECT_EQ(homeEntry.data(Qt::ToolTipRole).toString(), UserFolders::shownName(home));
        if (c.shown == homeNode) {
          EXPECT_EQ(lookIn->currentText(), UserFolders::shownName(home));
        }
        QApplication::processEvents();
      }
      dialog->reject();
      ASSERT_TRUE(chosen.has_value()) << "cancelled once";
      EXPECT_FALSE(chosen->has_value());
      PanelsTest::end(dialog);
    }
  }
}

// The panel of a window takes the keyboard when it opens; Escape typed there
// cancels it, and the keyboard is back in the window. Also on plain X, where
// no window manager moves the keyboard.
TEST(SavePanelKeyboard, ThePanelTakesTheKeyboardAndEscapeGivesItBackToItsWindow) {
  constexpr int kLimitMs = 60'000;
  TemporaryFolder folder(QStringLiteral("kivo-save-panel-test-"));
  QWidget window;
  ASSERT_TRUE(PanelsTest::showWithTheKeyboard(window, kLimitMs));

  std::optional<std::optional<QUrl>> chosen;
  FileDialogSavePanel panel(SessionKind::Normal);
  panel.begin({QStringLiteral("Dosyayı indir"), QString(), QStringLiteral("a.zip"), folder.path(), true}, &window,
              [&](const std::optional<QUrl>& url) { chosen = url; });
  const QPointer<QFileDialog> dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == dialog->windowHandle(); }, kLimitMs))
      << "the panel has the keyboard";

  ASSERT_TRUE(WindowKeyboard::type(Qt::Key_Escape));
  ASSERT_TRUE(QTest::qWaitFor([&] { return chosen.has_value(); }, kLimitMs)) << "Escape closed the panel";
  EXPECT_FALSE(chosen->has_value());
  EXPECT_TRUE(QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == window.windowHandle(); }, kLimitMs))
      << "the window has the keyboard again";
  PanelsTest::end(dialog);
}

}  // namespace
