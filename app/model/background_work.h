// The model's way off and back onto the main thread: blocking work (fetches,
// renders) runs on a small pool of worker threads, and its results come back
// as queued calls on the main thread's event loop.
//
// The pool ends before the application object does: once the application
// begins to be destroyed (or finish() is called), jobs still waiting are
// dropped, running ones are asked to end through ending() and are joined. So
// no job measures text, posts or touches anything of the application after
// it has gone, and none outlives the objects that the program's end destroys.
// The pool itself is never destroyed, so nothing waits for jobs while the
// program's statics go: a program that runs jobs without an application
// object calls finish() before it ends.
//
// Limits: at most 8 worker threads; further jobs wait in order.
#pragma once

#include <functional>
#include <stop_token>

namespace BackgroundWork {

// Runs `job` on a worker thread. `job` must not throw. A job given while the
// pool is ending is dropped.
void run(std::function<void()> job);

// Asked to stop when the pool begins to end. A job that blocks (a fetch, a
// render) ends early when it sees this; call it inside the job.
std::stop_token ending();

// Ends the pool: drops the waiting jobs, asks the running ones to end and
// waits until they have. Later jobs start the pool again. Call on the main
// thread; called from a job, it aborts (it would wait for itself).
void finish();

// Queues `job` for the main thread's event loop; dropped when no application
// object exists.
void postToMain(std::function<void()> job);

// Makes postToMain() stop posting and the pool finish once the application
// object begins to be destroyed, before anything of it goes; call on the
// main thread while the application exists. run() calls it too.
void watchApplication();

}  // namespace BackgroundWork
