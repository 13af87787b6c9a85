// What a command line asks the program to do at start, decided once from the
// arguments, before any display is opened.
//
// Kivo's flags are whole, case-sensitive arguments. A flag is given when any
// argument equals it; a flag that takes a value is also given in the form
// "--flag=VALUE". Its value is the argument right after its first
// occurrence (or the text after "=" when that occurrence is joined), used as
// it is even when it looks like another flag: `--route --devtools` navigates
// to "--devtools" and shows the developer tools. A flag without its value,
// or with a value it cannot use, is not a mistake: it does what it does
// without one (see StartPlan). The one exception: --network-test and
// --quit-test without a usable value, when the line asks for nothing else,
// end the start with a usage error, since the line asked for a suite that
// cannot run.
//
// Besides the flags: Qt's own options (-platform, -style, -display and the
// others its application object reads), with one dash or two and with their
// values, are the only arguments Qt is handed. One argument that is no flag,
// no Qt option and no value is the address, read as --route reads it
// (--route holds when both are given); after "--" every argument is such an
// argument, and no flag or Qt option. An argument that starts with "-" in an
// option's place and is none of these, and a second address, are usage
// errors.
//
// The dispatch runs in a fixed order: the windowless suites first (home,
// smoke, network, integration), otherwise the normal start with its options,
// then at most one in-window suite, and only without one the route and the
// snapshot.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

#include "model/browser_preferences.h"

enum class StartMode {
  HomeTest,
  SelfTest,
  NetworkTest,
  IntegrationTest,
  Normal,
};

enum class InWindowSuite { None, WindowInteraction, TabInteraction, Interaction, QuitDuringRender };

struct StartPlan {
  // A command line that cannot be followed: what is wrong with it, as the
  // line after "Kivo: " (English, naming the argument and pointing to
  // --help). The rest of the plan is then unset.
  std::optional<QString> usageError;

  StartMode mode = StartMode::Normal;
  // NetworkTest: the fixture server's base URL, and whether its TLS twin runs.
  QUrl networkBase;
  bool tlsFixture = false;

  // Normal start.
  // --snapshot: a profile that writes no files. Suites get one too.
  bool fileLessProfile = false;
  // --preview-appearance: the appearance to preview (light, dark or system);
  // none, with no value or one that names no appearance, leaves the stored
  // appearance in effect.
  std::optional<BrowserAppearance> previewAppearance;
  bool devtools = false;
  InWindowSuite suite = InWindowSuite::None;
  // QuitDuringRender: the value of --quit-test, the page rendered while the
  // suite quits, and --quit-by-closing, which closes the last window instead
  // of pressing Ctrl+Q.
  QString quitPage;
  bool quitByClosing = false;
  // --route's value, else the address given alone. An absolute path whose
  // bytes are not UTF-8 is a file: address with those bytes
  // percent-encoded.
  std::optional<QString> route;
  std::optional<QString> snapshotPath;
  bool exitAfterSnapshot = false;

  // Where Qt's own options and their values stand among the arguments, in
  // their order: the arguments Qt's application object is handed, after the
  // program's name. Set for every plan without a usage error.
  QList<qsizetype> qtArguments;

  // The suites that open no window: they run without a display too.
  bool windowless() const { return mode != StartMode::Normal; }
};

namespace StartPlans {

// The plan for `arguments` (the program path first, as main receives them).
StartPlan decide(const QList<QByteArray>& arguments);

// What --help (or -h) and --version print, whichever of them is read first
// as an option (not as a flag's value, nor after "--"), or none; it answers
// whatever else the line holds, a usage error included. Read before anything
// else starts: these answers need no display, open no window and touch no
// profile.
std::optional<QString> informationText(const QList<QByteArray>& arguments);

// The value of the flag `flag` among `arguments` (the program path first),
// by the rule above; none when the flag is not given or has no value. The
// in-window suites read their own flags (--tab-snapshots, --menu-snapshot,
// --dialog-snapshot) with it.
std::optional<QString> flagValue(const QStringList& arguments, const QString& flag);

// The program's command line as main received it. Qt's application object
// is handed only Qt's options, so its own list of arguments does not hold
// Kivo's flags: main keeps them here, once, before the suites start.
void keepCommandLine(const QStringList& arguments);
const QStringList& commandLine();

}  // namespace StartPlans
