// Test helpers shared by the chrome's window tests.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "chrome/application_menus.h"
#include "chrome/browser_workspace.h"
#include "frame/browser_window.h"
#include "model/browser_model.h"

// The menus' view of the workspace, as the application delegate gives it.
class WorkspaceMenuTarget : public MenuTarget {
public:
  explicit WorkspaceMenuTarget(std::function<BrowserWorkspace*()> workspace) : m_workspace(std::move(workspace)) {}
  BrowserModel* activeModel() const override {
    BrowserWindowController* active = m_workspace() ? m_workspace()->activeController() : nullptr;
    return active ? &active->model() : nullptr;
  }
  void openNewWindow(bool privateMode) override { m_workspace()->newWindow(nullptr, std::nullopt, privateMode); }
  QWidget* aboutDialogParent() const override {
    BrowserWindowController* active = m_workspace() ? m_workspace()->activeController() : nullptr;
    return active ? &active->browserWindow() : nullptr;
  }
  void hideApplication() override {}
  void quitApplication() override {}

private:
  std::function<BrowserWorkspace*()> m_workspace;
};
