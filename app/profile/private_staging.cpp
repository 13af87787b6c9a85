#include "profile/private_staging.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include <cerrno>

#include "platform/file_descriptor.h"
#include "platform/file_failure_text.h"
#include "platform/folder_entries.h"
#include "platform/folder_identity.h"
#include "platform/private_file.h"
#include "platform/process_state.h"
#include "platform/regular_file.h"
#include "profile/download_entry.h"
#include "profile/profile_values.h"

namespace PrivateStaging {
namespace {

const QString kPrefix = QStringLiteral(".private-download-");
// A record holds the identity of one folder on a line of its own, and then
// the folder's path, hexadecimal, on the next; each line's end says it is
// whole, and a record cut after its first line is no whole record of any
// kind. A record of an earlier Kivo holds the path's line alone.
constexpr qint64 kRecordLimit = 2 * 4'096 + 2 + 80;

// The start of process `pid` in clock ticks after boot (the 22nd field of
// /proc/PID/stat); empty when /proc does not show it.
QByteArray startOf(qint64 pid) {
  const QList<QByteArray> fields = ProcessState::statFields(pid);
  // The fields after the command's name start with the 3rd, the state.
  constexpr qsizetype kStart = 22 - 3;
  return fields.size() > kStart ? fields.at(kStart) : QByteArray();
}

// This process's start, read once.
const QByteArray& ownStart() {
  static const QByteArray start = startOf(::getpid());
  return start;
}

bool allDigits(QStringView text) {
  if (text.isEmpty()) return false;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

// What a whole record holds.
struct Recorded {
  QByteArray folder;
  std::optional<FolderIdentity> identity;  // none in an earlier Kivo's record
};

// The folder a whole record holds; nothing for a record cut short.
std::optional<Recorded> folderIn(const QByteArray& record) {
  if (!record.endsWith('\n')) return std::nullopt;
  const QList<QByteArray> lines = record.chopped(1).split('\n');
  if (lines.size() > 2) return std::nullopt;
  Recorded recorded;
  if (lines.size() == 2) {
    recorded.identity = FolderIdentity::fromText(lines.first());
    if (!recorded.identity) return std::nullopt;
  }
  const QByteArray& hex = lines.last();
  if (hex.isEmpty() || hex.size() % 2 != 0) return std::nullopt;
  for (const char c : hex) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  recorded.folder = QByteArray::fromHex(hex);
  if (!recorded.folder.startsWith('/') || recorded.folder.contains('\0')) return std::nullopt;
  return recorded;
}

// Removes the staging name of download `id` from the recorded folder. True
// when it is gone for good: removed, or not there in that very folder. A
// path that leads elsewhere now (a stick taken out left its empty mount
// point, a link took the folder's place) is left alone, and the record
// waits.
bool removeName(const Recorded& recorded, const QUuid& id) {
  const QByteArray name = QFile::encodeName(DownloadEntry::stagingName(id));
  switch (removeNameInFolder(recorded.folder, recorded.identity, name)) {
    case NameRemoval::Removed:
    case NameRemoval::Absent:
      return true;
    case NameRemoval::OtherFolder:
    case NameRemoval::Failed:
      return false;
  }
  return false;
}

}  // namespace

QString recordName(const QUuid& id) {
  return kPrefix + QString::number(::getpid()) + QLatin1Char('-') + QString::fromLatin1(ownStart()) +
         QLatin1Char('-') + ProfileValues::uuidText(id);
}

std::optional<RecordName> parseRecordName(const QString& name) {
  // ".private-download-<pid>-<start>-<36 characters of the id>"
  constexpr qsizetype kIdLength = 36;
  if (!name.startsWith(kPrefix) || name.size() < kPrefix.size() + 4 + kIdLength) return std::nullopt;
  const qsizetype idAt = name.size() - kIdLength;
  if (name.at(idAt - 1) != u'-') return std::nullopt;
  const std::optional<QUuid> id = ProfileValues::parseUuid(name.mid(idAt));
  if (!id) return std::nullopt;
  const QStringView process = QStringView(name).mid(kPrefix.size(), idAt - 1 - kPrefix.size());
  const qsizetype dash = process.indexOf(u'-');
  if (dash < 0) return std::nullopt;
  const QStringView pid = process.left(dash);
  const QStringView started = process.mid(dash + 1);
  if (!allDigits(pid) || !allDigits(started) || pid.size() > 18) return std::nullopt;
  RecordName parsed;
  parsed.pid = pid.toLongLong();
  parsed.started = started.toLatin1();
  parsed.id = *id;
  if (parsed.pid <= 0) return std::nullopt;
  return parsed;
}

void record(const QString& records, const QUuid& id, const QString& folder) {
  // The folder as every process reaches it (a folder held open by this
  // process, "/proc/self/fd/N/...", and every link on the way resolved), and
  // what it is, so that a start finding another folder at that path later
  // removes nothing there.
  const ResolvedFolder resolved = resolveFolder(folder);
  if (ownStart().isEmpty()) throw SystemError(ENOENT, "read this process's start in /proc/self/stat");
  createPrivateFolder(records);
  const QString path = QDir(records).filePath(recordName(id));
  FileDescriptor file = createPrivateFile(path);
  if (!file.isOpen()) throw SystemError(errno, "create " + path.toStdString());
  int code = file.writeAll(resolved.identity.text() + '\n' + resolved.path.toHex() + '\n');
  // On storage before the name exists: a power cut leaves no name that no
  // record names.
  if (code == 0) code = file.sync();
  if (code == 0) code = file.close();
  if (code == 0) {
    FileDescriptor parent = FileDescriptor::open(records, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent.isOpen()) (void)parent.sync();
  }
  if (code != 0) {
    removeFile(path);
    throw SystemError(code, "write " + path.toStdString());
  }
}

int forget(const QString& records, const QUuid& id) {
  return removeFile(QDir(records).filePath(recordName(id)));
}

void Record::make(const QString& folder) {
  if (m_made) return;
  record(m_records, m_id, folder);
  m_made = true;
}

void Record::forget() {
  if (!m_made) return;
  PrivateStaging::forget(m_records, m_id);
  m_made = false;
}

bool processRuns(const RecordName& record) {
  if (record.pid == ::getpid() && record.started == ownStart()) return true;
  const QList<QByteArray> fields = ProcessState::statFields(record.pid);
  if (fields.isEmpty() || fields.first().isEmpty()) return false;
  // Ended, and not yet reaped: it writes nothing any more.
  if (fields.first().at(0) == 'Z' || fields.first().at(0) == 'X') return false;
  return startOf(record.pid) == record.started;
}

void removeLeftovers(const QString& records) {
  if (records.isEmpty()) return;
  const QStringList names = QDir(records).entryList({kPrefix + QLatin1Char('*')},
                                                    QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
  for (const QString& name : names) {
    const std::optional<RecordName> parsed = parseRecordName(name);
    if (!parsed || processRuns(*parsed)) continue;
    const QString path = QDir(records).filePath(name);
    std::optional<QByteArray> text;
    try {
      text = readRegularFile(path, kRecordLimit);
    } catch (const SystemError&) {
      continue;
    }
    if (!text) continue;
    // A record not yet whole was cut before its name was made (the name
    // comes only once the record is on storage).
    const std::optional<Recorded> recorded = folderIn(*text);
    if (!recorded || removeName(*recorded, parsed->id)) removeFile(path);
  }
}

}  // namespace PrivateStaging
