#include "chrome/start_plan.h"

#include <QList>

#include <utility>

#include "loading/engine_bridge.h"
#include "network/network_transport.h"
#include "network/text_decoding.h"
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

// Kivo's flag that `argument` is, bare or joined to its value by "=", with
// whether it is joined; none when it is none of Kivo's.
struct FlagUse {
  const Option* option;
  bool joined;
};
std::optional<FlagUse> kivoFlag(const QString& argument) {
  for (const Option& option : kivoOptions()) {
    if (argument == option.name) return FlagUse{&option, false};
    if (option.takesValue && argument.startsWith(option.name + QLatin1Char('='))) return FlagUse{&option, true};
  }
  return std::nullopt;
}

// Whether `argument` is a flag that takes its value from the next argument.
bool takesNextArgument(const QString& argument) {
  const std::optional<FlagUse> use = kivoFlag(argument);
  return use && use->option->takesValue && !use->joined;
}

// Whether the option `argument` (it begins with "-") is one of Qt's, and
// whether it takes a value; none when it is none of Qt's.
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

// A command line, read once from left to right.
struct Reading {
  QStringList arguments;
  // Where the "--" that ends the options stands, or the number of arguments.
  qsizetype optionsEnd = 0;
  // The arguments that are no flag, no Qt option and no value.
  QList<qsizetype> addresses;
  // Qt's options with their values.
  QList<qsizetype> qt;
  // The first problem, as StartPlan::usageError says it.
  std::optional<QString> problem;
  // --help, -h or --version, whichever came first as an option.
  std::optional<QString> information;

  // The first occurrence of the flag `name` before the options' end.
  std::optional<std::pair<qsizetype, bool>> firstUse(const QString& name) const {
    for (qsizetype i = 0; i < optionsEnd; ++i) {
      const std::optional<FlagUse> use = kivoFlag(arguments.at(i));
      if (use && use->option->name == name) return std::pair{i, use->joined};
    }
    return std::nullopt;
  }
  bool given(const QString& name) const { return firstUse(name).has_value(); }
  // Where the value of the flag `name` stands, and how long the prefix
  // before it is ("--name=" when joined, else nothing).
  std::optional<std::pair<qsizetype, qsizetype>> valueAt(const QString& name) const {
    const auto use = firstUse(name);
    if (!use) return std::nullopt;
    if (use->second) return std::pair{use->first, name.size() + 1};
    if (use->first + 1 >= arguments.size()) return std::nullopt;
    return std::pair{use->first + 1, qsizetype{0}};
  }
  std::optional<QString> value(const QString& name) const {
    const auto at = valueAt(name);
    if (!at) return std::nullopt;
    return arguments.at(at->first).mid(at->second);
  }
};

Reading read(const QStringList& arguments) {
  Reading reading;
  reading.arguments = arguments;
  reading.optionsEnd = arguments.size();
  const auto fail = [&reading](const QString& problem) {
    if (!reading.problem) reading.problem = problem;
  };
  bool optionsEnded = false;
  bool qtValueNext = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments.at(i);
    if (optionsEnded) {
      reading.addresses.append(i);
      continue;
    }
    if (std::exchange(qtValueNext, false)) {
      reading.qt.append(i);
      continue;
    }
    // A flag's value, whatever it looks like; a flag among values still
    // counts as given (Reading::given reads every argument).
    if (takesNextArgument(arguments.at(i - 1))) continue;
    if (argument == QLatin1String("--")) {
      optionsEnded = true;
      reading.optionsEnd = i;
      continue;
    }
    if (!argument.startsWith(QLatin1Char('-'))) {
      reading.addresses.append(i);
      continue;
    }
    if (kivoFlag(argument)) {
      if (!reading.information &&
          (argument == QLatin1String("--help") || argument == QLatin1String("-h") ||
           argument == QLatin1String("--version"))) {
        reading.information = argument;
      }
      continue;
    }
    if (const std::optional<bool> qt = qtOptionTakesValue(argument)) {
      reading.qt.append(i);
      if (!*qt) continue;
      if (i + 1 < arguments.size()) {
        qtValueNext = true;
      } else {
        fail(seeHelp(QStringLiteral("%1 needs a value").arg(argument)));
      }
      continue;
    }
    fail(seeHelp(QStringLiteral("unknown option %1").arg(argument)));
  }
  if (reading.addresses.size() > 1) {
    fail(seeHelp(QStringLiteral("more than one address (%1, %2); quote the words of a search")
                     .arg(arguments.at(reading.addresses.at(0)), arguments.at(reading.addresses.at(1)))));
  }
  return reading;
}

// The address an argument names: its text, or, for an absolute path whose
// bytes are not UTF-8, the file: address of those bytes, each byte outside
// the path grammar percent-encoded. A file's name is bytes: read as text it
// would name another file.
QString addressFromArgument(const QByteArray& bytes) {
  if (!bytes.startsWith('/') || TextDecoding::isValidUtf8(bytes)) return QString::fromUtf8(bytes);
  return EngineBridge::fileAddress(bytes);
}

// The suite that runs inside the first window, first match wins. The quit
// suite runs only with its page.
InWindowSuite inWindowSuite(const Reading& reading) {
  if (reading.given(QStringLiteral("--window-interaction-test"))) return InWindowSuite::WindowInteraction;
  if (reading.given(QStringLiteral("--tab-interaction-test"))) return InWindowSuite::TabInteraction;
  if (reading.given(QStringLiteral("--interaction-test"))) return InWindowSuite::Interaction;
  if (reading.value(QStringLiteral("--quit-test"))) return InWindowSuite::QuitDuringRender;
  return InWindowSuite::None;
}

// A suite asked for without what it needs, when the line asks for nothing
// else: --network-test without an http or https base, --quit-test without
// its page. Starting a window instead would leave the suite unrun without a
// word.
std::optional<QString> unrunnableSuite(const Reading& reading, bool networkBaseUsable) {
  if (reading.given(QStringLiteral("--network-test")) && !networkBaseUsable) {
    const std::optional<QString> base = reading.value(QStringLiteral("--network-test"));
    if (!base) return seeHelp(QStringLiteral("--network-test needs a value"));
    return seeHelp(QStringLiteral("--network-test needs an http or https base URL, not %1").arg(*base));
  }
  if (reading.given(QStringLiteral("--quit-test")) && !reading.value(QStringLiteral("--quit-test"))) {
    return seeHelp(QStringLiteral("--quit-test needs a value"));
  }
  return std::nullopt;
}

QStringList texts(const QList<QByteArray>& arguments) {
  QStringList list;
  list.reserve(arguments.size());
  for (const QByteArray& argument : arguments) list.append(QString::fromUtf8(argument));
  return list;
}

QStringList& keptCommandLine() {
  static QStringList arguments;
  return arguments;
}

}  // namespace

StartPlan decide(const QList<QByteArray>& arguments) {
  const Reading reading = read(texts(arguments));
  StartPlan plan;
  if (reading.problem) {
    plan.usageError = reading.problem;
    return plan;
  }
  plan.qtArguments = reading.qt;
  const auto given = [&reading](const QString& flag) { return reading.given(flag); };
  const auto value = [&reading](const QString& flag) { return reading.value(flag); };
  if (given(QStringLiteral("--home-test"))) {
    plan.mode = StartMode::HomeTest;
    return plan;
  }
  if (given(QStringLiteral("--self-test"))) {
    plan.mode = StartMode::SelfTest;
    return plan;
  }
  // The network suite reaches its fixture server over http or https only;
  // with any other base it does not run, and the start goes on as if the
  // flag were absent.
  const std::optional<QString> base = value(QStringLiteral("--network-test"));
  const bool baseUsable = base && NetworkTransport::isAllowed(QUrl(*base, QUrl::StrictMode));
  if (baseUsable) {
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
  const std::optional<QString> appearance = value(QStringLiteral("--preview-appearance"));
  if (appearance) plan.previewAppearance = BrowserAppearances::fromRawValue(*appearance);
  plan.devtools = given(QStringLiteral("--devtools"));
  if (plan.suite == InWindowSuite::QuitDuringRender) {
    plan.quitPage = value(QStringLiteral("--quit-test")).value_or(QString());
    plan.quitByClosing = given(QStringLiteral("--quit-by-closing"));
  }
  if (plan.suite == InWindowSuite::None) {
    if (const auto at = reading.valueAt(QStringLiteral("--route"))) {
      plan.route = addressFromArgument(arguments.at(at->first).mid(at->second));
    } else if (!reading.addresses.isEmpty()) {
      plan.route = addressFromArgument(arguments.at(reading.addresses.first()));
    }
    plan.snapshotPath = value(QStringLiteral("--snapshot"));
    plan.exitAfterSnapshot = given(QStringLiteral("--exit-after-snapshot"));
  }
  const bool asksForMore = plan.suite != InWindowSuite::None || plan.fileLessProfile || appearance || plan.devtools ||
                           plan.route;
  if (!asksForMore) {
    if (const std::optional<QString> problem = unrunnableSuite(reading, baseUsable)) {
      StartPlan refused;
      refused.usageError = problem;
      return refused;
    }
  }
  return plan;
}

std::optional<QString> flagValue(const QStringList& arguments, const QString& flag) {
  return read(arguments).value(flag);
}

void keepCommandLine(const QStringList& arguments) {
  keptCommandLine() = arguments;
}

const QStringList& commandLine() {
  return keptCommandLine();
}

std::optional<QString> informationText(const QList<QByteArray>& arguments) {
  const std::optional<QString> asked = read(texts(arguments)).information;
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
      "  --devtools               show the developer tools; with --snapshot, the page's\n"
      "                           first h1 heading is inspected for the picture\n"
      "  --preview-appearance S   draw in the light or dark scheme, or the desktop's\n"
      "                           (system), whatever the setting; another word leaves\n"
      "                           the setting in effect\n"
      "  --snapshot FILE.png      save a picture of the window once the page is shown;\n"
      "                           nothing is written to the profile (also when FILE.png\n"
      "                           is missing: then no picture is taken)\n"
      "  --exit-after-snapshot    quit once the picture is saved\n"
      "  --self-test, --integration-test, --home-test\n"
      "                           run a built-in suite without a window (offscreen when\n"
      "                           there is no display) and print its result line\n"
      "  --network-test URL       run the network suite against a fixture server at URL\n"
      "                           (http or https; any other value leaves the suite out)\n"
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
      "An option counts wherever it stands. An option's value is the argument after\n"
      "its first occurrence, whatever it looks like (--route --devtools opens the\n"
      "search for \"--devtools\" with the developer tools shown), or is joined to it\n"
      "with \"=\" (--route=ADDRESS). An option given without its value does what it\n"
      "does without one. Qt's own options (-platform NAME, -style NAME, -display\n"
      "DISPLAY, -reverse and the others Qt documents) are handed to Qt; an ADDRESS,\n"
      "an option's value and whatever follows \"--\" never are. An unknown option, a\n"
      "second ADDRESS, or --network-test or --quit-test without a usable value and\n"
      "nothing else to do end Kivo with one line and status 2.\n"
      "\n"
      "Preferences: $XDG_CONFIG_HOME/Kivo (~/.config/Kivo); history and downloads:\n"
      "$XDG_DATA_HOME/Kivo/Profile (~/.local/share/Kivo/Profile).\n");
}

}  // namespace StartPlans
