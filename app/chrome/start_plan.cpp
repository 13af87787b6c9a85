#include "chrome/start_plan.h"

#include <QHash>
#include <QList>
#include <QSet>

#include "network/network_transport.h"
#include "support/kivo_version.h"

namespace StartPlans {

namespace {

// Kivo's own options, and whether each takes a value. Written out here in
// full: tools/option-check finds them in these literals.
struct Option {
  QString name;
  bool takesValue;
};

const QList<Option>& kivoOptions() {
  static const QList<Option> options = {
      {QStringLiteral("--route"), true},
      {QStringLiteral("--devtools"), false},
      {QStringLiteral("--preview-appearance"), true},
      {QStringLiteral("--snapshot"), true},
      {QStringLiteral("--exit-after-snapshot"), false},
      {QStringLiteral("--self-test"), false},
      {QStringLiteral("--integration-test"), false},
      {QStringLiteral("--home-test"), false},
      {QStringLiteral("--network-test"), true},
      {QStringLiteral("--tls-fixture"), false},
      {QStringLiteral("--interaction-test"), false},
      {QStringLiteral("--menu-snapshot"), true},
      {QStringLiteral("--dialog-snapshot"), true},
      {QStringLiteral("--tab-interaction-test"), false},
      {QStringLiteral("--tab-snapshots"), true},
      {QStringLiteral("--window-interaction-test"), false},
      {QStringLiteral("--quit-test"), true},
      {QStringLiteral("--quit-by-closing"), false},
      {QLatin1String("--help"), false},
      {QLatin1String("-h"), false},
      {QLatin1String("--version"), false},
  };
  return options;
}

// The options Qt 6's application object reads (QCoreApplication,
// QGuiApplication, QApplication and the X11 platform), by their names after
// the dash; Qt takes each with one dash or two. Some it reads only on X11
// (-display, -geometry, -title, -icon, -name, -visual, -nograb, -dograb):
// they are accepted on every platform.
const QStringList kQtValueOptions = {
    QStringLiteral("platform"),     QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"),       QStringLiteral("qwindowgeometry"),    QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"), QStringLiteral("geometry"),           QStringLiteral("icon"),
    QStringLiteral("title"),        QStringLiteral("session"),            QStringLiteral("style"),
    QStringLiteral("stylesheet"),   QStringLiteral("display"),            QStringLiteral("name"),
    QStringLiteral("visual"),       QStringLiteral("qmljsdebugger"),
};
const QStringList kQtFlags = {
    QStringLiteral("reverse"), QStringLiteral("testability"), QStringLiteral("widgetcount"),
    QStringLiteral("nograb"),  QStringLiteral("dograb"),      QStringLiteral("qdebug"),
    QStringLiteral("qdevel"),
};
// The options Qt also takes with their value joined by "=" (-style=fusion).
const QStringList kQtJoinedOptions = {QStringLiteral("style"), QStringLiteral("stylesheet"),
                                      QStringLiteral("qmljsdebugger")};

// Whether the option `argument` (it begins with "-") takes a value: none
// when it is none of Kivo's.
std::optional<bool> kivoOptionTakesValue(const QString& argument) {
  for (const Option& option : kivoOptions()) {
    if (option.name == argument) return option.takesValue;
  }
  return std::nullopt;
}

// The same for Qt's options.
std::optional<bool> qtOptionTakesValue(const QString& argument) {
  const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
  for (const QString& joined : kQtJoinedOptions) {
    if (name.startsWith(joined + QLatin1Char('='))) return false;
  }
  if (kQtValueOptions.contains(name)) return true;
  if (kQtFlags.contains(name)) return false;
  return std::nullopt;
}

QString seeHelp(const QString& problem) {
  return problem + QStringLiteral("; see kivo --help");
}

// What is wrong with `value` as the value of Kivo's option `option`, if
// anything; the values of the others are names of files and addresses.
std::optional<QString> valueProblem(const QString& option, const QString& value) {
  if (option == QLatin1String("--preview-appearance") && !BrowserAppearances::fromRawValue(value)) {
    return seeHelp(QStringLiteral("--preview-appearance takes light, dark or system, not %1").arg(value));
  }
  if (option == QLatin1String("--network-test") && !NetworkTransport::isAllowed(QUrl(value, QUrl::StrictMode))) {
    return seeHelp(QStringLiteral("--network-test needs an http or https base URL, not %1").arg(value));
  }
  return std::nullopt;
}

// A command line read from left to right.
struct Reading {
  // Kivo's options that were given, and the first value of each that takes
  // one.
  QSet<QString> options;
  QHash<QString, QString> values;
  // The arguments that are no option and no option's value.
  QStringList addresses;
  // The first problem, as StartPlan::usageError says it.
  std::optional<QString> problem;
  // --help, -h or --version, whichever came first.
  std::optional<QString> information;
};

Reading read(const QStringList& arguments) {
  Reading reading;
  const auto fail = [&reading](const QString& problem) {
    if (!reading.problem) reading.problem = problem;
  };
  bool optionsEnded = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments.at(i);
    if (optionsEnded || !argument.startsWith(QLatin1Char('-'))) {
      reading.addresses.append(argument);
      if (reading.addresses.size() == 2) {
        fail(seeHelp(QStringLiteral("more than one address (%1, %2); quote the words of a search")
                         .arg(reading.addresses.at(0), reading.addresses.at(1))));
      }
      continue;
    }
    if (argument == QLatin1String("--")) {
      optionsEnded = true;
      continue;
    }
    const std::optional<bool> kivo = kivoOptionTakesValue(argument);
    const std::optional<bool> qt = kivo ? std::nullopt : qtOptionTakesValue(argument);
    if (!kivo && !qt) {
      fail(seeHelp(QStringLiteral("unknown option %1").arg(argument)));
      continue;
    }
    std::optional<QString> value;
    if (kivo.value_or(false) || qt.value_or(false)) {
      if (i + 1 >= arguments.size()) {
        fail(seeHelp(QStringLiteral("%1 needs a value").arg(argument)));
        break;
      }
      value = arguments.at(++i);
    }
    if (!kivo) continue;
    if (!reading.information &&
        (argument == QLatin1String("--help") || argument == QLatin1String("-h") ||
         argument == QLatin1String("--version"))) {
      reading.information = argument;
    }
    reading.options.insert(argument);
    if (!value) continue;
    if (const std::optional<QString> problem = valueProblem(argument, *value)) fail(*problem);
    if (!reading.values.contains(argument)) reading.values.insert(argument, *value);
  }
  return reading;
}

// The suite that runs inside the first window, first match wins.
InWindowSuite inWindowSuite(const Reading& reading) {
  if (reading.options.contains(QStringLiteral("--window-interaction-test"))) return InWindowSuite::WindowInteraction;
  if (reading.options.contains(QStringLiteral("--tab-interaction-test"))) return InWindowSuite::TabInteraction;
  if (reading.options.contains(QStringLiteral("--interaction-test"))) return InWindowSuite::Interaction;
  if (reading.options.contains(QStringLiteral("--quit-test"))) return InWindowSuite::QuitDuringRender;
  return InWindowSuite::None;
}

}  // namespace

StartPlan decide(const QStringList& arguments) {
  const Reading reading = read(arguments);
  StartPlan plan;
  if (reading.problem) {
    plan.usageError = reading.problem;
    return plan;
  }
  const auto given = [&reading](const QString& option) { return reading.options.contains(option); };
  const auto value = [&reading](const QString& option) -> std::optional<QString> {
    const auto found = reading.values.constFind(option);
    if (found == reading.values.constEnd()) return std::nullopt;
    return *found;
  };
  if (given(QStringLiteral("--home-test"))) {
    plan.mode = StartMode::HomeTest;
    return plan;
  }
  if (given(QStringLiteral("--self-test"))) {
    plan.mode = StartMode::SelfTest;
    return plan;
  }
  // The reading has checked the base: an http or https URL.
  if (const std::optional<QString> base = value(QStringLiteral("--network-test"))) {
    plan.mode = StartMode::NetworkTest;
    plan.networkBase = QUrl(*base, QUrl::StrictMode);
    plan.tlsFixture = given(QStringLiteral("--tls-fixture"));
    return plan;
  }
  if (given(QStringLiteral("--integration-test"))) {
    plan.mode = StartMode::IntegrationTest;
    return plan;
  }
  plan.suite = inWindowSuite(reading);

  plan.mode = StartMode::Normal;
  plan.fileLessProfile = given(QStringLiteral("--snapshot")) || plan.suite != InWindowSuite::None;
  if (const std::optional<QString> appearance = value(QStringLiteral("--preview-appearance"))) {
    plan.previewAppearance = BrowserAppearances::fromRawValue(*appearance);
  }
  plan.devtools = given(QStringLiteral("--devtools"));
  if (plan.suite == InWindowSuite::QuitDuringRender) {
    plan.quitPage = value(QStringLiteral("--quit-test")).value_or(QString());
    plan.quitByClosing = given(QStringLiteral("--quit-by-closing"));
  }
  if (plan.suite == InWindowSuite::None) {
    plan.route = value(QStringLiteral("--route"));
    if (!plan.route && !reading.addresses.isEmpty()) plan.route = reading.addresses.first();
    plan.snapshotPath = value(QStringLiteral("--snapshot"));
    plan.exitAfterSnapshot = given(QStringLiteral("--exit-after-snapshot"));
  }
  return plan;
}

std::optional<QString> informationText(const QStringList& arguments) {
  const std::optional<QString> asked = read(arguments).information;
  if (!asked) return std::nullopt;
  if (*asked == QLatin1String("--version")) return QStringLiteral("Kivo " KIVO_VERSION "\n");
  return QStringLiteral(
      "Usage: kivo [OPTION...] [ADDRESS]\n"
      "       kivo --self-test | --integration-test | --home-test\n"
      "       kivo --network-test URL [--tls-fixture]\n"
      "       kivo --interaction-test [--menu-snapshot FILE.png]\n"
      "                               [--dialog-snapshot FILE.png]\n"
      "       kivo --tab-interaction-test [--tab-snapshots DIR]\n"
      "       kivo --window-interaction-test\n"
      "       kivo --quit-test PAGE [--quit-by-closing]\n"
      "       kivo --help | --version\n"
      "\n"
      "Kivo is a small web browser with its own HTML, CSS and layout engine. It opens\n"
      "its first window on ADDRESS as if it were typed into the address field: an\n"
      "http or https address, an absolute path or a file: address (page.html alone\n"
      "is a web host), a kivo:// page, or words to search (in quotes when there are\n"
      "several: one ADDRESS at most).\n"
      "\n"
      "  --route ADDRESS          open the first window on ADDRESS, read as above; it\n"
      "                           wins over an ADDRESS given alone\n"
      "  --devtools               show the developer tools, the first heading inspected\n"
      "  --preview-appearance S   draw in the light or dark scheme, or the desktop's\n"
      "                           (system), whatever the setting\n"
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
      "                           --quit-by-closing); a page that renders too fast for\n"
      "                           the quit is opened again as a copy lengthened with\n"
      "                           generated paragraphs\n"
      "  -h, --help               print this help and quit\n"
      "  --version                print the version and quit\n"
      "\n"
      "Qt's own options (-platform NAME, -style NAME, -display DISPLAY, -reverse and\n"
      "the others Qt documents) are handed to Qt. An unknown option, an option\n"
      "without its value, a value Kivo does not know or a second ADDRESS ends Kivo\n"
      "with one line and status 2.\n"
      "\n"
      "Preferences: $XDG_CONFIG_HOME/Kivo (~/.config/Kivo); history and downloads:\n"
      "$XDG_DATA_HOME/Kivo/Profile (~/.local/share/Kivo/Profile).\n");
}

}  // namespace StartPlans
