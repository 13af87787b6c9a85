#include "panels/file_panel_state.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <thread>

#include "panels/open_panel.h"
#include "panels/panels_test_support.h"
#include "panels/save_panel.h"
#include "platform/regular_file.h"
#include "platform/testing/disk_gate.h"
#include "platform/temporary_folder.h"

namespace {

QByteArray contents(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// The folder a path leads to, by inode; 0 when it leads to none.
ino_t inode(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The file Qt's own settings use now, as a dialog of Qt's would read and
// write it.
QString qtsOwnFile() {
  return QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
}

// Types `text` into the panel's name field and presses Return, as the user
// does: a folder typed there is entered, a name is chosen.
void typeAndAccept(QFileDialog& dialog, const QString& text) {
  auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(field, nullptr);
  field->setText(text);
  static_cast<QDialog&>(dialog).accept();  // as the panel's button does
}

enum class Kind { Save, Open };

// Shows the panel of `kind` in the home folder, for a window of `session`;
// `chosen` receives the path chosen.
QPointer<QFileDialog> show(Kind kind, SessionKind session, std::optional<QString>& chosen) {
  if (kind == Kind::Open) return OpenPanel::begin([&chosen](const QString& path) { chosen = path; }, nullptr, session);
  FileDialogSavePanel(session).begin(
      {QStringLiteral("Dosyayı indir"), QString(), QStringLiteral("a.zip"), QString(), true}, nullptr,
      [&chosen](const std::optional<QUrl>& url) {
        if (url) chosen = url->toLocalFile();
      });
  QPointer<QFileDialog> shown;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) shown = dialog;
  }
  return shown;
}

class PrivatePanel : public testing::TestWithParam<Kind> {};

// A private window's panel, led into a folder typed in it and used there,
// leaves that folder nowhere: not in Qt's file (where a normal window's
// panel later writes what it showed), not in Qt's own settings, and not in
// the last folder Qt keeps for the process, where a dialog made without a
// folder starts.
TEST_P(PrivatePanel, LeavesNothingOfTheFolderItWentTo) {
  const TemporaryFolder root(QStringLiteral("kivo-panel-state-test-"));
  const QString home = root.filePath(QStringLiteral("home"));
  const QString secret = home + QStringLiteral("/gizli-klasor");
  ASSERT_TRUE(QDir().mkpath(secret));
  writeNewFile(secret + QStringLiteral("/sayfa.html"), "<p>x</p>");
  const PanelsTest::Home homeVariable(QFile::encodeName(home));
  FilePanelMemory memory;
  ASSERT_TRUE(memory.file().startsWith(home + u'/')) << memory.file().toStdString();

  std::optional<QString> chosen;
  QPointer<QFileDialog> dialog = show(GetParam(), SessionKind::Private, chosen);
  ASSERT_NE(dialog, nullptr);
  typeAndAccept(*dialog, secret);
  ASSERT_EQ(inode(dialog->directory().path()), inode(secret)) << "the folder typed is entered";
  const QString name = GetParam() == Kind::Save ? QStringLiteral("a.zip") : QStringLiteral("sayfa.html");
  // The name alone, as a click on it in the list gives it.
  dialog->selectFile(name);
  static_cast<QDialog&>(*dialog).accept();
  ASSERT_EQ(chosen, secret + u'/' + name);
  PanelsTest::end(dialog);
  memory.finishWork();
  EXPECT_FALSE(QFileInfo::exists(memory.file()));
  EXPECT_FALSE(contents(qtsOwnFile()).contains("gizli-klasor")) << qtsOwnFile().toStdString();

  {
    const QFileDialog later;
    EXPECT_NE(inode(later.directory().path()), inode(secret)) << "the process's last folder";
  }
  // A normal window's panel afterwards writes what it showed, and nothing of
  // the private one's.
  std::optional<QString> normalChosen;
  QPointer<QFileDialog> normal = show(GetParam(), SessionKind::Normal, normalChosen);
  ASSERT_NE(normal, nullptr);
  normal->reject();
  PanelsTest::end(normal);
  memory.finishWork();
  const QByteArray kept = contents(memory.file());
  EXPECT_TRUE(kept.contains("[FileDialog]")) << kept.toStdString();
  EXPECT_FALSE(kept.contains("gizli-klasor")) << kept.toStdString();
  EXPECT_FALSE(contents(qtsOwnFile()).contains("gizli-klasor")) << qtsOwnFile().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Panels, PrivatePanel, testing::Values(Kind::Save, Kind::Open),
                         [](const testing::TestParamInfo<Kind>& info) {
                           return std::string(info.param == Kind::Save ? "TheSavePanel" : "TheOpenPanel");
                         });

// A normal window's panel keeps what it showed in Qt's file, written on the
// memory's worker after the panel has closed (the main thread writes
// nothing), beside what other programs keep there; the next run's memory
// reads it and gives it to a normal window's panel, never to a private
// one's.
TEST(FilePanelMemoryTest, KeepsANormalPanelsFoldersAndViewInQtsFileFromAWorker) {
  const TemporaryFolder root(QStringLiteral("kivo-panel-state-test-"));
  const QString home = root.filePath(QStringLiteral("home"));
  const QString last = home + QStringLiteral("/son-klasor");
  ASSERT_TRUE(QDir().mkpath(last));
  const PanelsTest::Home homeVariable(QFile::encodeName(home));
  const QString file = FilePanelState::qtFile();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
  writeNewFile(file, "[Other]\nkey=value\n");
  FilePanelMemory memory(file);
  memory.finishWork();
  EXPECT_FALSE(memory.shown().has_value()) << "the file keeps no panel yet";
  const auto gate = std::make_shared<DiskGate>();
  memory.setBeforeDisk([gate] { gate->pass(); });
  // Opened before the memory goes, whatever the test found.
  const std::shared_ptr<void> opens(nullptr, [gate](void*) { gate->open(); });

  std::optional<QString> chosen;
  QPointer<QFileDialog> dialog = show(Kind::Save, SessionKind::Normal, chosen);
  ASSERT_NE(dialog, nullptr);
  typeAndAccept(*dialog, last);
  ASSERT_EQ(inode(dialog->directory().path()), inode(last));
  dialog->setViewMode(QFileDialog::List);
  dialog->reject();
  PanelsTest::end(dialog);
  ASSERT_TRUE(gate->entered());
  EXPECT_NE(gate->thread(), std::this_thread::get_id());
  EXPECT_EQ(contents(file), QByteArray("[Other]\nkey=value\n")) << "nothing written before the worker";
  EXPECT_FALSE(contents(qtsOwnFile()).contains("son-klasor")) << qtsOwnFile().toStdString();
  gate->open();
  memory.finishWork();

  QSettings written(file, QSettings::IniFormat);
  EXPECT_EQ(written.value(QStringLiteral("Other/key")).toString(), QStringLiteral("value"));
  written.beginGroup(QStringLiteral("FileDialog"));
  EXPECT_EQ(written.value(QStringLiteral("lastVisited")).toString(), QUrl::fromLocalFile(last).toString());
  EXPECT_TRUE(written.value(QStringLiteral("history")).toStringList().contains(QUrl::fromLocalFile(last).toString()));
  EXPECT_EQ(written.value(QStringLiteral("viewMode")).toString(), QStringLiteral("List"));
  EXPECT_FALSE(written.value(QStringLiteral("treeViewHeader")).toByteArray().isEmpty());
  EXPECT_FALSE(written.value(QStringLiteral("shortcuts")).toStringList().isEmpty());

  FilePanelMemory next(file);
  next.finishWork();
  ASSERT_TRUE(next.shown().has_value());
  for (const SessionKind session : {SessionKind::Normal, SessionKind::Private}) {
    SCOPED_TRACE(session == SessionKind::Normal ? "normal" : "private");
    QPointer<QFileDialog> later = show(Kind::Open, session, chosen);
    ASSERT_NE(later, nullptr);
    const bool normal = session == SessionKind::Normal;
    EXPECT_EQ(later->history().contains(last), normal);
    EXPECT_EQ(later->viewMode(), normal ? QFileDialog::List : QFileDialog::Detail);
    later->reject();
    PanelsTest::end(later);
  }
  next.finishWork();
  EXPECT_EQ(next.shown()->lastVisited, QUrl::fromLocalFile(home)) << "the normal panel's, not the private one's";
}

}  // namespace
