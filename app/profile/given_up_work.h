// The work a quit stopped waiting for: saves and reads of the profile's
// files that run on by themselves on detached threads once their stores have
// gone. What must outlive all of it (the profile folder's lock, so that no
// other process takes the folder while such work can still write in it) is
// kept until the last piece has ended, and the process's own end does not
// run its static destructors under a piece still running.
#pragma once

#include <memory>

namespace GivenUpWork {

// A piece of work has been given up on; its thread calls ended() when it
// has finished. Any thread.
void began();
void ended();
// How many given-up pieces still run.
int running();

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
