// Renames and second names within one file system. Each returns 0 or the
// errno value of the failed call, so that each caller names the failure in
// its own words.
#pragma once

#include <QString>

#include <functional>

// Renames `from` to `to`, replacing whatever file is at `to`, in one step.
int renameFile(const QString& from, const QString& to);

// Renames `from` to `to` unless something (a file, a folder, also a symbolic
// link, dangling or not) is at `to`; that case returns EEXIST and leaves both
// as they were. On a file system without the kernel's no-replace rename it
// falls back to renameWithoutReplacingByLooking().
int renameWithoutReplacing(const QString& from, const QString& to);

// The fallback: looks at `to` first and renames only when nothing is there.
// Unlike the kernel's rename, it replaces what appears between the look and
// the rename, so it is sound only in a folder no one else writes at the same
// time.
int renameWithoutReplacingByLooking(const QString& from, const QString& to);

// Gives the file at `file` the second name `name` (a hard link), never
// replacing what is at `name`. A file system without hard links (FAT,
// exFAT) answers EPERM.
int linkFile(const QString& file, const QString& name);

// While one lives, renameFile() and renameWithoutReplacing() first call
// `before` with their two paths, on the thread that renames, and `after`,
// when set, once the rename is made; for tests that hold a rename there, as
// a disk that holds it would, or end the process at that moment. One at a
// time.
class RenameHookScope {
public:
  using Hook = std::function<void(const QString& from, const QString& to)>;
  explicit RenameHookScope(Hook before, Hook after = {});
  ~RenameHookScope();

  RenameHookScope(const RenameHookScope&) = delete;
  RenameHookScope& operator=(const RenameHookScope&) = delete;
};
