// Qt's Turkish catalogue for the life of the object only. Test code only;
// main thread.
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QTranslator>

#include "platform/qt_translations.h"

// Installs the catalogue from `folder` as the application does, and removes
// whatever that installed at the end of the scope, so that the next test
// meets Qt's texts as it left them.
class TurkishCatalogue {
public:
  explicit TurkishCatalogue(const QString& folder = QtTranslations::systemFolder())
      : m_before(translators()), m_installed(QtTranslations::installTurkish(folder)) {}
  ~TurkishCatalogue() {
    // The catalogue's translators are the application's children; deleting
    // one takes it out of the application.
    for (QTranslator* translator : translators()) {
      if (!m_before.contains(translator)) delete translator;
    }
  }
  TurkishCatalogue(const TurkishCatalogue&) = delete;
  TurkishCatalogue& operator=(const TurkishCatalogue&) = delete;

  explicit operator bool() const { return m_installed; }

private:
  static QList<QTranslator*> translators() {
    return QCoreApplication::instance()->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly);
  }

  QList<QTranslator*> m_before;
  bool m_installed;
};
