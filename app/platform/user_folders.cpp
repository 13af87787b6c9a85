#include "platform/user_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

bool isAbsolute(const QByteArray& path) {
  return path.startsWith('/');
}

std::optional<QByteArray> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return QByteArray(value);
}

// `base` and `tail` ("/x") with one slash between them.
QByteArray below(QByteArray base, const char* tail) {
  while (base.size() > 1 && base.endsWith('/')) base.chop(1);
  if (base == "/") base.clear();
  return base + tail;
}

QString below(QString base, const QString& tail) {
  while (base.size() > 1 && base.endsWith(QLatin1Char('/'))) base.chop(1);
  if (base == QLatin1String("/")) base.clear();
  return base + tail;
}

bool survivesQt(const QByteArray& bytes) {
  return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Creates the missing folders of `path` (0700), parents first.
int createFolders(const QByteArray& path) {
  for (qsizetype end = path.indexOf('/', 1); ; end = path.indexOf('/', end + 1)) {
    const QByteArray prefix = end < 0 ? path : path.left(end);
    if (!prefix.isEmpty() && ::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST) return errno;
    if (end < 0) return 0;
  }
}

// The descriptors that keep the folders whose names Qt cannot carry within
// reach. One is never closed, since a path through it may still be in use;
// a folder that was replaced gets a new one.
std::mutex heldFoldersMutex;
std::map<QByteArray, int> heldFolders;
// The folder each descriptor was opened for, also once a newer descriptor
// serves its name: a path through the older one may still be named.
std::map<int, QByteArray> heldNames;

// How a path through a held descriptor begins.
constexpr std::string_view kDescriptorFolders = "/proc/self/fd/";

unsigned codeAt(QStringView text, qsizetype at) {
  return text.at(at).unicode();
}
unsigned codeAt(QByteArrayView text, qsizetype at) {
  return static_cast<unsigned char>(text.at(at));
}

// The name of the held folder whose path "/proc/self/fd/N" begins at `at` in
// `text` (where it ends, or goes on with a "/"), with `end` set to where the
// descriptor's number ends; nothing when the text there names no held
// folder. Call with heldFoldersMutex held.
template <typename View>
const QByteArray* heldNameAt(View text, qsizetype at, qsizetype& end) {
  end = at + static_cast<qsizetype>(kDescriptorFolders.size());
  const qsizetype digits = end;
  long descriptor = 0;
  for (; end < text.size() && codeAt(text, end) >= '0' && codeAt(text, end) <= '9'; ++end) {
    if (end - digits >= 9) return nullptr;
    descriptor = descriptor * 10 + (codeAt(text, end) - '0');
  }
  if (end == digits || (end < text.size() && codeAt(text, end) != '/')) return nullptr;
  const auto held = heldNames.find(static_cast<int>(descriptor));
  return held == heldNames.end() ? nullptr : &held->second;
}

// A descriptor of the folder `native`; -1 with `error` set when it cannot be
// had.
int heldFolder(const QByteArray& native, int& error, bool create) {
  const std::lock_guard lock(heldFoldersMutex);
  struct stat now {};
  const bool exists = ::stat(native.constData(), &now) == 0;
  if (const auto found = heldFolders.find(native); found != heldFolders.end() && exists) {
    struct stat held {};
    if (::fstat(found->second, &held) == 0 && sameFile(held, now)) return found->second;
  }
  if (!exists && errno == ENOENT && create) {
    if ((error = createFolders(native)) != 0) return -1;
  }
  const int descriptor = ::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    error = errno;
    return -1;
  }
  // The path through the descriptor must lead to the folder itself (it does
  // not without /proc).
  struct stat held {};
  struct stat through {};
  const QByteArray link = QByteArray(kDescriptorFolders.data(), kDescriptorFolders.size()) + QByteArray::number(descriptor);
  if (::fstat(descriptor, &held) != 0 || ::stat(link.constData(), &through) != 0 || !sameFile(held, through)) {
    error = ENOENT;
    ::close(descriptor);
    return -1;
  }
  heldFolders[native] = descriptor;
  heldNames[descriptor] = native;
  return descriptor;
}

}  // namespace

namespace UserFolders {

NativeFolders decide(const Sources& sources) {
  NativeFolders folders;
  if (sources.home && isAbsolute(*sources.home)) {
    folders.home = *sources.home;
  } else if (sources.accountHome) {
    if (const std::optional<QByteArray> account = sources.accountHome(); account && isAbsolute(*account)) {
      folders.home = *account;
    }
  }
  const auto choose = [&](const std::optional<QByteArray>& value, const char* fallback) {
    if (value && isAbsolute(*value)) return *value;
    return folders.home.isEmpty() ? QByteArray() : below(folders.home, fallback);
  };
  folders.configHome = choose(sources.configHome, "/.config");
  folders.dataHome = choose(sources.dataHome, "/.local/share");
  return folders;
}

std::optional<QByteArray> accountHome() {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  while (true) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    const int code = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (code == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (code != 0 || !found || !found->pw_dir || !isAbsolute(QByteArray(found->pw_dir))) return std::nullopt;
    return QByteArray(found->pw_dir);
  }
}

Sources processSources() {
  return {variable("HOME"), variable("XDG_CONFIG_HOME"), variable("XDG_DATA_HOME"), accountHome};
}

// qtPath(), creating a missing folder when `create` says so.
static QString pathForQt(const QByteArray& native, int* error, bool create) {
  int code = 0;
  QString path;
  if (!isAbsolute(native)) {
    code = EINVAL;
  } else if (survivesQt(native)) {
    path = QFile::decodeName(native);
  } else {
    // The folder through which the path goes is the one that ends with the
    // last name Qt cannot carry; the names below it are plain text.
    const QList<QByteArray> names = native.split('/');
    qsizetype last = names.size() - 1;
    while (survivesQt(names.at(last))) --last;
    const QByteArray folder = names.mid(0, last + 1).join('/');
    const int descriptor = heldFolder(folder, code, create);
    if (descriptor >= 0) {
      path = QStringLiteral("/proc/self/fd/%1").arg(descriptor);
      for (qsizetype i = last + 1; i < names.size(); ++i) {
        if (!names.at(i).isEmpty()) path += QLatin1Char('/') + QFile::decodeName(names.at(i));
      }
    }
  }
  if (error) *error = code;
  return path;
}

QString qtPath(const QByteArray& native, int* error) {
  return pathForQt(native, error, true);
}

QString existingQtPath(const QByteArray& native, int* error) {
  return pathForQt(native, error, false);
}

QString shownName(const QByteArray& native) {
  // Qt's decoder gives one U+FFFD for every byte it cannot take, as the file
  // managers of the desktop show such a name.
  return QString::fromUtf8(native);
}

QString shownPath(const QString& text) {
  const QString prefix = QString::fromLatin1(kDescriptorFolders.data(), kDescriptorFolders.size());
  qsizetype found = text.indexOf(prefix);
  if (found < 0) return text;
  const std::lock_guard lock(heldFoldersMutex);
  QString shown;
  qsizetype copied = 0;
  for (; found >= 0; found = text.indexOf(prefix, found + 1)) {
    qsizetype end = 0;
    const QByteArray* held = heldNameAt(QStringView(text), found, end);
    if (!held) continue;
    shown += QStringView(text).mid(copied, found - copied);
    shown += shownName(*held);
    copied = end;
  }
  shown += QStringView(text).mid(copied);
  return shown;
}

QByteArray nativePath(const QString& path) {
  return nativePath(QFile::encodeName(path));
}

QByteArray nativePath(const QByteArray& path) {
  if (!path.startsWith(QByteArrayView(kDescriptorFolders.data(), kDescriptorFolders.size()))) return path;
  const std::lock_guard lock(heldFoldersMutex);
  qsizetype end = 0;
  const QByteArray* held = heldNameAt(QByteArrayView(path), 0, end);
  return held ? *held + path.mid(end) : path;
}

QString home() {
  const NativeFolders folders = decide(processSources());
  return folders.home.isEmpty() ? QString() : qtPath(folders.home);
}

QString configHome() {
  const NativeFolders folders = decide(processSources());
  return folders.configHome.isEmpty() ? QString() : qtPath(folders.configHome);
}

QString dataHome() {
  const NativeFolders folders = decide(processSources());
  return folders.dataHome.isEmpty() ? QString() : qtPath(folders.dataHome);
}

QString kivoConfigHome() {
  if (!QStandardPaths::isTestModeEnabled()) return configHome();
  const QString base = home();
  return base.isEmpty() ? QString() : below(base, QStringLiteral("/.qttest/config"));
}

QString kivoDataHome() {
  if (!QStandardPaths::isTestModeEnabled()) return dataHome();
  const QString base = home();
  return base.isEmpty() ? QString() : below(base, QStringLiteral("/.qttest/share"));
}

QString applicationConfigFolder() {
  QString folder = kivoConfigHome();
  if (folder.isEmpty()) return folder;
  for (const QString& name : {QCoreApplication::organizationName(), QCoreApplication::applicationName()}) {
    if (!name.isEmpty()) folder = below(folder, QLatin1Char('/') + name);
  }
  return folder;
}

std::optional<std::string> settleEnvironment(const Sources& sources) {
  const NativeFolders folders = decide(sources);
  if (folders.home.isEmpty()) return std::string("no home folder (HOME is not set, and the user's account names none)");
  for (const QByteArray& folder : {folders.home, folders.configHome, folders.dataHome}) {
    int error = 0;
    if (qtPath(folder, &error).isEmpty()) {
      return "cannot use the folder " + folder.toStdString() + " (" + std::strerror(error) + ")";
    }
  }
  if (!sources.home || !isAbsolute(*sources.home)) ::setenv("HOME", folders.home.constData(), 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    if (const std::optional<QByteArray> value = variable(name); value && !isAbsolute(*value)) ::unsetenv(name);
  }
  return std::nullopt;
}

}  // namespace UserFolders
