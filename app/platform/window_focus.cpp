#include "platform/window_focus.h"

#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>

#include "platform/window_manager.h"
#include "platform/x11_server.h"

namespace {

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// True where nobody but the application moves the keyboard between its
// windows or restacks them: X11 without a window manager, and the offscreen
// platform (which neither raises nor hands anything on).
bool leftToTheApplication() { return !onX11() || !WindowManager::runs().value_or(true); }

// A window that can take the keyboard: shown and not minimised, and not a
// tooltip or a menu, which never take it.
bool canTakeKeyboard(const QWindow* window) {
  if (!window || !window->isVisible() || window->windowState() == Qt::WindowMinimized) return false;
  const Qt::WindowType type = window->type();
  return type != Qt::ToolTip && type != Qt::Popup;
}

// Whether a shown window of the application other than `gone` has the
// keyboard: on X11 as the X server sees it, which a window the application
// activates has at once, while the application learns it later.
bool anotherWindowHasKeyboard(const QWindow* gone) {
  if (xcb_connection_t* connection = X11Server::connection()) {
    const std::uint32_t focused = X11Server::inputFocus(connection);
    if (focused == 0) return false;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (window != gone && window->handle() && window->isVisible() && window->winId() == focused) return true;
    }
    return false;
  }
  const QWindow* focus = QGuiApplication::focusWindow();
  return focus && focus != gone && focus->isVisible();
}

// Follows the application's keyboard from window to window.
class Follower : public QObject {
public:
  explicit Follower(QObject* parent) : QObject(parent) {
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &Follower::arrived);
    arrived(QGuiApplication::focusWindow());
  }

  // The shown window that had the keyboard most recently, other than
  // `gone`; null when none.
  QWindow* latest(const QWindow* gone) const {
    for (const QPointer<QWindow>& window : m_recent) {
      if (window && window != gone && canTakeKeyboard(window)) return window;
    }
    return nullptr;
  }

private:
  void arrived(QWindow* now) {
    disconnect(m_hidden);
    if (!now) return;
    m_recent.removeIf([now](const QPointer<QWindow>& window) { return !window || window == now; });
    m_recent.prepend(now);
    // The window it belongs to, asked now: a window that has gone can no
    // longer say.
    m_hidden = connect(now, &QWindow::visibleChanged, this,
                       [this, gone = QPointer<QWindow>(now), owner = QPointer<QWindow>(now->transientParent())](
                           bool shown) {
                         if (shown) return;
                         // Decided once the hiding and what it set going are
                         // over.
                         QTimer::singleShot(0, this, [gone, owner] { WindowFocus::handBack(gone, owner); });
                       });
    WindowFocus::bringToFront(now);
    // A window under a modal child passes the keyboard on, once the change
    // that brought it here is over.
    if (WindowFocus::modalChild(now)) {
      QTimer::singleShot(0, this, [now = QPointer<QWindow>(now)] {
        if (now && QGuiApplication::focusWindow() == now) WindowFocus::give(now);
      });
    }
  }

  QList<QPointer<QWindow>> m_recent;  // most recent first
  QMetaObject::Connection m_hidden;
};

// The application's follower, once started; it goes with the application.
QPointer<Follower>& follower() {
  static QPointer<Follower> started;
  return started;
}

}  // namespace

namespace WindowFocus {

QWindow* modalChild(const QWindow* window) {
  QWindow* deepest = nullptr;
  const QWindow* owner = window;
  while (owner) {
    QWindow* next = nullptr;
    // The newest shown one, should there be more.
    for (QWindow* candidate : QGuiApplication::topLevelWindows()) {
      if (candidate != owner && candidate->transientParent() == owner && candidate->isVisible() &&
          candidate->modality() != Qt::NonModal)
        next = candidate;
    }
    if (next) deepest = next;
    owner = next;
  }
  return deepest;
}

QWindow* keyboardWindow(QWindow* window) {
  QWindow* child = modalChild(window);
  return child ? child : window;
}

void give(QWindow* window) {
  if (QWindow* target = window ? keyboardWindow(window) : nullptr) target->requestActivate();
}

void bringToFront(QWindow* window) {
  if (!window || !onX11() || !leftToTheApplication()) return;
  QWindow* root = window;
  while (root->transientParent()) root = root->transientParent();
  root->raise();
  // What it owns, each after its owner.
  QList<std::pair<int, QWindow*>> owned;
  for (QWindow* candidate : QGuiApplication::topLevelWindows()) {
    if (candidate == root || !candidate->isVisible()) continue;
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

void handBack(const QWindow* gone, QWindow* owner) {
  // A window manager hands the keyboard on by itself.
  if (!leftToTheApplication()) return;
  if ((gone && gone->isVisible()) || anotherWindowHasKeyboard(gone)) return;
  QWindow* target = canTakeKeyboard(owner) ? owner : nullptr;
  if (!target) {
    if (const Follower* watching = follower()) target = watching->latest(gone);
  }
  give(target);
}

void follow() {
  if (qGuiApp && !follower()) follower() = new Follower(qGuiApp);
}

}  // namespace WindowFocus
