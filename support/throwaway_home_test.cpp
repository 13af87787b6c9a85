/*
 * Runs ThrowawayHome under an environment each case sets. GivenEnvironment saves the variables a
 * home touches and points TMPDIR at a fresh folder. It clears KIVO_TEST_HOME so a new home is made
 * instead of reused, then restores everything when it ends.
 */
#include "support/throwaway_home.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace {

using Variable = std::optional<std::string>;

// The optional tells an unset variable apart from one set to an empty string.
Variable variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? Variable(value) : std::nullopt;
}

// nullopt unsets the variable, so a case can give "absent" as well as a value.
void setVariable(const std::string& name, const Variable& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

// The variables a home sets, set as a case gives them for its life and
// restored afterwards; TMPDIR names a folder of its own, removed at its end.
class GivenEnvironment {
public:
  explicit GivenEnvironment(const std::map<std::string, Variable>& given) {
    for (const char* name : {"HOME", "TMPDIR", "XAUTHORITY", "KIVO_TEST_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                             "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
      m_saved[name] = variable(name);
    }
    std::string folder = (std::filesystem::temp_directory_path() / "kivo-home-test-XXXXXX").string();
    // mkdtemp fills in the X's in place; on failure m_temporary stays empty, which each case
    // asserts against.
    if (::mkdtemp(folder.data()) != nullptr) m_temporary = folder;
    ::unsetenv("KIVO_TEST_HOME");
    ::setenv("TMPDIR", m_temporary.c_str(), 1);
    // The case's values come last, so a case may override TMPDIR or KIVO_TEST_HOME too.
    for (const auto& [name, value] : given) setVariable(name, value);
  }
  ~GivenEnvironment() {
    // Restores the saved values, so the test main's own home and KIVO_TEST_HOME are back for later
    // tests.
    for (const auto& [name, value] : m_saved) setVariable(name, value);
    std::error_code ignored;
    if (!m_temporary.empty()) std::filesystem::remove_all(m_temporary, ignored);
  }
  GivenEnvironment(const GivenEnvironment&) = delete;
  GivenEnvironment& operator=(const GivenEnvironment&) = delete;

  const std::string& temporary() const { return m_temporary; }

private:
  std::map<std::string, Variable> m_saved;
  std::string m_temporary;
};

// The home is made under TMPDIR, named by HOME, and gone at its end; the
// display's cookie stays where the session had it.
TEST(ThrowawayHomeTest, ReplacesTheHomeButKeepsTheDisplaysCookie) {
  struct Case {
    const char* name;
    Variable home;
    Variable authority;
    Variable expectedAuthority;
  };
  // The home "ayse" is not absolute, so the constructor sets no XAUTHORITY; a session's XAUTHORITY
  // is left untouched.
  const Case cases[] = {
      {"no XAUTHORITY: the user's home's cookie", "/home/ayse", std::nullopt, "/home/ayse/.Xauthority"},
      {"the session's XAUTHORITY stays", "/home/ayse", "/run/user/1000/xauth_abc", "/run/user/1000/xauth_abc"},
      {"no home, no cookie to keep", std::nullopt, std::nullopt, std::nullopt},
      {"a relative home names no cookie", "ayse", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GivenEnvironment environment({{"HOME", c.home}, {"XAUTHORITY", c.authority}});
    ASSERT_FALSE(environment.temporary().empty());
    std::string made;
    {
      const kivo_testing::ThrowawayHome home;
      ASSERT_TRUE(home) << home.problem();
      made = home.path();
      // The home is made directly under TMPDIR, here the case's own folder.
      EXPECT_EQ(std::filesystem::path(made).parent_path(), std::filesystem::path(environment.temporary()));
      EXPECT_TRUE(std::filesystem::is_directory(made));
      EXPECT_EQ(variable("HOME"), made);
      EXPECT_EQ(variable("XDG_CONFIG_HOME"), made + "/.config");
      EXPECT_EQ(variable("XAUTHORITY"), c.expectedAuthority);
    }
    // The inner block ended the home in the process that made it, so its folder must be gone.
    EXPECT_FALSE(std::filesystem::exists(made));
  }
}

}  // namespace
