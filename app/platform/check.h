// The application's invariant check: KIVO_CHECK and failInvariant, which
// abort in every build, defined once for the application and the renderer
// (support/check.h).
#pragma once

#include "support/check.h"

namespace kivo_platform {

using ::kivo_support::failInvariant;

}  // namespace kivo_platform
