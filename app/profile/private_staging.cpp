#include "profile/private_staging.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include <cerrno>

#include "platform/file_descriptor.h"
#include "platform/file_failure_text.h"
#include "platform/folder_entries.h"
#include "platform/private_file.h"
#include "platform/process_state.h"
#include "platform/regular_file.h"
#include "profile/download_entry.h"
#include "profile/profile_values.h"

namespace PrivateStaging {
namespace {

const QString kPrefix = QStringLiteral(".private-download-");
// A record holds one folder's path, hexadecimal, and a line's end that says
// it is whole.
constexpr qint64 kRecordLimit = 2 * 4'096 + 2;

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

// The folder a whole record holds; nothing for a record cut short.
std::optional<QByteArray> folderIn(const QByteArray& record) {
  if (!record.endsWith('\n')) return std::nullopt;
  const QByteArray hex = record.chopped(1);
  if (hex.isEmpty() || hex.size() % 2 != 0) return std::nullopt;
  for (const char c : hex) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  const QByteArray folder = QByteArray::fromHex(hex);
  if (!folder.startsWith('/') || folder.contains('\0')) return std::nullopt;
  return folder;
}

// Removes the staging name of download `id` from `folder`. True when it is
// gone (also when it was gone already, in a folder that is still there).
bool removeName(const QByteArray& folder, const QUuid& id) {
  const QByteArray name = folder + '/' + QFile::encodeName(DownloadEntry::stagingName(id));
  if (::unlink(name.constData()) == 0) return true;
  if (errno != ENOENT) return false;
  // No name: settled, unless the folder itself is not there to look in.
  struct stat info {};
  return ::stat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode);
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
  // The folder as every process reaches it: a folder held open by this
  // process ("/proc/self/fd/N/...") and every link on the way resolved, so
  // that a link changed later leads the next start nowhere else.
  char* resolved = ::realpath(QFile::encodeName(folder).constData(), nullptr);
  if (!resolved) throw SystemError(errno, "resolve " + folder.toStdString());
  const QByteArray canonical(resolved);
  ::free(resolved);
  if (ownStart().isEmpty()) throw SystemError(ENOENT, "read this process's start in /proc/self/stat");
  createPrivateFolder(records);
  const QString path = QDir(records).filePath(recordName(id));
  FileDescriptor file = createPrivateFile(path);
  if (!file.isOpen()) throw SystemError(errno, "create " + path.toStdString());
  int code = file.writeAll(canonical.toHex() + '\n');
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
    const std::optional<QByteArray> folder = folderIn(*text);
    if (!folder || removeName(*folder, parsed->id)) removeFile(path);
  }
}

}  // namespace PrivateStaging
