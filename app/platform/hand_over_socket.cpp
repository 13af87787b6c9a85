#include "platform/hand_over_socket.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/canonical_path.h"

namespace HandOverSocket {

namespace {

const QByteArray kHeader = QByteArrayLiteral("kivo-hand-over 1\n");
constexpr qsizetype kLengthSize = 4;
// Room left in a socket address for a listener's own and temporary names
// beside the socket (".<pid>.new", a pid of at most seven digits).
constexpr qsizetype kTemporarySuffixRoom = 12;
// The suffix of a name that a socket has only while it is being moved.
const QByteArray kTemporarySuffix = QByteArrayLiteral(".new");
// How often a waiting start looks at the listener's process.
constexpr std::chrono::milliseconds kLookInterval{100};

// `path` with its existing part resolved through its links and the rest kept
// as written: a profile folder not made yet has the path it will have.
QByteArray resolvedAsFarAsItExists(const QByteArray& path) {
  const QByteArray cleaned = canonicalNativePath(path);
  if (char* resolved = ::realpath(cleaned.constData(), nullptr)) {
    const QByteArray whole(resolved);
    ::free(resolved);
    return whole;
  }
  QByteArray head = cleaned;
  QByteArray tail;
  for (qsizetype slash = head.lastIndexOf('/'); slash > 0; slash = head.lastIndexOf('/')) {
    tail.prepend(head.mid(slash));
    head.truncate(slash);
    if (char* resolved = ::realpath(head.constData(), nullptr)) {
      QByteArray existing(resolved);
      ::free(resolved);
      if (existing == "/") existing.clear();
      return existing + tail;
    }
  }
  return cleaned;
}

bool fillAddress(sockaddr_un& address, const QByteArray& path) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  return true;
}

quint32 announcedLength(const QByteArray& received) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(received.constData() + kHeader.size());
  return (quint32{bytes[0]} << 24) | (quint32{bytes[1]} << 16) | (quint32{bytes[2]} << 8) | quint32{bytes[3]};
}

// What a start sees of its listener's process while it waits: every wait
// of the start goes through one, which ends it when the process has been
// stopped or out of sight for the stopped bound at a stretch, or has run
// the whole hang bound.
class Watch {
public:
  explicit Watch(const Wait& wait)
      : m_wait(wait), m_begun(std::chrono::steady_clock::now()), m_listener(wait.listener) {}

  qint64 listener() const { return m_listener; }
  // The process the connection tells, when the start was told none.
  void connected(qint64 peer) {
    if (m_listener == 0) m_listener = peer;
  }

  // Waits for `events` on `descriptor`: true when they came, false with the
  // outcome in `ended` when the wait ended first.
  bool waitFor(int descriptor, short events, Outcome& ended) {
    for (;;) {
      if (const std::optional<Outcome> over = look()) {
        ended = *over;
        return false;
      }
      pollfd wanted{descriptor, events, 0};
      const int ready = ::poll(&wanted, 1, static_cast<int>(kLookInterval.count()));
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) {
        ended = Outcome::Failed;
        return false;
      }
    }
  }
  // A pause before the next try of something that failed for now (a full
  // queue); the outcome when the wait has ended instead.
  std::optional<Outcome> pause(std::chrono::milliseconds pause) {
    if (const std::optional<Outcome> over = look()) return over;
    ::poll(nullptr, 0, static_cast<int>(pause.count()));
    return std::nullopt;
  }

private:
  // The outcome that ends the wait now, if any.
  std::optional<Outcome> look() {
    const auto now = std::chrono::steady_clock::now();
    const ProcessState::Status status =
        m_listener <= 0 ? ProcessState::Status::Gone
                        : (m_wait.status ? m_wait.status(m_listener) : ProcessState::status(m_listener));
    if (status == ProcessState::Status::Runs) {
      m_notRunningSince.reset();
      if (now - m_begun >= m_wait.hangBound) return Outcome::NoAnswer;
      if (!m_toldLate && now - m_begun >= m_wait.lateAfter) {
        m_toldLate = true;
        if (m_wait.late) m_wait.late(m_listener);
      }
      return std::nullopt;
    }
    // A process that ended closes its socket, which the wait sees as an
    // event of its own; one out of sight (another namespace's) never does.
    if (!m_notRunningSince) m_notRunningSince = now;
    if (now - *m_notRunningSince < m_wait.stoppedBound) return std::nullopt;
    return status == ProcessState::Status::Stopped ? Outcome::Stopped : Outcome::NoAnswer;
  }

  const Wait& m_wait;
  const std::chrono::steady_clock::time_point m_begun;
  qint64 m_listener;
  std::optional<std::chrono::steady_clock::time_point> m_notRunningSince;
  bool m_toldLate = false;
};

std::optional<ucred> peerOf(int descriptor) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return credentials;
}

std::optional<uid_t> peerUser(int descriptor) {
  const std::optional<ucred> peer = peerOf(descriptor);
  if (!peer) return std::nullopt;
  return peer->uid;
}

}  // namespace

QByteArray folderOf(const QByteArray& socketPath) {
  return socketPath.left(std::max<qsizetype>(socketPath.lastIndexOf('/'), 1));
}

QByteArray ownPathOf(const QByteArray& socketPath, qint64 pid) {
  return socketPath + '.' + QByteArray::number(pid);
}

QByteArray pathFor(const QByteArray& runtimeFolder, const QByteArray& profileFolder) {
  if (!runtimeFolder.startsWith('/') || !profileFolder.startsWith('/')) return {};
  const QByteArray name =
      QCryptographicHash::hash(resolvedAsFarAsItExists(profileFolder), QCryptographicHash::Sha256).toHex().left(24);
  QByteArray folder = runtimeFolder;
  while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  const QByteArray path = folder + "/kivo/" + name;
  if (static_cast<size_t>(path.size() + kTemporarySuffixRoom) >= sizeof(sockaddr_un::sun_path)) return {};
  return path;
}

int settleFolder(const QByteArray& socketPath) {
  // Looked at through a descriptor of its own, so that what is checked is
  // what is changed.
  const FileDescriptor folder(
      ::open(folderOf(socketPath).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.isOpen()) {
    const int error = errno;
    if (error != ELOOP && error != ENOTDIR && error != EACCES) return error;
    // O_NOFOLLOW says ELOOP for a link, O_DIRECTORY ENOTDIR for what is no
    // folder: a link to a folder is a link all the same. Another user's
    // folder is another user's, also where it is closed to this one.
    struct stat status {};
    if (::lstat(folderOf(socketPath).constData(), &status) != 0) return error == EACCES ? error : errno;
    if (error == EACCES) return status.st_uid != ::geteuid() ? EPERM : EACCES;
    return S_ISLNK(status.st_mode) ? ELOOP : ENOTDIR;
  }
  struct stat status {};
  if (::fstat(folder.get(), &status) != 0) return errno;
  if (status.st_uid != ::geteuid()) return EPERM;
  // The user's own folder, open to others (made by hand, or by a program
  // with another umask): closed to them again.
  if ((status.st_mode & 077) != 0 && ::fchmod(folder.get(), 0700) != 0) return errno;
  return 0;
}

Standing standingAt(const QByteArray& path) {
  struct stat status {};
  if (::stat(path.constData(), &status) != 0) return Standing::Nothing;
  if (!S_ISDIR(status.st_mode)) return Standing::NoFolder;
  return status.st_uid == ::geteuid() ? Standing::OwnFolder : Standing::OthersFolder;
}

int prepareFolder(const QByteArray& socketPath) {
  if (::mkdir(folderOf(socketPath).constData(), 0700) != 0 && errno != EEXIST) return errno;
  return settleFolder(socketPath);
}

QByteArray encode(const Request& request) {
  QByteArray payload = request.platform + '\0' + request.display + '\0';
  for (const QByteArray& argument : request.arguments) payload += argument + '\0';
  const auto length = static_cast<quint32>(payload.size());
  QByteArray message = kHeader;
  message += static_cast<char>((length >> 24) & 0xff);
  message += static_cast<char>((length >> 16) & 0xff);
  message += static_cast<char>((length >> 8) & 0xff);
  message += static_cast<char>(length & 0xff);
  return message + payload;
}

Reading check(const QByteArray& received) {
  if (received.size() < kHeader.size()) return kHeader.startsWith(received) ? Reading::Incomplete : Reading::Refused;
  if (!received.startsWith(kHeader)) return Reading::Refused;
  if (received.size() < kHeader.size() + kLengthSize) return Reading::Incomplete;
  const quint64 whole = quint64{announcedLength(received)} + static_cast<quint64>(kHeader.size() + kLengthSize);
  if (whole > static_cast<quint64>(kMessageLimit)) return Reading::Refused;
  const auto size = static_cast<quint64>(received.size());
  if (size < whole) return Reading::Incomplete;
  return size == whole ? Reading::Whole : Reading::Refused;
}

std::optional<Request> decode(const QByteArray& message) {
  if (check(message) != Reading::Whole) return std::nullopt;
  const QByteArray payload = message.mid(kHeader.size() + kLengthSize);
  if (payload.isEmpty() || !payload.endsWith('\0')) return std::nullopt;
  QList<QByteArray> fields = payload.split('\0');
  fields.removeLast();
  // The display's two fields and at least the program path.
  if (fields.size() < 3) return std::nullopt;
  Request request;
  request.platform = fields.takeFirst();
  request.display = fields.takeFirst();
  request.arguments = std::move(fields);
  return request;
}

Result handOver(const QByteArray& socketPath, const Request& request, const Wait& wait) {
  Watch watch(wait);
  const auto result = [&watch](Outcome outcome, int error = 0) { return Result{outcome, error, watch.listener()}; };
  const QByteArray message = encode(request);
  sockaddr_un address{};
  if (check(message) != Reading::Whole || !fillAddress(address, socketPath)) return result(Outcome::Failed);
  if (const int error = settleFolder(socketPath); error != 0) {
    if (error == ENOENT) return result(Outcome::NobodyListens);
    // Whatever keeps the start from the folder (EACCES where the runtime
    // folder is closed to the user, say) keeps every Kivo of the user from
    // listening there too: the start says what it is.
    return result(Outcome::FolderRefused, error);
  }
  FileDescriptor socket = FileDescriptor::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (!socket.isOpen()) return result(Outcome::Failed);
  // A listener whose queue is full (many starts at once, or one that is
  // stopped) refuses with EAGAIN: tried again while the wait lasts.
  while (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    switch (errno) {
      case EINTR:
        continue;
      case ENOENT:
        return result(Outcome::NobodyListens);
      case ECONNREFUSED:
        return result(Outcome::Gone);
      case EAGAIN:
        if (const std::optional<Outcome> over = watch.pause(std::chrono::milliseconds(10))) return result(*over);
        continue;
      default:
        return result(Outcome::Failed);
    }
  }
  // The command line goes to nobody but the user's own process.
  const std::optional<ucred> peer = peerOf(socket.get());
  if (!peer || peer->uid != ::geteuid()) return result(Outcome::OtherUser);
  watch.connected(peer->pid);
  qsizetype written = 0;
  Outcome ended = Outcome::Failed;
  while (written < message.size()) {
    const ssize_t sent = ::send(socket.get(), message.constData() + written, static_cast<size_t>(message.size() - written),
                                MSG_NOSIGNAL);
    if (sent > 0) {
      written += sent;
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno == EAGAIN) {
      if (watch.waitFor(socket.get(), POLLOUT, ended)) continue;
      return result(ended);
    }
    if (sent < 0 && (errno == EPIPE || errno == ECONNRESET)) return result(Outcome::Dropped);
    return result(Outcome::Failed);
  }
  for (;;) {
    if (!watch.waitFor(socket.get(), POLLIN, ended)) return result(ended);
    char answer = 0;
    const ssize_t read = ::recv(socket.get(), &answer, 1, 0);
    if (read < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (read == 1) return result(answer == kTaken ? Outcome::Taken : Outcome::NotTaken);
    if (read == 0) return result(Outcome::NotTaken);
    // Reset: the listener stopped listening with this start still in its
    // queue, or closed it unread, or its process ended.
    return result(errno == ECONNRESET ? Outcome::Gone : Outcome::Failed);
  }
}

namespace {

// Removes the sockets that processes which ended left in `folder` under
// their own names of `name` ("<name>.<pid>") or their temporary ones
// ("<name>.<pid>.new"): a Kivo that was killed leaves its own name there
// for good, and a crash between a bind and its rename a temporary one.
void removeLeftNames(const QByteArray& folder, const QByteArray& name, qint64 owner) {
  DIR* listing = ::opendir(folder.constData());
  if (!listing) return;
  const QByteArray prefix = name + '.';
  while (const dirent* entry = ::readdir(listing)) {
    QByteArray rest = QByteArray(entry->d_name);
    if (!rest.startsWith(prefix)) continue;
    rest = rest.mid(prefix.size());
    if (rest.endsWith(kTemporarySuffix)) rest.chop(kTemporarySuffix.size());
    bool number = false;
    const qint64 pid = rest.toLongLong(&number);
    if (!number || pid <= 0 || pid == owner || pid == ::getpid()) continue;
    // Only where that process has ended: a living one may be making its
    // listener right now, or hold the profile with it.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat status {};
    if (::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(status.st_mode) ||
        status.st_uid != ::geteuid()) {
      continue;
    }
    ::unlinkat(::dirfd(listing), entry->d_name, 0);
  }
  ::closedir(listing);
}

// Gives the socket at `from` the name `to` too, in one step: linked under a
// temporary name first, which is then moved over `to`. 0 or the errno value.
int linkOver(const QByteArray& from, const QByteArray& to, const QByteArray& temporary) {
  ::unlink(temporary.constData());
  if (::link(from.constData(), temporary.constData()) != 0) return errno;
  if (::rename(temporary.constData(), to.constData()) != 0) {
    const int error = errno;
    ::unlink(temporary.constData());
    return error;
  }
  return 0;
}

}  // namespace

Listening::Listening(const QByteArray& socketPath, Publication publication, qint64 owner)
    : m_path(socketPath), m_ownPath(ownPathOf(socketPath, owner)) {
  sockaddr_un address{};
  const QByteArray temporary = m_ownPath + kTemporarySuffix;
  if (!fillAddress(address, temporary)) {
    m_error = ENAMETOOLONG;
    return;
  }
  if ((m_error = prepareFolder(m_path)) != 0) return;
  FileDescriptor socket = FileDescriptor::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (!socket.isOpen()) {
    m_error = errno;
    return;
  }
  ::unlink(temporary.constData());
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::chmod(temporary.constData(), 0600) != 0 || ::listen(socket.get(), 64) != 0 ||
      ::rename(temporary.constData(), m_ownPath.constData()) != 0) {
    m_error = errno;
    ::unlink(temporary.constData());
    return;
  }
  struct stat status {};
  if (::lstat(m_ownPath.constData(), &status) == 0) m_own = {true, status.st_dev, status.st_ino};
  m_socket = std::move(socket);
  const qsizetype slash = m_path.lastIndexOf('/');
  removeLeftNames(folderOf(m_path), m_path.mid(slash + 1), owner);
  if (publication == Publication::Now) publish();
}

bool Listening::publish() {
  if (!m_socket.isOpen()) return false;
  if (m_published.named) return true;
  if (const int error = linkOver(m_ownPath, m_path, m_ownPath + kTemporarySuffix); error != 0) {
    m_error = error;
    return false;
  }
  m_published = m_own;
  return true;
}

Listening::~Listening() {
  m_socket.reset();
  removeNames();
}

Listening::Listening(Listening&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_ownPath(std::move(other.m_ownPath)),
      m_socket(std::move(other.m_socket)),
      m_error(other.m_error),
      m_own(std::exchange(other.m_own, {})),
      m_published(std::exchange(other.m_published, {})) {}

Listening& Listening::operator=(Listening&& other) noexcept {
  if (this == &other) return *this;
  m_socket.reset();
  removeNames();
  m_path = std::move(other.m_path);
  m_ownPath = std::move(other.m_ownPath);
  m_socket = std::move(other.m_socket);
  m_error = other.m_error;
  m_own = std::exchange(other.m_own, {});
  m_published = std::exchange(other.m_published, {});
  return *this;
}

void Listening::stop() {
  m_socket.reset();
}

void Listening::removeNames() {
  const auto remove = [](const QByteArray& path, Name& name) {
    if (!std::exchange(name.named, false)) return;
    struct stat status {};
    if (::lstat(path.constData(), &status) == 0 && status.st_dev == name.device && status.st_ino == name.inode) {
      ::unlink(path.constData());
    }
  };
  remove(m_path, m_published);
  remove(m_ownPath, m_own);
}

}  // namespace HandOverSocket

struct HandOverListener::Peer {
  FileDescriptor socket;
  QByteArray received;
  QSocketNotifier* notifier = nullptr;
  quint64 order = 0;
};

HandOverListener::HandOverListener(HandOverSocket::Listening listening, Handler handler, std::optional<uid_t> user,
                                   QObject* parent)
    : QObject(parent),
      m_listening(std::move(listening)),
      m_handler(std::move(handler)),
      m_user(user.value_or(::geteuid())) {
  if (!m_listening.isOpen()) return;
  m_notifier = new QSocketNotifier(m_listening.descriptor(), QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, [this] { acceptPeers(); });
  m_resume = new QTimer(this);
  m_resume->setSingleShot(true);
  m_resume->setInterval(kAcceptPause);
  connect(m_resume, &QTimer::timeout, this, [this] {
    m_paused = false;
    if (m_notifier) m_notifier->setEnabled(true);
  });
}

HandOverListener::HandOverListener(const QByteArray& socketPath, Handler handler, std::optional<uid_t> user,
                                   QObject* parent)
    : HandOverListener(HandOverSocket::Listening(socketPath), std::move(handler), user, parent) {}

HandOverListener::~HandOverListener() {
  close();
}

void HandOverListener::close() {
  if (m_notifier) {
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
  }
  if (m_resume) m_resume->stop();
  m_paused = false;
  for (const int descriptor : m_peers.keys()) dropPeer(descriptor);
  m_listening.stop();
}

void HandOverListener::acceptPeers() {
  // A round of peers at most per turn of the event loop, so that a flood of
  // connections never holds the windows up: the notifier calls again for
  // the rest.
  for (int round = 0; round < kPeerLimit && m_listening.isOpen(); ++round) {
    FileDescriptor peerSocket(
        ::accept4(m_listening.descriptor(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!peerSocket.isOpen()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // No descriptor (or memory) for it: the peer stays in the queue, and
      // the notifier, which would call again at once, waits a moment.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) pauseAccepting();
      return;
    }
    // Another user's process is never heard, whatever it says.
    if (HandOverSocket::peerUser(peerSocket.get()) != m_user) continue;
    // Full: the peer heard longest without finishing its message goes, so
    // that peers that hold on (idle ones, a start stopped with Ctrl+Z) never
    // keep a start out.
    if (m_peers.size() >= kPeerLimit) {
      auto oldest = m_peers.cbegin();
      for (auto peer = m_peers.cbegin(); peer != m_peers.cend(); ++peer) {
        if (peer.value()->order < oldest.value()->order) oldest = peer;
      }
      dropPeer(oldest.key());
    }
    auto peer = std::make_shared<Peer>();
    const int descriptor = peerSocket.get();
    peer->socket = std::move(peerSocket);
    peer->order = ++m_accepted;
    peer->notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(peer->notifier, &QSocketNotifier::activated, this, [this, descriptor] { readPeer(descriptor); });
    // A peer that never finishes its message is let go.
    QTimer::singleShot(m_patience, peer->notifier, [this, descriptor, kept = std::weak_ptr<Peer>(peer)] {
      if (const std::shared_ptr<Peer> waiting = kept.lock(); waiting && m_peers.value(descriptor) == waiting) {
        dropPeer(descriptor);
      }
    });
    m_peers.insert(descriptor, std::move(peer));
    // A start writes its message as it connects: it is usually whole by now.
    readPeer(descriptor);
  }
}

void HandOverListener::pauseAccepting() {
  if (!m_notifier || !m_resume) return;
  m_paused = true;
  m_notifier->setEnabled(false);
  m_resume->start();
}

void HandOverListener::readPeer(int descriptor) {
  const std::shared_ptr<Peer> peer = m_peers.value(descriptor);
  if (!peer) return;
  char buffer[4096];
  for (;;) {
    // Never more than one byte past the limit: enough to refuse.
    const qsizetype room = HandOverSocket::kMessageLimit + 1 - peer->received.size();
    const ssize_t read =
        ::recv(descriptor, buffer, static_cast<size_t>(std::min<qsizetype>(room, sizeof(buffer))), MSG_DONTWAIT);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0 && errno == EAGAIN) return;
    if (read <= 0) {
      dropPeer(descriptor);
      return;
    }
    peer->received.append(buffer, read);
    switch (HandOverSocket::check(peer->received)) {
      case HandOverSocket::Reading::Incomplete:
        continue;
      case HandOverSocket::Reading::Refused:
        dropPeer(descriptor);
        return;
      case HandOverSocket::Reading::Whole:
        break;
    }
    peer->notifier->setEnabled(false);
    // A start that gave up waiting (this process was stopped, say) has gone
    // on by itself: what it asked for is not done twice.
    pollfd gone{descriptor, POLLRDHUP, 0};
    if (::poll(&gone, 1, 0) > 0 && (gone.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
      dropPeer(descriptor);
      return;
    }
    const std::optional<HandOverSocket::Request> request = HandOverSocket::decode(peer->received);
    const bool taken = request && m_handler && m_handler(*request);
    // The handler may have closed the listener meanwhile.
    if (taken && m_peers.value(descriptor) == peer) {
      const char answer = HandOverSocket::kTaken;
      (void)::send(descriptor, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    dropPeer(descriptor);
    return;
  }
}

void HandOverListener::dropPeer(int descriptor) {
  const std::shared_ptr<Peer> peer = m_peers.take(descriptor);
  if (!peer) return;
  peer->notifier->setEnabled(false);
  peer->notifier->deleteLater();
  peer->socket.reset();
}
