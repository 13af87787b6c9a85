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

// The hook of the RenameHookScope that lives, if one does.
std::mutex hookMutex;
std::shared_ptr<const RenameHookScope::Hook> hook;

void callHook(const QString& from, const QString& to) {
  std::shared_ptr<const RenameHookScope::Hook> current;
  {
    const std::lock_guard lock(hookMutex);
    current = hook;
  }
  if (current) (*current)(from, to);
}

int renameNow(const QString& from, const QString& to) {
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

}  // namespace

int renameFile(const QString& from, const QString& to) {
  callHook(from, to);
  return renameNow(from, to);
}

int renameWithoutReplacing(const QString& from, const QString& to) {
  callHook(from, to);
  const QByteArray source = QFile::encodeName(from);
  const QByteArray target = QFile::encodeName(to);
  if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL and ENOSYS are how a file system or a kernel without the
  // no-replace rename answers.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat info {};
  if (::lstat(target.constData(), &info) == 0) return EEXIST;
  return renameNow(from, to);
}

int renameWithoutReplacingByLooking(const QString& from, const QString& to) {
  struct stat info {};
  if (::lstat(QFile::encodeName(to).constData(), &info) == 0) return EEXIST;
  return renameFile(from, to);
}

int linkFile(const QString& file, const QString& name) {
  return ::link(QFile::encodeName(file).constData(), QFile::encodeName(name).constData()) == 0 ? 0 : errno;
}

RenameHookScope::RenameHookScope(Hook before) {
  const std::lock_guard lock(hookMutex);
  hook = std::make_shared<const Hook>(std::move(before));
}

RenameHookScope::~RenameHookScope() {
  const std::lock_guard lock(hookMutex);
  hook.reset();
}
