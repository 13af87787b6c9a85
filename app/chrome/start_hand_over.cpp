#include "chrome/start_hand_over.h"

#include <poll.h>

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/file_failure_text.h"
#include "platform/file_lock.h"
#include "platform/process_state.h"
#include "platform/user_folders.h"
#include "profile/browsing_profile.h"
#include "profile/profile_lock.h"

namespace StartHandOver {

namespace {

// How long a start waits between two tries.
constexpr int kRetryMilliseconds = 50;

// Why the socket's folder at `folder` cannot be used, for the error
// `error` of HandOverSocket's folder checks, with the folder.
QString folderProblem(int error, const QByteArray& folder) {
  QString reason;
  switch (error) {
    case ELOOP:
      reason = QStringLiteral("klasörün yerinde sembolik bağlantı var");
      break;
    case ENOTDIR:
      reason = QStringLiteral("klasörün yerinde klasör olmayan bir öğe var");
      break;
    case EPERM:
      reason = QStringLiteral("klasör başka bir kullanıcıya ait");
      break;
    default:
      reason = fileFailureReason(error, folder);
      break;
  }
  return reason + QStringLiteral(" (") + UserFolders::shownName(folder) + QLatin1Char(')');
}

// The line of a start that could not hand over for the folder's sake.
QString startProblem(int error, const QByteArray& socketPath) {
  return QStringLiteral("çalışan Kivo'ya devredilemedi, %1; bu Kivo kendi başına açılıyor.")
      .arg(folderProblem(error, HandOverSocket::folderOf(socketPath)));
}

}  // namespace

bool mayHandOver(const StartPlan& plan) {
  return !plan.usageError && plan.mode == StartMode::Normal && plan.suite == InWindowSuite::None &&
         !plan.fileLessProfile && !plan.snapshotPath && !plan.exitAfterSnapshot;
}

QByteArray socketPath() {
  const QString profile = BrowsingProfile::directory();
  if (profile.isEmpty()) return {};
  return HandOverSocket::pathFor(qgetenv("XDG_RUNTIME_DIR"), UserFolders::nativePath(profile));
}

HandOverSocket::Request requestOf(const QList<QByteArray>& arguments, const DisplayPlatform::Display& display) {
  return {QByteArray::fromStdString(display.platform), QByteArray::fromStdString(display.name), arguments};
}

FirstTry handOverAtOnce(const HandOverSocket::Request& request, const QString& profileFolder,
                        const QByteArray& socketPath) {
  FirstTry first;
  if (socketPath.isEmpty()) return first;
  // Asked only when the answer is late: who holds the lock, read from
  // /proc, which makes nothing.
  std::optional<qint64> holder;
  const QString lockFile = QDir(profileFolder).filePath(QString::fromLatin1(ProfileLock::kFileName));
  const auto holderRuns = [&holder, &lockFile] {
    if (!holder) {
      const std::optional<FileLock::Holder> named = FileLock::holderOf(lockFile);
      holder = named && named->isKivo() ? named->pid : 0;
    }
    return ProcessState::runs(*holder);
  };
  const HandOverSocket::Result result =
      HandOverSocket::handOver(socketPath, request, {HandOverSocket::kAnswerBound, holderRuns, kHolderPatience});
  switch (result.outcome) {
    case HandOverSocket::Outcome::Taken:
      first.handedOver = true;
      break;
    case HandOverSocket::Outcome::FolderRefused:
    case HandOverSocket::Outcome::NobodyListens:
    case HandOverSocket::Outcome::Gone:
    case HandOverSocket::Outcome::Dropped:
      first.tryAgain = true;
      break;
    default:
      break;
  }
  return first;
}

Arrival arrive(const HandOverSocket::Request& request, const QString& profileFolder, const QByteArray& socketPath,
               bool handOver, std::chrono::milliseconds patience, const std::function<void()>& between) {
  Arrival arrival;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // A socket without its listener, seen once: its Kivo quits, or ended and
  // let the lock go, which the next try tells.
  bool goneOnce = false;
  // The holder last seen stopped (or ended), to go on by itself once it is
  // seen so twice.
  qint64 stalled = 0;
  for (;;) {
    auto lock = std::make_shared<ProfileLock>(profileFolder);
    if (lock->state() == ProfileLock::State::Owner) {
      arrival.lock = std::move(lock);
      if (!socketPath.isEmpty()) {
        arrival.listening = HandOverSocket::Listening(socketPath);
        if (const int error = arrival.listening.error(); error != 0) {
          arrival.problem = QStringLiteral("sonraki açılışlar bu Kivo'ya devredilemeyecek, %1.")
                                .arg(folderProblem(error, HandOverSocket::folderOf(socketPath)));
        }
      }
      return arrival;
    }
    // Only a living Kivo is one to hand over to; another user's is not seen.
    const std::optional<FileLock::Holder>& holder = lock->holder();
    if (!handOver || socketPath.isEmpty() || lock->state() != ProfileLock::State::HeldElsewhere || !holder ||
        !holder->isKivo()) {
      return arrival;
    }
    const qint64 pid = holder->pid;
    const auto left = std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                  deadline - std::chrono::steady_clock::now()));
    const HandOverSocket::Result result = HandOverSocket::handOver(
        socketPath, request, {HandOverSocket::kAnswerBound, [pid] { return ProcessState::runs(pid); }, left});
    switch (result.outcome) {
      case HandOverSocket::Outcome::Taken:
        arrival.handedOver = true;
        return arrival;
      case HandOverSocket::Outcome::FolderRefused:
        arrival.problem = startProblem(result.error, socketPath);
        return arrival;
      case HandOverSocket::Outcome::Gone:
        if (std::exchange(goneOnce, true)) return arrival;
        break;
      case HandOverSocket::Outcome::NobodyListens:
      case HandOverSocket::Outcome::Dropped:
        break;
      default:
        return arrival;
    }
    // The holder does not listen yet (it has just taken the lock) or let
    // this start go: tried again while it runs, within the patience. One
    // that ended let the lock go, which the next look takes.
    if (std::chrono::steady_clock::now() >= deadline) return arrival;
    if (ProcessState::runs(pid)) {
      stalled = 0;
    } else if (std::exchange(stalled, pid) == pid) {
      return arrival;
    }
    if (between) {
      between();
    } else {
      ::poll(nullptr, 0, kRetryMilliseconds);
    }
  }
}

std::optional<StartPlan> planOfHandedOver(const QList<QByteArray>& arguments) {
  if (arguments.isEmpty() || StartPlans::informationText(arguments)) return std::nullopt;
  StartPlan plan = StartPlans::decide(arguments);
  if (!mayHandOver(plan)) return std::nullopt;
  return plan;
}

bool isForDisplay(const HandOverSocket::Request& request, const DisplayPlatform::Display& own) {
  return request.platform == QByteArray::fromStdString(own.platform) &&
         request.display == QByteArray::fromStdString(own.name);
}

}  // namespace StartHandOver
