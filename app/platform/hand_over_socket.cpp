#include "platform/hand_over_socket.h"

#include <fcntl.h>
#include <poll.h>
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

#include "platform/canonical_path.h"

namespace HandOverSocket {

namespace {

const QByteArray kHeader = QByteArrayLiteral("kivo-hand-over 1\n");
constexpr qsizetype kLengthSize = 4;
// Room left in a socket address for the listener's temporary name beside
// the socket (".<pid>").
constexpr qsizetype kTemporarySuffixRoom = 12;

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

QByteArray folderOf(const QByteArray& socketPath) {
  return socketPath.left(std::max<qsizetype>(socketPath.lastIndexOf('/'), 1));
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

// The milliseconds left until `deadline`, at least 0.
int millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

// Waits for `events` on `descriptor` until `deadline`; true when they came.
bool waitFor(int descriptor, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    pollfd wanted{descriptor, events, 0};
    const int ready = ::poll(&wanted, 1, millisecondsLeft(deadline));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

std::optional<uid_t> peerUser(int descriptor) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return credentials.uid;
}

}  // namespace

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

int checkFolder(const QByteArray& socketPath) {
  struct stat status {};
  if (::lstat(folderOf(socketPath).constData(), &status) != 0) return errno;
  if (S_ISLNK(status.st_mode) || !S_ISDIR(status.st_mode)) return ENOTDIR;
  if (status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) return EPERM;
  return 0;
}

int prepareFolder(const QByteArray& socketPath) {
  if (::mkdir(folderOf(socketPath).constData(), 0700) != 0 && errno != EEXIST) return errno;
  return checkFolder(socketPath);
}

QByteArray encode(const QList<QByteArray>& arguments) {
  QByteArray payload;
  for (const QByteArray& argument : arguments) payload += argument + '\0';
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

std::optional<QList<QByteArray>> decode(const QByteArray& message) {
  if (check(message) != Reading::Whole) return std::nullopt;
  const QByteArray payload = message.mid(kHeader.size() + kLengthSize);
  if (payload.isEmpty() || !payload.endsWith('\0')) return std::nullopt;
  QList<QByteArray> arguments = payload.split('\0');
  arguments.removeLast();
  return arguments;
}

bool handOver(const QByteArray& socketPath, const QList<QByteArray>& arguments, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  const QByteArray message = encode(arguments);
  sockaddr_un address{};
  if (check(message) != Reading::Whole || !fillAddress(address, socketPath) || checkFolder(socketPath) != 0) {
    return false;
  }
  FileDescriptor socket = FileDescriptor::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (!socket.isOpen()) return false;
  // A listener whose queue is full (many starts at once, or one that is
  // stopped) refuses with EAGAIN: tried again until the bound.
  while (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (errno == EINTR) continue;
    if (errno != EAGAIN || millisecondsLeft(deadline) == 0) return false;
    ::poll(nullptr, 0, std::min(10, millisecondsLeft(deadline)));
  }
  // The command line goes to nobody but the user's own process.
  if (peerUser(socket.get()) != ::geteuid()) return false;
  qsizetype written = 0;
  while (written < message.size()) {
    const ssize_t sent = ::send(socket.get(), message.constData() + written, static_cast<size_t>(message.size() - written),
                                MSG_NOSIGNAL);
    if (sent > 0) {
      written += sent;
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno == EAGAIN && waitFor(socket.get(), POLLOUT, deadline)) continue;
    return false;
  }
  for (;;) {
    if (!waitFor(socket.get(), POLLIN, deadline)) return false;
    char answer = 0;
    const ssize_t read = ::recv(socket.get(), &answer, 1, 0);
    if (read < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return read == 1 && answer == kTaken;
  }
}

}  // namespace HandOverSocket

struct HandOverListener::Peer {
  FileDescriptor socket;
  QByteArray received;
  QSocketNotifier* notifier = nullptr;
};

HandOverListener::HandOverListener(QByteArray socketPath, Handler handler, std::optional<uid_t> user, QObject* parent)
    : QObject(parent), m_path(std::move(socketPath)), m_handler(std::move(handler)), m_user(user.value_or(::geteuid())) {
  sockaddr_un address{};
  const QByteArray temporary = m_path + '.' + QByteArray::number(::getpid());
  if (!HandOverSocket::fillAddress(address, temporary)) {
    m_error = ENAMETOOLONG;
    return;
  }
  if ((m_error = HandOverSocket::prepareFolder(m_path)) != 0) return;
  FileDescriptor socket = FileDescriptor::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (!socket.isOpen()) {
    m_error = errno;
    return;
  }
  // Made under a name of its own and then moved over the socket's name: a
  // socket left there by a Kivo that ended is replaced in one step, and a
  // start never finds the name without a listener behind it meanwhile.
  ::unlink(temporary.constData());
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::chmod(temporary.constData(), 0600) != 0 || ::listen(socket.get(), 64) != 0 ||
      ::rename(temporary.constData(), m_path.constData()) != 0) {
    m_error = errno;
    ::unlink(temporary.constData());
    return;
  }
  struct stat status {};
  if (::lstat(m_path.constData(), &status) == 0) {
    m_device = status.st_dev;
    m_inode = status.st_ino;
  }
  m_socket = std::move(socket);
  m_notifier = new QSocketNotifier(m_socket.get(), QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, [this] { acceptPeers(); });
}

HandOverListener::~HandOverListener() {
  close();
}

void HandOverListener::close() {
  if (m_notifier) {
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
  }
  for (const int descriptor : m_peers.keys()) dropPeer(descriptor);
  if (!m_socket.isOpen()) return;
  // Only the socket this listener made: another Kivo may have put its own
  // in its place since.
  struct stat status {};
  if (::lstat(m_path.constData(), &status) == 0 && status.st_dev == m_device && status.st_ino == m_inode) {
    ::unlink(m_path.constData());
  }
  m_socket.reset();
}

void HandOverListener::acceptPeers() {
  while (m_peers.size() < kPeerLimit) {
    FileDescriptor peerSocket(::accept4(m_socket.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!peerSocket.isOpen()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // Another user's process is never heard, whatever it says.
    if (HandOverSocket::peerUser(peerSocket.get()) != m_user) continue;
    auto peer = std::make_shared<Peer>();
    const int descriptor = peerSocket.get();
    peer->socket = std::move(peerSocket);
    peer->notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(peer->notifier, &QSocketNotifier::activated, this, [this, descriptor] { readPeer(descriptor); });
    // A peer that never finishes its message is let go.
    QTimer::singleShot(kPeerPatience, peer->notifier, [this, descriptor, kept = std::weak_ptr<Peer>(peer)] {
      if (const std::shared_ptr<Peer> waiting = kept.lock(); waiting && m_peers.value(descriptor) == waiting) {
        dropPeer(descriptor);
      }
    });
    m_peers.insert(descriptor, std::move(peer));
  }
  // Full: the rest wait in the queue until a peer goes.
  if (m_notifier) m_notifier->setEnabled(false);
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
    const std::optional<QList<QByteArray>> arguments = HandOverSocket::decode(peer->received);
    const bool taken = arguments && m_handler && m_handler(*arguments);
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
  // Room again for the peers waiting in the queue.
  if (m_notifier && m_socket.isOpen()) m_notifier->setEnabled(true);
}
