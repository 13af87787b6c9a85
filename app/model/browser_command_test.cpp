#include "model/browser_command.h"

#include <QMap>
#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "model/command_test_support.h"

namespace {

using namespace BrowserCommands;

struct Expected {
  BrowserCommand command;
  const char* raw;
  const char* title;
  const char* shortcut;
  const char* shown;
  const char* symbol;
};

// The table as users see it: the case name, the title, the table's shortcut
// text, the text menus show on this desktop, and the symbol.
const Expected kTable[] = {
    {BrowserCommand::PrivateWindow, "privateWindow", "Yeni gizli pencere", "⇧⌘N", "Ctrl+Shift+N", "eye.slash"},
    {BrowserCommand::History, "history", "Geçmiş", "⌘Y", "Ctrl+Y", "clock.arrow.circlepath"},
    {BrowserCommand::Downloads, "downloads", "İndirmeler", "⌘J", "Ctrl+J", "arrow.down.circle"},
    {BrowserCommand::SaveDownload, "saveDownload", "Bağlantıyı dosya olarak indir…", "⌘S", "Ctrl+S",
     "square.and.arrow.down"},
    {BrowserCommand::NewWindow, "newWindow", "Yeni pencere", "⌘N", "Ctrl+N", "macwindow.badge.plus"},
    {BrowserCommand::DetachTab, "detachTab", "Sekmeyi yeni pencereye taşı", "", "",
     "rectangle.portrait.and.arrow.right"},
    {BrowserCommand::NewTab, "newTab", "Yeni sekme", "⌘T", "Ctrl+T", "plus"},
    {BrowserCommand::CloseTab, "closeTab", "Sekmeyi kapat", "⌘W", "Ctrl+W", "xmark"},
    {BrowserCommand::ReopenTab, "reopenTab", "Kapatılan sekmeyi aç", "⇧⌘T", "Ctrl+Shift+T", "arrow.uturn.backward"},
    {BrowserCommand::OpenFile, "openFile", "Yerel dosya aç…", "⌘O", "Ctrl+O", "folder"},
    {BrowserCommand::FocusAddress, "focusAddress", "Adres çubuğuna git", "⌘L", "Ctrl+L", "text.cursor"},
    {BrowserCommand::Back, "back", "Geri", "⌘[", "Ctrl+[", "arrow.left"},
    {BrowserCommand::Forward, "forward", "İleri", "⌘]", "Ctrl+]", "arrow.right"},
    {BrowserCommand::Reload, "reload", "Yenile", "⌘R", "Ctrl+R", "arrow.clockwise"},
    {BrowserCommand::HardReload, "hardReload", "Önbelleği temizle ve yenile", "⇧⌘R", "Ctrl+Shift+R",
     "arrow.clockwise.circle"},
    {BrowserCommand::PreviousTab, "previousTab", "Önceki sekme", "⌃⇧Tab", "Ctrl+Shift+Tab", "chevron.left"},
    {BrowserCommand::NextTab, "nextTab", "Sonraki sekme", "⌃Tab", "Ctrl+Tab", "chevron.right"},
    {BrowserCommand::Settings, "settings", "Ayarlar", "⌘,", "Ctrl+,", "slider.horizontal.3"},
    {BrowserCommand::DeveloperTools, "developerTools", "Geliştirici araçları", "⌥⌘I", "Ctrl+Shift+I",
     "chevron.left.forwardslash.chevron.right"},
    {BrowserCommand::FullScreen, "fullScreen", "Tam ekranı aç / kapat", "⌃⌘F", "F11",
     "arrow.up.left.and.arrow.down.right"},
};

TEST(BrowserCommandTable, ListsTheTwentyCommandsWithTheirTexts) {
  ASSERT_EQ(allCases().size(), 20);
  for (qsizetype i = 0; i < allCases().size(); ++i) {
    const Expected& expected = kTable[i];
    const BrowserCommand command = allCases()[i];
    SCOPED_TRACE(expected.raw);
    EXPECT_EQ(command, expected.command);
    EXPECT_EQ(rawValue(command), QString::fromUtf8(expected.raw));
    EXPECT_EQ(title(command), QString::fromUtf8(expected.title));
    EXPECT_EQ(shortcut(command), QString::fromUtf8(expected.shortcut));
    EXPECT_EQ(shortcutText(command), QString::fromUtf8(expected.shown));
    EXPECT_EQ(symbol(command), QString::fromUtf8(expected.symbol));
    EXPECT_EQ(fromRawValue(rawValue(command)), command);
  }
}

TEST(BrowserCommandTable, OnlyCaseNamesAreRawValues) {
  for (const char* text : {"Yenile", "", "Reload", "reload ", "RELOAD", "newtab", "kivo.focusAddress"}) {
    EXPECT_EQ(fromRawValue(QString::fromUtf8(text)), std::nullopt) << text;
  }
}

TEST(BrowserCommandTable, KeysAndModifiersKeepTheirFixedValues) {
  EXPECT_EQ(key(BrowserCommand::HardReload), "r");
  EXPECT_EQ(modifiers(BrowserCommand::HardReload).toInt(), 0x120000);
  EXPECT_EQ(modifiers(BrowserCommand::NewTab).toInt(), 1048576);
  EXPECT_EQ(modifiers(BrowserCommand::FullScreen).toInt(), 0x140000);
  EXPECT_EQ(modifiers(BrowserCommand::DeveloperTools).toInt(), 0x180000);
  EXPECT_EQ(modifiers(BrowserCommand::PreviousTab).toInt(), 0x60000);
  EXPECT_EQ(key(BrowserCommand::NextTab), "\t");
  // Detaching has no key but keeps the command flag.
  EXPECT_EQ(key(BrowserCommand::DetachTab), "");
  EXPECT_EQ(modifiers(BrowserCommand::DetachTab).toInt(), 0x100000);
  EXPECT_TRUE(keySequences(BrowserCommand::DetachTab).isEmpty());
}

TEST(BrowserCommandTable, ShortcutsDoNotCollide) {
  // As the table states them: modifier value, colon, key.
  QSet<QString> stated;
  for (BrowserCommand command : allCases()) {
    stated.insert(QString::number(modifiers(command).toInt()) + QLatin1Char(':') + key(command));
  }
  EXPECT_EQ(stated.size(), allCases().size());
  // As this desktop receives them.
  QSet<QString> effective;
  qsizetype count = 0;
  for (BrowserCommand command : allCases()) {
    for (const QKeySequence& sequence : keySequences(command)) {
      EXPECT_FALSE(sequence.isEmpty());
      effective.insert(sequence.toString(QKeySequence::PortableText));
      ++count;
    }
  }
  EXPECT_EQ(effective.size(), count);
  EXPECT_EQ(count, 31);  // nineteen keys, plus the twelve further keys below
}

// The further keys of the desktop's browsers come after the key shown, which
// stays the only text a menu or list shows; no other command has any.
TEST(BrowserCommandTable, SomeCommandsAlsoAnswerToTheDesktopsBrowserKeys) {
  const QMap<BrowserCommand, QList<QKeySequence>> further = {
      {BrowserCommand::Back, {QKeySequence(Qt::AltModifier | Qt::Key_Left), QKeySequence(Qt::Key_Back)}},
      {BrowserCommand::Forward, {QKeySequence(Qt::AltModifier | Qt::Key_Right), QKeySequence(Qt::Key_Forward)}},
      {BrowserCommand::Reload, {QKeySequence(Qt::Key_F5)}},
      {BrowserCommand::HardReload,
       {QKeySequence(Qt::ControlModifier | Qt::Key_F5), QKeySequence(Qt::ShiftModifier | Qt::Key_F5)}},
      {BrowserCommand::PreviousTab, {QKeySequence(Qt::ControlModifier | Qt::Key_PageUp)}},
      {BrowserCommand::NextTab, {QKeySequence(Qt::ControlModifier | Qt::Key_PageDown)}},
      {BrowserCommand::FocusAddress, {QKeySequence(Qt::Key_F6), QKeySequence(Qt::AltModifier | Qt::Key_D)}},
      {BrowserCommand::CloseTab, {QKeySequence(Qt::ControlModifier | Qt::Key_F4)}},
  };
  for (BrowserCommand command : allCases()) {
    const QList<QKeySequence> sequences = keySequences(command);
    SCOPED_TRACE(rawValue(command).toStdString());
    if (sequences.isEmpty()) continue;
    EXPECT_EQ(sequences.mid(1), further.value(command));
  }
  EXPECT_EQ(keySequences(BrowserCommand::Back).first(), QKeySequence(Qt::ControlModifier | Qt::Key_BracketLeft));
  EXPECT_EQ(shortcutText(BrowserCommand::Reload), QKeySequence(Qt::ControlModifier | Qt::Key_R).toString(QKeySequence::NativeText));
  EXPECT_EQ(shortcutText(BrowserCommand::NextTab), QKeySequence(Qt::ControlModifier | Qt::Key_Tab).toString(QKeySequence::NativeText));
  EXPECT_EQ(shortcutText(BrowserCommand::CloseTab), QKeySequence(Qt::ControlModifier | Qt::Key_W).toString(QKeySequence::NativeText));
}

class BrowserCommandTest : public testing::Test {
protected:
  std::unique_ptr<BrowserModel> model = CommandTest::model(QStringLiteral("chrome-command-test"));
  CommandTest::FakeWorkspace workspace;
  CommandTest::FakeWindow window;

  void addTabs(int count) {
    for (int i = 0; i < count; ++i) model->newTab();
  }
};

TEST_F(BrowserCommandTest, WithoutAWorkspaceWindowCommandsAreDisabledAndDoNothing) {
  addTabs(1);
  model->setOpenMenu(BrowserMenu::Main);
  for (BrowserCommand command : {BrowserCommand::NewWindow, BrowserCommand::PrivateWindow, BrowserCommand::DetachTab}) {
    EXPECT_FALSE(isEnabled(command, *model)) << rawValue(command).toStdString();
    perform(command, *model);
  }
  EXPECT_EQ(model->openMenu(), BrowserMenu::Main);
  EXPECT_TRUE(workspace.newWindows.isEmpty());
  EXPECT_TRUE(workspace.detached.isEmpty());
}

TEST_F(BrowserCommandTest, WindowCommandsGoToTheWorkspace) {
  model->setWorkspace(&workspace);
  perform(BrowserCommand::NewWindow, *model);
  perform(BrowserCommand::PrivateWindow, *model);
  EXPECT_EQ(workspace.newWindows, (QList<bool>{false, true}));

  // Detaching needs a second tab.
  EXPECT_FALSE(isEnabled(BrowserCommand::DetachTab, *model));
  perform(BrowserCommand::DetachTab, *model);
  EXPECT_TRUE(workspace.detached.isEmpty());
  addTabs(1);
  perform(BrowserCommand::DetachTab, *model);
  ASSERT_EQ(workspace.detached.size(), 1);
  EXPECT_EQ(workspace.detached[0].first, model->selectedID());
  EXPECT_EQ(workspace.detached[0].second, model.get());
  model->setWorkspace(nullptr);
}

TEST_F(BrowserCommandTest, PerformClosesAnOpenMenuOnlyWhenEnabled) {
  model->setOpenMenu(BrowserMenu::Tabs);
  ASSERT_FALSE(isEnabled(BrowserCommand::Back, *model));
  perform(BrowserCommand::Back, *model);
  EXPECT_EQ(model->openMenu(), BrowserMenu::Tabs);
  perform(BrowserCommand::NewTab, *model);
  EXPECT_EQ(model->openMenu(), std::nullopt);
  EXPECT_EQ(model->tabs().size(), 2);
}

TEST_F(BrowserCommandTest, SaveDownloadOnlyForAllowedWebAddresses) {
  const struct {
    const char* address;
    bool enabled;
  } cases[] = {
      {"kivo://home", false},
      {"file:///tmp/page.html", false},
      {"ftp://example.com/file.zip", false},
      {"https://user:secret@example.com/file.zip", false},
      {"https:///nohost", false},
      {"https://example.com/file.zip", true},
      {"HTTP://example.com/", true},
  };
  for (const auto& entry : cases) {
    auto tabModel = CommandTest::model(QStringLiteral("chrome-command-download"), {QString::fromUtf8(entry.address)});
    EXPECT_EQ(isEnabled(BrowserCommand::SaveDownload, *tabModel), entry.enabled) << entry.address;
  }
}

TEST_F(BrowserCommandTest, TabCommandsFollowTheirRules) {
  EXPECT_FALSE(isEnabled(BrowserCommand::NextTab, *model));
  EXPECT_FALSE(isEnabled(BrowserCommand::PreviousTab, *model));
  EXPECT_FALSE(isEnabled(BrowserCommand::ReopenTab, *model));
  addTabs(2);
  const QUuid last = model->selectedID();
  perform(BrowserCommand::NextTab, *model);
  EXPECT_EQ(model->selectedIndex(), 0);
  perform(BrowserCommand::PreviousTab, *model);
  EXPECT_EQ(model->selectedID(), last);

  perform(BrowserCommand::CloseTab, *model);
  EXPECT_EQ(model->tabs().size(), 2);
  ASSERT_TRUE(isEnabled(BrowserCommand::ReopenTab, *model));
  perform(BrowserCommand::ReopenTab, *model);
  EXPECT_EQ(model->tabs().size(), 3);
  EXPECT_FALSE(isEnabled(BrowserCommand::ReopenTab, *model));
}

TEST_F(BrowserCommandTest, BackAndForwardFollowTheHistory) {
  auto visited = CommandTest::model(QStringLiteral("chrome-command-history"),
                                    {QStringLiteral("kivo://home"), QStringLiteral("kivo://history")}, 1);
  EXPECT_TRUE(isEnabled(BrowserCommand::Back, *visited));
  EXPECT_FALSE(isEnabled(BrowserCommand::Forward, *visited));
  perform(BrowserCommand::Back, *visited);
  EXPECT_EQ(visited->current().address(), "kivo://home");
  EXPECT_TRUE(isEnabled(BrowserCommand::Forward, *visited));
}

TEST_F(BrowserCommandTest, FocusAddressAsksTheModelsWindow) {
  QSignalSpy requests(model.get(), &BrowserModel::addressFocusRequested);
  perform(BrowserCommand::FocusAddress, *model);
  EXPECT_EQ(requests.count(), 1);
}

TEST_F(BrowserCommandTest, FullScreenActsOnTheWindowWhenThereIsOne) {
  model->setOpenMenu(BrowserMenu::Main);
  perform(BrowserCommand::FullScreen, *model);
  EXPECT_EQ(model->openMenu(), std::nullopt);
  model->setBrowserWindow(&window);
  perform(BrowserCommand::FullScreen, *model);
  EXPECT_EQ(window.fullScreenToggles, 1);
  model->setBrowserWindow(nullptr);
}

TEST_F(BrowserCommandTest, PageNavigationsAndToggles) {
  perform(BrowserCommand::History, *model);
  EXPECT_EQ(model->current().address(), "kivo://history");
  perform(BrowserCommand::Downloads, *model);
  EXPECT_EQ(model->current().address(), "kivo://downloads");
  perform(BrowserCommand::Settings, *model);
  EXPECT_EQ(model->current().address(), "kivo://settings");
  perform(BrowserCommand::DeveloperTools, *model);
  EXPECT_TRUE(model->devToolsVisible());
  perform(BrowserCommand::DeveloperTools, *model);
  EXPECT_FALSE(model->devToolsVisible());
}

}  // namespace
