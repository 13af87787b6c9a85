#include "support/check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The line a failure in this file writes before it aborts: the place, then
// what failed.
std::string failureHere(int line, const std::string& what) {
  return "internal invariant violated at [^\n]*check_test\\.cpp:" + std::to_string(line) + ": " + what + "\n";
}

// Every way to fail names the place it fails at: the check's own line, the
// caller's when failInvariant is given none, or the one it is given.
TEST(CheckDeathTest, NamesThePlaceAndWhatFailed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int checkLine = __LINE__ + 1;
  const auto check = [](int value) { KIVO_CHECK(value == 2); };
  const int callLine = __LINE__ + 1;
  const auto call = [] { kivo_support::failInvariant("no reader"); };
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::string line;
  };
  const Case cases[] = {
      {"KIVO_CHECK", [&check] { check(1); }, failureHere(checkLine, "value == 2")},
      {"failInvariant", call, failureHere(callLine, "no reader")},
      {"failInvariant at a given place", [] { kivo_support::failInvariant("late", "given.cpp", 7); },
       "internal invariant violated at given\\.cpp:7: late\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(c.fail(), c.line);
  }
  // A check that holds goes on.
  check(2);
}

}  // namespace
