#include "platform/display_platform.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#ifdef KIVO_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "platform/check.h"

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

#ifdef KIVO_HAVE_XCB
// The connection of the last probe that reached its server, kept open until
// the application object has its own (Start::end()). An X server whose last
// client leaves resets, and a connection opened while it resets is refused:
// if the probe were the server's only client, its goodbye would break the
// connection Qt opens right after it.
xcb_connection_t* heldConnection = nullptr;

// Only the main thread probes, and only before its application object starts
// threads of its own.
void holdConnection(xcb_connection_t* connection) {
  if (heldConnection) xcb_disconnect(heldConnection);
  heldConnection = connection;
}

// A connection being made on a thread of its own: libxcb waits for the
// server's answer without a time limit, so the probe waits for the thread
// with one. The probe that gives up leaves the connection to the thread,
// which closes it once libxcb returns (the server answered after all, or
// went away).
struct PendingConnection {
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  xcb_connection_t* connection = nullptr;
};

// The connection to `display`, or none when it was not made within `bound`.
std::optional<xcb_connection_t*> connectWithin(const std::string& display, std::chrono::milliseconds bound) {
  const auto pending = std::make_shared<PendingConnection>();
  std::thread([pending, display] {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    std::unique_lock lock(pending->lock);
    if (pending->abandoned) {
      lock.unlock();
      xcb_disconnect(connection);
      return;
    }
    pending->connection = connection;
    pending->done = true;
    pending->finished.notify_one();
  }).detach();
  std::unique_lock lock(pending->lock);
  if (!pending->finished.wait_for(lock, bound, [&pending] { return pending->done; })) {
    pending->abandoned = true;
    return std::nullopt;
  }
  return pending->connection;
}

// "5 s", or "250 ms" for a bound that is no whole number of seconds.
std::string duration(std::chrono::milliseconds bound) {
  if (bound.count() % 1000 == 0) return std::to_string(bound.count() / 1000) + " s";
  return std::to_string(bound.count()) + " ms";
}
#endif

// While a start holds: the program's name, the handler Qt had, and the
// messages Qt logged meanwhile, held back so that a failed start prints one
// line and a good one prints them all afterwards. Qt logs from threads of its
// own while the application object is made (the X connection's reader), so
// all three are read and written under the lock only.
struct HeldMessage {
  QtMsgType type;
  const char* category;  // the logging category's name, which outlives it
  QString text;
};
std::mutex heldLock;
std::string startingProgram;
QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage> heldMessages;
// The runtime folder the start made, while it holds: however the start ends
// (its end(), Qt's fatal message in the application object's constructor,
// or the process's exit under it), the folder goes with it.
std::string startRuntimeFolder;

// Removes the start's runtime folder, if any is left. Call with `heldLock`
// held. A start that ended well removes it only while it is empty, since
// the application object may keep what it made there; a process that ends
// under the start removes what lies inside with it (links are not
// followed).
void removeRuntimeFolder(bool ending) {
  if (startRuntimeFolder.empty()) return;
  if (ending) {
    std::error_code ignored;
    std::filesystem::remove_all(startRuntimeFolder, ignored);
  } else {
    ::rmdir(startRuntimeFolder.c_str());
  }
  startRuntimeFolder.clear();
}

// At the process's exit while a start holds (a plugin that calls exit()).
void removeRuntimeFolderAtExit() {
  const std::lock_guard lock(heldLock);
  removeRuntimeFolder(true);
}

void pass(QtMessageHandler handler, QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (handler) handler(type, context, message);
  else std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// The first line of a message, without its closing full stop.
std::string firstSentence(const QString& message) {
  std::string text = message.toStdString();
  text = text.substr(0, text.find('\n'));
  if (const std::size_t end = text.find(". "); end != std::string::npos) text.erase(end);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// While the application object is made, Qt's fatal messages are start-up
// failures of its platform plugin (a display that went away between the probe
// and Qt's own connection, a plugin that cannot load). Qt would print a
// paragraph and abort; the program says so in one line, with the most
// specific reason Qt gave (its last warning, else its fatal message), and
// ends with status 1, as it does when the probe fails.
void startupMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  std::unique_lock lock(heldLock);
  if (startingProgram.empty()) {
    // A message that came while the start ended goes where the rest now go.
    const QtMessageHandler handler = previousHandler;
    lock.unlock();
    pass(handler, type, context, message);
    return;
  }
  if (type != QtFatalMsg) {
    heldMessages.push_back({type, context.category, message});
    return;
  }
  std::string reason = firstSentence(message);
  for (auto held = heldMessages.rbegin(); held != heldMessages.rend(); ++held) {
    if (held->type == QtWarningMsg || held->type == QtCriticalMsg) {
      reason = firstSentence(held->text);
      break;
    }
  }
  const std::string line = startingProgram + ": cannot start the window system (" + reason + ")\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  removeRuntimeFolder(true);
  std::_Exit(1);
}

// Whether Qt takes the runtime folder `folder` (XDG_RUNTIME_DIR's value)
// as it is, making nothing: an absolute path to a folder, no link, of this
// user's own and closed to everyone else.
bool qtTakesRuntimeFolder(const char* folder) {
  if (folder == nullptr || folder[0] != '/') return false;
  struct stat info {};
  return ::lstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 0777) == 0700;
}

// The first platform of QT_QPA_PLATFORM's value, without its options
// ("offscreen:configfile=..." names offscreen).
std::string platformName(const std::string& value) {
  return value.substr(0, value.find(':'));
}

std::string cannotOpen(const std::string& display, const std::string& reason) {
  return "cannot open display " + display + " (" + reason + ")";
}

// The failure of an X display that does not answer, or none.
std::optional<std::string> x11Failure(const std::string& display, const DisplayPlatform::Probes& probes) {
  if (display.empty()) return std::string("cannot open display (DISPLAY is not set)");
  if (std::optional<std::string> reason = probes.x11(display)) return cannotOpen(display, *reason);
  return std::nullopt;
}

// The failure of a Wayland display that does not answer, or none. Like the
// Wayland client library, an unset WAYLAND_DISPLAY means "wayland-0" and a
// relative name lies in XDG_RUNTIME_DIR.
std::optional<std::string> waylandFailure(const DisplayPlatform::Environment& environment,
                                          const DisplayPlatform::Probes& probes) {
  const std::string name = environment.waylandDisplay.empty() ? "wayland-0" : environment.waylandDisplay;
  std::string path = name;
  if (name.front() != '/') {
    if (environment.runtimeDir.empty()) return cannotOpen(name, "XDG_RUNTIME_DIR is not set");
    path = environment.runtimeDir + "/" + name;
  }
  if (std::optional<std::string> reason = probes.wayland(path)) return cannotOpen(name, *reason);
  return std::nullopt;
}

}  // namespace

namespace DisplayPlatform {

Environment Environment::current() {
  return {variable("QT_QPA_PLATFORM"), variable("DISPLAY"), variable("WAYLAND_DISPLAY"), variable("XDG_RUNTIME_DIR")};
}

Environment Environment::current(const std::vector<std::string>& arguments) {
  Environment environment = current();
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    std::string option = arguments[i];
    // Qt takes its options with one dash or two, wherever they stand, and
    // the last of them counts.
    if (option.rfind("--", 0) == 0) option.erase(0, 1);
    if (option == "-platform") {
      environment.platform = arguments[++i];
    } else if (option == "-display") {
      environment.display = arguments[++i];
    }
  }
  return environment;
}

namespace {

// One spelling of an X display name "[host]:number[.screen]": the local
// host's socket written as nothing, the first screen written out. A name
// that is none of these stays as it is.
std::string xDisplayKey(const std::string& display) {
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return display;
  std::string host = display.substr(0, colon);
  if (host == "unix") host.clear();
  std::string number = display.substr(colon + 1);
  std::string screen = "0";
  if (const std::size_t dot = number.find('.'); dot != std::string::npos) {
    screen = number.substr(dot + 1);
    number.erase(dot);
  }
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
      screen.find_first_not_of("0123456789") != std::string::npos || screen.empty()) {
    return display;
  }
  return host + ":" + number + "." + screen;
}

}  // namespace

Display displayOf(const Environment& environment) {
  Display display;
  display.platform = !environment.platform.empty() ? environment.platform
                     : !environment.display.empty() ? std::string("xcb")
                                                    : std::string();
  // A list of platforms is tried in turn: each one's display counts.
  std::string names;
  std::size_t start = 0;
  while (start <= display.platform.size()) {
    const std::size_t end = std::min(display.platform.find(';', start), display.platform.size());
    const std::string name = platformName(display.platform.substr(start, end - start));
    std::string shown;
    if (name == "xcb") shown = "x11 " + xDisplayKey(environment.display);
    if (name.rfind("wayland", 0) == 0) {
      shown = "wayland " + (environment.waylandDisplay.empty() ? std::string("wayland-0") : environment.waylandDisplay);
    }
    if (!shown.empty()) {
      if (!names.empty()) names += ';';
      names += shown;
    }
    start = end + 1;
  }
  display.name = names;
  return display;
}

std::optional<std::string> probeX11(const std::string& display, std::chrono::milliseconds answerBound) {
#ifdef KIVO_HAVE_XCB
  const std::optional<xcb_connection_t*> made = connectWithin(display, answerBound);
  if (!made) return "the X server did not answer within " + duration(answerBound);
  xcb_connection_t* connection = *made;
  const int error = xcb_connection_has_error(connection);
  if (error == 0) {
    holdConnection(connection);
    return std::nullopt;
  }
  xcb_disconnect(connection);
  switch (error) {
    case XCB_CONN_CLOSED_PARSE_ERR:
      return "not a display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return "the X server has no such screen";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return "out of memory";
    case XCB_CONN_ERROR:
      // Both a missing server and one that turns the connection down end
      // here; libxcb itself prints the server's reason for the latter.
      return "no X server answers there, or it refused the connection";
    default:
      return "the X connection failed";
  }
#else
  // Without the X client library there is nothing to ask; Qt will tell.
  (void)display;
  (void)answerBound;
  return std::nullopt;
#endif
}

std::optional<std::string> probeWayland(const std::string& socketPath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof(address.sun_path)) return "the socket path is too long";
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) return std::string("no socket: ") + std::strerror(errno);
  const bool answered = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(descriptor);
  if (!answered) return "no Wayland compositor answers there";
  return std::nullopt;
}

Probes systemProbes(std::chrono::milliseconds answerBound) {
  return {[answerBound](const std::string& display) { return probeX11(display, answerBound); }, probeWayland};
}

void closeProbeConnection() {
#ifdef KIVO_HAVE_XCB
  holdConnection(nullptr);
#endif
}

Choice decide(const Environment& environment, Need need, const std::string& offscreen, const Probes& probes) {
  // A platform the user named: its display must answer; a list of
  // platforms is Qt's to try in turn.
  if (!environment.platform.empty()) {
    if (environment.platform.find(';') != std::string::npos) return {};
    const std::string name = platformName(environment.platform);
    std::optional<std::string> failure;
    if (name == "xcb") failure = x11Failure(environment.display, probes);
    if (name.rfind("wayland", 0) == 0) failure = waylandFailure(environment, probes);
    return {std::string(), failure.value_or(std::string())};
  }
  if (need == Need::Offscreen) return {offscreen, std::string()};
  if (!environment.display.empty()) {
    if (std::optional<std::string> failure = x11Failure(environment.display, probes)) return {std::string(), *failure};
    return {"xcb", std::string()};
  }
  if (need == Need::Display) {
    // A Wayland session without XWayland's DISPLAY: Qt would try its
    // Wayland platform, which Kivo neither uses nor brings along.
    if (!environment.waylandDisplay.empty())
      return {std::string(), "no X display (set DISPLAY to XWayland's, or QT_QPA_PLATFORM=offscreen)"};
    return {std::string(), "no display (set DISPLAY, or QT_QPA_PLATFORM=offscreen)"};
  }
  return {offscreen, std::string()};
}

Start::Start(const char* program, Need need, const std::string& offscreen, const std::vector<std::string>& arguments) {
  {
    // A second start while one holds would take the first one's handler for
    // the one Qt had, and pass every message back to itself.
    const std::lock_guard lock(heldLock);
    KIVO_CHECK(startingProgram.empty());
  }
  const Choice choice = decide(Environment::current(arguments), need, offscreen, systemProbes());
  if (!choice.failure.empty()) {
    std::fprintf(stderr, "%s: %s\n", program, choice.failure.c_str());
    return;
  }
  // The platform is set for the application object only: end() gives the
  // variable back, so that the programs this one starts choose their own.
  if (!choice.platform.empty()) {
    if (const char* value = std::getenv("QT_QPA_PLATFORM")) m_startedPlatform = value;
    m_platformSet = true;
    qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(choice.platform));
  }
  // Qt looks into the session's runtime folder as the application object
  // starts; where the session names none, or one it does not take as it
  // is, it makes and keeps "<temporary folder>/runtime-<user>" (and warns),
  // or makes the folder named (a missing one, or a relative one in the
  // working folder). The object gets an empty private one instead, which
  // end() removes.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); !qtTakesRuntimeFolder(runtime)) {
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp";
    folder += "/kivo-runtime-XXXXXX";
    if (::mkdtemp(folder.data()) != nullptr) {
      m_runtimeFolder = folder;
      if (runtime != nullptr) m_startedRuntime = runtime;
      qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(folder));
    }
  }
  m_started = true;
  m_holding = true;
  const std::lock_guard lock(heldLock);
  startingProgram = program;
  previousHandler = qInstallMessageHandler(startupMessage);
  if (!m_runtimeFolder.empty()) {
    startRuntimeFolder = m_runtimeFolder;
    static const bool registered = std::atexit(removeRuntimeFolderAtExit) == 0;
    (void)registered;
  }
}

Start::~Start() { end(); }

void Start::end() {
  closeProbeConnection();
  if (!m_holding) return;
  m_holding = false;
  // Qt read the variable in the application object's constructor; Qt's own
  // functions change it under the lock under which its threads read it.
  if (m_platformSet) {
    m_platformSet = false;
    if (m_startedPlatform) qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*m_startedPlatform));
    else qunsetenv("QT_QPA_PLATFORM");
  }
  if (!m_runtimeFolder.empty()) {
    if (m_startedRuntime) qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(*m_startedRuntime));
    else qunsetenv("XDG_RUNTIME_DIR");
    m_startedRuntime.reset();
    m_runtimeFolder.clear();
  }
  // The held messages go out under the lock, so that one logged meanwhile on
  // another thread follows them instead of cutting in.
  const std::lock_guard lock(heldLock);
  removeRuntimeFolder(false);
  startingProgram.clear();
  qInstallMessageHandler(previousHandler);
  for (const HeldMessage& held : heldMessages) {
    const QMessageLogContext context(nullptr, 0, nullptr, held.category);
    pass(previousHandler, held.type, context, held.text);
  }
  heldMessages.clear();
}

}  // namespace DisplayPlatform
