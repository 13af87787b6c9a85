// The application's save panel: Qt's own file dialog in save mode, as a
// sheet of the window that asks, with the look both file panels share
// (file_panel_look.h).
#pragma once

#include "profile/save_panel.h"

class FileDialogSavePanel : public SavePanel {
public:
  void begin(const Request& request, QWidget* window, Completion done) override;
};
