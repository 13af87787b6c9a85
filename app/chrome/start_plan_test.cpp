#include "chrome/start_plan.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include "support/kivo_version.h"
#include "support/test_names.h"

namespace {

struct PlanCase {
  const char* name;
  QStringList arguments;  // after the program path
  StartMode mode;
  InWindowSuite suite = InWindowSuite::None;
  std::optional<QString> route = std::nullopt;
  std::optional<QString> snapshot = std::nullopt;
  bool fileLess = false;
  bool devtools = false;
};

void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

class StartPlanDecide : public testing::TestWithParam<PlanCase> {};

TEST_P(StartPlanDecide, FollowsTheDispatchOrder) {
  const PlanCase& c = GetParam();
  const StartPlan plan = StartPlans::decide(QStringList{QStringLiteral("/usr/bin/Kivo")} + c.arguments);
  ASSERT_EQ(plan.usageError, std::nullopt);
  EXPECT_EQ(plan.mode, c.mode);
  EXPECT_EQ(plan.suite, c.suite);
  EXPECT_EQ(plan.route, c.route);
  EXPECT_EQ(plan.snapshotPath, c.snapshot);
  EXPECT_EQ(plan.fileLessProfile, c.fileLess);
  EXPECT_EQ(plan.devtools, c.devtools);
}

const QString kBase = QStringLiteral("http://127.0.0.1:8080");

INSTANTIATE_TEST_SUITE_P(
    Cases, StartPlanDecide,
    testing::Values(
        PlanCase{"nothing opens a window", {}, StartMode::Normal},
        PlanCase{"order of the dispatch not of the arguments", {"--self-test", "--home-test"}, StartMode::HomeTest},
        PlanCase{"network with a base", {"--network-test", kBase, "--integration-test"}, StartMode::NetworkTest},
        PlanCase{"a file alone is the address",
                 {"/usr/share/doc/ninja-build/manual.html"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 QStringLiteral("/usr/share/doc/ninja-build/manual.html")},
        PlanCase{"a web address alone after an option",
                 {"--devtools", "https://example.com/a?b=c"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 QStringLiteral("https://example.com/a?b=c"),
                 std::nullopt,
                 false,
                 true},
        PlanCase{"route holds over the address alone before it",
                 {"https://example.com/", "--route", "kivo://engine"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 QStringLiteral("kivo://engine")},
        PlanCase{"route holds over the address alone after it",
                 {"--route", "kivo://engine", "https://example.com/"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 QStringLiteral("kivo://engine")},
        PlanCase{"after a double dash an argument with a dash is the address",
                 {"--", "-notes.html"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 QStringLiteral("-notes.html")},
        PlanCase{"route value may look like a flag and is only a value",
                 {"--route", "--devtools"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 QStringLiteral("--devtools")},
        PlanCase{"first route wins",
                 {"--route", "kivo://engine", "--route", "kivo://history"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 QStringLiteral("kivo://engine")},
        PlanCase{"snapshot with a path",
                 {"--snapshot", "/tmp/a.png", "--exit-after-snapshot"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 std::nullopt,
                 QStringLiteral("/tmp/a.png"),
                 true},
        PlanCase{"tab suite ignores route snapshot and the address alone",
                 {"--tab-interaction-test", "--route", "kivo://engine", "--snapshot", "/tmp/a.png", "kivo://home"},
                 StartMode::Normal,
                 InWindowSuite::TabInteraction,
                 std::nullopt,
                 std::nullopt,
                 true},
        PlanCase{"window suite before the others",
                 {"--interaction-test", "--tab-interaction-test", "--window-interaction-test"},
                 StartMode::Normal,
                 InWindowSuite::WindowInteraction,
                 std::nullopt,
                 std::nullopt,
                 true},
        // Qt's own options, with one dash or two, take their values with them.
        PlanCase{"qt options with their values are passed over",
                 {"-platform", "offscreen", "--style", "fusion", "-display", ":0", "-title", "Kivo", "-geometry",
                  "800x600", "-name", "kivo", "-qwindowtitle", "Başlık", "--plugin", "evdevmouse", "kivo://history"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 QStringLiteral("kivo://history")},
        PlanCase{"qt flags and joined values are passed over",
                 {"-reverse", "--widgetcount", "-nograb", "-style=fusion", "--stylesheet=/tmp/a.qss", "kivo://engine"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 QStringLiteral("kivo://engine")},
        PlanCase{"a qt option before a suite",
                 {"-platform", "offscreen", "--self-test"},
                 StartMode::SelfTest}),
    [](const testing::TestParamInfo<PlanCase>& info) { return kivo_testing::name_from_text(info.param.name); });

TEST(StartPlanPreview, TheAppearanceNamedIsPreviewed) {
  const auto decide = [](const QString& value) {
    return StartPlans::decide({QStringLiteral("Kivo"), QStringLiteral("--preview-appearance"), value})
        .previewAppearance;
  };
  EXPECT_EQ(decide(QStringLiteral("dark")), BrowserAppearance::Dark);
  EXPECT_EQ(decide(QStringLiteral("light")), BrowserAppearance::Light);
  EXPECT_EQ(decide(QStringLiteral("system")), BrowserAppearance::System) << "the desktop's scheme";
  EXPECT_EQ(StartPlans::decide({QStringLiteral("Kivo")}).previewAppearance, std::nullopt);
}

// A command line Kivo cannot follow: the first problem, in the order of the
// arguments, names the argument and points to --help.
TEST(StartPlanUsage, AnUnknownOptionAMissingOrUnknownValueAndASecondAddressAreErrors) {
  struct Case {
    QStringList arguments;
    QString error;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option --bogus; see kivo --help"},
      {{"-v"}, "unknown option -v; see kivo --help"},
      {{"-"}, "unknown option -; see kivo --help"},
      {{"--Route", "kivo://home"}, "unknown option --Route; see kivo --help"},
      {{"-route", "kivo://home"}, "unknown option -route; see kivo --help"},
      // Qt 6 no longer reads X11's -sync.
      {{"-sync"}, "unknown option -sync; see kivo --help"},
      {{"--self-test", "--bogus"}, "unknown option --bogus; see kivo --help"},
      {{"kivo://home", "--route"}, "--route needs a value; see kivo --help"},
      {{"--snapshot"}, "--snapshot needs a value; see kivo --help"},
      {{"-platform"}, "-platform needs a value; see kivo --help"},
      {{"--integration-test", "--network-test"}, "--network-test needs a value; see kivo --help"},
      {{"--preview-appearance", "blue"}, "--preview-appearance takes light, dark or system, not blue; see kivo --help"},
      {{"--preview-appearance", "dark", "--preview-appearance", "Dark"},
       "--preview-appearance takes light, dark or system, not Dark; see kivo --help"},
      {{"--network-test", "ftp://host/"},
       "--network-test needs an http or https base URL, not ftp://host/; see kivo --help"},
      {{"--network-test", "--integration-test"},
       "--network-test needs an http or https base URL, not --integration-test; see kivo --help"},
      {{"yerleşim", "motoru"}, "more than one address (yerleşim, motoru); quote the words of a search; see kivo --help"},
      {{"--route", "kivo://engine", "a.html", "b.html"},
       "more than one address (a.html, b.html); quote the words of a search; see kivo --help"},
      {{"--", "--help", "--version"},
       "more than one address (--help, --version); quote the words of a search; see kivo --help"},
      // The first problem is the one reported.
      {{"--bogus", "--route"}, "unknown option --bogus; see kivo --help"},
      {{"--preview-appearance", "blue", "--bogus"},
       "--preview-appearance takes light, dark or system, not blue; see kivo --help"},
  };
  for (const Case& c : cases) {
    const StartPlan plan = StartPlans::decide(QStringList{QStringLiteral("Kivo")} + c.arguments);
    EXPECT_EQ(plan.usageError, c.error) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(plan.route, std::nullopt);
    EXPECT_EQ(plan.suite, InWindowSuite::None);
  }
}

// Every option --help names is one Kivo reads: none is refused as unknown.
TEST(StartPlanUsage, EveryOptionTheHelpNamesIsAccepted) {
  const QString help = StartPlans::informationText({QStringLiteral("Kivo"), QStringLiteral("--help")}).value();
  const QRegularExpression option(QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*"));
  QStringList seen;
  for (const QRegularExpressionMatch& match : option.globalMatch(help)) {
    const QString name = match.captured();
    if (seen.contains(name)) continue;
    seen.append(name);
    // A value that every option taking one accepts; one that takes none
    // leaves it as the address.
    const QString value = name == QLatin1String("--network-test")         ? kBase
                          : name == QLatin1String("--preview-appearance") ? QStringLiteral("dark")
                                                                          : QStringLiteral("/tmp/kivo-value");
    const StartPlan plan = StartPlans::decide({QStringLiteral("Kivo"), name, value});
    EXPECT_EQ(plan.usageError, std::nullopt) << name.toStdString();
  }
  EXPECT_GE(seen.size(), 20) << seen.join(' ').toStdString();
}

TEST(StartPlanNetwork, KeepsTheBaseAndTheTlsFlag) {
  const StartPlan plan = StartPlans::decide(
      {QStringLiteral("Kivo"), QStringLiteral("--tls-fixture"), QStringLiteral("--network-test"), kBase});
  EXPECT_EQ(plan.networkBase, QUrl(kBase));
  EXPECT_TRUE(plan.tlsFixture);
}

TEST(StartPlanQuit, TheQuitSuiteTakesItsPageAndHowToQuit) {
  const StartPlan keys = StartPlans::decide({QStringLiteral("Kivo"), QStringLiteral("--quit-test"),
                                             QStringLiteral("/tmp/big.html"), QStringLiteral("--route"),
                                             QStringLiteral("kivo://home")});
  EXPECT_EQ(keys.suite, InWindowSuite::QuitDuringRender);
  EXPECT_EQ(keys.quitPage, QStringLiteral("/tmp/big.html"));
  EXPECT_FALSE(keys.quitByClosing);
  EXPECT_FALSE(keys.route) << "a suite ignores the route";
  EXPECT_TRUE(keys.fileLessProfile);
  const StartPlan closing = StartPlans::decide({QStringLiteral("Kivo"), QStringLiteral("--quit-by-closing"),
                                                QStringLiteral("--quit-test"), QStringLiteral("/tmp/big.html")});
  EXPECT_TRUE(closing.quitByClosing);
}

}  // namespace

namespace {

TEST(StartPlanInformation, HelpAndVersionAnswerWhereverTheyStandAndTheFirstWins) {
  struct Case {
    QStringList arguments;
    QString startsWith;  // empty: no answer
  };
  const Case cases[] = {
      {{"Kivo", "--help"}, "Usage: kivo [OPTION...] [ADDRESS]\n"},
      {{"Kivo", "-h"}, "Usage: kivo [OPTION...] [ADDRESS]\n"},
      {{"Kivo", "--route", "kivo://home", "--help"}, "Usage: kivo [OPTION...] [ADDRESS]\n"},
      {{"Kivo", "--version"}, "Kivo " KIVO_VERSION "\n"},
      {{"Kivo", "--version", "--help"}, "Kivo " KIVO_VERSION "\n"},
      {{"Kivo", "--help", "--version"}, "Usage: kivo [OPTION...] [ADDRESS]\n"},
      {{"Kivo"}, ""},
      {{"Kivo", "--route", "kivo://home"}, ""},
      // The program's own path is never an option.
      {{"--help"}, ""},
      {{"Kivo", "--HELP", "-version"}, ""},
      // A value is never read as an option; a problem elsewhere does not
      // stop the help.
      {{"Kivo", "--route", "--help"}, ""},
      {{"Kivo", "--", "--version"}, ""},
      {{"Kivo", "--bogus", "--preview-appearance", "blue", "-h"}, "Usage: kivo [OPTION...] [ADDRESS]\n"},
  };
  for (const Case& c : cases) {
    const std::optional<QString> text = StartPlans::informationText(c.arguments);
    if (c.startsWith.isEmpty()) {
      EXPECT_FALSE(text.has_value()) << c.arguments.join(' ').toStdString();
    } else {
      ASSERT_TRUE(text.has_value()) << c.arguments.join(' ').toStdString();
      EXPECT_TRUE(text->startsWith(c.startsWith)) << text->toStdString();
      EXPECT_TRUE(text->endsWith('\n'));
    }
  }
}

}  // namespace
