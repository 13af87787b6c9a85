// Helpers of the kit's widget tests: an isolated preferences store, a
// parent window on screen and the reading of drawn text. tools/pictures
// builds its pictures with them too.
#pragma once

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWindow>
#include <QWidget>

#include <chrono>
#include <memory>

#include "kit/palette.h"
#include "kit/preferences_theme.h"
#include "kit/window_focus.h"
#include "model/browser_preferences.h"
#include "platform/event_wait.h"
#include "test_printers.h"

namespace KitTest {

// A store name of this call alone: `name` and a new UUID. A store follows
// its file as other processes change it, so tests that run at the same time
// (other suites, other checkouts) must never share one.
inline QString storeName(const QString& name) {
  return name + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Preferences over a new store of their own, named after `name`.
inline std::shared_ptr<BrowserPreferences> preferences(const QString& name) {
  return std::make_shared<BrowserPreferences>(SettingsStore::open(storeName(name)));
}

// How long a wait for the window system may last before the case counts as
// stuck: far beyond what an answer takes on a loaded machine, so that only a
// hang reaches it.
inline constexpr std::chrono::minutes kHangBound{2};
// The same, in the milliseconds QTest::qWaitFor takes.
inline constexpr int kHangBoundMs = static_cast<int>(std::chrono::milliseconds(kHangBound).count());

// Waits until the window system has given `window` the keyboard and the
// application has learned it: on X11 the X server's input focus is on its
// window, and the application counts it active. A widget made active by hand
// counts as active at once while the window system's own answer is still on
// its way, so the application's state alone never decides. False when that
// did not happen within a bound that only a hang reaches, or when the window
// went meanwhile.
inline bool waitUntilActive(QWidget* window) {
  const QPointer<QWidget> guard(window);
  return runEventsUntil(
             [&guard] {
               if (!guard) return true;
               QWindow* handle = guard->window()->windowHandle();
               return guard->isActiveWindow() && QGuiApplication::focusWindow() == handle &&
                      WindowFocus::keyboardOn(handle);
             },
             kHangBound) &&
         guard;
}

// A shown, active top-level window of 800 x 600 at (100, 100). On a real
// display the window is mapped, exposed and activated some loop turns after
// it asks: it is returned once that has happened (or after a bound only a
// hang reaches), so that no late activation or focus change of its own
// reaches the test's popups and panels.
inline std::unique_ptr<QWidget> window() {
  auto made = std::make_unique<QWidget>();
  made->setGeometry(100, 100, 800, 600);
  made->show();
  // Asked of the window system and waited for, never set by hand: a window
  // made active by hand would take the platform's own activation later, in
  // the middle of a test, and close the popup open then.
  made->activateWindow();
  if (!waitUntilActive(made.get())) qWarning("KitTest::window: the window never became active");
  QApplication::processEvents();
  return made;
}

// Gives the application the palette a desktop in the other scheme than the
// current one would give it, as a desktop switching between light and dark
// does while Kivo runs; the palette from before comes back at the end.
class DesktopSchemeSwitch {
public:
  DesktopSchemeSwitch() : m_saved(QGuiApplication::palette()) {
    const bool dark = m_saved.color(QPalette::Window).lightnessF() < 0.5;
    to = dark ? ColorScheme::Light : ColorScheme::Dark;
    QApplication::setPalette(QPalette(dark ? QColor(0xEF, 0xEF, 0xEF) : QColor(0x30, 0x30, 0x30)));
  }
  ~DesktopSchemeSwitch() { QApplication::setPalette(m_saved); }
  DesktopSchemeSwitch(const DesktopSchemeSwitch&) = delete;
  DesktopSchemeSwitch& operator=(const DesktopSchemeSwitch&) = delete;

  // The scheme the desktop switched to.
  ColorScheme to;

private:
  QPalette m_saved;
};

// Accents the colour editor can set, as BrowserPreferences keeps them: the
// default, the corners of the colour cube its three sliders span, and greys
// and mid tones between them. The settings page's presets come on top.
inline const QStringList& pickerAccents() {
  static const QStringList accents{
      QStringLiteral("6658d3"), QStringLiteral("000000"), QStringLiteral("ffffff"), QStringLiteral("ff0000"),
      QStringLiteral("00ff00"), QStringLiteral("0000ff"), QStringLiteral("ffff00"), QStringLiteral("00ffff"),
      QStringLiteral("ff00ff"), QStringLiteral("808080"), QStringLiteral("c0c0c0"), QStringLiteral("404040"),
      QStringLiteral("800080"), QStringLiteral("008080"), QStringLiteral("7f7f00")};
  return accents;
}

// A text as its pixels show it: the ground (the colour most of the area
// shows), the pixel of the text that stands farthest from it on the
// scheme's side (lighter in dark, darker in light), and their contrast.
struct DrawnText {
  QColor ground;
  QColor text;
  double contrast = 1;
};

// Reads the text drawn in `area` of `image` in `scheme`.
inline DrawnText drawnText(const QImage& image, const QRect& area, ColorScheme scheme) {
  const QRect inside = area.intersected(image.rect());
  QHash<QRgb, int> seen;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++seen[image.pixel(x, y) | 0xFF000000u];
  DrawnText drawn;
  int most = 0;
  for (auto it = seen.constBegin(); it != seen.constEnd(); ++it) {
    if (it.value() > most) {
      most = it.value();
      drawn.ground = QColor::fromRgb(it.key());
    }
  }
  drawn.text = drawn.ground;
  // The contrast against black grows with the luminance: it tells which
  // side of the ground a pixel lies on.
  const QColor black(Qt::black);
  const double groundLight = Palette::contrast(drawn.ground, black);
  for (auto it = seen.constBegin(); it != seen.constEnd(); ++it) {
    const QColor pixel = QColor::fromRgb(it.key());
    const double light = Palette::contrast(pixel, black);
    const bool textSide = scheme == ColorScheme::Dark ? light > groundLight : light < groundLight;
    if (textSide && Palette::contrast(pixel, drawn.ground) > drawn.contrast) {
      drawn.text = pixel;
      drawn.contrast = Palette::contrast(pixel, drawn.ground);
    }
  }
  return drawn;
}

}  // namespace KitTest
