#include "platform/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

namespace QtTranslations {

namespace {

// Every text of Qt's widgets, dialogs and platform theme is in this one
// catalogue; the other modules' catalogues hold nothing Kivo shows.
const QString kCatalogue = QStringLiteral("qtbase_tr");

}  // namespace

QString systemFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

bool installTurkish(const QString& folder) {
  // The translator belongs to the application, which outlives every window
  // that asks it for a text.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(kCatalogue, folder) || !QCoreApplication::installTranslator(translator)) {
    delete translator;
    std::fprintf(stderr, "Kivo: %s.qm is missing from %s; Qt's own dialogs stay in English.\n",
                 qUtf8Printable(kCatalogue), qUtf8Printable(folder));
    return false;
  }
  return true;
}

}  // namespace QtTranslations
