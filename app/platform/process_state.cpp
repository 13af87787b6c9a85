/*
 * Reads a process's state from /proc/PID/stat: statFields() splits the fields after the command
 * name, and status() maps the first field's letter to Runs, Stopped or Gone.
 */
#include "platform/process_state.h"

#include <QFile>

namespace ProcessState {

QList<QByteArray> statFields(qint64 pid) {
  if (pid <= 0) return {};
  QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return {};
  const QByteArray stat = file.read(4096);
  // The name may itself hold ')', so the last one ends it: "42 (a) b) S 1" yields "S" and "1".
  const qsizetype name = stat.lastIndexOf(')');
  if (name < 0) return {};
  return stat.mid(name + 1).simplified().split(' ');
}

Status status(qint64 pid) {
  const QList<QByteArray> fields = statFields(pid);
  if (fields.isEmpty() || fields.first().isEmpty()) return Status::Gone;
  switch (fields.first().at(0)) {
    case 'T':  // stopped
    case 't':  // stopped by a tracer
      return Status::Stopped;
    case 'Z':  // ended, not yet reaped
    case 'X':  // ending
      return Status::Gone;
    default:
      return Status::Runs;
  }
}

}  // namespace ProcessState
