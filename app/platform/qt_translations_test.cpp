#include "platform/qt_translations.h"

#include <QAbstractFileIconProvider>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <gtest/gtest.h>

#include "platform/temporary_folder.h"
#include "platform/testing/turkish_catalogue.h"

namespace {

QString lookIn() { return QCoreApplication::translate("QFileDialog", "Look in:"); }

// A folder without Qt's catalogue leaves Qt's texts as they were; the
// system's folder has it (the package Kivo depends on installs it), and from
// then on Qt's own texts are Turkish.
TEST(QtTranslationsTest, TheSystemCatalogueMakesQtsTextsTurkish) {
  TemporaryFolder empty(QStringLiteral("kivo-qt-translations-test-"));
  {
    const TurkishCatalogue missing(empty.path());
    EXPECT_FALSE(missing);
    EXPECT_EQ(lookIn(), QStringLiteral("Look in:"));
  }
  {
    const TurkishCatalogue turkish;
    ASSERT_TRUE(turkish);
    EXPECT_EQ(lookIn(), QStringLiteral("Arama konumu:"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("İptal"));
  }
  EXPECT_EQ(lookIn(), QStringLiteral("Look in:")) << "nothing stays installed";
}

// What the catalogue alone leaves wrong: the file dialogs' type column in
// English, and the Tab key of the tab commands' shortcuts under the word for
// a browser's tab. The rest of the key names stay the catalogue's.
TEST(QtTranslationsTest, FolderTypeIsTurkishAndTheTabKeyKeepsItsName) {
  const TurkishCatalogue turkish;
  ASSERT_TRUE(turkish);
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
