/*
 * Turns an errno value, or one of the header's two extra causes, into a Turkish reason, and
 * appends the file in parentheses for the full text. The QString overloads encode the path and
 * hand it to the byte overloads. For ENOENT and ELOOP, the reason depends on what linkOutcome
 * finds on disk. The exception overload logs a SystemError's own text before building the text
 * from its code.
 */
#include "platform/file_failure_text.h"

#include <sys/stat.h>

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>

#include "platform/user_folders.h"

namespace {

// What a symbolic link at `file` leads to, told by the errno value of
// following it: 0 when it leads to something, ENOENT when to nothing, ELOOP
// for a loop. Nothing (-1) when `file` is no link.
int linkOutcome(const QByteArray& native) {
  struct stat info {};
  // lstat looks at the entry itself, so a failing lstat or a non-link entry gives -1 without
  // following anything.
  if (::lstat(native.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) return -1;
  // stat follows the whole chain, and its errno tells a dangling target apart from a loop. A
  // dangling target gives ENOENT, or ENOTDIR when a component on the way is a file; a loop gives
  // ELOOP.
  return ::stat(native.constData(), &info) == 0 ? 0 : errno;
}

}  // namespace

QString fileFailureReason(int code, const QString& file) {
  // lstat and stat need the encoded path.
  return fileFailureReason(code, QFile::encodeName(file));
}

QString fileFailureReason(int code, const QByteArray& file) {
  switch (code) {
    case kNotARegularFile:
      return QStringLiteral("dosyanın yerinde normal dosya olmayan bir öğe var");
    case ENOENT:
    case ELOOP:
      // The kernel says ENOENT for a link that leads nowhere, and ELOOP both
      // for a loop and for a link where none is followed.
      switch (const int outcome = linkOutcome(file)) {
        case -1:
          return code == ENOENT ? QStringLiteral("dosya bulunamadı")
                                : QStringLiteral("sembolik bağlantılar döngüye giriyor");
        // A link that resolves: with ELOOP it was refused rather than followed. For example, a
        // link to an existing file gives outcome 0 and the link wording.
        case 0:
          return code == ENOENT ? QStringLiteral("dosya bulunamadı")
                                : QStringLiteral("dosyanın yerinde sembolik bağlantı var");
        case ELOOP:
          return QStringLiteral("sembolik bağlantılar döngüye giriyor");
        case ENOENT:
        case ENOTDIR:
          return QStringLiteral("bağlantı var olmayan bir yeri gösteriyor");
        default:
          // Other errno values from following the link, such as EACCES, get their own words. This
          // recursion is one level deep, since ENOENT, ELOOP and ENOTDIR are handled above.
          return fileFailureReason(outcome, file);
      }
    case EISDIR:
      return QStringLiteral("dosyanın yerinde bir klasör var");
    case ENOTDIR:
      return QStringLiteral("yoldaki bir klasörün yerinde dosya var");
    case EACCES:
    case EPERM:
      return QStringLiteral("erişim izni yok");
    case EROFS:
      return QStringLiteral("klasör salt okunur");
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("diskte yer kalmadı");
    case EWOULDBLOCK:
      return QStringLiteral("dosya başka bir süreçte kilitli");
    case ENOLCK:
      return QStringLiteral("dosya sistemi kilitlemeyi desteklemiyor");
    case ENAMETOOLONG:
      return QStringLiteral("dosya yolu çok uzun");
    case EFBIG:
      return QStringLiteral("dosya boyut sınırını aşardı");
    case kFileOverLimit:
      return QStringLiteral("dosya boyut sınırını aşıyor");
    default:
      return QStringLiteral("sistem hatası: ") + QString::fromStdString(std::system_category().message(code));
  }
}

QString fileFailureText(int code, const QString& file) {
  return fileFailureReason(code, file) + QStringLiteral(" (") + UserFolders::shownPath(file) + QLatin1Char(')');
}

QString fileFailureText(int code, const QByteArray& native) {
  return fileFailureReason(code, native) + QStringLiteral(" (") + UserFolders::shownName(native) + QLatin1Char(')');
}

QString fileFailureText(const std::exception& error, const QString& file, const char* context) {
  const auto* system = dynamic_cast<const SystemError*>(&error);
  // An error other than SystemError has no code, so its what() comes back as is, without the file.
  if (!system) return QString::fromUtf8(error.what());
  if (context) logSystemError(context, *system);
  return fileFailureText(system->code(), file);
}

void logSystemError(const char* context, const SystemError& error) {
  // The whole what() text may name a path other than the user's file, and it goes through
  // UserFolders::shownPath before it is written.
  const QByteArray account = UserFolders::shownPath(QString::fromUtf8(error.what())).toUtf8();
  std::fprintf(stderr, "%s: %s\n", context, account.constData());
}
