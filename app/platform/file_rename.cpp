/*
 * Wraps rename(), renameat2() with RENAME_NOREPLACE, link() and lstat() so that each call returns
 * 0 or the errno value of the failure. renameFile() and renameWithoutReplacing() run callBefore(),
 * then the rename, then callAfter(). Those two helpers read the hooks that a RenameHookScope
 * publishes as a shared pointer guarded by hookMutex. renameWithoutReplacingByLooking() reaches
 * the hooks only through renameFile(), and linkFile() never reaches them.
 */
#include "platform/file_rename.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <sys/stat.h>

#include <QFile>

#include <cerrno>
#include <memory>
#include <mutex>

namespace {

// The hooks of the RenameHookScope that lives, if one does.
struct Hooks {
  RenameHookScope::Hook before;
  RenameHookScope::Hook after;
};
std::mutex hookMutex;
// A hook is copied out under the lock and called without it, so a long or process-ending hook
// never blocks a scope's destructor. The copy keeps its Hooks alive while the hook runs.
std::shared_ptr<const Hooks> hooks;

std::shared_ptr<const Hooks> currentHooks() {
  const std::lock_guard lock(hookMutex);
  return hooks;
}

void callBefore(const QString& from, const QString& to) {
  if (const std::shared_ptr<const Hooks> current = currentHooks(); current && current->before) {
    current->before(from, to);
  }
}

// Passes on the rename's result, after telling the hook of one that was made.
int callAfter(int code, const QString& from, const QString& to) {
  // A failed rename skips the after hook and passes its errno through unchanged.
  if (code != 0) return code;
  if (const std::shared_ptr<const Hooks> current = currentHooks(); current && current->after) current->after(from, to);
  return code;
}

int renameNow(const QString& from, const QString& to) {
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

}  // namespace

int renameFile(const QString& from, const QString& to) {
  callBefore(from, to);
  return callAfter(renameNow(from, to), from, to);
}

namespace {

int renameWithoutReplacingNow(const QString& from, const QString& to) {
  const QByteArray source = QFile::encodeName(from);
  const QByteArray target = QFile::encodeName(to);
  // RENAME_NOREPLACE makes the check and the move one step in the kernel, so a name created at
  // `to` meanwhile is refused rather than replaced.
  if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL and ENOSYS are how a file system or a kernel without the
  // no-replace rename answers.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat info {};
  // lstat rather than stat, so a symbolic link at `to`, even a dangling one, counts as taken.
  if (::lstat(target.constData(), &info) == 0) return EEXIST;
  return renameNow(from, to);
}

}  // namespace

int renameWithoutReplacing(const QString& from, const QString& to) {
  callBefore(from, to);
  return callAfter(renameWithoutReplacingNow(from, to), from, to);
}

int renameWithoutReplacingByLooking(const QString& from, const QString& to) {
  struct stat info {};
  if (::lstat(QFile::encodeName(to).constData(), &info) == 0) return EEXIST;
  return renameFile(from, to);
}

int linkFile(const QString& file, const QString& name) {
  // link() refuses an existing `name` itself with EEXIST, so no lookup is needed first.
  return ::link(QFile::encodeName(file).constData(), QFile::encodeName(name).constData()) == 0 ? 0 : errno;
}

RenameHookScope::RenameHookScope(Hook before, Hook after) {
  const std::lock_guard lock(hookMutex);
  // A rename already running keeps the Hooks it copied; later calls see this new pair.
  hooks = std::make_shared<const Hooks>(Hooks{std::move(before), std::move(after)});
}

RenameHookScope::~RenameHookScope() {
  const std::lock_guard lock(hookMutex);
  hooks.reset();
}
