#include "chrome/application_menus.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include "kit/kit_style.h"
#include "kit/kivo_dialog.h"
#include "kit/kivo_panel.h"
#include "kit/modal_children.h"
#include "kit/preferences_theme.h"
#include "model/browser_model.h"

namespace {

// The editing operations of QTextEdit and QPlainTextEdit, which share their
// names but no base class.
template <typename Editor>
void editText(Editor* editor, ApplicationMenus::ItemAction action) {
  const bool writable = !editor->isReadOnly();
  switch (action) {
    case ApplicationMenus::ItemAction::Undo:
      if (writable) editor->undo();
      break;
    case ApplicationMenus::ItemAction::Cut:
      if (writable) editor->cut();
      break;
    case ApplicationMenus::ItemAction::Copy:
      editor->copy();
      break;
    case ApplicationMenus::ItemAction::Paste:
      if (writable) editor->paste();
      break;
    case ApplicationMenus::ItemAction::SelectAll:
      editor->selectAll();
      break;
    default:
      break;
  }
}

QKeySequence ctrl(Qt::Key key) { return QKeySequence(Qt::ControlModifier | key); }

}  // namespace

ApplicationMenus::ApplicationMenus(MenuTarget& target, QWidget* window, BrowserModel* windowModel)
    : QObject(window), m_target(target), m_window(window), m_windowModel(windowModel) {
  m_menuBar = new QMenuBar(window);
  m_menuBar->setObjectName(QStringLiteral("kivoMenuBar"));
  // The global menu of the desktop when there is one; otherwise the bar
  // stays hidden, and the window's own actions carry the shortcuts.
  m_menuBar->setNativeMenuBar(true);
  buildKivoMenu();
  buildFileMenu();
  buildEditMenu();
  buildNavigationMenu();
  // New windows, hiding and quitting are the application's, not the
  // window's: a sheet on the window leaves them working.
  for (QAction* item : std::as_const(m_items)) {
    const ItemAction action = itemAction(item);
    const QString command = item->data().toString();
    if (action == ItemAction::Hide || action == ItemAction::Terminate ||
        command == BrowserCommands::rawValue(BrowserCommand::NewWindow) ||
        command == BrowserCommands::rawValue(BrowserCommand::PrivateWindow))
      item->setProperty(KivoPanel::kApplicationWide, true);
  }
  const bool hidden = !m_menuBar->isNativeMenuBar();
  if (hidden) {
    m_menuBar->setVisible(false);
    // The bar and its menus are drawn by the kit, in the browser's scheme
    // and accent, like the rest of the window.
    const std::shared_ptr<KitTheme> theme =
        PreferencesTheme::of(windowModel ? windowModel->preferences() : nullptr);
    KitStyle::applyTo(m_menuBar, theme);
    for (QMenu* menu : {m_kivoMenu, m_fileMenu, m_editMenu, m_navigationMenu, m_tabsMenu})
      KitStyle::applyTo(menu, theme);
    // The window's layout gives the revealed bar a row of its own above
    // everything else, so it covers neither the window controls nor the
    // tabs; hidden, it takes no room.
    if (window && window->layout()) window->layout()->setMenuBar(m_menuBar);
  }

  for (QMenu* menu : {m_kivoMenu, m_fileMenu, m_editMenu, m_navigationMenu, m_tabsMenu}) {
    connect(menu, &QMenu::aboutToShow, this, &ApplicationMenus::refresh);
    connect(menu, &QMenu::aboutToHide, this, &ApplicationMenus::scheduleSettle);
  }
  if (window) {
    for (QAction* item : m_items) window->addAction(item);
    // Watched application-wide, the window's own events included: the
    // mouse's navigation buttons go to the widget under the pointer and are
    // taken where the window receives them, before any widget, and keys
    // reach the focused widget, not the window (the lone Alt that reveals a
    // hidden bar is kept to this window).
    qApp->installEventFilter(this);
    if (hidden) connect(qApp, &QApplication::focusChanged, this, &ApplicationMenus::scheduleSettle);
  }
  if (windowModel) {
    const auto watch = [this, windowModel](auto signal) {
      connect(windowModel, signal, this, &ApplicationMenus::refresh);
    };
    watch(&BrowserModel::tabsChanged);
    watch(&BrowserModel::selectedIDChanged);
    watch(&BrowserModel::closedTabsChanged);
    watch(&BrowserModel::addressDraftChanged);
    watch(&BrowserModel::devToolsVisibleChanged);
    watch(&BrowserModel::openMenuChanged);
  }
  refresh();
}

ApplicationMenus::~ApplicationMenus() {
  qApp->removeEventFilter(this);
  // The bar and its items go with the menus: a bar left behind in the
  // window would keep shortcuts that no longer do anything. The pointer is
  // let go of first, so nothing here looks at the bar while it is destroyed.
  QMenuBar* bar = m_menuBar.data();
  m_menuBar = nullptr;
  delete bar;
}

QList<QMenu*> ApplicationMenus::menus() const { return {m_kivoMenu, m_fileMenu, m_editMenu, m_navigationMenu}; }

QAction* ApplicationMenus::commandItem(BrowserCommand command) const {
  const QString raw = BrowserCommands::rawValue(command);
  for (QAction* item : m_items) {
    if (m_actions.value(item) == ItemAction::ExecuteCommand && item->data().toString() == raw) return item;
  }
  return nullptr;
}

ApplicationMenus::ItemAction ApplicationMenus::itemAction(const QAction* item) const {
  return m_actions.value(item, ItemAction::None);
}

QAction* ApplicationMenus::addItem(QMenu* menu, const QString& title, ItemAction action,
                                   const QList<QKeySequence>& keys) {
  auto* item = new QAction(title, menu);
  item->setMenuRole(QAction::NoRole);
  // Window scope: the shortcut fires in this window only while it is the
  // active one, through the window's own copy of the action when the bar
  // is hidden. The editing keys need no narrower scope: a focused line or
  // text field claims its standard editing keys (undo, cut, copy, paste,
  // select all) before any window shortcut is looked up, so typing and
  // editing in a field are never taken over; the items' shortcuts fire only
  // where no field claims the key.
  item->setShortcutContext(Qt::WindowShortcut);
  if (!keys.isEmpty()) item->setShortcuts(keys);
  menu->addAction(item);
  m_actions.insert(item, action);
  m_items.append(item);
  connect(item, &QAction::triggered, this, [this, item] { trigger(item); });
  return item;
}

void ApplicationMenus::buildKivoMenu() {
  m_kivoMenu = m_menuBar->addMenu(QStringLiteral("Kivo"));
  addItem(m_kivoMenu, QStringLiteral("Kivo Hakkında"), ItemAction::About);
  QAction* settings = addItem(m_kivoMenu, BrowserCommands::title(BrowserCommand::Settings),
                              ItemAction::ExecuteCommand, BrowserCommands::keySequences(BrowserCommand::Settings));
  settings->setData(BrowserCommands::rawValue(BrowserCommand::Settings));
  m_kivoMenu->addSeparator();
  // Hiding has no key here: desktops keep their own shortcuts for it.
  addItem(m_kivoMenu, QStringLiteral("Kivo'yu Gizle"), ItemAction::Hide);
  addItem(m_kivoMenu, QStringLiteral("Kivo'dan Çık"), ItemAction::Terminate, {ctrl(Qt::Key_Q)});
}

void ApplicationMenus::buildFileMenu() {
  m_fileMenu = m_menuBar->addMenu(QStringLiteral("Dosya"));
  for (BrowserCommand command :
       {BrowserCommand::NewWindow, BrowserCommand::PrivateWindow, BrowserCommand::NewTab, BrowserCommand::DetachTab,
        BrowserCommand::CloseTab, BrowserCommand::ReopenTab, BrowserCommand::OpenFile, BrowserCommand::SaveDownload}) {
    addItem(m_fileMenu, BrowserCommands::title(command), ItemAction::ExecuteCommand,
            BrowserCommands::keySequences(command))
        ->setData(BrowserCommands::rawValue(command));
  }
}

void ApplicationMenus::buildEditMenu() {
  m_editMenu = m_menuBar->addMenu(QStringLiteral("Düzen"));
  addItem(m_editMenu, QStringLiteral("Geri Al"), ItemAction::Undo, {ctrl(Qt::Key_Z)});
  m_editMenu->addSeparator();
  addItem(m_editMenu, QStringLiteral("Kes"), ItemAction::Cut, {ctrl(Qt::Key_X)});
  addItem(m_editMenu, QStringLiteral("Kopyala"), ItemAction::Copy, {ctrl(Qt::Key_C)});
  addItem(m_editMenu, QStringLiteral("Yapıştır"), ItemAction::Paste, {ctrl(Qt::Key_V)});
  addItem(m_editMenu, QStringLiteral("Tümünü Seç"), ItemAction::SelectAll, {ctrl(Qt::Key_A)});
  // The edit items act on the widget that had the focus when the menu
  // opened: an open menu may take the focus itself. The target is kept
  // until the chosen item has run (a menu hides before its item triggers).
  connect(m_editMenu, &QMenu::aboutToShow, this, &ApplicationMenus::captureEditTarget);
  connect(m_editMenu, &QMenu::aboutToHide, this, [this] {
    QTimer::singleShot(0, this, [this] {
      m_editMenuOpen = false;
      m_editTarget.clear();
    });
  });
}

void ApplicationMenus::buildNavigationMenu() {
  m_navigationMenu = m_menuBar->addMenu(QStringLiteral("Gezinme"));
  const auto commands = [this](std::initializer_list<BrowserCommand> list) {
    for (BrowserCommand command : list) {
      addItem(m_navigationMenu, BrowserCommands::title(command), ItemAction::ExecuteCommand,
              BrowserCommands::keySequences(command))
          ->setData(BrowserCommands::rawValue(command));
    }
  };
  commands({BrowserCommand::FocusAddress, BrowserCommand::Back, BrowserCommand::Forward, BrowserCommand::Reload,
            BrowserCommand::HardReload});
  m_navigationMenu->addSeparator();
  commands({BrowserCommand::History, BrowserCommand::Downloads, BrowserCommand::PreviousTab, BrowserCommand::NextTab,
            BrowserCommand::DeveloperTools, BrowserCommand::FullScreen});

  // The submenu is shown under its item's title; its own name stays
  // "Sekmeler" for whoever looks it up.
  m_tabsMenu = new QMenu(m_navigationMenu);
  m_tabsMenu->setObjectName(QStringLiteral("Sekmeler"));
  auto* goToTab = new QAction(QStringLiteral("Sekmeye git"), m_navigationMenu);
  goToTab->setMenuRole(QAction::NoRole);
  goToTab->setMenu(m_tabsMenu);
  m_navigationMenu->addAction(goToTab);
  m_actions.insert(goToTab, ItemAction::None);
  for (int tag = 1; tag <= 9; ++tag) {
    const QString title = tag == 9 ? QStringLiteral("Son sekme") : QString::number(tag) + QStringLiteral(". sekme");
    QAction* item = addItem(m_tabsMenu, title, ItemAction::SelectNumberedTab,
                            {ctrl(Qt::Key(Qt::Key_0 + tag))});
    item->setProperty(kTagProperty, tag);
    m_numberedItems.append(item);
  }
}

void ApplicationMenus::trigger(QAction* item) {
  switch (itemAction(item)) {
    case ItemAction::ExecuteCommand:
      executeCommand(item);
      break;
    case ItemAction::SelectNumberedTab:
      selectNumberedTab(item);
      break;
    case ItemAction::About:
      about();
      break;
    case ItemAction::Hide:
      m_target.hideApplication();
      break;
    case ItemAction::Terminate:
      m_target.quitApplication();
      break;
    case ItemAction::Undo:
    case ItemAction::Cut:
    case ItemAction::Copy:
    case ItemAction::Paste:
    case ItemAction::SelectAll:
      edit(itemAction(item));
      break;
    case ItemAction::None:
      break;
  }
}

void ApplicationMenus::executeCommand(const QAction* item) {
  if (!item) return;
  const QVariant data = item->data();
  if (data.typeId() != QMetaType::QString) return;
  const std::optional<BrowserCommand> command = BrowserCommands::fromRawValue(data.toString());
  if (!command) return;
  // New windows come from the application itself, so they open with no
  // window at all, and without the command's enabling rule.
  if (*command == BrowserCommand::NewWindow || *command == BrowserCommand::PrivateWindow) {
    m_target.openNewWindow(*command == BrowserCommand::PrivateWindow);
    return;
  }
  if (BrowserModel* model = m_target.activeModel()) BrowserCommands::perform(*command, *model);
}

void ApplicationMenus::selectNumberedTab(const QAction* item) {
  BrowserModel* model = m_target.activeModel();
  if (!item || !model) return;
  const int tag = item->property(kTagProperty).toInt();
  const qsizetype count = model->tabs().size();
  const qsizetype position = tag == 9 ? count - 1 : tag - 1;
  if (position < 0 || position >= count) return;
  model->select(model->tabs().at(position).id());
}

bool ApplicationMenus::validateMenuItem(const QAction* item) const {
  if (!item) return false;
  // A sheet or a file panel on the window holds the window's commands until
  // it closes.
  if (!item->property(KivoPanel::kApplicationWide).toBool() && m_window && ModalChildren::of(m_window))
    return false;
  const QVariant data = item->data();
  if (data.typeId() == QMetaType::QString) {
    if (const std::optional<BrowserCommand> command = BrowserCommands::fromRawValue(data.toString())) {
      if (*command == BrowserCommand::NewWindow || *command == BrowserCommand::PrivateWindow) return true;
      BrowserModel* model = validationModel();
      return model && BrowserCommands::isEnabled(*command, *model);
    }
  }
  if (itemAction(item) == ItemAction::SelectNumberedTab) {
    BrowserModel* model = validationModel();
    if (!model) return false;
    const int tag = item->property(kTagProperty).toInt();
    return tag == 9 || model->tabs().size() >= tag;
  }
  return true;
}

void ApplicationMenus::about() {
  BrowserModel* model = m_target.activeModel();
  if (!model) return;
  const QString version = QCoreApplication::applicationVersion();
  // The dialog declines by itself when the window already shows a sheet.
  KivoDialog::show(m_target.aboutDialogParent(), PreferencesTheme::of(model->preferences()),
                   QStringLiteral("Kivo ") + version, kAboutMessage, kAboutDetail);
}

void ApplicationMenus::refresh() {
  for (QAction* item : m_items) item->setEnabled(validateMenuItem(item));
}

BrowserModel* ApplicationMenus::validationModel() const {
  if (m_windowModel) return m_windowModel.data();
  return m_target.activeModel();
}

bool ApplicationMenus::eventFilter(QObject* watched, QEvent* event) {
  if (takeNavigationButton(watched, event)) return true;
  if (watched == m_window && event->type() == QEvent::WindowActivate) refresh();
  // A sheet came or went: once it has settled, the window's items follow.
  if (watched == m_window && (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked))
    QMetaObject::invokeMethod(this, &ApplicationMenus::refresh, Qt::QueuedConnection);
  if (m_window && m_menuBar && !m_menuBar->isNativeMenuBar() && watchRevealKeys(watched, event)) return true;
  return QObject::eventFilter(watched, event);
}

bool ApplicationMenus::takeNavigationButton(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease) {
    return false;
  }
  const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
  if (button != Qt::BackButton && button != Qt::ForwardButton) return false;
  // Once, where the window receives it, not again at the widget it goes to.
  if (!m_window || watched != m_window->windowHandle()) return false;
  // The press acts (a quick second press arrives as a double click); its
  // release is used up with it.
  if (type != QEvent::MouseButtonRelease) {
    const BrowserCommand command = button == Qt::BackButton ? BrowserCommand::Back : BrowserCommand::Forward;
    QAction* item = commandItem(command);
    BrowserModel* model = m_windowModel ? m_windowModel.data() : m_target.activeModel();
    if (item && item->isEnabled() && model) BrowserCommands::perform(command, *model);
  }
  return true;
}

bool ApplicationMenus::inWindow(QObject* watched) const {
  if (!m_window) return false;
  if (auto* widget = qobject_cast<QWidget*>(watched)) return widget->window() == m_window;
  return watched == m_window->windowHandle();
}

bool ApplicationMenus::watchRevealKeys(QObject* watched, QEvent* event) {
  // The bar's own Alt press and release, handed to it by revealMenuBar().
  if (m_enteringKeyboardMode) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Alt) {
        // Alt with another modifier held starts a shortcut, not the bar. A
        // bar on show follows Alt itself (Qt's own keyboard mode).
        if (!key->isAutoRepeat()) {
          m_altArmed = !m_revealed && inWindow(watched) && (key->modifiers() & ~Qt::AltModifier) == Qt::NoModifier;
        }
        return false;
      }
      m_altArmed = false;
      if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier && inWindow(watched)) {
        if (m_revealed) concealMenuBar();
        else revealMenuBar();
        return true;
      }
      return false;
    }
    case QEvent::ShortcutOverride:
      // A key that a shortcut takes is never delivered as a press.
      if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Alt) m_altArmed = false;
      return false;
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Alt && !key->isAutoRepeat() && m_altArmed) {
        m_altArmed = false;
        revealMenuBar();
      }
      return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      m_altArmed = false;
      // A press elsewhere in the window goes on to its target and hides the
      // bar once the button is up: hidden at the press, the bar would give
      // its row back and move the chrome under the held button, so that
      // the release would land beside the control it pressed. A press in
      // an open menu is the menu's.
      auto* widget = qobject_cast<QWidget*>(watched);
      if (m_revealed && widget && widget->window() == m_window && widget != m_menuBar &&
          !m_menuBar->isAncestorOf(widget)) {
        m_pressHeld = true;
      }
      return false;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
      // The release may go to a popup the press opened, or to the window
      // manager that took over a move; a movement with no button held then
      // ends the press instead.
      if (m_pressHeld && static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
        m_pressHeld = false;
        // After the release has reached the control and it has acted, and
        // before what the control set going for the next turn.
        QMetaObject::invokeMethod(
            this,
            [this] {
              if (!m_pressHeld) concealMenuBar();
            },
            Qt::QueuedConnection);
      }
      return false;
    case QEvent::Wheel:
      m_altArmed = false;
      return false;
    case QEvent::WindowDeactivate:
      if (watched == m_window) m_altArmed = false;
      return false;
    default:
      return false;
  }
}

void ApplicationMenus::revealMenuBar() {
  if (!m_window || !m_menuBar || m_menuBar->isNativeMenuBar() || m_revealed || !m_window->isVisible()) return;
  m_revealed = true;
  m_altArmed = false;
  m_focusBeforeReveal = m_window->focusWidget();
  m_menuBar->show();
  // Qt's own Alt navigation puts a bar on show into its keyboard mode on a
  // lone Alt press and release: the first title active, the arrows moving,
  // Return or Down opening, Escape leaving and giving the keyboard back.
  m_enteringKeyboardMode = true;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  QCoreApplication::sendEvent(m_window, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
  QCoreApplication::sendEvent(m_window, &release);
  m_enteringKeyboardMode = false;
  // A style without Alt navigation has no keyboard mode: the first menu
  // opens instead, which the keys then work the same way.
  if (m_revealed && !m_menuBar->activeAction()) m_menuBar->setActiveAction(m_kivoMenu->menuAction());
}

void ApplicationMenus::concealMenuBar() {
  if (!m_revealed) return;
  m_revealed = false;
  m_pressHeld = false;
  for (QMenu* menu : {m_tabsMenu, m_kivoMenu, m_fileMenu, m_editMenu, m_navigationMenu}) {
    if (menu->isVisible()) menu->hide();
  }
  // The keyboard goes back before the bar hides: a hidden focus widget
  // would pass it to the next widget in the chain, a toolbar button.
  QWidget* focus = QApplication::focusWidget();
  if (focus && (focus == m_menuBar || m_menuBar->isAncestorOf(focus))) {
    QWidget* back = m_focusBeforeReveal;
    if (back && back->isVisible() && back->window() == m_window) back->setFocus(Qt::MenuBarFocusReason);
    else focus->clearFocus();
  }
  m_focusBeforeReveal.clear();
  m_menuBar->hide();
  // The row goes back at once rather than on the layout's next turn: a
  // control clicked while the bar showed may place what it opens (a popup
  // under its button) on the next turn, and must find the chrome where it
  // stays.
  if (m_window && m_window->layout()) m_window->layout()->activate();
}

void ApplicationMenus::scheduleSettle() {
  if (!m_revealed || m_settlePending) return;
  m_settlePending = true;
  // After the bar and its menus have finished their own handling of the
  // key or press that led here.
  QMetaObject::invokeMethod(this, &ApplicationMenus::settleRevealedBar, Qt::QueuedConnection);
}

void ApplicationMenus::settleRevealedBar() {
  m_settlePending = false;
  // A held press hides the bar at its release.
  if (!m_revealed || m_pressHeld) return;
  for (QMenu* menu : {m_kivoMenu, m_fileMenu, m_editMenu, m_navigationMenu, m_tabsMenu}) {
    if (menu->isVisible()) return;
  }
  if (QApplication::focusWidget() == m_menuBar && m_menuBar->activeAction()) return;
  concealMenuBar();
}

void ApplicationMenus::captureEditTarget() {
  m_editTarget = QApplication::focusWidget();
  m_editMenuOpen = true;
}

void ApplicationMenus::edit(ItemAction action) {
  QWidget* widget = m_editMenuOpen ? m_editTarget.data() : QApplication::focusWidget();
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    editText(line, action);
  } else if (auto* text = qobject_cast<QTextEdit*>(widget)) {
    editText(text, action);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    editText(plain, action);
  }
}
