// The application's save panel: Qt's own file dialog in save mode, as a
// sheet of the window that asks, with the look both file panels share
// (file_panel_look.h). A private window's profile has one that remembers
// nothing of what it showed (file_panel_state.h).
#pragma once

#include "panels/file_panel_state.h"
#include "profile/save_panel.h"

class FileDialogSavePanel : public SavePanel {
public:
  explicit FileDialogSavePanel(SessionKind session) : m_session(session) {}

  void begin(const Request& request, QWidget* window, Completion done) override;

private:
  SessionKind m_session;
};
