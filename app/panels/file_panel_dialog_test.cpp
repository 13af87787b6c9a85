#include "panels/file_panel_dialog.h"

#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <vector>

#include "panels/panels_test_support.h"
#include "platform/regular_file.h"
#include "platform/temporary_folder.h"
#include "platform/testing/turkish_catalogue.h"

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

}  // namespace
