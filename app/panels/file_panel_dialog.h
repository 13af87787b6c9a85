// Qt's own file dialog as both file panels show it, asking its questions as
// the panel's own. Qt's dialog asks in a loop of its own, modal for the
// whole application: whether a file that exists is to be replaced (save),
// that a file named does not exist (open), whether a file of the list is to
// be deleted (its Delete key and its menu's delete item), and that a recent
// folder picked from its folder list is gone. While such a question is up no
// other window of the application takes a click, and the keys typed into a
// window opened meanwhile answer the question hidden behind it.
//
// Here the panel asks the same questions, in Qt's own words and buttons, as
// windows of their own: modal for the panel and the window the panel belongs
// to only, shown with the keyboard above the panel (with an edge and a title
// of their own where no window manager frames them, FilePanelLook), and the
// panel goes on once one is answered. A question Qt still asks itself is
// made modal for the panel and its window only, and framed alike, before it
// shows. A name given in the list that cannot be taken (a new folder's, an
// item renamed) is said why, where Qt's list says nothing.
//
// A folder picked in the folder list ("Arama konumu") is looked for on a
// worker, never on the main thread (a recent folder may lie on a mount that
// no longer answers): the panel goes there once the worker has found it,
// and says that it is gone otherwise, the folder list naming again the
// folder the list shows. A later pick replaces one still looked for, and a
// panel that has closed meanwhile goes nowhere; a look that still runs then
// ends by itself, let go (OwnedWork) and counted until it has ended. Main
// thread.
#pragma once

#include <QFileDialog>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include <QMessageBox>

#include "profile/worker_read.h"

class FilePanelDialog : public QFileDialog {
public:
  FilePanelDialog(QWidget* window, const QString& title);
  // Lets go of a picked folder still looked for, without waiting for it.
  ~FilePanelDialog() override;

  FilePanelDialog(const FilePanelDialog&) = delete;
  FilePanelDialog& operator=(const FilePanelDialog&) = delete;

  // The question the panel asks now, or null.
  QMessageBox* question() const { return m_question; }

  // Takes the chosen name as Qt's dialog does, but asks its questions as
  // described above.
  void accept() override;
  // Takes Qt's questions over before the panel is first shown.
  void setVisible(bool visible) override;

  // Says why the list took no new name `name` for one of its items, where it
  // was given in the list itself (a new folder named, an item renamed),
  // once the list has closed the field it was typed in.
  void sayWhyNotRenamed(const QString& name);

  // Tests only: runs on the worker before a folder picked in the folder list
  // is looked for, with its path.
  void setBeforeFolderLook(std::function<void(const QString& path)> hook) { m_beforeFolderLook = std::move(hook); }

protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Asks `text` under `title` with Qt's warning symbol and `buttons`; `yes`
  // runs when the user answers Yes, `no` when they answer otherwise.
  void ask(const QString& title, const QString& text, bool yesOrNo, std::function<void()> yes,
           std::function<void()> no = {});
  // Takes the chosen name without asking whether to replace it.
  void acceptReplacing();
  // Routes the Delete key, the list's delete item and the folder list's
  // choice to the panel's own questions rather than Qt's.
  void takeOverQuestions();
  // Deletes the items selected in the list, each once the user has said so.
  void deleteSelected();
  void deleteNext();
  void remove(const QPersistentModelIndex& item);
  // Looks on a worker for the folder picked in the folder list.
  void goToPickedFolder(const QString& text);
  // Goes to the folder picked as `picked` that the worker found (`found`,
  // the path it was found under), or says that it is gone.
  void goToFoundFolder(const QString& picked, const std::optional<QString>& found);
  // Forgets the folder picked last, if it is still looked for.
  void forgetPickedFolder();
  // Names in the folder list the folder the list shows.
  void nameListedFolder();
  void sayWhyNotRenamedNow(const QString& name);

  QPointer<QMessageBox> m_question;
  // The items still to be deleted, the last selected first.
  QList<QPersistentModelIndex> m_toDelete;
  bool m_questionsTakenOver = false;
  // The look for the folder picked last.
  std::unique_ptr<WorkerRead<std::optional<QString>>> m_folderLook;
  std::function<void(const QString& path)> m_beforeFolderLook;
};
