#include "profile/profile_lock.h"

#include <QDir>

#include <cerrno>
#include <exception>

#include "platform/file_failure_text.h"
#include "platform/folder_entries.h"

namespace {

// What standard error calls the failures of the lock.
constexpr const char* kConsoleContext = "Kivo profile lock";

}  // namespace

ProfileLock::ProfileLock(const QString& folder, const LockCall& lock) : ProfileLock(folder, lock, true) {}

std::unique_ptr<ProfileLock> ProfileLock::takeIfFree(const QString& folder, const LockCall& lock) {
  std::unique_ptr<ProfileLock> taken(new ProfileLock(folder, lock, false));
  if (taken->state() != State::Owner) taken.reset();
  return taken;
}

ProfileLock::ProfileLock(const QString& folder, const LockCall& lock, bool nameHolder) {
  try {
    createPrivateFolder(folder);
  } catch (const std::exception& error) {
    m_error = fileFailureText(error, folder, kConsoleContext);
    return;
  }
  const QString file = QDir(folder).filePath(QString::fromLatin1(kFileName));
  m_lock = FileLock::take(file, std::chrono::milliseconds(0), lock);
  if (m_lock.held()) {
    m_state = State::Owner;
  } else if (m_lock.error() == EWOULDBLOCK) {
    m_state = State::HeldElsewhere;
    if (nameHolder) m_holder = FileLock::holderOf(file);
  } else {
    const SystemError error(m_lock.error(), "lock " + file.toStdString());
    // flock() says EINVAL for a file it cannot lock, which tells the user
    // the same as ENOLCK.
    m_error = fileFailureText(error, file, kConsoleContext);
    if (error.code() == EINVAL) m_error = fileFailureText(ENOLCK, file);
  }
}

// Dropping the FileLock releases the lock.
ProfileLock::~ProfileLock() = default;
