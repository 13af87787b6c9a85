// Qt's own file dialog as both file panels show it, asking its questions as
// the panel's own. Before it takes a name, Qt's dialog may ask whether a
// file that exists is to be replaced (save) or say that a file named does
// not exist (open); it asks in a loop of its own, modal for the whole
// application, so that while the question is up no other window of the
// application takes a click or a key, a window opened meanwhile included.
// Here the panel asks the same question, in Qt's own words and buttons, as a
// window of its own: modal for the panel and the window the panel belongs
// to only, shown with the keyboard above the panel (with an edge and a
// title of its own where no window manager frames it, FilePanelLook), and
// the panel goes on once it is answered. Main thread.
#pragma once

#include <QFileDialog>
#include <QPointer>

#include <QMessageBox>

class FilePanelDialog : public QFileDialog {
public:
  FilePanelDialog(QWidget* window, const QString& title);

  // The question the panel asks now, or null.
  QMessageBox* question() const { return m_question; }

  // Takes the chosen name as Qt's dialog does, but asks its questions as
  // described above.
  void accept() override;

private:
  // Asks `text` with Qt's warning symbol and `buttons`; `yes` runs when the
  // user answers Yes.
  void ask(const QString& text, bool yesOrNo, std::function<void()> yes);
  // Takes the chosen name without asking whether to replace it.
  void acceptReplacing();

  QPointer<QMessageBox> m_question;
};
