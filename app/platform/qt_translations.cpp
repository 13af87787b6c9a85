#include "platform/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "base/error_line.h"

namespace QtTranslations {

namespace {

// Every text of Qt's widgets, dialogs and platform theme is in this one
// catalogue; the other modules' catalogues hold nothing Kivo shows.
const QString kCatalogue = QStringLiteral("qtbase_tr");

// Mends, on top of the catalogue, what it leaves in English or names in a
// way that differs from the keyboard.
class CatalogueMends : public QTranslator {
public:
  CatalogueMends(const QTranslator& catalogue, QObject* parent) : QTranslator(parent), m_catalogue(catalogue) {}

  bool isEmpty() const override { return false; }

  QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                    int n) const override {
    const QByteArrayView where(context);
    // The file dialogs' type column ("Folder", "Drive", "Shortcut", ...)
    // asks under the name Qt 6 gave the icon provider; the catalogue still
    // has those words under the file dialog's name.
    if (where == "QAbstractFileIconProvider") return m_catalogue.translate("QFileDialog", sourceText, nullptr, n);
    // The Tab key is labelled Tab on Turkish keyboards too, and the
    // shortcuts of the menus and the settings page name it so ("Ctrl+Tab");
    // the catalogue's "Sekme" is the word for a browser's tab.
    if (where == "QShortcut" && QByteArrayView(sourceText) == "Tab") return QStringLiteral("Tab");
    return {};
  }

private:
  const QTranslator& m_catalogue;
};

}  // namespace

QString systemFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

bool installTurkish(const QString& folder) {
  // The translator belongs to the application, which outlives every window
  // that asks it for a text.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(kCatalogue, folder) || !QCoreApplication::installTranslator(translator)) {
    delete translator;
    ErrorLine::write(QStringLiteral("%1.qm is missing from %2; Qt's own dialogs stay in English.").arg(kCatalogue, folder));
    return false;
  }
  // Asked before the catalogue; it lives as long as the catalogue does.
  QCoreApplication::installTranslator(new CatalogueMends(*translator, translator));
  return true;
}

}  // namespace QtTranslations
