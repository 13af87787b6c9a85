#include "kit/window_focus.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/window_manager.h"
#include "platform/x11_server.h"

namespace {

// True where nobody but the application moves the keyboard between its
// windows or restacks them: X11 without a window manager, and the offscreen
// platform (which neither raises nor hands anything on).
bool applicationMovesKeyboard() { return !WindowManager::movesKeyboardAndStacks(); }

// A window that can take the keyboard: shown and not minimised, and not a
// tooltip or a menu, which never take it.
bool canTakeKeyboard(const QWindow* window) {
  if (!window || !window->isVisible() || window->windowState() == Qt::WindowMinimized) return false;
  const Qt::WindowType type = window->type();
  return type != Qt::ToolTip && type != Qt::Popup;
}

// Whether the keyboard is anywhere but on the root window (or `gone`): on
// X11 as the X server sees it, which a window the application activates
// has at once, while the application learns it later, and which may be
// another program's window.
bool keyboardIsSomewhere(const QWindow* gone) {
  if (xcb_connection_t* connection = X11Server::connection()) return X11Server::inputFocus(connection) != 0;
  const QWindow* focus = QGuiApplication::focusWindow();
  return focus && focus != gone && focus->isVisible();
}

// True when `owner` is among the owners of `window` (its transient parent,
// that one's, and so on).
bool owns(const QWindow* owner, const QWindow* window) {
  for (const QWindow* up = window->transientParent(); up; up = up->transientParent()) {
    if (up == owner) return true;
  }
  return false;
}

// The application's windows by recency, the most recent first.
QList<QPointer<QWindow>>& recency() {
  static QList<QPointer<QWindow>> windows;
  return windows;
}

// Follows the application's windows: the order they are shown in, and the
// keyboard from window to window.
class Follower : public QObject {
public:
  explicit Follower(QObject* parent) : QObject(parent) {
    // What is shown already, once; from now on each show and hide.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (window->isVisible()) m_shown.append({window, ++m_shows});
    }
    qGuiApp->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &Follower::arrived);
  }

  // The shown top-level windows, in the order they were shown.
  QList<QWindow*> shown() const {
    QList<QWindow*> windows;
    for (const Shown& known : m_shown) {
      if (known.window && known.window->isVisible()) windows.append(known.window);
    }
    return windows;
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWindowType()) return false;
    auto* window = static_cast<QWindow*>(watched);
    if (!window->isTopLevel()) return false;
    m_shown.removeIf([window](const Shown& known) { return !known.window || known.window == window; });
    if (type == QEvent::Show) {
      m_shown.append({window, ++m_shows});
      return false;
    }
    // Decided once the hiding and what it set going are over; the window
    // it belonged to asked now, while it can still say.
    QTimer::singleShot(0, this, [this, gone = QPointer<QWindow>(window), owner = QPointer<QWindow>(window->transientParent()),
                                 shows = m_shows, hadKeyboard = QGuiApplication::focusWindow() == window] {
      handBack(gone, owner, shows, hadKeyboard);
    });
    return false;
  }

private:
  void arrived(QWindow* now) {
    if (!now) return;
    WindowFocus::putInFront(now);
    WindowFocus::raiseWithOwnedWindows(now);
    // A window under a modal child passes the keyboard on, once the change
    // that brought it here is over.
    if (WindowFocus::modalChild(now)) {
      QTimer::singleShot(0, this, [now = QPointer<QWindow>(now)] {
        if (now && QGuiApplication::focusWindow() == now) WindowFocus::requestKeyboardFor(now);
      });
    }
  }

  // After `gone` has hidden, when `shows` windows had been shown, unless
  // `gone` is shown again or a window shown since takes the keyboard (its
  // activation may still be on its way): where no window manager hands the
  // keyboard on and it is nowhere, `owner` takes it when it can, else the
  // shown window that had it most recently. A window manager hands it on by
  // its own order of windows, which may pass over the window a closing one
  // belonged to (a panel's question closed after another window had the
  // keyboard leaves it there): when `gone` had the keyboard, `owner` takes
  // it back.
  void handBack(const QPointer<QWindow>& gone, QWindow* owner, quint64 shows, bool hadKeyboard) const {
    if (gone && gone->isVisible()) return;
    const bool shownSince = std::any_of(m_shown.begin(), m_shown.end(), [&](const Shown& known) {
      return known.serial > shows && canTakeKeyboard(known.window);
    });
    if (shownSince) return;
    if (!applicationMovesKeyboard()) {
      if (hadKeyboard && canTakeKeyboard(owner)) WindowFocus::requestKeyboardFor(owner);
      return;
    }
    if (keyboardIsSomewhere(gone)) return;
    QWindow* target = canTakeKeyboard(owner) ? owner : nullptr;
    if (!target) {
      const QList<QWindow*> windows = WindowFocus::byRecency();
      const auto first = std::find_if(windows.begin(), windows.end(),
                                      [&](QWindow* window) { return window != gone && canTakeKeyboard(window); });
      if (first != windows.end()) target = *first;
    }
    WindowFocus::requestKeyboardFor(target);
  }

  struct Shown {
    QPointer<QWindow> window;
    quint64 serial;  // how many windows had been shown, this one included
  };
  QList<Shown> m_shown;  // in the order they were shown
  quint64 m_shows = 0;
};

// The application's follower, once started; it goes with the application.
QPointer<Follower>& follower() {
  static QPointer<Follower> started;
  return started;
}

// The shown top-level windows, oldest first: the follower's, else Qt's list.
QList<QWindow*> shownWindows() {
  if (const Follower* watching = follower()) return watching->shown();
  QList<QWindow*> windows;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->isVisible()) windows.append(window);
  }
  return windows;
}

}  // namespace

namespace WindowFocus {

QWindow* modalChild(const QWindow* window) {
  if (!window) return nullptr;
  const QList<QWindow*> windows = shownWindows();
  for (auto at = windows.rbegin(); at != windows.rend(); ++at) {
    QWindow* candidate = *at;
    if (candidate == window) continue;
    const Qt::WindowModality modality = candidate->modality();
    if (modality == Qt::ApplicationModal || (modality == Qt::WindowModal && owns(window, candidate))) return candidate;
  }
  return nullptr;
}

QWindow* keyboardWindow(QWindow* window) {
  QWindow* child = modalChild(window);
  return child ? child : window;
}

void requestKeyboardFor(QWindow* window) {
  if (QWindow* target = window ? keyboardWindow(window) : nullptr) target->requestActivate();
}

void raiseWithOwnedWindows(QWindow* window) {
  if (!window || QGuiApplication::platformName() != QLatin1String("xcb") || !applicationMovesKeyboard()) return;
  QWindow* root = window;
  while (root->transientParent()) root = root->transientParent();
  root->raise();
  // What it owns, each after its owner, in the order they were shown.
  QList<std::pair<int, QWindow*>> owned;
  for (QWindow* candidate : shownWindows()) {
    if (candidate == root) continue;
    int depth = 0;
    const QWindow* owner = candidate->transientParent();
    while (owner && owner != root) {
      ++depth;
      owner = owner->transientParent();
    }
    if (owner == root) owned.append({depth, candidate});
  }
  std::stable_sort(owned.begin(), owned.end(),
                   [](const auto& left, const auto& right) { return left.first < right.first; });
  for (const auto& [depth, shown] : owned) shown->raise();
}

QList<QWindow*> byRecency() {
  QList<QWindow*> windows;
  for (const QPointer<QWindow>& window : recency()) {
    if (window) windows.append(window);
  }
  return windows;
}

void putInFront(QWindow* window) {
  if (!window) return;
  recency().removeIf([window](const QPointer<QWindow>& known) { return !known || known == window; });
  recency().prepend(window);
}

void follow() {
  if (qGuiApp && !follower()) follower() = new Follower(qGuiApp);
}

bool keyboardOnApplicationWindow() {
  xcb_connection_t* connection = X11Server::connection();
  if (!connection) {
    const QWindow* focus = QGuiApplication::focusWindow();
    return focus && focus->isVisible();
  }
  const std::uint32_t focus = X11Server::inputFocus(connection);
  if (focus == 0) return false;
  const QWindowList windows = QGuiApplication::allWindows();
  return std::any_of(windows.begin(), windows.end(), [focus](const QWindow* window) {
    return window->handle() && window->isVisible() && window->winId() == focus;
  });
}

bool keyboardOn(const QWindow* window) {
  if (!window || !window->handle() || !window->isVisible()) return false;
  xcb_connection_t* connection = X11Server::connection();
  if (!connection) return QGuiApplication::focusWindow() == window;
  const std::uint32_t focus = X11Server::inputFocus(connection);
  return focus != 0 && window->winId() == focus;
}

}  // namespace WindowFocus
