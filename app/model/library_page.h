// The three pages shipped with the browser behind "kivo://" addresses, and the
// local search over their titles and descriptions.
#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

struct LibraryPage {
  QString id;           // the host of the page's address and the name of its file
  QString title;        // the heading shown for the page
  QString description;  // one line shown under the title
  QString symbol;       // the name of the icon shown beside it

  // The fixed table: welcome, engine, principles, in this order.
  static const QList<LibraryPage>& all();

  // "kivo://" followed by the id.
  QString address() const;

  // The pages whose title, a space and description contain `query` when both
  // are compared without regard to letter case and diacritics (folded by
  // searchFolded() under `locale`, or searchLocale()), in table order; every
  // page for an empty query. The query is not trimmed.
  static QList<LibraryPage> search(const QString& query);
  static QList<LibraryPage> search(const QString& query, const QLocale& locale);

  // The application's resource folder: the folder of the running executable,
  // which holds "pages/<id>.html"; nothing when no application runs.
  static std::optional<QString> resourceFolder();

  // The file of the page with `id` in the resource folder.
  static std::optional<QString> filePath(const QString& id);

  // `text` folded for a search under `locale`: decomposed, combining marks
  // dropped and case-folded, so that texts compare without regard to letter
  // case and diacritics. Under a Turkish or Azerbaijani locale "I" is the
  // capital of the dotless "ı" and "İ" that of "i"; elsewhere both capitals
  // fold to "i" and "ı" stays itself. Every search over texts the user reads
  // (the built-in pages, the history) folds through here.
  static QString searchFolded(const QString& text, const QLocale& locale);

  // The locale the searches compare under: the system's (from LC_ALL, then
  // LANG and the like, whatever language Kivo's own texts are in), or the one
  // set by setSearchLocaleOverride().
  static QLocale searchLocale();
  // Replaces the answer of searchLocale() (tests); std::nullopt gives the
  // system's back.
  static void setSearchLocaleOverride(const std::optional<QLocale>& locale);
};
