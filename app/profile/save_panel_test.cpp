#include "profile/save_panel.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/qt_translations.h"
#include "platform/regular_file.h"
#include "platform/temporary_folder.h"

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

// The save panel is Qt's own dialog; with Qt's Turkish catalogue installed,
// as the application does at its start, every word on it is Turkish whatever
// the system's language, the question before a file is replaced included.
TEST(SavePanelTest, SpeaksTurkishToTheEndOfAReplacement) {
  ASSERT_TRUE(QtTranslations::installTurkish());
  TemporaryFolder folder(QStringLiteral("kivo-save-panel-test-"));
  writeNewFile(folder.filePath(QStringLiteral("file.bin")), "old");

  std::optional<std::optional<QUrl>> chosen;
  FileDialogSavePanel panel;
  panel.begin({QStringLiteral("İndirmeyi kaydet"), QStringLiteral("Nereye kaydedilsin?"), QStringLiteral("file.bin"),
               folder.path(), true},
              nullptr, [&](const std::optional<QUrl>& url) { chosen = url; });
  QPointer<QFileDialog> dialog;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible()) dialog = found;
  }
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

  // Saving under the name of a file that exists asks first, in a box of its
  // own with its own loop; the box is read and answered from inside it.
  QString question;
  QStringList answers;
  QTimer::singleShot(0, dialog, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (!box || !box->isVisible()) continue;
      question = box->text();
      answers = buttonTexts(box->buttons());
      box->button(QMessageBox::Yes)->click();
    }
  });
  buttons->button(QDialogButtonBox::Save)->click();
  EXPECT_EQ(question, QStringLiteral("file.bin zaten var.\nDeğiştirmek istiyor musunuz?"));
  EXPECT_EQ(answers, (QStringList{QStringLiteral("&Evet"), QStringLiteral("&Hayır")}));
  ASSERT_TRUE(chosen.has_value());
  ASSERT_TRUE(chosen->has_value());
  EXPECT_EQ(**chosen, QUrl::fromLocalFile(folder.filePath(QStringLiteral("file.bin"))));
  if (dialog) dialog->close();
}

}  // namespace
