// What a command line asks the program to do at start, decided once from the
// arguments, before any display is opened. The arguments are read from left
// to right: an option that takes a value takes the argument right after it,
// used as it is even when it looks like another option, and the first
// occurrence of an option counts. Kivo's options are whole, case-sensitive
// arguments; Qt's own (-platform, -style, -display and the others its
// application object reads) are accepted with one dash or two and passed
// over, their values with them. One argument that is no option and no
// option's value is the address, read as --route reads it (--route holds
// when both are given); after "--" every argument is such an argument.
// An unknown option, an option without its value, a value the option does
// not know and a second address make the line a usage error.
//
// The dispatch runs in a fixed order: the windowless suites first (home,
// smoke, network, integration), otherwise the normal start with its options,
// then at most one in-window suite, and only without one the route and the
// snapshot.
#pragma once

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
  // --preview-appearance: the appearance to preview (light, dark or system).
  std::optional<BrowserAppearance> previewAppearance;
  bool devtools = false;
  InWindowSuite suite = InWindowSuite::None;
  // QuitDuringRender: the value of --quit-test, the page rendered while the
  // suite quits, and --quit-by-closing, which closes the last window instead
  // of pressing Ctrl+Q.
  QString quitPage;
  bool quitByClosing = false;
  // --route's value, else the address given alone.
  std::optional<QString> route;
  std::optional<QString> snapshotPath;
  bool exitAfterSnapshot = false;

  // The suites that open no window: they run without a display too.
  bool windowless() const { return mode != StartMode::Normal; }
};

namespace StartPlans {

// The plan for `arguments` (the program path first, as main receives them,
// Qt's options still among them).
StartPlan decide(const QStringList& arguments);

// What --help (or -h) and --version print, whichever of them is read first
// as an option (not as another option's value), or none; it answers whatever
// else the line holds, a usage error included. Read before anything else
// starts: these answers need no display, open no window and touch no
// profile.
std::optional<QString> informationText(const QStringList& arguments);

}  // namespace StartPlans
