// The work a quit stopped waiting for: saves and reads of the profile's
// files that run on by themselves on detached threads once their stores have
// gone. What must outlive all of it (the profile folder's lock, so that no
// other process takes the folder while such work can still write in it) is
// kept until the last piece has ended, and the process's own end does not
// run its static destructors under a piece still running.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace GivenUpWork {

// A piece of work has been given up on, waiting for `waitingFor` (what a
// quit that still finds it running names); its thread calls ended() with
// the same name when it has finished. Any thread.
void began(const QString& waitingFor = QString());
void ended(const QString& waitingFor = QString());
// How many given-up pieces still run.
int running();
// Waits until every piece given up on so far has ended, or until
// `deadline`: what those still running then wait for, in the order they
// began (one begun without a name as "arka plandaki bir iş"). A quit waits
// so for the work a closed window left running (a private window's
// download whose last flush runs). Any thread but such a piece's own.
QStringList finishBy(std::chrono::steady_clock::time_point deadline);

// Keeps `held` until every piece given up on so far has ended; releases it at
// once when none runs. Released on the thread of the last piece to end;
// never released when the process ends first. Any thread.
void keepUntilEnded(std::shared_ptr<void> held);

// For the end of main: while a given-up piece still runs, ends the process
// with `status` at once, after flushing standard output and standard error,
// without the destructors of statics that piece may still use; otherwise
// returns `status`.
int endProcess(int status);

}  // namespace GivenUpWork
