#include "kit/open_panel.h"

#include <QDir>
#include <QFileDialog>

QFileDialog* OpenPanel::begin(std::function<void(const QString& path)> chosen) {
  auto* dialog = new QFileDialog(nullptr, QStringLiteral("Kivo motoruyla yerel HTML aç"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setOption(QFileDialog::ReadOnly, true);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setDirectory(QDir::homePath());
  // Qt's own name for all files, in the words its Turkish catalogue gives it
  // on the save panel.
  dialog->setNameFilters({QStringLiteral("HTML Belgeleri (*.html *.htm)"), QStringLiteral("Tüm Dosyalar (*)")});
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen = std::move(chosen)](const QString& path) {
    if (!path.isEmpty()) chosen(path);
  });
  dialog->show();
  return dialog;
}
