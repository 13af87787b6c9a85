// What a private window's downloads leave under a name in their folders,
// recorded where the next start looks.
//
// A private window's download fills a file without a name where the file
// system makes one, and a file it replaces is replaced by its staging name
// (".kivo-<ID>.download"), renamed over it at once; where the file system
// makes no such file (FAT, exFAT, NFS) it fills its staging file by name
// from the start. No list names that name, so before it exists the job
// records it in the profile's folder, in a record of its own named after its
// process and download (".private-download-<pid>-<start>-<ID>", holding the
// folder the name stands in, as the file system knows it once every link on
// the way is followed), and removes the record once the name is gone. A
// process killed meanwhile leaves the record: the next start, of any Kivo on
// the profile, removes the name and then the record, once the process that
// made it has ended (its id and start time tell it from a later process of
// the same id). A record whose folder cannot be reached (a stick taken out)
// stays for a later start. A normal end leaves no record.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

namespace PrivateStaging {

// What a record's name says: whose it is and which download's.
struct RecordName {
  qint64 pid = 0;
  QByteArray started;  // the process's start, in clock ticks after boot
  QUuid id;
};

// The name of the record of download `id` of this process.
QString recordName(const QUuid& id);
// What the record name `name` says; nothing for any other name.
std::optional<RecordName> parseRecordName(const QString& name);

// Records, in `records` (the profile's folder, made 0700 when missing), that
// the staging name of download `id` is about to stand in `folder`: the
// record is written and flushed to storage before the caller makes the
// name. Throws SystemError naming the step and the record's path.
void record(const QString& records, const QUuid& id, const QString& folder);

// Removes the record of download `id` once its staging name is gone.
// Returns 0 or the errno value of the failure (ENOENT when there was none).
int forget(const QString& records, const QUuid& id);

// True while the process that `record` names runs (or is stopped): one of
// that id that started at that time.
bool processRuns(const RecordName& record);

// The record of one download's staging name, as its job keeps it: made
// before the name exists, forgotten once the name is gone. Used on the job's
// worker only.
class Record {
public:
  // A download that records nothing (a normal window's, whose list names
  // its staging file).
  Record() = default;
  // The record of download `id` in `records`; nothing is made yet.
  Record(QString records, const QUuid& id) : m_records(std::move(records)), m_id(id), m_wanted(true) {}

  // True for a private window's download.
  bool wanted() const { return m_wanted; }
  const QString& records() const { return m_records; }
  // Makes the record of the name about to stand in `folder` (record()), once.
  void make(const QString& folder);
  // Removes the record made, once its name is gone.
  void forget();

private:
  QString m_records;
  QUuid m_id;
  bool m_wanted = false;
  bool m_made = false;
};

// For a start: removes the staging name that each record in `records` of a
// process that has ended names, and then the record; a record whose name
// cannot be removed (its folder cannot be reached or is another folder now,
// the disk refuses) stays.
// A record that holds no whole folder was cut before its name was made, and
// goes. Records of running processes stay. Never throws; any thread.
void removeLeftovers(const QString& records);

}  // namespace PrivateStaging
