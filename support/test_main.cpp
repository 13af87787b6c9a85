// The main of the renderer's, the tools' and the benchmarks' unit tests.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/test_listener.h"
#include "support/throwaway_home.h"

int main(int argc, char** argv) {
  // Before anything can read the home folder or write into it.
  const kivo_testing::ThrowawayHome home;
  if (!home) {
    std::fprintf(stderr, "%s: %s\n", argv[0], home.problem().c_str());
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  kivo_testing::installSkippedRunMarker();
  return RUN_ALL_TESTS();
}
