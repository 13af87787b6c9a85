#include "panels/file_panel_dialog.h"

#include <QFileInfo>
#include <QMessageBox>

#include <utility>

#include "kit/window_focus.h"
#include "kit/window_front.h"
#include "panels/file_panel_look.h"

namespace {

// A name as Qt's dialog reads it when no file has it: "$NAME" stands for
// the value of the environment variable NAME.
QString expanded(const QString& file) {
  if (file.size() > 1 && file.startsWith(u'$'))
    return QString::fromLocal8Bit(qgetenv(file.mid(1).toLatin1().constData()));
  return file;
}

}  // namespace

FilePanelDialog::FilePanelDialog(QWidget* window, const QString& title) : QFileDialog(window, title) {
  // The keyboard comes back to the window as the panel or its question
  // hides.
  WindowFocus::follow();
}

void FilePanelDialog::accept() {
  // The panel takes nothing while its question is up.
  if (m_question) return;
  const QStringList files = selectedFiles();
  if (!files.isEmpty() && acceptMode() == AcceptSave && fileMode() == AnyFile &&
      !testOption(DontConfirmOverwrite)) {
    const QFileInfo info(files.first());
    if (info.exists() && !info.isDir()) {
      ask(QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()), true,
          [this] { acceptReplacing(); });
      return;
    }
  }
  if (acceptMode() == AcceptOpen && (fileMode() == ExistingFile || fileMode() == ExistingFiles)) {
    for (const QString& file : files) {
      if (QFileInfo::exists(file)) continue;
      const QFileInfo named(expanded(file));
      if (named.exists()) continue;
      ask(QFileDialog::tr("%1\nFile not found.\nPlease verify the correct file name was given.").arg(named.fileName()),
          false, {});
      return;
    }
  }
  // Everything else (a folder entered, a name taken at once) is Qt's.
  QFileDialog::accept();
}

void FilePanelDialog::ask(const QString& text, bool yesOrNo, std::function<void()> yes) {
  auto* question = new QMessageBox(QMessageBox::Warning, windowTitle(), text,
                                   yesOrNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, this);
  question->setAttribute(Qt::WA_DeleteOnClose);
  if (yesOrNo) question->setDefaultButton(QMessageBox::No);
  FilePanelLook::frameQuestion(*question);
  m_question = question;
  connect(question, &QMessageBox::finished, this, [question, yes = std::move(yes)] {
    if (yes && question->clickedButton() == question->button(QMessageBox::Yes)) yes();
  });
  // Modal for the panel and its window only, and on top with the keyboard.
  question->open();
  KitWindows::bringToFront(*question);
}

void FilePanelDialog::acceptReplacing() {
  const bool confirms = !testOption(DontConfirmOverwrite);
  setOption(DontConfirmOverwrite, true);
  const QPointer<FilePanelDialog> self(this);
  QFileDialog::accept();
  if (self) setOption(DontConfirmOverwrite, !confirms);
}
