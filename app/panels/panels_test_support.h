// Helpers of the file panels' tests: another home folder for the length of
// a test only, a window of the test's own with the keyboard, and the end of
// a panel within the test that showed it. Test
// code only; main thread.
#pragma once

#include <QByteArray>
#include <QFileDialog>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QWidget>

#include <optional>

#include "platform/testing/scoped_variable.h"
#include "platform/testing/window_keyboard.h"

namespace PanelsTest {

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

// Shows `window` at 640 by 480 and waits until it has the keyboard; false
// when it has not within `limitMs`.
inline bool showWithTheKeyboard(QWidget& window, int limitMs) {
  window.resize(640, 480);
  window.show();
  window.activateWindow();
  return QTest::qWaitForWindowExposed(&window, limitMs) &&
         QTest::qWaitFor([&] { return WindowKeyboard::focusWindow() == window.windowHandle(); }, limitMs);
}

// Ends `dialog` now, if it is still there, rather than in a later test.
inline void end(const QPointer<QFileDialog>& dialog) {
  if (!dialog) return;
  dialog->close();
  delete dialog.data();
}

}  // namespace PanelsTest
