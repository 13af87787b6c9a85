#include "panels/file_panel_texts.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QTreeView>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "panels/panels_test_support.h"
#include "platform/event_wait.h"
#include "platform/regular_file.h"
#include "platform/temporary_folder.h"
#include "platform/testing/turkish_catalogue.h"

namespace {

// Far beyond what listing a folder needs; only a fault reaches it.
constexpr std::chrono::milliseconds kWatchdog{120'000};

TEST(FilePanelTextsTest, DatesAndTypesAreTurkish) {
  EXPECT_EQ(FilePanelTexts::dateText(QDateTime(QDate(2026, 12, 12), QTime(16, 5))), QStringLiteral("12 Ara 2026 16:05"));
  EXPECT_EQ(FilePanelTexts::dateText(QDateTime(QDate(2025, 1, 3), QTime(9, 0))), QStringLiteral("3 Oca 2025 09:00"));
  EXPECT_EQ(FilePanelTexts::typeName(QStringLiteral("application/octet-stream")), QStringLiteral("bilinmeyen"));
  EXPECT_EQ(FilePanelTexts::typeName(QStringLiteral("text/html")), QStringLiteral("HTML belgesi"));
  EXPECT_EQ(FilePanelTexts::typeName(QStringLiteral("x-kivo/none")), QString());
}

// The list of a panel shows every column in Turkish, whatever the system's
// locale: a folder, a file of a known type and a file of no known type,
// sizes as Kivo's pages write them.
TEST(FilePanelTextsTest, TheFileListSpeaksTurkish) {
  const TurkishCatalogue turkish;
  ASSERT_TRUE(turkish);
  TemporaryFolder folder(QStringLiteral("kivo-file-panel-texts-test-"));
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("alt")));
  writeNewFile(folder.filePath(QStringLiteral("sayfa.html")), "<p>x");
  writeNewFile(folder.filePath(QStringLiteral("veri")), QByteArray(5000, '\0'));
  const QDateTime changed(QDate(2026, 12, 12), QTime(10, 0));
  for (const char* name : {"alt", "sayfa.html", "veri"}) {
    const timespec times[2] = {{changed.toSecsSinceEpoch(), 0}, {changed.toSecsSinceEpoch(), 0}};
    const QByteArray path = QFile::encodeName(folder.filePath(QString::fromLatin1(name)));
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
  }

  const QPointer<QFileDialog> dialog = new QFileDialog(nullptr, QStringLiteral("Aç"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  FilePanelTexts::speakTurkish(*dialog, {});
  FilePanelTexts::showMessage(*dialog, QStringLiteral("Bir satır."));
  dialog->setDirectory(folder.path());
  dialog->show();

  const auto* message = dialog->findChild<QLabel*>(QStringLiteral("messageLabel"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), QStringLiteral("Bir satır."));
  EXPECT_TRUE(message->isVisible());

  const auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(tree, nullptr);
  const QAbstractItemModel& model = *tree->model();
  // The rows by name, each with its four columns; the list sorts itself
  // once it has read the folder.
  using Rows = std::map<std::string, std::vector<std::string>>;
  const auto rows = [&] {
    Rows shown;
    for (int index = 0; index < model.rowCount(tree->rootIndex()); ++index) {
      std::vector<std::string> texts;
      for (int column = 0; column < 4; ++column)
        texts.push_back(model.index(index, column, tree->rootIndex()).data().toString().toStdString());
      shown[texts.front()] = texts;
    }
    return shown;
  };
  // The types arrive from the list's own thread.
  const auto typed = [&] {
    const Rows shown = rows();
    return shown.size() == 3 && std::all_of(shown.begin(), shown.end(), [](const auto& row) {
             return !row.second.at(2).empty();
           });
  };
  ASSERT_TRUE(runEventsUntil(typed, kWatchdog));
  EXPECT_EQ(rows(), (Rows{{"alt", {"alt", "", "Klasör", "12 Ara 2026 10:00"}},
                          {"sayfa.html", {"sayfa.html", "4 bayt", "HTML belgesi", "12 Ara 2026 10:00"}},
                          {"veri", {"veri", "5,0 KB", "bilinmeyen", "12 Ara 2026 10:00"}}}));
  PanelsTest::end(dialog);
}

}  // namespace
