#include "panels/save_panel.h"

#include <QFileDialog>
#include <QPointer>

#include <memory>

#include "panels/file_panel_dialog.h"
#include "panels/file_panel_folder.h"
#include "panels/file_panel_look.h"
#include "panels/file_panel_state.h"
#include "panels/file_panel_texts.h"

void FileDialogSavePanel::begin(const Request& request, QWidget* window, Completion done) {
  // Qt's own dialog, so that the message line can be added to it.
  FilePanelDialog* dialog = FilePanelState::makeDialog(window, request.title, m_session);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QFileDialog::ReadOnly, !request.canCreateDirectories);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  FilePanelTexts::speakTurkish(*dialog, [dialog](const QString& name) { dialog->sayWhyNotRenamed(name); });
  FilePanelLook::apply(*dialog);
  FilePanelFolder::start(*dialog, request.directory);
  dialog->selectFile(request.fileName);
  FilePanelTexts::showMessage(*dialog, request.message);
  // The completion runs once, whether the dialog is accepted or dismissed.
  auto pending = std::make_shared<Completion>(std::move(done));
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, pending](int result) {
    if (!*pending) return;
    const Completion completion = std::move(*pending);
    *pending = nullptr;
    const QList<QUrl> urls = dialog->selectedUrls();
    if (result != QDialog::Accepted || urls.isEmpty()) {
      completion(std::nullopt);
      return;
    }
    completion(urls.first());
  });
  if (window) {
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
  } else {
    dialog->show();
  }
  // The panel, shown on top, takes the keyboard itself where no window
  // manager gives it to a new window (plain X).
  dialog->activateWindow();
}
