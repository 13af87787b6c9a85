#include "chrome/start_hand_over.h"

#include <gtest/gtest.h>

#include <QFile>

#include "platform/hand_over_socket.h"
#include "platform/testing/socket_folder.h"
#include "platform/testing/scoped_variable.h"
#include "platform/user_folders.h"
#include "profile/browsing_profile.h"

namespace {

struct HandedCase {
  const char* what;
  QList<QByteArray> arguments;
  bool followed;
  std::optional<QString> route = std::nullopt;
  bool devtools = false;
  std::optional<BrowserAppearance> appearance = std::nullopt;
};

// A line handed over is read by the command line's own rules, and followed
// only when a start would have handed it over.
TEST(StartHandOverTest, FollowsOnlyWhatAStartHandsOverByTheCommandLinesRules) {
  const HandedCase cases[] = {
      {"an address", {"kivo", "https://example.org/"}, true, QStringLiteral("https://example.org/")},
      {"a route over an address", {"kivo", "a", "--route", "b"}, true, QStringLiteral("b")},
      {"a route that looks like a flag", {"kivo", "--route", "--devtools"}, true, QStringLiteral("--devtools"), true},
      {"the options of a normal start",
       {"kivo", "--preview-appearance=dark", "--devtools", "kivo://settings"},
       true,
       QStringLiteral("kivo://settings"),
       true,
       BrowserAppearance::Dark},
      {"nothing but the program", {"kivo"}, true},
      {"after --", {"kivo", "--", "--self-test"}, true, QStringLiteral("--self-test")},
      {"a snapshot", {"kivo", "--snapshot", "a.png", "page"}, false},
      {"a snapshot's exit", {"kivo", "--exit-after-snapshot", "page"}, false},
      {"a windowless suite", {"kivo", "--self-test"}, false},
      {"a suite in a window", {"kivo", "--interaction-test"}, false},
      {"help", {"kivo", "--help"}, false},
      {"the version", {"kivo", "page", "--version"}, false},
      {"an unknown option", {"kivo", "--bogus", "page"}, false},
      {"two addresses", {"kivo", "a", "b"}, false},
      {"no program", {}, false},
  };
  for (const HandedCase& c : cases) {
    const std::optional<StartPlan> plan = StartHandOver::planOfHandedOver(c.arguments);
    ASSERT_EQ(plan.has_value(), c.followed) << c.what;
    if (!plan) continue;
    EXPECT_EQ(plan->route, c.route) << c.what;
    EXPECT_EQ(plan->devtools, c.devtools) << c.what;
    EXPECT_EQ(plan->previewAppearance, c.appearance) << c.what;
    EXPECT_TRUE(StartHandOver::mayHandOver(*plan)) << c.what;
  }
}

TEST(StartHandOverTest, TheSocketIsTheProfilesInTheSessionsRuntimeFolder) {
  const SocketFolder runtime;
  {
    const ScopedVariable variable("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    EXPECT_EQ(StartHandOver::socketPath(),
              HandOverSocket::pathFor(QFile::encodeName(runtime.path()),
                                      UserFolders::nativePath(BrowsingProfile::directory())));
    EXPECT_FALSE(StartHandOver::socketPath().isEmpty());
  }
  // Without a runtime folder there is nowhere to meet: no hand-over.
  const ScopedVariable unset("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_TRUE(StartHandOver::socketPath().isEmpty());
}

}  // namespace
