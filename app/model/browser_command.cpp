/*
 * Describes every browser command through one row of a table (its stored name, menu title, key,
 * modifiers and symbol name) and derives from that row everything else the menus and shortcuts
 * need. Lookups for a command index the table by the enumeration's value, while fromRawValue scans
 * it by name. keySequences starts from the table's key and modifiers, then replaces or extends
 * them with this desktop's usual keys; shortcutText shows the first of those sequences, while
 * shortcut builds a separate symbol label from the table's key. perform checks isEnabled, closes
 * any open menu, then calls the model, its workspace or its window.
 */
#include "model/browser_command.h"

#include "model/browser_model.h"
#include "model/builtin_pages.h"
#include "model/web_address.h"
#include "model/window_services.h"

namespace BrowserCommands {
namespace {

// One command's description; key is a single character or empty, and an empty key (DetachTab)
// gives the command no shortcut label and no key sequence.
struct Row {
  BrowserCommand command;
  const char* raw;
  const char* title;
  const char* key;
  CommandModifiers modifiers;
  const char* symbol;
};

// Shorthand for the rows whose only modifier is Command.
constexpr CommandModifiers kCommand = CommandModifier::Command;

// The table, in its order; rows are looked up by the enumeration's value.
const QList<Row>& rows() {
  // Built once on first call; since row() indexes by position, a row inserted out of the
  // enumeration's order makes every later command read its neighbour's title, key and symbol.
  static const QList<Row> table{
      {BrowserCommand::PrivateWindow, "privateWindow", "Yeni gizli pencere", "n",
       CommandModifier::Shift | CommandModifier::Command, "eye.slash"},
      {BrowserCommand::History, "history", "Geçmiş", "y", kCommand, "clock.arrow.circlepath"},
      {BrowserCommand::Downloads, "downloads", "İndirmeler", "j", kCommand, "arrow.down.circle"},
      {BrowserCommand::SaveDownload, "saveDownload", "Bağlantıyı dosya olarak indir…", "s", kCommand,
       "square.and.arrow.down"},
      {BrowserCommand::NewWindow, "newWindow", "Yeni pencere", "n", kCommand, "macwindow.badge.plus"},
      {BrowserCommand::DetachTab, "detachTab", "Sekmeyi yeni pencereye taşı", "", kCommand,
       "rectangle.portrait.and.arrow.right"},
      {BrowserCommand::NewTab, "newTab", "Yeni sekme", "t", kCommand, "plus"},
      {BrowserCommand::CloseTab, "closeTab", "Sekmeyi kapat", "w", kCommand, "xmark"},
      {BrowserCommand::ReopenTab, "reopenTab", "Kapatılan sekmeyi aç", "t",
       CommandModifier::Shift | CommandModifier::Command, "arrow.uturn.backward"},
      {BrowserCommand::OpenFile, "openFile", "Yerel dosya aç…", "o", kCommand, "folder"},
      {BrowserCommand::FocusAddress, "focusAddress", "Adres çubuğuna git", "l", kCommand, "text.cursor"},
      {BrowserCommand::Back, "back", "Geri", "[", kCommand, "arrow.left"},
      {BrowserCommand::Forward, "forward", "İleri", "]", kCommand, "arrow.right"},
      {BrowserCommand::Reload, "reload", "Yenile", "r", kCommand, "arrow.clockwise"},
      {BrowserCommand::HardReload, "hardReload", "Önbelleği temizle ve yenile", "r",
       CommandModifier::Shift | CommandModifier::Command, "arrow.clockwise.circle"},
      {BrowserCommand::PreviousTab, "previousTab", "Önceki sekme", "\t",
       CommandModifier::Control | CommandModifier::Shift, "chevron.left"},
      {BrowserCommand::NextTab, "nextTab", "Sonraki sekme", "\t", CommandModifier::Control, "chevron.right"},
      {BrowserCommand::Settings, "settings", "Ayarlar", ",", kCommand, "slider.horizontal.3"},
      {BrowserCommand::DeveloperTools, "developerTools", "Geliştirici araçları", "i",
       CommandModifier::Option | CommandModifier::Command, "chevron.left.forwardslash.chevron.right"},
      {BrowserCommand::FullScreen, "fullScreen", "Tam ekranı aç / kapat", "f",
       CommandModifier::Control | CommandModifier::Command, "arrow.up.left.and.arrow.down.right"},
  };
  return table;
}

// The command's value, cast to qsizetype, is the row index, so every enumerator must have a row at
// that exact position.
const Row& row(BrowserCommand command) { return rows().at(qsizetype(command)); }

// True when the current tab's address is one the download store accepts;
// the same reading as BrowserModel::downloadCurrent, so an enabled command
// always offers the download.
bool canDownload(const BrowserModel& model) {
  // An address that does not parse disables the command, like one that parses but is not an
  // allowed web address.
  const std::optional<WebAddress> address = WebAddress::parse(model.current().address());
  return address && address->isAllowedWebAddress();
}

}  // namespace

const QList<BrowserCommand>& allCases() {
  // Built once, on first call, in the table's order, so menus that list allCases() follow the
  // table.
  static const QList<BrowserCommand> cases = [] {
    QList<BrowserCommand> list;
    for (const Row& entry : rows()) list.append(entry.command);
    return list;
  }();
  return cases;
}

QString rawValue(BrowserCommand command) { return QString::fromLatin1(row(command).raw); }

// Exact, case-sensitive match on the stored name; an unknown name gives nullopt.
std::optional<BrowserCommand> fromRawValue(const QString& raw) {
  for (const Row& entry : rows()) {
    if (raw == QLatin1String(entry.raw)) return entry.command;
  }
  return std::nullopt;
}

// Titles hold non-Latin-1 letters and are decoded as UTF-8; the stored names, keys and symbols are
// ASCII and read as Latin-1.
QString title(BrowserCommand command) { return QString::fromUtf8(row(command).title); }

QString symbol(BrowserCommand command) { return QString::fromLatin1(row(command).symbol); }

QString key(BrowserCommand command) { return QString::fromLatin1(row(command).key); }

CommandModifiers modifiers(BrowserCommand command) { return row(command).modifiers; }

// The prefixes come from the command itself, not from the row's modifiers, in the order ⌃, ⌥, ⇧
// and then ⌘; for example HardReload, key "r", gives "⇧⌘R". The two tab commands' key is a tab
// character, which has no readable upper case, so they return fixed text instead.
QString shortcut(BrowserCommand command) {
  const QString k = key(command);
  if (k.isEmpty()) return {};
  if (command == BrowserCommand::PreviousTab) return QStringLiteral("⌃⇧Tab");
  if (command == BrowserCommand::NextTab) return QStringLiteral("⌃Tab");
  QString text;
  if (command == BrowserCommand::FullScreen) text += QStringLiteral("⌃");
  if (command == BrowserCommand::DeveloperTools) text += QStringLiteral("⌥");
  if (command == BrowserCommand::PrivateWindow || command == BrowserCommand::ReopenTab ||
      command == BrowserCommand::HardReload) {
    text += QStringLiteral("⇧");
  }
  return text + QStringLiteral("⌘") + k.toUpper();
}

// Anything but exactly one character gives an empty sequence, which keySequences treats as "no
// keys"; for example Back's "[" with Command becomes Ctrl+[.
QKeySequence keySequence(const QString& key, CommandModifiers modifiers) {
  if (key.size() != 1) return {};
  const QChar character = key.at(0);
  int code = 0;
  // A tab character is not itself a Qt key code, so it maps to Qt::Key_Tab.
  if (character == QLatin1Char('\t')) {
    code = Qt::Key_Tab;
  } else {
    // Qt's codes of printable ASCII keys are the upper-case characters.
    code = character.toUpper().unicode();
  }
  // Command becomes Qt's Control modifier and Control becomes Meta; the table's Control+Command
  // for FullScreen would therefore read Meta+Ctrl+F.
  Qt::KeyboardModifiers qt;
  if (modifiers.testFlag(CommandModifier::Command)) qt |= Qt::ControlModifier;
  if (modifiers.testFlag(CommandModifier::Shift)) qt |= Qt::ShiftModifier;
  if (modifiers.testFlag(CommandModifier::Option)) qt |= Qt::AltModifier;
  if (modifiers.testFlag(CommandModifier::Control)) qt |= Qt::MetaModifier;
  return QKeySequence(QKeyCombination(qt, Qt::Key(code)));
}

// The first sequence in each list is the one shortcutText shows; the four commands in the first
// switch never get the table's key, so FullScreen is F11 alone.
QList<QKeySequence> keySequences(BrowserCommand command) {
  // The desktop's own habits where the table's keys have none here: Ctrl is
  // this desktop's command key, and Ctrl+Tab already means "next tab".
  switch (command) {
    case BrowserCommand::PreviousTab:
      return {QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Tab),
              QKeySequence(Qt::ControlModifier | Qt::Key_PageUp)};
    case BrowserCommand::NextTab:
      return {QKeySequence(Qt::ControlModifier | Qt::Key_Tab), QKeySequence(Qt::ControlModifier | Qt::Key_PageDown)};
    case BrowserCommand::FullScreen:
      return {QKeySequence(Qt::Key_F11)};
    case BrowserCommand::DeveloperTools:
      return {QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_I)};
    default:
      break;
  }
  const QKeySequence sequence = keySequence(key(command), modifiers(command));
  // A command whose table key gives no sequence gets none at all, even one named in the switch
  // below.
  if (sequence.isEmpty()) return {};
  // The keys every browser on this desktop gives the same commands, after
  // the one shown.
  switch (command) {
    case BrowserCommand::Back:
      return {sequence, QKeySequence(Qt::AltModifier | Qt::Key_Left), QKeySequence(Qt::Key_Back)};
    case BrowserCommand::Forward:
      return {sequence, QKeySequence(Qt::AltModifier | Qt::Key_Right), QKeySequence(Qt::Key_Forward)};
    case BrowserCommand::Reload:
      return {sequence, QKeySequence(Qt::Key_F5)};
    case BrowserCommand::HardReload:
      return {sequence, QKeySequence(Qt::ControlModifier | Qt::Key_F5), QKeySequence(Qt::ShiftModifier | Qt::Key_F5)};
    case BrowserCommand::FocusAddress:
      return {sequence, QKeySequence(Qt::Key_F6), QKeySequence(Qt::AltModifier | Qt::Key_D)};
    case BrowserCommand::CloseTab:
      return {sequence, QKeySequence(Qt::ControlModifier | Qt::Key_F4)};
    default:
      return {sequence};
  }
}

QString shortcutText(BrowserCommand command) {
  const QList<QKeySequence> sequences = keySequences(command);
  // NativeText spells the first sequence the platform's way; a command without keys shows nothing.
  return sequences.isEmpty() ? QString() : sequences.first().toString(QKeySequence::NativeText);
}

// Commands not listed here are always enabled; window commands need a workspace, and detaching
// also needs more than one tab.
bool isEnabled(BrowserCommand command, const BrowserModel& model) {
  switch (command) {
    case BrowserCommand::PrivateWindow:
    case BrowserCommand::NewWindow:
      return model.workspace() != nullptr;
    case BrowserCommand::DetachTab:
      return model.workspace() != nullptr && model.tabs().size() > 1;
    case BrowserCommand::PreviousTab:
    case BrowserCommand::NextTab:
      return model.tabs().size() > 1;
    case BrowserCommand::ReopenTab:
      return !model.closedTabs().isEmpty();
    case BrowserCommand::Back:
      return model.canGoBack();
    case BrowserCommand::Forward:
      return model.canGoForward();
    case BrowserCommand::SaveDownload:
      return canDownload(model);
    default:
      return true;
  }
}

void perform(BrowserCommand command, BrowserModel& model) {
  // A disabled command returns before anything changes, so any open menu stays open.
  if (!isEnabled(command, model)) return;
  // The open menu is closed before the action runs, so the action starts with no menu shown.
  model.setOpenMenu(std::nullopt);
  switch (command) {
    case BrowserCommand::PrivateWindow:
      if (WorkspaceServices* workspace = model.workspace()) workspace->newWindow(true);
      break;
    case BrowserCommand::NewWindow:
      if (WorkspaceServices* workspace = model.workspace()) workspace->newWindow(false);
      break;
    case BrowserCommand::DetachTab:
      // The workspace is given the selected tab's ID together with the model that holds it.
      if (WorkspaceServices* workspace = model.workspace()) workspace->detachTab(model.selectedID(), model);
      break;
    case BrowserCommand::History:
      model.navigate(BuiltinPages::kHistory);
      break;
    case BrowserCommand::Downloads:
      model.navigate(BuiltinPages::kDownloads);
      break;
    case BrowserCommand::SaveDownload:
      model.downloadCurrent();
      break;
    case BrowserCommand::NewTab:
      model.newTab();
      break;
    case BrowserCommand::CloseTab:
      model.close(model.selectedID());
      break;
    case BrowserCommand::ReopenTab:
      model.reopenClosedTab();
      break;
    case BrowserCommand::OpenFile:
      model.openFile();
      break;
    case BrowserCommand::FocusAddress:
      // Focus is only asked for through the signal; whatever listens to it moves the focus.
      Q_EMIT model.addressFocusRequested();
      break;
    case BrowserCommand::Back:
      model.back();
      break;
    case BrowserCommand::Forward:
      model.forward();
      break;
    case BrowserCommand::Reload:
      model.reload();
      break;
    case BrowserCommand::HardReload:
      model.hardReload();
      break;
    case BrowserCommand::PreviousTab:
      // cycleTab takes a step of -1 or +1, backward or forward through the tabs.
      model.cycleTab(-1);
      break;
    case BrowserCommand::NextTab:
      model.cycleTab(+1);
      break;
    case BrowserCommand::Settings:
      model.openSettings();
      break;
    case BrowserCommand::DeveloperTools:
      model.toggleDeveloperTools();
      break;
    case BrowserCommand::FullScreen:
      // A model with no window services leaves full screen as it is.
      if (WindowServices* window = model.browserWindow()) window->toggleFullScreen();
      break;
  }
}

}  // namespace BrowserCommands
