// The door by which a start hands its command line to the Kivo that already
// runs on the same profile: a local (AF_UNIX) stream socket in the session's
// runtime folder (XDG_RUNTIME_DIR), in a folder of its own there ("kivo",
// 0700, owned by the user, never a symbolic link), named for the profile's
// canonical path, so that every spelling of one profile meets at one socket
// and no session bus is needed.
//
// One exchange per connection: the start writes one message (the header
// line, the length of what follows as four bytes, big-endian, and the
// arguments, each ended by a NUL byte), and the running Kivo answers with
// one byte once its main thread has taken the request on, then closes.
// No answer, a refusal or a closed connection all mean the same to the
// start: nobody took it, and it goes on by itself.
//
// The care is the profile lock's: only a peer of the listener's own user is
// heard (SO_PEERCRED on every connection, both ways), a message over
// kMessageLimit or not in the form above is refused unheard, a socket left
// by a Kivo that ended (nothing listens on it) is replaced, and every wait of
// the start is bounded, so that a Kivo that is stopped or hangs never holds
// it up.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/file_descriptor.h"

class QSocketNotifier;
class QTimer;

namespace HandOverSocket {

// The largest message, header included.
inline constexpr qsizetype kMessageLimit = 64 * 1024;
// How long a start waits, all steps together (connect, write, the answer).
inline constexpr std::chrono::milliseconds kAnswerBound{2000};
// The byte that says the request was taken.
inline constexpr char kTaken = '1';

// The socket's path for the profile folder `profileFolder` (the bytes the
// file system knows it by) in the runtime folder `runtimeFolder`:
// "<runtime>/kivo/<hash of the profile's canonical path>". The part of the
// profile's path that exists is resolved through its links; the rest is
// kept as written. Empty when the runtime folder is not an absolute path or
// the path would not fit a socket address.
QByteArray pathFor(const QByteArray& runtimeFolder, const QByteArray& profileFolder);

// Makes the socket's folder when it is missing (0700) and checks it: a
// folder, no link, owned by this process's user and reachable by nobody
// else. Returns 0 or the errno value of what does not hold (EPERM for a
// folder of another user or one open to others).
int prepareFolder(const QByteArray& socketPath);
// The same check without making anything.
int checkFolder(const QByteArray& socketPath);

// The message that carries `arguments` (the program path first).
QByteArray encode(const QList<QByteArray>& arguments);

// What a message received so far is: not whole yet, whole, or refused (a
// header that is not ours, a length over the limit, more bytes than it
// announced).
enum class Reading { Incomplete, Whole, Refused };
Reading check(const QByteArray& received);
// The arguments of a whole message; none when it is malformed (no
// arguments, an argument not ended by NUL, anything else check() refuses).
std::optional<QList<QByteArray>> decode(const QByteArray& message);

// Hands `arguments` to the listener at `socketPath`: true once it answered
// that it took them, within `bound` in all. False at once when nothing
// listens there, when the folder or the listener belongs to another user,
// and after `bound` when the listener does not answer.
bool handOver(const QByteArray& socketPath, const QList<QByteArray>& arguments,
              std::chrono::milliseconds bound = kAnswerBound);

}  // namespace HandOverSocket

// The running Kivo's end: listens at a socket path, hears the peers of one
// user, reads their messages without blocking, gives each whole message to
// its handler on the thread it lives on (the main thread) and answers the
// peer only when the handler took it. A message whose peer has stopped
// waiting by the time it is read (its start gave up and went on by itself)
// goes unheard. Closing (or destroying) it removes the
// socket it made; a peer still waiting then hears nothing.
class HandOverListener : public QObject {
  Q_OBJECT

public:
  // Returns whether the request was taken.
  using Handler = std::function<bool(const QList<QByteArray>& arguments)>;
  // How long one peer may take to send its message.
  static constexpr std::chrono::milliseconds kPeerPatience{5000};
  // How many peers are heard at once; more wait in the socket's queue.
  static constexpr int kPeerLimit = 16;

  // Listens at `socketPath` (prepareFolder first; a socket already there is
  // replaced), hearing peers of the user `user` only (this process's by
  // default). See error() for whether it listens.
  HandOverListener(QByteArray socketPath, Handler handler, std::optional<uid_t> user = std::nullopt,
                   QObject* parent = nullptr);
  ~HandOverListener() override;

  bool listening() const { return m_socket.isOpen(); }
  // The errno value of the step that failed; 0 while it listens.
  int error() const { return m_error; }
  const QByteArray& path() const { return m_path; }
  // The peers being heard now.
  qsizetype peerCount() const { return m_peers.size(); }

  // Stops listening at once: the socket goes, and peers not yet answered
  // are closed unanswered.
  void close();

private:
  struct Peer;
  void acceptPeers();
  void readPeer(int descriptor);
  void dropPeer(int descriptor);

  QByteArray m_path;
  Handler m_handler;
  uid_t m_user;
  FileDescriptor m_socket;
  QSocketNotifier* m_notifier = nullptr;
  // The socket file this listener made, to remove it and no other.
  dev_t m_device = 0;
  ino_t m_inode = 0;
  QHash<int, std::shared_ptr<Peer>> m_peers;
  int m_error = 0;
};
