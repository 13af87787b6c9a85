// Whether another process of this machine still works: asked of /proc, for
// a process that holds something this one waits for (the profile's lock,
// the other end of a socket).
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

enum class Status {
  Runs,     // it exists and can run (it may be waiting for something)
  Stopped,  // stopped (SIGSTOP, Ctrl+Z in its terminal) or held by a debugger
  Gone,     // ended (a zombie too), or /proc does not show it
};
Status status(qint64 pid);

}  // namespace ProcessState
