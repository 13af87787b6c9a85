#include "panels/open_panel.h"

#include <QFileDialog>

#include "kit/modal_children.h"
#include "kit/window_front.h"
#include "panels/file_panel_dialog.h"
#include "panels/file_panel_folder.h"
#include "panels/file_panel_look.h"
#include "panels/file_panel_state.h"
#include "panels/file_panel_texts.h"

QFileDialog* OpenPanel::begin(std::function<void(const QString& path)> chosen, QWidget* window,
                              SessionKind session) {
  // Owned by the window but modal for none (a shown dialog is modeless).
  FilePanelDialog* dialog = FilePanelState::makeDialog(window, QStringLiteral("Kivo motoruyla yerel HTML aç"), session);
  if (window) ModalChildren::carryApplicationActions(*window, *dialog);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QFileDialog::ReadOnly, true);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  FilePanelTexts::speakTurkish(*dialog, [dialog](const QString& name) { dialog->sayWhyNotRenamed(name); });
  FilePanelLook::apply(*dialog);
  FilePanelFolder::start(*dialog);
  FilePanelTexts::showMessage(*dialog, QStringLiteral("Temel HTML ve CSS desteklenir. JavaScript henüz desteklenmez."));
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen = std::move(chosen)](const QString& path) {
    if (!path.isEmpty()) chosen(path);
  });
  dialog->show();
  // Where no window manager hands the keyboard to a new window (plain X),
  // the panel takes it itself.
  KitWindows::bringToFront(*dialog);
  return dialog;
}
