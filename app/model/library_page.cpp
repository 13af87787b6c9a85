#include "model/library_page.h"

#include <QCoreApplication>
#include <QDir>

#include "model/builtin_pages.h"

const QList<LibraryPage>& LibraryPage::all() {
  static const QList<LibraryPage> pages = {
      {BuiltinPages::host(BuiltinPages::kWelcome), QStringLiteral("Kivo ile tanış"),
       QStringLiteral("Kendi HTML, CSS ve yerleşim motorumuzla."), QStringLiteral("sparkles")},
      {BuiltinPages::host(BuiltinPages::kEngine), QStringLiteral("Motor günlüğü"),
       QStringLiteral("Bugün çalışanlar ve sıradaki adımlar."), QStringLiteral("square.stack.3d.up")},
      {BuiltinPages::host(BuiltinPages::kPrinciples), QStringLiteral("Kivo'nun ilkeleri"),
       QStringLiteral("Sadelik, içerik politikası ve bağımsız geliştirme."), QStringLiteral("leaf")},
  };
  return pages;
}

QString LibraryPage::address() const {
  return BuiltinPages::kPrefix + id;
}

namespace {

bool isMark(QChar c) {
  const QChar::Category category = c.category();
  return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing ||
         category == QChar::Mark_SpacingCombining;
}

// Whether `locale` pairs "I" with "ı" and "İ" with "i".
bool hasDotlessI(const QLocale& locale) {
  return locale.language() == QLocale::Turkish || locale.language() == QLocale::Azerbaijani;
}

// Decomposes `text`, drops its combining marks and folds its case; with
// `dotlessI`, "I" becomes "ı", or "i" when its marks hold the dot above
// that "İ" decomposes into.
QString foldedFully(const QString& text, bool dotlessI) {
  const QString decomposed = text.normalized(QString::NormalizationForm_KD);
  QString kept;
  kept.reserve(decomposed.size());
  const qsizetype size = decomposed.size();
  for (qsizetype at = 0; at < size; ++at) {
    const QChar c = decomposed.at(at);
    if (isMark(c)) continue;
    if (dotlessI && c == u'I') {
      bool dotted = false;
      for (qsizetype mark = at + 1; mark < size && isMark(decomposed.at(mark)) && !dotted; ++mark) {
        dotted = decomposed.at(mark) == u'\u0307';
      }
      kept.append(dotted ? QChar(u'i') : QChar(u'\u0131'));
      continue;
    }
    kept.append(c);
  }
  return kept.toCaseFolded();
}

std::optional<QLocale>& searchLocaleOverride() {
  static std::optional<QLocale> locale;
  return locale;
}

}  // namespace

QString LibraryPage::searchFolded(const QString& text, const QLocale& locale) {
  // ASCII has nothing to decompose and no marks, and folds to its lower
  // case; only the runs of other characters take the full way. Every step
  // works on characters or on one base with its marks, so the runs fold as
  // the whole text would. Long addresses are mostly ASCII. Where "I" is the
  // capital of "ı", an "I" goes the full way with the marks after it.
  const bool dotlessI = hasDotlessI(locale);
  const auto quick = [dotlessI](QChar c) { return c.unicode() < 0x80 && !(dotlessI && c == u'I'); };
  QString folded;
  folded.reserve(text.size());
  const qsizetype size = text.size();
  qsizetype at = 0;
  while (at < size) {
    const qsizetype start = at;
    while (at < size && quick(text.at(at))) ++at;
    if (at > start) {
      const qsizetype from = folded.size();
      folded.append(QStringView(text).sliced(start, at - start));
      QChar* c = folded.data() + from;
      for (QChar* const last = folded.data() + folded.size(); c != last; ++c) {
        if (c->unicode() >= u'A' && c->unicode() <= u'Z') *c = QChar(char16_t(c->unicode() + 32));
      }
    }
    qsizetype end = at;
    while (end < size && !quick(text.at(end))) ++end;
    if (end > at) folded.append(foldedFully(text.sliced(at, end - at), dotlessI));
    at = end;
  }
  return folded;
}

QLocale LibraryPage::searchLocale() {
  return searchLocaleOverride().value_or(QLocale::system());
}

void LibraryPage::setSearchLocaleOverride(const std::optional<QLocale>& locale) {
  searchLocaleOverride() = locale;
}

QList<LibraryPage> LibraryPage::search(const QString& query) {
  return search(query, searchLocale());
}

QList<LibraryPage> LibraryPage::search(const QString& query, const QLocale& locale) {
  if (query.isEmpty()) return all();
  const QString needle = searchFolded(query, locale);
  QList<LibraryPage> found;
  for (const LibraryPage& page : all()) {
    if (searchFolded(page.title + QLatin1Char(' ') + page.description, locale).contains(needle)) {
      found.append(page);
    }
  }
  return found;
}

std::optional<QString> LibraryPage::resourceFolder() {
  if (!QCoreApplication::instance()) return std::nullopt;
  const QString folder = QCoreApplication::applicationDirPath();
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

std::optional<QString> LibraryPage::filePath(const QString& id) {
  const std::optional<QString> folder = resourceFolder();
  if (!folder) return std::nullopt;
  return QDir(*folder).filePath(QStringLiteral("pages/") + id + QStringLiteral(".html"));
}
