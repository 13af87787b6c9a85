#include "platform/qt_translations.h"

#include <QAbstractFileIconProvider>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QTranslator>
#include <gtest/gtest.h>

#include "platform/temporary_folder.h"

namespace {

QString lookIn() { return QCoreApplication::translate("QFileDialog", "Look in:"); }

// Qt's texts are the whole process's: each case takes the translators it
// installed away again (a translator leaves the application as it goes), so
// that the next one starts from Qt's English.
class QtTranslationsTest : public testing::Test {
protected:
  void TearDown() override {
    for (QTranslator* translator : translators()) {
      if (!m_before.contains(translator)) delete translator;
    }
  }

private:
  static QList<QTranslator*> translators() {
    return QCoreApplication::instance()->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly);
  }
  const QList<QTranslator*> m_before = translators();
};

// A folder without Qt's catalogue leaves Qt's texts as they were; the
// system's folder has it (the package Kivo depends on installs it), and from
// then on Qt's own texts are Turkish.
TEST_F(QtTranslationsTest, TheSystemCatalogueMakesQtsTextsTurkish) {
  TemporaryFolder empty(QStringLiteral("kivo-qt-translations-test-"));
  EXPECT_FALSE(QtTranslations::installTurkish(empty.path()));
  EXPECT_EQ(lookIn(), QStringLiteral("Look in:"));
  ASSERT_TRUE(QtTranslations::installTurkish());
  EXPECT_EQ(lookIn(), QStringLiteral("Arama konumu:"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("İptal"));
}

// What the catalogue alone leaves wrong: the file dialogs' type column in
// English, and the Tab key of the tab commands' shortcuts under the word for
// a browser's tab. The rest of the key names stay the catalogue's.
TEST_F(QtTranslationsTest, FolderTypeIsTurkishAndTheTabKeyKeepsItsName) {
  ASSERT_TRUE(QtTranslations::installTurkish());
  TemporaryFolder folder(QStringLiteral("kivo-qt-translations-test-"));
  const QAbstractFileIconProvider icons;
  EXPECT_EQ(icons.type(QFileInfo(folder.path())), QStringLiteral("Klasör"));
  EXPECT_EQ(icons.type(QFileInfo(QStringLiteral("/"))), QStringLiteral("Sürücü"));
  EXPECT_EQ(QKeySequence(Qt::ControlModifier | Qt::Key_Tab).toString(QKeySequence::NativeText),
            QStringLiteral("Ctrl+Tab"));
  EXPECT_EQ(QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Tab).toString(QKeySequence::NativeText),
            QStringLiteral("Ctrl+Shift+Tab"));
  EXPECT_EQ(QKeySequence(Qt::ControlModifier | Qt::Key_T).toString(QKeySequence::NativeText), QStringLiteral("Ctrl+T"));
  EXPECT_EQ(QKeySequence(Qt::Key_Space).toString(QKeySequence::NativeText), QStringLiteral("Boşluk"));
}

}  // namespace
