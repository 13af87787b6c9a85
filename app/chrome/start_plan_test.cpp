/*
 * Runs command lines through StartPlans::decide, informationText and flagValue and checks the
 * fields each one yields. The local helpers turn readable QStringLists into the UTF-8 byte lists
 * that decide and informationText take, so cases can be typed as text. A table-driven
 * parameterized test covers the dispatch order. Loop-based tables then cover the appearance
 * preview, usage errors, the positions handed to Qt, paths that are not UTF-8, flagValue, the
 * options --help names, the network and quit suites, and the help and version answers. Each looped
 * expectation streams the case's arguments so a failure names its line.
 */
#include "chrome/start_plan.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include "support/kivo_version.h"
#include "support/test_names.h"

namespace {

// Encodes each argument as UTF-8, so every byte list built here is valid UTF-8. The non-UTF-8
// cases in StartPlanAddress therefore build their QByteArrays directly instead of passing through
// this helper.
QList<QByteArray> bytes(const QStringList& arguments) {
  QList<QByteArray> list;
  for (const QString& argument : arguments) list.append(argument.toUtf8());
  return list;
}

// Callers must put the program path first, as main receives it; decide reads that slot as the
// program, never as an option.
StartPlan decide(const QStringList& arguments) {
  return StartPlans::decide(bytes(arguments));
}

std::optional<QString> informationText(const QStringList& arguments) {
  return StartPlans::informationText(bytes(arguments));
}

// The defaults describe a plan that asks for nothing, so a case spells out fields only up to the
// last one that differs. Aggregate order matters: to set devtools, a case must also list route,
// snapshot and fileLess. "a web address alone after an option" passes std::nullopt and false just
// to reach its final true.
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

// googletest calls this to print a failing parameter, so a failure shows the case's name rather
// than the struct's raw bytes.
void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

class StartPlanDecide : public testing::TestWithParam<PlanCase> {};

// The program path is prepended here, so each case lists only the arguments after it. The usage
// error is asserted first because a plan with one leaves its other fields unset, and comparing
// them would report misleading differences.
TEST_P(StartPlanDecide, FollowsTheDispatchOrder) {
  const PlanCase& c = GetParam();
  const StartPlan plan = decide(QStringList{QStringLiteral("/usr/bin/Kivo")} + c.arguments);
  ASSERT_EQ(plan.usageError, std::nullopt);
  EXPECT_EQ(plan.mode, c.mode);
  EXPECT_EQ(plan.suite, c.suite);
  EXPECT_EQ(plan.route, c.route);
  EXPECT_EQ(plan.snapshotPath, c.snapshot);
  EXPECT_EQ(plan.fileLessProfile, c.fileLess);
  EXPECT_EQ(plan.devtools, c.devtools);
}

// An http base on loopback that --network-test accepts. The option sweep and the network test
// reuse it wherever a usable base is needed.
const QString kBase = QStringLiteral("http://127.0.0.1:8080");

// Each instance takes its test name from the case's text through kivo_testing::name_from_text, so
// the names must stay distinct after that conversion.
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
        // A flag is given wherever it stands, also as another flag's value.
        PlanCase{"route value may look like a flag and that flag is given too",
                 {"--route", "--devtools"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 QStringLiteral("--devtools"),
                 std::nullopt,
                 false,
                 true},
        PlanCase{"a suite named as a value still runs", {"--route", "--home-test"}, StartMode::HomeTest},
        PlanCase{"first route wins",
                 {"--route", "kivo://engine", "--route", "kivo://history"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 QStringLiteral("kivo://engine")},
        PlanCase{"joined route", {"--route=kivo://engine"}, StartMode::Normal, InWindowSuite::None,
                 QStringLiteral("kivo://engine")},
        PlanCase{"joined value keeps its own equals signs",
                 {"--route=https://example.com/?a=b"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 QStringLiteral("https://example.com/?a=b")},
        PlanCase{"joined first occurrence wins over a later bare one",
                 {"--route=kivo://engine", "--route", "kivo://history"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 QStringLiteral("kivo://engine")},
        PlanCase{"bare first occurrence wins over a later joined one",
                 {"--route", "kivo://history", "--route=kivo://engine"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 QStringLiteral("kivo://history")},
        PlanCase{"a joined flag is given and its value is not the next argument",
                 {"--snapshot=/tmp/a.png", "kivo://engine"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 QStringLiteral("kivo://engine"),
                 QStringLiteral("/tmp/a.png"),
                 true},
        PlanCase{"route last navigates nowhere", {"--devtools", "--route"}, StartMode::Normal, InWindowSuite::None,
                 std::nullopt, std::nullopt, false, true},
        PlanCase{"route last leaves the address alone",
                 {"kivo://engine", "--route"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 QStringLiteral("kivo://engine")},
        PlanCase{"snapshot last takes the file-less profile and no picture",
                 {"--route", "kivo://engine", "--snapshot"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 QStringLiteral("kivo://engine"),
                 std::nullopt,
                 true},
        PlanCase{"a double dash as a value ends nothing",
                 {"--route", "--", "--devtools"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 QStringLiteral("--"),
                 std::nullopt,
                 false,
                 true},
        PlanCase{"after a double dash a flag is the address",
                 {"--", "--devtools"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 QStringLiteral("--devtools")},
        // --network-test without an http or https base is passed over.
        PlanCase{"network flag last runs the integration suite",
                 {"--integration-test", "--network-test"},
                 StartMode::IntegrationTest},
        PlanCase{"network value that is a flag", {"--network-test", "--integration-test"}, StartMode::IntegrationTest},
        PlanCase{"network value that is no web address",
                 {"--network-test", "ftp://host/", "--integration-test"},
                 StartMode::IntegrationTest},
        PlanCase{"network without a base and a route opens the route",
                 {"--network-test", "--route", "kivo://engine"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 QStringLiteral("kivo://engine")},
        PlanCase{"network without a base and the developer tools",
                 {"--network-test", "--devtools"},
                 StartMode::Normal,
                 InWindowSuite::None,
                 std::nullopt,
                 std::nullopt,
                 false,
                 true},
        PlanCase{"quit suite without its page leaves the route", {"--route", "--quit-test"}, StartMode::Normal,
                 InWindowSuite::None, QStringLiteral("--quit-test")},
        PlanCase{"quit suite without its page and another suite",
                 {"--interaction-test", "--quit-test"},
                 StartMode::Normal,
                 InWindowSuite::Interaction,
                 std::nullopt,
                 std::nullopt,
                 true},
        PlanCase{"tab pictures folder last", {"--tab-interaction-test", "--tab-snapshots"}, StartMode::Normal,
                 InWindowSuite::TabInteraction, std::nullopt, std::nullopt, true},
        PlanCase{"menu picture last", {"--interaction-test", "--menu-snapshot"}, StartMode::Normal,
                 InWindowSuite::Interaction, std::nullopt, std::nullopt, true},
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

// The value comes from the first occurrence only and is compared case-sensitively.
// "--preview-appearance sepia --preview-appearance dark" therefore previews nothing: "sepia" is
// read and the later "dark" is never looked at. "Dark" and the empty joined value also leave the
// stored appearance.
TEST(StartPlanPreview, TheAppearanceNamedIsPreviewedAnyOtherWordLeavesTheStoredOne) {
  struct Case {
    QStringList arguments;
    std::optional<BrowserAppearance> preview;
  };
  const Case cases[] = {
      {{"--preview-appearance", "dark"}, BrowserAppearance::Dark},
      {{"--preview-appearance", "light"}, BrowserAppearance::Light},
      {{"--preview-appearance", "system"}, BrowserAppearance::System},
      {{"--preview-appearance=dark"}, BrowserAppearance::Dark},
      {{}, std::nullopt},
      {{"--preview-appearance", "sepia"}, std::nullopt},
      {{"--preview-appearance", "Dark"}, std::nullopt},
      {{"--preview-appearance="}, std::nullopt},
      {{"--preview-appearance"}, std::nullopt},
      {{"--preview-appearance", "sepia", "--preview-appearance", "dark"}, std::nullopt},
      // The value is "--devtools", which names no appearance; the flag is
      // given.
      {{"--preview-appearance", "--devtools"}, std::nullopt},
  };
  // No case here is an error or starts a suite, so every plan stays Normal whatever its
  // appearance.
  for (const Case& c : cases) {
    const StartPlan plan = decide(QStringList{QStringLiteral("Kivo")} + c.arguments);
    EXPECT_EQ(plan.usageError, std::nullopt) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(plan.previewAppearance, c.preview) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(plan.mode, StartMode::Normal);
  }
  // The same line as the last case: "--devtools" is taken as the appearance's value and is still
  // given as a flag of its own.
  EXPECT_TRUE(decide({QStringLiteral("Kivo"), QStringLiteral("--preview-appearance"), QStringLiteral("--devtools")})
                  .devtools);
}

// A command line Kivo cannot follow: the first problem, in the order of the
// arguments, names the argument and points to --help.
TEST(StartPlanUsage, AnUnknownOptionASecondAddressAndASuiteThatCannotRunAreErrors) {
  // The expected text is the whole message decide returns, without the "Kivo: " prefix the header
  // describes.
  struct Case {
    QStringList arguments;
    QString error;
  };
  // Only the first problem in argument order is reported. In "a.html --bogus b.html" the unknown
  // option comes before the second address, so it is the one named. "--network-test" after
  // "--exit-after-snapshot" is still an error, because that flag asks for no suite or page of its
  // own.
  const Case cases[] = {
      {{"--bogus"}, "unknown option --bogus; see kivo --help"},
      {{"-v"}, "unknown option -v; see kivo --help"},
      {{"-"}, "unknown option -; see kivo --help"},
      {{"--Route", "kivo://home"}, "unknown option --Route; see kivo --help"},
      {{"-route", "kivo://home"}, "unknown option -route; see kivo --help"},
      // Only a flag that takes a value is joined to one.
      {{"--devtools=yes"}, "unknown option --devtools=yes; see kivo --help"},
      {{"--route:kivo://home"}, "unknown option --route:kivo://home; see kivo --help"},
      // Qt 6 no longer reads X11's -sync.
      {{"-sync"}, "unknown option -sync; see kivo --help"},
      {{"--self-test", "--bogus"}, "unknown option --bogus; see kivo --help"},
      {{"-platform"}, "-platform needs a value; see kivo --help"},
      // A suite asked for without what it needs, and nothing else asked.
      {{"--network-test"}, "--network-test needs a value; see kivo --help"},
      {{"--exit-after-snapshot", "--network-test"}, "--network-test needs a value; see kivo --help"},
      {{"--network-test", "ftp://host/"},
       "--network-test needs an http or https base URL, not ftp://host/; see kivo --help"},
      {{"--network-test=ftp://host/"},
       "--network-test needs an http or https base URL, not ftp://host/; see kivo --help"},
      {{"--network-test", "--tls-fixture"},
       "--network-test needs an http or https base URL, not --tls-fixture; see kivo --help"},
      {{"--quit-test"}, "--quit-test needs a value; see kivo --help"},
      {{"--quit-by-closing", "--quit-test"}, "--quit-test needs a value; see kivo --help"},
      {{"yerleşim", "motoru"}, "more than one address (yerleşim, motoru); quote the words of a search; see kivo --help"},
      {{"--route", "kivo://engine", "a.html", "b.html"},
       "more than one address (a.html, b.html); quote the words of a search; see kivo --help"},
      {{"--", "--help", "--version"},
       "more than one address (--help, --version); quote the words of a search; see kivo --help"},
      // The first problem is the one reported.
      {{"--bogus", "--route"}, "unknown option --bogus; see kivo --help"},
      {{"--preview-appearance", "blue", "--bogus", "-x"}, "unknown option --bogus; see kivo --help"},
      {{"a.html", "--bogus", "b.html"}, "unknown option --bogus; see kivo --help"},
  };
  // Beyond the message, each case checks that the route and the in-window suite stay unset, which
  // holds the header's rule that an erroneous plan carries nothing else.
  for (const Case& c : cases) {
    const StartPlan plan = decide(QStringList{QStringLiteral("Kivo")} + c.arguments);
    EXPECT_EQ(plan.usageError, c.error) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(plan.route, std::nullopt);
    EXPECT_EQ(plan.suite, InWindowSuite::None);
  }
}

// Qt reads only its own options with their values: never an address, a
// flag's value or what follows "--".
TEST(StartPlanQt, QtIsHandedOnlyItsOwnOptions) {
  // Positions count the program path as 0, so the first argument after it is 1.
  struct Case {
    QStringList arguments;
    QList<qsizetype> qt;  // positions, the program path being 0
    std::optional<QString> route;
  };
  // In {"--snapshot", "-title", "--title", "Kivo"}, --snapshot at 1 takes "-title" at 2 as its
  // value, so Qt never sees that one. "--title" at 3 is a Qt option and takes "Kivo" at 4, which
  // gives {3, 4} and no route. In the sixth case, the joined "-style=fusion" at 1 needs no next
  // argument, and "-display" at 3 takes ":1" at 4. "-platform" after "--" is the address, so it is
  // left out.
  const Case cases[] = {
      {{"--", "-reverse"}, {}, "-reverse"},
      {{"--route", "-reverse"}, {}, "-reverse"},
      {{"--route=-reverse"}, {}, "-reverse"},
      {{"-reverse", "--route=-reverse"}, {1}, "-reverse"},
      {{"-platform", "offscreen", "--style", "fusion", "kivo://engine"}, {1, 2, 3, 4}, "kivo://engine"},
      {{"-style=fusion", "--devtools", "-display", ":1", "--", "-platform"}, {1, 3, 4}, "-platform"},
      // -platform is the route's value here, so "offscreen" is the address.
      {{"--route", "-platform", "offscreen"}, {}, "-platform"},
      {{"--snapshot", "-title", "--title", "Kivo"}, {3, 4}, std::nullopt},
  };
  // An empty expected list also proves that nothing after "--" and no flag's value is handed to
  // Qt.
  for (const Case& c : cases) {
    const StartPlan plan = decide(QStringList{QStringLiteral("Kivo")} + c.arguments);
    EXPECT_EQ(plan.usageError, std::nullopt) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(plan.qtArguments, c.qt) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(plan.route, c.route) << c.arguments.join(' ').toStdString();
  }
}

// A path given on the command line is the file's bytes: an absolute path
// that is not UTF-8 goes on as a file: address with those bytes
// percent-encoded; any other argument as its text.
TEST(StartPlanAddress, AnAbsolutePathThatIsNotUtf8KeepsItsBytes) {
  // The route is compared as text, so a path that is not UTF-8 shows up as its percent-encoded
  // file: form, never as decoded characters.
  struct Case {
    QList<QByteArray> arguments;
    QString route;
  };
  // In the fifth case the space becomes %20, "%" becomes %25, the byte \xff becomes %FF, "#"
  // becomes %23 and "?" becomes %3F. "=", ";", "(", ")", "@" and "~" pass unchanged. The last case
  // is not absolute, so it is decoded as text, and its invalid byte becomes U+FFFD, as the
  // expected value shows.
  const Case cases[] = {
      {{"/d/caf\xe9.html"}, "file:///d/caf%E9.html"},
      {{"--route", "/d/caf\xe9.html"}, "file:///d/caf%E9.html"},
      {{"--route=/d/caf\xe9.html"}, "file:///d/caf%E9.html"},
      {{"--", "/d/caf\xe9.html"}, "file:///d/caf%E9.html"},
      // Characters outside a path's grammar are escaped too; the others stay.
      {{"/d/a b/100%\xff #1?x=y;(z)@~.html"}, "file:///d/a%20b/100%25%FF%20%231%3Fx=y;(z)@~.html"},
      // UTF-8 is text, read as typed.
      {{"/d/caf\xc3\xa9.html"}, QString::fromUtf8("/d/caf\xc3\xa9.html")},
      // A name that is no absolute path stays words.
      {{"caf\xe9"}, QStringLiteral("caf\uFFFD")},
  };
  for (const Case& c : cases) {
    // Uses the byte-level decide directly, because bytes() could only produce UTF-8.
    const StartPlan plan = StartPlans::decide(QList<QByteArray>{"Kivo"} + c.arguments);
    EXPECT_EQ(plan.route, c.route) << c.arguments.join(' ').toStdString();
  }
}

// The in-window suites read their own flags by the same rule.
TEST(StartPlanFlagValue, TheArgumentAfterTheFirstOccurrenceOrTheJoinedText) {
  // flagValue takes a QStringList, so these lists include the program path "Kivo" themselves, and
  // no byte conversion is involved.
  struct Case {
    QStringList arguments;
    std::optional<QString> value;
  };
  // The joined "--tab-snapshots=/tmp/d" is the first occurrence, so "/tmp/d" wins over the later
  // bare "/tmp/e". After "--" the flag is not given at all, so its value is none even though one
  // follows.
  const Case cases[] = {
      {{"Kivo", "--tab-interaction-test", "--tab-snapshots", "/tmp/d"}, "/tmp/d"},
      {{"Kivo", "--tab-snapshots=/tmp/d", "--tab-snapshots", "/tmp/e"}, "/tmp/d"},
      {{"Kivo", "--tab-snapshots", "--devtools"}, "--devtools"},
      {{"Kivo", "--tab-interaction-test", "--tab-snapshots"}, std::nullopt},
      {{"Kivo", "--tab-interaction-test"}, std::nullopt},
      {{"Kivo", "--", "--tab-snapshots", "/tmp/d"}, std::nullopt},
  };
  // Every case asks for the same flag, --tab-snapshots, which the tab suite reads itself rather
  // than through StartPlan.
  for (const Case& c : cases) {
    EXPECT_EQ(StartPlans::flagValue(c.arguments, QStringLiteral("--tab-snapshots")), c.value)
        << c.arguments.join(' ').toStdString();
  }
}

// Every option --help names is one Kivo reads: none is refused as unknown.
TEST(StartPlanUsage, EveryOptionTheHelpNamesIsAccepted) {
  // value() throws if --help yields no text, which fails the test instead of letting it scan an
  // empty string.
  const QString help = informationText({QStringLiteral("Kivo"), QStringLiteral("--help")}).value();
  // A name must start a dash run: the lookbehind rejects a match that follows a word character or
  // a dash. "--help" is therefore found whole, never as "-help", and "-value" inside "kivo-value"
  // does not count. The lowercase first letter skips uppercase words such as OPTION.
  const QRegularExpression option(QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*"));
  QStringList seen;
  for (const QRegularExpressionMatch& match : option.globalMatch(help)) {
    const QString name = match.captured();
    // Each distinct name is tried once, however often the help text repeats it.
    if (seen.contains(name)) continue;
    seen.append(name);
    // A value that every option taking one accepts; one that takes none
    // leaves it as the address.
    const QString value = name == QLatin1String("--network-test")         ? kBase
                          : name == QLatin1String("--preview-appearance") ? QStringLiteral("dark")
                                                                          : QStringLiteral("/tmp/kivo-value");
    // For an option that takes no value, "/tmp/kivo-value" stands alone as an absolute path and
    // becomes the address, which is not an error. --network-test gets kBase, because without an
    // http base, and with nothing else asked, it ends in a usage error.
    const StartPlan plan = decide({QStringLiteral("Kivo"), name, value});
    EXPECT_EQ(plan.usageError, std::nullopt) << name.toStdString();
  }
  // At least 20 distinct names must be found, so a pattern that matched nothing could not let the
  // loop above pass without checking anything.
  EXPECT_GE(seen.size(), 20) << seen.join(' ').toStdString();
}

// --tls-fixture comes before --network-test, which shows the TLS flag is read wherever it stands,
// not only after the suite's flag.
TEST(StartPlanNetwork, KeepsTheBaseAndTheTlsFlag) {
  const StartPlan plan = decide(
      {QStringLiteral("Kivo"), QStringLiteral("--tls-fixture"), QStringLiteral("--network-test"), kBase});
  EXPECT_EQ(plan.networkBase, QUrl(kBase));
  EXPECT_TRUE(plan.tlsFixture);
}

// "keys" is the Ctrl+Q path, so quitByClosing stays false. The route is given but dropped because
// an in-window suite runs, and the suite still gets the file-less profile.
TEST(StartPlanQuit, TheQuitSuiteTakesItsPageAndHowToQuit) {
  const StartPlan keys = decide({QStringLiteral("Kivo"), QStringLiteral("--quit-test"),
                                             QStringLiteral("/tmp/big.html"), QStringLiteral("--route"),
                                             QStringLiteral("kivo://home")});
  EXPECT_EQ(keys.suite, InWindowSuite::QuitDuringRender);
  EXPECT_EQ(keys.quitPage, QStringLiteral("/tmp/big.html"));
  EXPECT_FALSE(keys.quitByClosing);
  EXPECT_FALSE(keys.route) << "a suite ignores the route";
  EXPECT_TRUE(keys.fileLessProfile);
  // --quit-by-closing is placed before --quit-test, so its position relative to the suite's flag
  // does not matter.
  const StartPlan closing = decide({QStringLiteral("Kivo"), QStringLiteral("--quit-by-closing"),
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
  // Index 0 is the program path, so a lone "--help" there gets no answer. "--route --help" and "--
  // --version" give none either, because a value and anything after "--" are never read as
  // options. The last case shows an unknown option and a bad appearance do not suppress -h.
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
  // An empty startsWith stands for "no answer": the case then checks that the optional is empty
  // rather than comparing any text.
  for (const Case& c : cases) {
    const std::optional<QString> text = informationText(c.arguments);
    if (c.startsWith.isEmpty()) {
      EXPECT_FALSE(text.has_value()) << c.arguments.join(' ').toStdString();
    } else {
      ASSERT_TRUE(text.has_value()) << c.arguments.join(' ').toStdString();
      EXPECT_TRUE(text->startsWith(c.startsWith)) << text->toStdString();
      // Every answer must end with a newline, whichever of the two texts it is.
      EXPECT_TRUE(text->endsWith('\n'));
    }
  }
}

}  // namespace
