// Work that leaves the main thread: each piece runs on a thread of its own
// and has one owner (a store's save worker, a read at a start, a download, a
// worker of the background pool, a try to take a profile over).
//
// An owner waits for its piece, or lets it go. A piece let go runs on by
// itself and is counted, under the name it was given, until it has ended;
// it has ended only once its callable, and everything the callable captured
// (a transport, a file's descriptor, a store's shared state), is gone, so
// that nothing it held is still being destroyed when the process ends.
//
// A quit lets go of what its owners do not wait for, and then waits once for
// all of it within what is left of its bound (giveUpAfter()), naming what
// still runs then. A piece may leave a name behind in a folder (a download's
// staging file): that wait removes such names at once, without waiting for
// the piece, whose own end would have removed them, unless the piece holds
// them for work a removal must not undo (a download being moved into place),
// which then settles them itself. What must outlive every
// piece (the profile folder's lock, so that no other process takes the folder
// while a piece can still write in it) is kept until the last has ended, and
// the process's own end does not run its static destructors under a piece
// still running (endProcess()).
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

// The names a piece of work leaves in a folder while it runs, shared between
// the piece and a quit that gives it up: the quit removes them at once
// (take()), unless the piece holds them already (hold()), from which moment
// they are the piece's own to settle.
class LeftBehind {
public:
  explicit LeftBehind(QStringList names) : m_names(std::move(names)) {}

  // The piece's: from now on no quit removes the names. False when a quit
  // has taken them already (and may be removing them): the piece then does
  // nothing a removal would undo.
  bool hold();
  // A quit's: the names to remove, none when the piece holds them; from now
  // on hold() answers false.
  QStringList take();

private:
  enum class State { Open, Held, Taken };
  std::mutex m_mutex;
  QStringList m_names;
  State m_state = State::Open;
};

class OwnedWork {
public:
  using Body = std::function<void(std::stop_token stop)>;
  using Deadline = std::chrono::steady_clock::time_point;

  // What a quit calls a piece it gave up on that was given no name.
  static QString unnamed();

  // No work.
  OwnedWork() = default;
  // Starts `body` on a thread of its own; `name` says what it waits for, as
  // a quit names it once given up ("a.bin indirmesinin diske yazılması").
  // `body` must not throw.
  OwnedWork(QString name, Body body);
  // Asks a piece that was not let go to stop, and waits until it has ended:
  // call where the piece ends soon once asked (a worker waiting for work).
  ~OwnedWork();

  OwnedWork(OwnedWork&& other) noexcept;
  // Ends the piece held before as the destructor does, then takes `other`'s.
  OwnedWork& operator=(OwnedWork&& other) noexcept;
  OwnedWork(const OwnedWork&) = delete;
  OwnedWork& operator=(const OwnedWork&) = delete;

  // True when a piece was started and has not been let go.
  bool owns() const { return m_piece != nullptr; }
  // Names the piece anew, as a quit will name it once it is let go.
  void setName(QString name) { m_name = std::move(name); }
  // Asks the piece to stop (its body sees it on its stop token).
  void requestStop();
  // True once the piece's body has returned and its captures are gone.
  bool ended() const;
  // Waits until the piece has ended.
  void wait();
  // Waits until the piece has ended or until `deadline`; true when it has.
  bool waitUntil(Deadline deadline);
  // Lets the piece run on by itself: from now on it counts among the work a
  // quit waits for and names, until it has ended; a piece that has ended is
  // only forgotten. `leftBehind`, when set, holds the names the piece
  // removes itself when it ends, and which a quit removes at once, in their
  // order, unless the piece holds them.
  void letGo(std::shared_ptr<LeftBehind> leftBehind = nullptr);

  // For a quit: removes at once the names the pieces let go and still
  // running leave behind (those the pieces do not hold), then waits until every piece let go so far has
  // ended, or until `deadline`. Returns the names of the pieces still
  // running then, in the order they were let go. Any thread but a piece's.
  // The end of the process waits until the same deadline (endProcess()).
  static QStringList giveUpAfter(Deadline deadline);
  // How many pieces that were let go still run.
  static int stillRunning();
  // Waits until every piece let go so far has ended, or until `deadline`;
  // true when none runs then.
  static bool allEndedBy(Deadline deadline);
  // Keeps `held` until every piece let go so far has ended; releases it at
  // once when none runs. Released on the thread of the last piece to end.
  static void keepUntilEnded(std::shared_ptr<void> held);
  // For the end of main: waits until every piece let go has ended (its
  // captures gone, its thread left) and what was kept until then is
  // released, but no longer than the deadline of the last quit's wait
  // (giveUpAfter(); without one, not at all), and returns `status`. When
  // something still runs then, ends the process with `status` at once,
  // after flushing standard output and standard error, without the
  // destructors of statics it may still use.
  static int endProcess(int status);

  struct Piece;

private:
  void finish();

  QString m_name;
  std::shared_ptr<Piece> m_piece;
  std::thread m_thread;
};
