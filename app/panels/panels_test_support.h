// Helpers of the file panels' tests: Qt's Turkish catalogue and another home
// folder, each for the length of a test only, and the end of a panel within
// the test that showed it. Test code only; main thread.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFileDialog>
#include <QList>
#include <QPointer>
#include <QSettings>
#include <QTranslator>

#include <optional>

#include "platform/qt_translations.h"
#include "platform/testing/scoped_variable.h"

namespace PanelsTest {

// Qt's Turkish catalogue, installed as the application installs it, and
// removed again at the end of the scope, so that the next test meets Qt's
// texts as it left them.
class TurkishCatalogue {
public:
  TurkishCatalogue() : m_before(translators()), m_installed(QtTranslations::installTurkish()) {}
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

// HOME set to `home` for the life of the object. Qt's settings fix their
// folder the first time any is read, and a file dialog reads its own (and
// writes them as it goes) under HOME: that folder is fixed in the run's own
// home first, so that no panel ever writes into a test's folder, whenever it
// goes.
class Home {
public:
  explicit Home(const QByteArray& home) {
    QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    m_home.emplace("HOME", home);
  }

private:
  std::optional<ScopedVariable> m_home;
};

// Ends `dialog` now, if it is still there, rather than in a later test.
inline void end(const QPointer<QFileDialog>& dialog) {
  if (!dialog) return;
  dialog->close();
  delete dialog.data();
}

}  // namespace PanelsTest
