#include "model/library_page.h"

#include <gtest/gtest.h>

namespace {

// Mostly-ASCII texts (long addresses) fold on a short path; what comes out
// must be what the full folding gives for the whole text, also where ASCII
// and other characters meet.
TEST(LibraryPageTest, SearchFoldingIsTheSameWhereAsciiAndOtherLettersMeet) {
  struct Case {
    QString text;
    QString folded;
  };
  const Case cases[] = {
      {QStringLiteral("HTTPS://Example.COM/Path?Q=1"), QStringLiteral("https://example.com/path?q=1")},
      {QStringLiteral("Çay Evi https://ÇAY.example/"), QStringLiteral("cay evi https://cay.example/")},
      // A combining accent after an ASCII letter, and letters that decompose
      // into ASCII.
      {QStringLiteral("Cafe\u0301 \uFB01LE \uFF21B"), QStringLiteral("cafe file ab")},
      {QStringLiteral("İSTANBUL ılık"), QStringLiteral("istanbul ılık")},
      {QString(), QString()},
  };
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  for (const Case& c : cases) {
    EXPECT_EQ(LibraryPage::searchFolded(c.text, english), c.folded) << c.text.toStdString();
  }
}

// Where "I" is the capital of "ı" and "İ" that of "i", every way of writing
// the two capitals folds so, also on the short path of ASCII text.
TEST(LibraryPageTest, SearchFoldingPairsTheDottedAndDotlessIUnderTurkishAndAzerbaijani) {
  struct Case {
    QString text;
    QString folded;
  };
  const Case cases[] = {
      {QStringLiteral("İSTANBUL ılık ILIK"), QStringLiteral("istanbul ılık ılık")},
      {QStringLiteral("TANIŞ"), QStringLiteral("tanıs")},
      {QStringLiteral("https://KIVO.example/Iİi"), QStringLiteral("https://kıvo.example/ıii")},
      // "İ" decomposed, and with a second mark between the letter and its dot.
      {QStringLiteral("I\u0307NDI\u0307R I\u0323\u0307"), QStringLiteral("indir i")},
      // A fullwidth capital decomposes into "I"; a dotless "ı" under an
      // accent stays dotless.
      {QStringLiteral("\uFF29 \u0131\u0302"), QStringLiteral("ı ı")},
  };
  for (const QLocale& locale : {QLocale(QLocale::Turkish, QLocale::Turkey),
                                QLocale(QLocale::Azerbaijani, QLocale::Azerbaijan)}) {
    for (const Case& c : cases) {
      EXPECT_EQ(LibraryPage::searchFolded(c.text, locale), c.folded)
          << c.text.toStdString() << " " << locale.name().toStdString();
    }
  }
}

QStringList ids(const QList<LibraryPage>& pages) {
  QStringList result;
  for (const LibraryPage& page : pages) result.append(page.id);
  return result;
}

TEST(LibraryPageTest, SearchFindsTurkishCapitalsUnderATurkishLocaleOnly) {
  struct Case {
    const char* query;
    QStringList turkish;
    QStringList other;
  };
  const QStringList welcome{QStringLiteral("welcome")};
  const QStringList principles{QStringLiteral("principles")};
  const Case cases[] = {
      {"TANIŞ", welcome, {}},
      {"KİVO İLE TANIŞ", welcome, {}},
      {"YERLEŞİM", welcome, welcome},
      {"YERLESIM", {}, welcome},
      {"İLKELERİ", principles, principles},
      {"tanış kendi", welcome, welcome},
      {"tanis", {}, {}},
  };
  for (const Case& c : cases) {
    const QString query = QString::fromUtf8(c.query);
    EXPECT_EQ(ids(LibraryPage::search(query, QLocale(QLocale::Turkish, QLocale::Turkey))), c.turkish) << c.query;
    EXPECT_EQ(ids(LibraryPage::search(query, QLocale(QLocale::English, QLocale::UnitedStates))), c.other)
        << c.query;
    EXPECT_EQ(ids(LibraryPage::search(query, QLocale(QLocale::German, QLocale::Germany))), c.other) << c.query;
  }
}

TEST(LibraryPageTest, SearchLocaleIsTheSystemsUnlessOverridden) {
  EXPECT_EQ(LibraryPage::searchLocale(), QLocale::system());
  LibraryPage::setSearchLocaleOverride(QLocale(QLocale::Turkish, QLocale::Turkey));
  EXPECT_EQ(LibraryPage::searchLocale().language(), QLocale::Turkish);
  EXPECT_EQ(ids(LibraryPage::search(QStringLiteral("TANIŞ"))), QStringList{QStringLiteral("welcome")});
  LibraryPage::setSearchLocaleOverride(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_TRUE(LibraryPage::search(QStringLiteral("TANIŞ")).isEmpty());
  LibraryPage::setSearchLocaleOverride(std::nullopt);
  EXPECT_EQ(LibraryPage::searchLocale(), QLocale::system());
}

}  // namespace
