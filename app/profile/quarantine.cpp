/*
 * Marks downloaded files with two extended attributes and reads them back: the address the file
 * came from, and a JSON description that describe() builds. Each mark() writes the origin
 * attribute first and the description second, passing each result code through check(). A failure
 * other than "unsupported" throws at once, so the description is never written after a failed
 * origin write.
 */
#include "profile/quarantine.h"

#include <cerrno>

#include "platform/extended_attributes.h"
#include "platform/file_failure_text.h"
#include "profile/json_text_writer.h"

namespace Quarantine {
namespace {

// True for the errors of a file system without extended attributes.
bool unsupported(int code) {
  // Both codes are compared because a platform may give them different values.
  return code == ENOTSUP || code == EOPNOTSUPP;
}

// Throws the failure `code` of marking the file `shown`, unless the file
// system keeps no attributes.
void check(int code, const QString& shown) {
  if (code == 0 || unsupported(code)) return;
  throw SystemError(code, std::string("mark ") + shown.toStdString() + " as downloaded");
}

}  // namespace

QByteArray describe(const QUrl& origin, double moment) {
  JsonTextWriter writer;
  writer.beginObject();
  writer.key("LSQuarantineAgentName");
  writer.string(QStringLiteral("Kivo"));
  writer.key("LSQuarantineType");
  writer.string(QStringLiteral("LSQuarantineTypeWebDownload"));
  writer.key("LSQuarantineDataURL");
  // Fully encoded, so this is the same text that mark() stores in the origin attribute.
  writer.string(origin.toString(QUrl::FullyEncoded));
  writer.key("LSQuarantineTimeStamp");
  writer.number(moment);
  writer.endObject();
  return writer.bytes();
}

void mark(const QString& path, const QUrl& origin, double moment) {
  check(setExtendedAttribute(path, kOriginAttribute, origin.toString(QUrl::FullyEncoded).toUtf8()), path);
  check(setExtendedAttribute(path, kQuarantineAttribute, describe(origin, moment)), path);
}

// Same order and checks as the path form; `shown` only names the file in the error.
void mark(int descriptor, const QString& shown, const QUrl& origin, double moment) {
  check(setExtendedAttribute(descriptor, kOriginAttribute, origin.toString(QUrl::FullyEncoded).toUtf8()), shown);
  check(setExtendedAttribute(descriptor, kQuarantineAttribute, describe(origin, moment)), shown);
}

std::optional<QByteArray> read(const QString& path, const char* name) {
  return extendedAttribute(path, name);
}

}  // namespace Quarantine
