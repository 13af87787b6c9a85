// Whether another process of this machine still works: asked of /proc, for
// a process that holds something this one waits for (the profile's lock).
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace ProcessState {

// The fields of /proc/PID/stat after the command name, which stands in
// parentheses and may hold anything, parentheses too: the first is the
// process's state (the file's 3rd field). Empty when /proc does not show
// the process. The file is read through a bound of 4 KiB.
QList<QByteArray> statFields(qint64 pid);

// True while process `pid` exists and can run: false once it has ended (a
// zombie too), and while it is stopped (SIGSTOP, Ctrl+Z in its terminal) or
// held by a debugger, or when /proc does not show it.
bool runs(qint64 pid);

}  // namespace ProcessState
