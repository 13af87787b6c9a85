// Aborts in every build when an impossible state is reached: such a state
// must never be reported as success, and an assert that vanishes in Release
// would. The one line written before the abort names the place and what
// failed. Standard C++ only: the renderer, the application and the
// child-process launcher check their invariants with it alike.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <source_location>

namespace kivo_support {

// Writes "internal invariant violated at FILE:LINE: WHAT" and aborts.
[[noreturn]] inline void failInvariant(const char* what, const char* file, int line) {
  std::fprintf(stderr, "internal invariant violated at %s:%d: %s\n", file, line, what);
  std::abort();
}

// The same, at the place it is called from.
[[noreturn]] inline void failInvariant(const char* what,
                                       const std::source_location where = std::source_location::current()) {
  failInvariant(what, where.file_name(), static_cast<int>(where.line()));
}

}  // namespace kivo_support

// Aborts through failInvariant, naming the condition, unless `cond` holds.
#define KIVO_CHECK(cond)                                                    \
  do {                                                                      \
    if (!(cond)) ::kivo_support::failInvariant(#cond, __FILE__, __LINE__); \
  } while (false)
