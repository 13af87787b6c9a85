// Aborts in every build when an impossible state is reached: such a state
// must never be reported as success, and an assert that vanishes in Release
// would. The one line written before the abort names the place and what
// failed. Standard C++ only: the renderer, the application and the
// child-process launcher check their invariants with it alike.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace kivo_support {

// Writes "internal invariant violated at FILE:LINE: WHAT" and aborts; the
// place is, unless given, the one it is called from. (The compilers' own
// builtins rather than std::source_location, which the clang of the fuzz
// build cannot give with this standard library.)
[[noreturn]] inline void failInvariant(const char* what, const char* file = __builtin_FILE(),
                                       int line = __builtin_LINE()) {
  std::fprintf(stderr, "internal invariant violated at %s:%d: %s\n", file, line, what);
  std::abort();
}

}  // namespace kivo_support

// Aborts through failInvariant, naming the condition, unless `cond` holds.
#define KIVO_CHECK(cond)                                                    \
  do {                                                                      \
    if (!(cond)) ::kivo_support::failInvariant(#cond, __FILE__, __LINE__); \
  } while (false)
