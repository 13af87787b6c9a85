// Whether another process of this machine still works: asked of /proc, for
// a process that holds something this one waits for (the profile's lock).
#pragma once

#include <QtGlobal>

namespace ProcessState {

// True while process `pid` exists and can run: false once it has ended (a
// zombie too), and while it is stopped (SIGSTOP, Ctrl+Z in its terminal) or
// held by a debugger, or when /proc does not show it.
bool runs(qint64 pid);

}  // namespace ProcessState
