/*
 * Checks the free-standing open panel: that it is Qt's own non-native file dialog, Turkish,
 * read-only in intent, opening in the home folder with the HTML filter first, and that its
 * callback fires once with the path on accept and not at all on cancel. The dialog deletes itself
 * on close, so each test holds it through a QPointer that becomes null once it is gone.
 */
#include "kit/open_panel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include <optional>

#include "platform/qt_translations.h"
#include "platform/regular_file.h"
#include "platform/temporary_folder.h"

namespace {

// Qt's own dialog, whatever the platform theme would offer, so that it is
// Turkish like the save panel: in the home folder, HTML documents first.
TEST(OpenPanelTest, IsQtsOwnTurkishDialogInTheHomeFolderWithHtmlFirst) {
  // The Turkish catalogue has to be installed before the dialog is built for its button text to
  // read "&Aç".
  ASSERT_TRUE(QtTranslations::installTurkish());
  const QPointer<QFileDialog> dialog = OpenPanel::begin([](const QString&) {});
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->parentWidget(), nullptr) << "free-standing, not a sheet of a window";
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Kivo motoruyla yerel HTML aç"));
  // Canonical paths make the comparison hold even when the home folder is reached through a
  // symbolic link.
  EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(QDir::homePath()).canonicalPath());
  EXPECT_EQ(dialog->nameFilters(),
            (QStringList{QStringLiteral("HTML Belgeleri (*.html *.htm)"), QStringLiteral("Tüm Dosyalar (*)")}));
  // The child widgets are found by the object names of Qt's non-native dialog, which exist only
  // because the native dialog is turned off.
  const auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(types->currentText(), QStringLiteral("HTML Belgeleri (*.html *.htm)"));
  const auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(buttons, nullptr);
  ASSERT_NE(buttons->button(QDialogButtonBox::Open), nullptr);
  EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text(), QStringLiteral("&Aç"));
  dialog->close();
}

// The chosen file's path comes back once; a cancelled panel gives nothing.
TEST(OpenPanelTest, GivesTheChosenFileAndNothingOnCancel) {
  TemporaryFolder folder(QStringLiteral("kivo-open-panel-test-"));
  const QString path = folder.filePath(QStringLiteral("sayfa.html"));
  // The file has to exist, because the dialog only accepts an existing file in this mode.
  writeNewFile(path, "<title>x</title>");
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accepted" : "cancelled");
    QStringList chosen;
    const QPointer<QFileDialog> dialog = OpenPanel::begin([&chosen](const QString& file) { chosen.append(file); });
    dialog->selectFile(path);
    // As the panel's buttons do.
    QDialog& panel = *dialog;
    if (accept) {
      panel.accept();
    } else {
      panel.reject();
    }
    EXPECT_EQ(chosen, accept ? QStringList{path} : QStringList{});
    // After closing, the dialog is either deleted, which leaves the QPointer null, or at least
    // hidden.
    EXPECT_FALSE(dialog && dialog->isVisible());
  }
}

}  // namespace
