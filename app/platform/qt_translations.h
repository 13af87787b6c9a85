// Qt's own texts in Turkish. The interface is Turkish whatever the system's
// language, so the words Qt draws itself (the file dialogs' labels and
// buttons, the question before a file is replaced) come from Qt's Turkish
// catalogue, which the system's Qt translations package installs, with two
// mends of our own on top: the file dialogs' type column ("Klasör"), whose
// words the catalogue keeps under an older name, and the Tab key, which
// keeps its English name in shortcuts ("Ctrl+Tab"). Main thread, once the
// application object exists.
#pragma once

#include <QString>

namespace QtTranslations {

// The folder the system's Qt keeps its translation catalogues in.
QString systemFolder();

// Installs Qt's Turkish catalogue from `folder` on the application for the
// rest of the run; when it is missing, says so in one line on standard error,
// leaves Qt's texts in English and returns false.
bool installTurkish(const QString& folder = systemFolder());

}  // namespace QtTranslations
