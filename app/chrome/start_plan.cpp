#include "chrome/start_plan.h"

#include "network/network_transport.h"
#include "support/kivo_version.h"

namespace StartPlans {

bool hasFlag(const QStringList& arguments, const QString& flag) {
  return arguments.contains(flag);
}

std::optional<QString> flagValue(const QStringList& arguments, const QString& flag) {
  const qsizetype at = arguments.indexOf(flag);
  if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
  return arguments.at(at + 1);
}

namespace {

// The suite that runs inside the first window, first match wins.
InWindowSuite inWindowSuite(const QStringList& arguments) {
  if (hasFlag(arguments, QStringLiteral("--window-interaction-test"))) return InWindowSuite::WindowInteraction;
  if (hasFlag(arguments, QStringLiteral("--tab-interaction-test"))) return InWindowSuite::TabInteraction;
  if (hasFlag(arguments, QStringLiteral("--interaction-test"))) return InWindowSuite::Interaction;
  if (hasFlag(arguments, QStringLiteral("--quit-test"))) return InWindowSuite::QuitDuringRender;
  return InWindowSuite::None;
}

}  // namespace

StartPlan decide(const QStringList& arguments) {
  StartPlan plan;
  if (hasFlag(arguments, QStringLiteral("--home-test"))) {
    plan.mode = StartMode::HomeTest;
    return plan;
  }
  if (hasFlag(arguments, QStringLiteral("--self-test"))) {
    plan.mode = StartMode::SelfTest;
    return plan;
  }
  // The network suite needs an http or https base; without one the flag is
  // passed over, as if it were absent.
  const bool networkFlag = hasFlag(arguments, QStringLiteral("--network-test"));
  if (networkFlag) {
    const std::optional<QString> value = flagValue(arguments, QStringLiteral("--network-test"));
    const QUrl base = value ? QUrl(*value, QUrl::StrictMode) : QUrl();
    if (value && NetworkTransport::isAllowed(base)) {
      plan.mode = StartMode::NetworkTest;
      plan.networkBase = base;
      plan.tlsFixture = hasFlag(arguments, QStringLiteral("--tls-fixture"));
      return plan;
    }
  }
  if (hasFlag(arguments, QStringLiteral("--integration-test"))) {
    plan.mode = StartMode::IntegrationTest;
    return plan;
  }
  plan.suite = inWindowSuite(arguments);
  // A network run that cannot start, with no other suite to run instead,
  // would otherwise open a window that the calling script waits on forever.
  if (networkFlag && plan.suite == InWindowSuite::None) {
    plan.mode = StartMode::NetworkTestUsage;
    return plan;
  }

  plan.mode = StartMode::Normal;
  plan.fileLessProfile = hasFlag(arguments, QStringLiteral("--snapshot")) || plan.suite != InWindowSuite::None;
  if (const std::optional<QString> value = flagValue(arguments, QStringLiteral("--preview-appearance"))) {
    plan.previewAppearance = BrowserAppearances::fromRawValue(*value);
  }
  plan.devtools = hasFlag(arguments, QStringLiteral("--devtools"));
  if (plan.suite == InWindowSuite::QuitDuringRender) {
    plan.quitPage = flagValue(arguments, QStringLiteral("--quit-test")).value_or(QString());
    plan.quitByClosing = hasFlag(arguments, QStringLiteral("--quit-by-closing"));
  }
  if (plan.suite == InWindowSuite::None) {
    plan.route = flagValue(arguments, QStringLiteral("--route"));
    plan.snapshotPath = flagValue(arguments, QStringLiteral("--snapshot"));
    plan.exitAfterSnapshot = hasFlag(arguments, QStringLiteral("--exit-after-snapshot"));
  }
  return plan;
}

std::optional<QString> informationText(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments.at(i);
    if (argument == QLatin1String("--version")) return QStringLiteral("Kivo " KIVO_VERSION "\n");
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      return QStringLiteral(
          "Usage: kivo [--route ADDRESS] [--devtools] [--preview-appearance light|dark]\n"
          "            [--snapshot FILE.png [--exit-after-snapshot]]\n"
          "       kivo --self-test | --integration-test | --home-test\n"
          "       kivo --network-test URL [--tls-fixture]\n"
          "       kivo --interaction-test [--menu-snapshot FILE.png]\n"
          "                               [--dialog-snapshot FILE.png]\n"
          "       kivo --tab-interaction-test [--tab-snapshots DIR]\n"
          "       kivo --window-interaction-test\n"
          "       kivo --quit-test PAGE [--quit-by-closing]\n"
          "       kivo --help | --version\n"
          "\n"
          "Kivo is a small web browser with its own HTML, CSS and layout engine.\n"
          "\n"
          "  --route ADDRESS          open the first window on ADDRESS as if it were typed\n"
          "                           into the address field: an http or https address, an\n"
          "                           absolute path or a file: address (page.html alone is\n"
          "                           a web host), a kivo:// page, or words to search\n"
          "  --devtools               show the developer tools, the first heading inspected\n"
          "  --preview-appearance S   draw in the light or dark scheme, whatever the setting\n"
          "  --snapshot FILE.png      save a picture of the window once the page is shown;\n"
          "                           nothing is written to the profile\n"
          "  --exit-after-snapshot    quit once the picture is saved\n"
          "  --self-test, --integration-test, --home-test\n"
          "                           run a built-in suite without a window (offscreen when\n"
          "                           there is no display) and print its result line\n"
          "  --network-test URL       run the network suite against a fixture server at URL\n"
          "  --interaction-test, --tab-interaction-test, --window-interaction-test\n"
          "                           run a suite that drives a real window (on Qt's\n"
          "                           offscreen platform too)\n"
          "  --menu-snapshot FILE.png with --interaction-test, save a picture of the open\n"
          "                           popover menu\n"
          "  --dialog-snapshot FILE.png\n"
          "                           with --interaction-test, save a picture of the\n"
          "                           confirmation sheet\n"
          "  --tab-snapshots DIR      with --tab-interaction-test, save five pictures of\n"
          "                           the tab strip and full screen into DIR (which must\n"
          "                           exist)\n"
          "  --quit-test PAGE         open the local HTML file PAGE and quit while it renders\n"
          "                           (by Ctrl+Q, or by closing the last window with\n"
          "                           --quit-by-closing)\n"
          "  -h, --help               print this help and quit\n"
          "  --version                print the version and quit\n"
          "\n"
          "Preferences: $XDG_CONFIG_HOME/Kivo (~/.config/Kivo); history and downloads:\n"
          "$XDG_DATA_HOME/Kivo/Profile (~/.local/share/Kivo/Profile).\n");
    }
  }
  return std::nullopt;
}

}  // namespace StartPlans
