// Test helpers shared by the chrome's window tests.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "chrome/application_menus.h"
#include "chrome/browser_workspace.h"
#include "frame/browser_window.h"
#include "loading/document_cache.h"
#include "model/browser_model.h"
#include "model/browser_preferences.h"
#include "model/settings_store.h"
#include "profile/browsing_profile.h"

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
  // Counts the quits asked for; the test's application goes on.
  void quitApplication() override { ++quits; }

  int quits = 0;

private:
  std::function<BrowserWorkspace*()> m_workspace;
};

// A workspace on `store`'s preferences with a profile that writes nothing,
// whose every window gets the menus, on `target`.
inline std::unique_ptr<BrowserWorkspace> workspaceWithMenus(std::shared_ptr<SettingsStore> store, MenuTarget& target) {
  auto cache = std::make_shared<DocumentCache>();
  auto workspace = std::make_unique<BrowserWorkspace>(std::make_shared<BrowserPreferences>(std::move(store)), cache,
                                                      std::make_shared<BrowsingProfile>(false, QString(), cache));
  workspace->onWindowCreated = [&target](BrowserWindowController& made) {
    new ApplicationMenus(target, &made.browserWindow(), &made.model());
  };
  return workspace;
}
