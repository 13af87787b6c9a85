/*
 * Turns a download entry into its list-file object and back. encode() writes the members in a
 * fixed order through JsonTextWriter. decode() reads them through JsonReader, maps the state text
 * back through stateName() and cuts the detail. It then runs validate(), so an entry that is read
 * meets the same rules the writer follows. destinationPath(), shownName() and validate() all reach
 * the destination's bytes through EngineBridge::localFilePath.
 */
#include "profile/download_entry.h"

#include <QDir>

#include "base/decoding_error.h"
#include "base/json_reader.h"
#include "loading/engine_bridge.h"
#include "platform/check.h"
#include "platform/user_folders.h"
#include "profile/json_text_writer.h"
#include "profile/profile_values.h"

namespace {

// Every State. decode() matches the read text against each one's stateName(), so a state missing
// here could be written but never read back.
constexpr DownloadEntry::State kStates[] = {DownloadEntry::State::Running, DownloadEntry::State::Complete,
                                            DownloadEntry::State::Cancelled, DownloadEntry::State::Failed,
                                            DownloadEntry::State::Interrupted};

}  // namespace

QByteArray DownloadEntry::destinationPath() const {
  return EngineBridge::localFilePath(destination);
}

QString DownloadEntry::shownName() const {
  const QByteArray path = destinationPath();
  // The name is the bytes after the last slash, so "/a/b.zip" gives "b.zip". A path without a
  // slash gets -1 from lastIndexOf, and mid(0) keeps all of it.
  return UserFolders::shownName(path.mid(path.lastIndexOf('/') + 1));
}

QUrl DownloadEntry::fileUrl(const QByteArray& native) {
  return QUrl(EngineBridge::fileAddress(native), QUrl::TolerantMode);
}

QString DownloadEntry::stagingName(const QUuid& id) {
  return QStringLiteral(".kivo-") + ProfileValues::uuidText(id) + QStringLiteral(".download");
}

QString DownloadEntry::statusText(State state) {
  switch (state) {
    case State::Running: return QStringLiteral("İndiriliyor");
    case State::Complete: return QStringLiteral("Tamamlandı");
    case State::Cancelled: return QStringLiteral("İptal edildi");
    case State::Failed: return QStringLiteral("İndirilemedi");
    case State::Interrupted: return QStringLiteral("Uygulama kapanırken kesildi");
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  KIVO_CHECK(false);
}

QString DownloadEntry::stateName(State state) {
  switch (state) {
    case State::Running: return QStringLiteral("running");
    case State::Complete: return QStringLiteral("complete");
    case State::Cancelled: return QStringLiteral("cancelled");
    case State::Failed: return QStringLiteral("failed");
    case State::Interrupted: return QStringLiteral("interrupted");
  }
  KIVO_CHECK(false);
}

QByteArray DownloadEntry::encode() const {
  JsonTextWriter writer;
  writer.beginObject();
  writer.key("id");
  writer.string(ProfileValues::uuidText(id));
  writer.key("address");
  writer.string(address);
  writer.key("destination");
  // Fully encoded text is what validate() parses strictly, so the writer and the reader judge the
  // same string.
  writer.string(destination.toString(QUrl::FullyEncoded));
  writer.key("startedAt");
  writer.number(startedAt);
  writer.key("received");
  writer.integer(received);
  writer.key("expected");
  writer.integer(expected);
  writer.key("state");
  writer.string(stateName(state));
  writer.key("detail");
  writer.string(detail);
  writer.endObject();
  return writer.bytes();
}

DownloadEntry DownloadEntry::decode(const nlohmann::json& value) {
  const JsonReader reader(value, "download entry");
  DownloadEntry entry;
  // Text that is not a UUID yields no value, and it is refused here rather than kept as a null id.
  const std::optional<QUuid> id = ProfileValues::parseUuid(reader.string("id"));
  if (!id) throw DecodingError("download entry: member \"id\" is not a UUID");
  entry.id = *id;
  entry.address = reader.string("address");
  entry.destination = QUrl(reader.string("destination"), QUrl::StrictMode);
  entry.startedAt = reader.number("startedAt");
  entry.received = reader.integer("received");
  entry.expected = reader.integer("expected");
  const QString state = reader.string("state");
  bool known = false;
  // The loop does not stop at a match; the names are distinct, so at most one candidate sets the
  // state.
  for (const State candidate : kStates) {
    if (state == stateName(candidate)) {
      entry.state = candidate;
      known = true;
    }
  }
  if (!known) throw DecodingError("download entry: member \"state\" is not a known state");
  // An over-long detail is cut, not refused, so the entry still loads.
  entry.detail = ProfileValues::firstCharacters(reader.string("detail"), kDetailLimit);
  validate(entry);
  return entry;
}

void DownloadEntry::validate(const DownloadEntry& entry) {
  if (!ProfileValues::fitsUtf8(entry.address, kAddressLimit)) {
    throw DecodingError("download entry: member \"address\" is longer than 65536 bytes");
  }
  // Only an absolute local file may be a destination: the staging file beside
  // it is removed at load, and the file manager is pointed at it. The test is
  // made on the text that the file holds, read back as the reader reads it.
  const QUrl destination(entry.destination.toString(QUrl::FullyEncoded), QUrl::StrictMode);
  // A file URL with no host, or the host "localhost", names this machine; any other host is
  // refused.
  const bool localHost = destination.host().isEmpty() || destination.host() == QStringLiteral("localhost");
  // Both the entry's own URL and its reparsed text must be valid, so a URL that only breaks once
  // written out is caught as well.
  if (!entry.destination.isValid() || !destination.isValid() || !destination.isLocalFile() || !localHost ||
      !QDir::isAbsolutePath(destination.toLocalFile()) || destination.hasQuery() || destination.hasFragment()) {
    throw DecodingError("download entry: member \"destination\" is not an absolute file URL");
  }
  const QByteArray path = EngineBridge::localFilePath(destination);
  // The name's length is the size minus the last slash's index minus one: "/d/abc" gives 6 - 2 - 1
  // = 3 bytes.
  if (path.size() > kPathLimit || path.size() - path.lastIndexOf('/') - 1 > kNameLimit) {
    throw DecodingError("download entry: member \"destination\" names a path longer than the system allows");
  }
  if (!ProfileValues::isValidDate(entry.startedAt)) {
    throw DecodingError("download entry: member \"startedAt\" is not a date between 1970 and 9999");
  }
}
