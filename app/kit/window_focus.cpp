#include "kit/window_focus.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "platform/window_manager.h"
#include "platform/window_manager_answer.h"
#include "platform/x11_server.h"

namespace {

// The top-level window that `event`, as an event filter sees it on
// `watched`, shows or hides; null for any other event.
QWindow* shownOrHiddenTopLevel(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWindowType()) return nullptr;
  auto* window = static_cast<QWindow*>(watched);
  return window->isTopLevel() ? window : nullptr;
}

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

// Where the keyboard is as the window system sees it.
enum class KeyboardPlace { OnApplicationWindow, OnOtherProgram, Nowhere };

// On X11 the X server's input focus: nowhere when it is on no window, on
// the root, or on the window manager's own check window (where a manager
// puts it when it gives it to no client); elsewhere the application's focus
// window, and nowhere without one.
KeyboardPlace keyboardPlace() {
  xcb_connection_t* connection = X11Server::connection();
  if (!connection) {
    const QWindow* focus = QGuiApplication::focusWindow();
    return focus && focus->isVisible() ? KeyboardPlace::OnApplicationWindow : KeyboardPlace::Nowhere;
  }
  const std::uint32_t focus = X11Server::inputFocus(connection);
  if (focus == 0) return KeyboardPlace::Nowhere;
  const QWindowList windows = QGuiApplication::allWindows();
  if (std::any_of(windows.begin(), windows.end(), [focus](const QWindow* window) {
        return window->handle() && window->isVisible() && window->winId() == focus;
      }))
    return KeyboardPlace::OnApplicationWindow;
  const std::uint32_t manager =
      X11Server::namedWindow(connection, X11Server::rootWindow(connection), "_NET_SUPPORTING_WM_CHECK");
  return manager == focus ? KeyboardPlace::Nowhere : KeyboardPlace::OnOtherProgram;
}

// The shown window of the application that has the keyboard as the window
// system sees it (on X11 the X server's input focus), or null.
QWindow* keyboardHolder() {
  xcb_connection_t* connection = X11Server::connection();
  if (!connection) return QGuiApplication::focusWindow();
  const std::uint32_t focus = X11Server::inputFocus(connection);
  if (focus == 0) return nullptr;
  const QWindowList windows = QGuiApplication::allWindows();
  const auto holder = std::find_if(windows.begin(), windows.end(), [focus](const QWindow* window) {
    return window->handle() && window->isVisible() && window->winId() == focus;
  });
  return holder == windows.end() ? nullptr : *holder;
}

// Tells the application what the window system says: where the keyboard is
// on `holder` but the application counts another window active, or none,
// the application hears that `holder` has it. Under a window manager Qt's
// X11 platform counts a window active as soon as its request to the manager
// comes back from the server, and hears of the keyboard's arrival only when
// the keyboard moves: a window that has it already when the manager reads
// its request never hears. The telling goes to the application alone
// (X11Server::tellApplicationActive), never to the manager: there is
// nothing for the manager to do, and a telling that comes just before the
// keyboard's arrival is heard (Qt's own wait after the keyboard left a
// window may end then) changes nothing the manager sees. Only under a
// window manager: on plain X the application's requests move the keyboard
// themselves, and the application hears each move.
void tellApplication(QWindow* holder) {
  if (holder && QGuiApplication::focusWindow() != holder && WindowManager::movesKeyboardAndStacks())
    X11Server::tellApplicationActive(X11Server::connection(), holder->winId());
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
    QWindow* window = shownOrHiddenTopLevel(watched, event);
    if (!window) return false;
    const QEvent::Type type = event->type();
    m_shown.removeIf([window](const Shown& known) { return !known.window || known.window == window; });
    if (type == QEvent::Show) {
      m_shown.append({window, ++m_shows});
      return false;
    }
    // Decided once the hiding and what it set going are over; the window
    // it belonged to asked now, while it can still say. The window had the
    // keyboard when the application counts it so, or when it was the last
    // to ask for it: the window system's answer may still be on its way.
    const bool hadKeyboard = QGuiApplication::focusWindow() == window || WindowFocus::byRecency().value(0) == window;
    QTimer::singleShot(0, this, [this, gone = QPointer<QWindow>(window), owner = QPointer<QWindow>(window->transientParent()),
                                 shows = m_shows, hadKeyboard] {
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
      if (hadKeyboard && canTakeKeyboard(owner)) WindowFocus::returnKeyboardTo(owner);
      return;
    }
    if (keyboardPlace() != KeyboardPlace::Nowhere) return;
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

// The keyboard's return to a window (WindowFocus::returnKeyboardTo): one at
// a time, each round of it a request and the window manager's answer.
class KeyboardReturn : public QObject {
public:
  // How many times the window asks at most, and how long a return may wait
  // for the manager's answers before it counts as a hang.
  static constexpr int kMostRequests = 4;
  static constexpr std::chrono::minutes kHangBound{1};

  explicit KeyboardReturn(QObject* parent) : QObject(parent) {
    m_bound.setSingleShot(true);
    m_bound.setInterval(kHangBound);
    connect(&m_bound, &QTimer::timeout, this, &KeyboardReturn::finish);
    // The application may count no window active while the window system
    // gives one of them the keyboard: a window that went with the keyboard
    // leaves the application waiting a moment for the keyboard's arrival,
    // which it never hears of when the keyboard was on the window already,
    // and which may also be on its way still when the wait ends.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [](QWindow* now) {
      if (!now) tellApplication(keyboardHolder());
    });
  }

  bool running() const { return m_window != nullptr; }

  void start(QWindow* window) {
    if (!window || (m_window == window && running())) return;
    finish();
    m_window = window;
    m_requests = 0;
    qGuiApp->installEventFilter(this);
    m_bound.start();
    ask();
  }

  void finish() {
    if (!m_window && !m_bound.isActive()) return;
    m_window = nullptr;
    ++m_round;
    m_bound.stop();
    qGuiApp->removeEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    QWindow* window = shownOrHiddenTopLevel(watched, event);
    if (!window) return false;
    const QEvent::Type type = event->type();
    // The window hid, or another one that takes the keyboard came: a newer
    // request than this return's.
    if (window == m_window ? type == QEvent::Hide
                           : type == QEvent::Show && window->type() != Qt::ToolTip && window->type() != Qt::Popup)
      finish();
    return false;
  }

private:
  void ask() {
    ++m_requests;
    WindowFocus::requestKeyboardFor(m_window);
    // Only a window manager drops a request; where none runs, or where it
    // cannot be asked when it has read one, the request stands alone.
    const quint64 round = ++m_round;
    if (!WindowManager::movesKeyboardAndStacks() ||
        !WindowManagerAnswer::ask(this, [this, round] { answered(round); }))
      finish();
  }

  void answered(quint64 round) {
    if (round != m_round) return;
    if (!m_window || !canTakeKeyboard(m_window)) return finish();
    if (QWindow* holder = keyboardHolder()) {
      tellApplication(holder);
      return finish();
    }
    if (keyboardPlace() != KeyboardPlace::Nowhere || m_requests >= kMostRequests) return finish();
    ask();
  }

  QPointer<QWindow> m_window;
  int m_requests = 0;
  quint64 m_round = 0;
  QTimer m_bound;
};

// The application's return, made the first time; it goes with the
// application.
KeyboardReturn* keyboardReturn() {
  static QPointer<KeyboardReturn> made;
  if (!made && qGuiApp) made = new KeyboardReturn(qGuiApp);
  return made;
}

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

void afterWindowSystemAnswers(QObject* context, std::function<void()> then) {
  if (!context || !then) return;
  if (WindowManager::movesKeyboardAndStacks() && WindowManagerAnswer::ask(context, then)) return;
  QTimer::singleShot(0, context, std::move(then));
}

void returnKeyboardTo(QWindow* window) {
  if (KeyboardReturn* returning = window ? keyboardReturn() : nullptr) returning->start(window);
}

bool returningKeyboard() {
  const KeyboardReturn* returning = keyboardReturn();
  return returning && returning->running();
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

bool keyboardOnApplicationWindow() { return keyboardPlace() == KeyboardPlace::OnApplicationWindow; }

bool keyboardOn(const QWindow* window) {
  if (!window || !window->handle() || !window->isVisible()) return false;
  xcb_connection_t* connection = X11Server::connection();
  if (!connection) return QGuiApplication::focusWindow() == window;
  const std::uint32_t focus = X11Server::inputFocus(connection);
  return focus != 0 && window->winId() == focus;
}

}  // namespace WindowFocus
