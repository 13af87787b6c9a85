// The door by which a start hands its command line to the Kivo that already
// runs on the same profile: a local (AF_UNIX) stream socket in the session's
// runtime folder (XDG_RUNTIME_DIR), in a folder of its own there ("kivo",
// 0700, owned by the user, never a symbolic link), named for the profile's
// canonical path, so that every spelling of one profile meets at one socket
// and no session bus is needed.
//
// A Kivo's socket has two names there: its own, "<path>.<pid>", which it
// makes before it tries to take the profile's lock and keeps for as long as
// it lives, and the profile's, "<path>", which the Kivo that owns the
// profile moves onto it. A start that knows who holds the lock goes to the
// holder's own name: it is there whenever the lock is held, however slowly
// the holder goes on from there, and no socket that a Kivo which ended left
// under the profile's name is taken for the holder's. A start that knows
// nothing yet (before it looks at the lock) goes to the profile's name.
//
// One exchange per connection: the start writes one message (the header
// line, the length of what follows as four bytes, big-endian, and its
// fields, each ended by a NUL byte: the platform and the display its windows
// would show on, then its arguments), and the running Kivo answers with one
// byte once its main thread has taken the request on, then closes. No
// answer, a refusal or a closed connection all mean the same to the start:
// nobody took it, and it goes on by itself.
//
// The care is the profile lock's: only a peer of the listener's own user is
// heard (SO_PEERCRED on every connection, both ways), a message over
// kMessageLimit or not in the form above is refused unheard, a socket left
// by a Kivo that ended (nothing listens on it) is replaced, and the start
// waits for the answer only while the listener's process runs: one that is
// stopped or gone, or that hangs, never holds it up for good.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/file_descriptor.h"
#include "platform/process_state.h"

class QSocketNotifier;
class QTimer;

namespace HandOverSocket {

// The largest message, header included.
inline constexpr qsizetype kMessageLimit = 64 * 1024;
// How long a start waits for a listener whose process is stopped (or out of
// sight) before it goes on: a stop is no state a Kivo passes through on its
// own, so a short bound is no timer that decides for a slow one.
inline constexpr std::chrono::milliseconds kStoppedBound{2000};
// How long a start waits for the answer of a listener whose process runs:
// a Kivo that starts slowly answers however long it takes below this, which
// only ends a hang.
inline constexpr std::chrono::milliseconds kHangBound{60'000};
// After how long a start that still waits says so, once.
inline constexpr std::chrono::milliseconds kLateAfter{10'000};
// The byte that says the request was taken.
inline constexpr char kTaken = '1';

// The socket's path for the profile folder `profileFolder` (the bytes the
// file system knows it by) in the runtime folder `runtimeFolder`:
// "<runtime>/kivo/<hash of the profile's canonical path>". The part of the
// profile's path that exists is resolved through its links; the rest is
// kept as written. Empty when the runtime folder is not an absolute path or
// the path would not fit a socket address.
QByteArray pathFor(const QByteArray& runtimeFolder, const QByteArray& profileFolder);
// The folder the socket at `socketPath` lies in.
QByteArray folderOf(const QByteArray& socketPath);
// The own name of the socket of process `pid` for the profile's socket at
// `socketPath`: "<socketPath>.<pid>".
QByteArray ownPathOf(const QByteArray& socketPath, qint64 pid);

// Makes the socket's folder when it is missing (0700) and settles it: it
// must be a folder, no link, owned by this process's user; one of the
// user's own that others may reach is closed to them (0700). Returns 0 or
// the errno value of what does not hold: ELOOP for a symbolic link, ENOTDIR
// for something else that is no folder, EPERM for another user's folder
// (open to the user or not), or the failure of a step (EACCES where it
// cannot be made or reached, say).
int prepareFolder(const QByteArray& socketPath);
// The same without making it: ENOENT when it is missing.
int settleFolder(const QByteArray& socketPath);

// What stands at `path`, through its links: nothing this process can see, a
// folder of this process's user, another user's folder, or something that
// is no folder. For telling why the socket's folder cannot be had, where
// the runtime folder it would lie in may be to blame.
enum class Standing { Nothing, OwnFolder, OthersFolder, NoFolder };
Standing standingAt(const QByteArray& path);

// What a start hands over: where its windows would show
// (DisplayPlatform::Display's two texts) and its arguments (the program path
// first, as main received them).
struct Request {
  QByteArray platform;
  QByteArray display;
  QList<QByteArray> arguments;
  bool operator==(const Request&) const = default;
};

// The message that carries `request`.
QByteArray encode(const Request& request);

// What a message received so far is: not whole yet, whole, or refused (a
// header that is not ours, a length over the limit, more bytes than it
// announced).
enum class Reading { Incomplete, Whole, Refused };
Reading check(const QByteArray& received);
// The request of a whole message; none when it is malformed (fewer fields
// than the two of the display and the program path, a field not ended by
// NUL, anything else check() refuses).
std::optional<Request> decode(const QByteArray& message);

// How a hand-over ended, as the start sees it.
enum class Outcome {
  Taken,          // the running Kivo took the request
  NotTaken,       // it heard the start and did not take it (another
                  // display, a line it does not follow, a quit under way)
  Gone,           // a socket without a listener behind it, or one that
                  // stopped listening while the start waited: the Kivo that
                  // made it ended or has begun to quit
  NobodyListens,  // no socket (nor folder) there: no Kivo listens yet
  Dropped,        // the listener let the start go before its message was
                  // whole (it was full, or the start was slow)
  Stopped,        // the listener's process stayed stopped for the bound
  NoAnswer,       // no answer: its process was out of sight for the bound,
                  // or it ran the whole hang bound without answering
  FolderRefused,  // the socket's folder is none of the user's own (a link,
                  // no folder, another user's) or cannot be reached (in a
                  // runtime folder closed to the user): see Result::error
  OtherUser,      // the listener is another user's process
  Failed,         // anything else (no socket could be made)
};
struct Result {
  Outcome outcome = Outcome::Failed;
  // For FolderRefused: settleFolder's errno value.
  int error = 0;
  // The listener's process that the start watched, once known.
  qint64 listener = 0;
};

// How a start waits for the listener: for as long as its process runs, up
// to `hangBound`; while it is stopped, or gone from sight, up to
// `stoppedBound` at a stretch. The process is looked at a few times a
// second, and the socket's own events (the answer, a refusal, the close of
// a process that ended) end the wait at once.
struct Wait {
  std::chrono::milliseconds stoppedBound = kStoppedBound;
  std::chrono::milliseconds hangBound = kHangBound;
  // Called once with the listener's process when it runs and the start has
  // waited `lateAfter` for it (none: nothing is said).
  std::chrono::milliseconds lateAfter = kLateAfter;
  std::function<void(qint64 pid)> late;
  // The listener's process when the start knows it (the profile lock's
  // holder); 0: the one that made the socket, as the connection tells.
  qint64 listener = 0;
  // How a process is: ProcessState::status unless a test says otherwise.
  std::function<ProcessState::Status(qint64 pid)> status;
};

// Hands `request` to the listener at `socketPath`: Taken once it answered
// that it took it; at once the other outcomes where nothing listens, the
// folder cannot be had or the listener belongs to another user, or the
// listener closed;
// Stopped or NoAnswer when `wait` runs out.
Result handOver(const QByteArray& socketPath, const Request& request, const Wait& wait = {});

// A socket that listens for the profile's socket at a path, made before
// anyone hears it: the peers that connect meanwhile wait in its queue until
// a HandOverListener takes it over and hears them. Made under a temporary
// name ("<own name>.new") and moved onto its own name, then, once
// published, linked under the profile's name the same way: a socket left
// under either name by a Kivo that ended (or by this one before) is
// replaced in one step, and a start never finds a name without a listener
// behind it meanwhile. The sockets that processes which ended left under
// their own or temporary names are removed.
class Listening {
public:
  enum class Publication { Now, Later };

  Listening() = default;
  // Listens at the own name of process `owner` (this one, unless a test
  // stands in for another) for the profile's socket at `socketPath`
  // (prepareFolder first), and takes the profile's name at once or only
  // with publish(). See error().
  explicit Listening(const QByteArray& socketPath, Publication publication = Publication::Now,
                     qint64 owner = ::getpid());
  // Closes the socket and removes its names, each while it is still this
  // socket's (another Kivo may have put its own in the profile's name since).
  ~Listening();
  Listening(Listening&& other) noexcept;
  Listening& operator=(Listening&& other) noexcept;
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;

  bool isOpen() const { return m_socket.isOpen(); }
  int descriptor() const { return m_socket.get(); }
  // The errno value of the step that failed (prepareFolder's for the
  // folder); 0 while it listens.
  int error() const { return m_error; }
  const QByteArray& path() const { return m_path; }
  bool published() const { return m_published.named; }

  // Moves the profile's name onto this socket, when it listens and has not
  // done so yet; false (see error()) when that failed.
  bool publish();

  // Stops listening: the peers still in the queue are turned away, and the
  // names stay, with nobody behind them, until this goes, so that a start
  // learns at once that this Kivo takes nothing any more (Outcome::Gone)
  // rather than that none listens yet.
  void stop();

private:
  // A name this socket was given, to remove it and no other.
  struct Name {
    bool named = false;
    dev_t device = 0;
    ino_t inode = 0;
  };
  void removeNames();

  QByteArray m_path;
  QByteArray m_ownPath;
  FileDescriptor m_socket;
  int m_error = 0;
  Name m_own;
  Name m_published;
};

}  // namespace HandOverSocket

// The running Kivo's end: hears the peers of one user at a listening
// socket, reads their messages without blocking, gives each whole request
// to its handler on the thread it lives on (the main thread) and answers the
// peer only when the handler took it. A request whose peer has stopped
// waiting by the time it is read (its start gave up and went on by itself)
// goes unheard. When it cannot take a connection for want of descriptors, it
// stops accepting for a moment rather than trying again at once. Closing it
// stops listening (Listening::stop); destroying it removes the socket's names.
class HandOverListener : public QObject {
  Q_OBJECT

public:
  // Returns whether the request was taken.
  using Handler = std::function<bool(const HandOverSocket::Request& request)>;
  // How long one peer may take to send its message: well within a start's
  // bound, so that a peer that never finishes cannot outlast the starts
  // waiting behind it.
  static constexpr std::chrono::milliseconds kPeerPatience{1000};
  static_assert(kPeerPatience < HandOverSocket::kStoppedBound);
  // How many peers are heard at once; one more takes the place of the one
  // heard longest.
  static constexpr int kPeerLimit = 16;
  // How long accepting pauses when the process or the system has no
  // descriptor left.
  static constexpr std::chrono::milliseconds kAcceptPause{250};

  // Hears the peers of the user `user` only (this process's by default) at
  // `listening`, or at a new Listening at `socketPath`. See error() for
  // whether it listens.
  HandOverListener(HandOverSocket::Listening listening, Handler handler, std::optional<uid_t> user = std::nullopt,
                   QObject* parent = nullptr);
  HandOverListener(const QByteArray& socketPath, Handler handler, std::optional<uid_t> user = std::nullopt,
                   QObject* parent = nullptr);
  ~HandOverListener() override;

  bool listening() const { return m_listening.isOpen(); }
  // The errno value of the step that failed; 0 while it listens.
  int error() const { return m_listening.error(); }
  const QByteArray& path() const { return m_listening.path(); }
  // The peers being heard now.
  qsizetype peerCount() const { return m_peers.size(); }
  // True while accepting pauses for want of descriptors.
  bool acceptPaused() const { return m_paused; }
  // The patience given to the peers accepted from now on (kPeerPatience
  // unless a test sets its own).
  void setPeerPatience(std::chrono::milliseconds patience) { m_patience = patience; }

  // Stops listening at once (Listening::stop): peers not yet answered are
  // closed unanswered, and the socket's names stay until this goes.
  void close();

private:
  struct Peer;
  void acceptPeers();
  void pauseAccepting();
  void readPeer(int descriptor);
  void dropPeer(int descriptor);

  HandOverSocket::Listening m_listening;
  Handler m_handler;
  uid_t m_user;
  QSocketNotifier* m_notifier = nullptr;
  QTimer* m_resume = nullptr;
  bool m_paused = false;
  std::chrono::milliseconds m_patience = kPeerPatience;
  QHash<int, std::shared_ptr<Peer>> m_peers;
  // The order in which the peers were accepted.
  quint64 m_accepted = 0;
};
