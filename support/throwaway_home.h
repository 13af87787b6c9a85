// A home folder of the process's own, for test programs: made under the
// temporary folder at the start, named by HOME and the XDG base folders for
// the process and every program it starts, and removed with everything in it
// at the end. Whatever a test, Qt or a library keeps "in the home" (settings,
// profiles, caches, Qt's test-mode folders) lands there, never among the
// user's own files.
//
// XDG_RUNTIME_DIR is given a private folder inside it only when the session
// names none; a session's own stays, as its display may live there. The
// display's cookie stays reachable too: XAUTHORITY, when the session names
// none, names the one in the user's home, which X clients would otherwise
// look for in the throwaway one.
//
// A test program that a test program starts (GoogleTest's death tests run
// the program again for each case, and those end by dying) keeps the home it
// was given, which the first program removes.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace kivo_testing {

class ThrowawayHome {
public:
  ThrowawayHome() {
    const char* given = std::getenv(kMarker);
    const char* home = std::getenv("HOME");
    if (given != nullptr && given[0] == '/' && home != nullptr && std::strcmp(given, home) == 0) {
      m_path = given;
      m_owned = false;
      return;
    }
    const char* temporary = std::getenv("TMPDIR");
    std::string name = temporary && temporary[0] == '/' ? temporary : "/tmp";
    name += "/kivo-test-home-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
      const int error = errno;
      m_problem = "cannot make a home folder under " + name.substr(0, name.rfind('/')) + ": " +
                  std::generic_category().message(error);
      return;
    }
    m_path = name;
    // Without XAUTHORITY, X clients read the display's cookie from the home
    // folder: a run by hand on the user's display would be refused.
    const char* authority = std::getenv("XAUTHORITY");
    if (authority == nullptr && home != nullptr && home[0] == '/') {
      ::setenv("XAUTHORITY", (std::string(home) + "/.Xauthority").c_str(), 1);
    }
    ::setenv(kMarker, m_path.c_str(), 1);
    ::setenv("HOME", m_path.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_path + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_path + "/.local/share").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (m_path + "/.local/state").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (m_path + "/.cache").c_str(), 1);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') {
      const std::string folder = m_path + "/runtime";
      if (::mkdir(folder.c_str(), 0700) == 0) ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
  }

  // Removes the folder; only in the process that made it (a child that
  // returns from a fork never removes it from under its parent).
  ~ThrowawayHome() {
    if (!m_owned || m_path.empty() || ::getpid() != m_owner) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }

  ThrowawayHome(const ThrowawayHome&) = delete;
  ThrowawayHome& operator=(const ThrowawayHome&) = delete;

  // False when no folder could be made; problem() says why, in one line.
  explicit operator bool() const { return !m_path.empty(); }
  const std::string& problem() const { return m_problem; }
  const std::string& path() const { return m_path; }

private:
  // Names the home a test program made, for the programs it starts.
  static constexpr const char* kMarker = "KIVO_TEST_HOME";

  std::string m_path;
  bool m_owned = true;
  std::string m_problem;
  pid_t m_owner = ::getpid();
};

}  // namespace kivo_testing
