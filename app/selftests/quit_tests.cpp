#include "selftests/quit_tests.h"

#include <functional>

#include "frame/browser_window.h"
#include "model/browser_model.h"
#include "model/web_address.h"
#include "platform/child_process.h"
#include "selftests/smoke_failure.h"
#include "selftests/suite_input.h"

namespace {

// A page rendered before the suite looked is opened again, up to this many
// times: a render that always ends first is a page too small for the suite.
constexpr int kAttempts = 20;

bool loading(const BrowserModel& model) {
  return model.current().content.is(PageContent::Kind::Loading);
}

}  // namespace

SuiteTask runQuitTests(BrowserModel& model, BrowserWindow& window, QString page, bool byClosing) {
  const QString address = WebAddress::fromLocalPath(page).text();
  // A renderer of this process runs only while a page is rendered.
  const std::function<bool()> rendering = [] { return !ChildProcess::unreapedChildren().empty(); };
  const std::function<bool()> renderingOrDone = [&] { return rendering() || !loading(model); };
  bool caught = false;
  for (int attempt = 0; attempt < kAttempts && !caught; ++attempt) {
    if (attempt == 0) {
      model.navigate(address);
    } else {
      model.hardReload();
    }
    co_await SuiteWait::until(renderingOrDone);
    caught = rendering();
  }
  require(caught, QStringLiteral("the page's render is caught running"));
  if (byClosing) {
    window.close();
  } else {
    require(SuiteInput::keyClick(window, Qt::Key_Q, Qt::ControlModifier), QStringLiteral("Ctrl+Q is delivered"));
  }
}
