// The model's way off and back onto the main thread: blocking work (fetches,
// renders) runs on a small pool of worker threads, and its results come back
// as queued calls on the main thread's event loop.
//
// The pool ends before the application object does: once the application
// begins to be destroyed (or finish() is called), jobs still waiting are
// dropped, running ones are asked to end through ending() and are joined. So
// no job measures text, posts or touches anything of the application after
// it has gone, and none outlives the objects that the program's end destroys.
// A quit ends the pool before that without waiting (letGo()): its running
// jobs are let go (OwnedWork), and the quit's one wait for all such work
// gives up on a job a slow disk holds; the process then ends without
// waiting for it (OwnedWork::endProcess).
// The pool itself is never destroyed, so nothing waits for jobs while the
// program's statics go: a program that runs jobs without an application
// object calls finish() before it ends.
//
// Limits: at most 8 worker threads; further jobs wait in order.
#pragma once

#include <QString>

#include <functional>
#include <stop_token>

namespace BackgroundWork {

// Runs `job` on a worker thread. `job` must not throw. A job given while the
// pool is ending is dropped. `waitingFor` names, for a quit's line, what the
// job waits for (a job that reads files names the reading).
void run(std::function<void()> job, QString waitingFor = {});

// Asked to stop when the pool begins to end. A job that blocks (a fetch, a
// render) ends early when it sees this; call it inside the job.
std::stop_token ending();

// Ends the pool: drops the waiting jobs, asks the running ones to end and
// waits until they have. Later jobs start the pool again. Call on the main
// thread; called from a job, it aborts (it would wait for itself).
void finish();

// For a quit: finish(), without waiting: the running jobs are let go, each
// named by what run() was told it waits for, and the quit waits for them
// with the rest of its work (OwnedWork::giveUpAfter). Call on the main
// thread.
void letGo();

// Queues `job` for the main thread's event loop; dropped when no application
// object exists.
void postToMain(std::function<void()> job);

// Makes postToMain() stop posting and the pool finish once the application
// object begins to be destroyed, before anything of it goes; call on the
// main thread while the application exists. run() calls it too.
void watchApplication();

}  // namespace BackgroundWork
