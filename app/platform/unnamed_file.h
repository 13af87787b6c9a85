// A file without a name in a folder (open(2)'s O_TMPFILE): what is written
// into it takes room in the folder's file system but is nowhere in the
// folder, and goes with the process however the process ends (a kill, a
// crash, a power cut), until it is given a name there.
//
// ext4, XFS, Btrfs, tmpfs and F2FS make such files; FAT, exFAT, NFS, most
// FUSE file systems and kernels before 3.11 do not, and create() then
// makes none, so that the caller stages a named file instead.
#pragma once

#include <QString>

#include "platform/file_descriptor.h"

class UnnamedFile {
public:
  // No file.
  UnnamedFile() = default;

  // Makes an empty file without a name in `folder`, readable and writable
  // by its owner only (0600, whatever the umask). Returns no file when the
  // folder's file system makes none, when the folder cannot be written, or
  // when this process cannot reach the file again by path() (no /proc);
  // errno then says why.
  static UnnamedFile create(const QString& folder);

  bool isOpen() const { return m_file.isOpen(); }
  // The open file, for calls that take a descriptor.
  int descriptor() const { return m_file.get(); }
  // The path by which this process opens the file again while it is open
  // ("/proc/self/fd/N"): a file opened there for writing is this file.
  QString path() const;
  // Gives the file the name `name`, in the folder it was made in (or another
  // folder of the same file system), never replacing what is at `name`
  // (EEXIST). The file keeps its content, mode and attributes. Returns 0 or
  // the errno value of the failure.
  int link(const QString& name) const;

  // True when `path` is a path that path() gives: a file held open by this
  // process, to be opened through it rather than made anew.
  static bool isOpenFilePath(const QString& path);

private:
  explicit UnnamedFile(FileDescriptor file) : m_file(std::move(file)) {}

  FileDescriptor m_file;
};

// While one lives, UnnamedFile::create() makes no file and answers `code` as
// a file system without unnamed files does (EOPNOTSUPP, or EISDIR on an old
// kernel); for tests of such file systems. One at a time.
class UnnamedFileRefusal {
public:
  explicit UnnamedFileRefusal(int code);
  ~UnnamedFileRefusal();

  UnnamedFileRefusal(const UnnamedFileRefusal&) = delete;
  UnnamedFileRefusal& operator=(const UnnamedFileRefusal&) = delete;
};
