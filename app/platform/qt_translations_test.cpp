#include "platform/qt_translations.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "platform/temporary_folder.h"

namespace {

QString lookIn() { return QCoreApplication::translate("QFileDialog", "Look in:"); }

// A folder without Qt's catalogue leaves Qt's texts as they were; the
// system's folder has it (the package Kivo depends on installs it), and from
// then on Qt's own texts are Turkish.
TEST(QtTranslationsTest, TheSystemCatalogueMakesQtsTextsTurkish) {
  TemporaryFolder empty(QStringLiteral("kivo-qt-translations-test-"));
  EXPECT_FALSE(QtTranslations::installTurkish(empty.path()));
  EXPECT_EQ(lookIn(), QStringLiteral("Look in:"));
  ASSERT_TRUE(QtTranslations::installTurkish());
  EXPECT_EQ(lookIn(), QStringLiteral("Arama konumu:"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("İptal"));
}

}  // namespace
