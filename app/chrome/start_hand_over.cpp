#include "chrome/start_hand_over.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "base/error_line.h"
#include "platform/file_failure_text.h"
#include "platform/file_lock.h"
#include "platform/user_folders.h"
#include "profile/browsing_profile.h"
#include "profile/profile_lock.h"

namespace StartHandOver {

namespace {

// How long a start waits before it tries again a Kivo that let it go
// unheard (its queue was full).
constexpr int kRetryMilliseconds = 50;

// Why the runtime folder `runtime` is to blame for the error `error` of
// the socket's folder in it, when it is: missing or no folder, where that
// folder cannot be found; another user's, where it cannot be reached.
std::optional<QString> runtimeProblem(int error, const QByteArray& runtime) {
  using HandOverSocket::Standing;
  if (error != ENOENT && error != ENOTDIR && error != EACCES) return std::nullopt;
  const Standing standing = HandOverSocket::standingAt(runtime);
  if (error == EACCES) {
    if (standing != Standing::OthersFolder) return std::nullopt;
    return QStringLiteral("çalışma klasörü (XDG_RUNTIME_DIR) başka bir kullanıcıya ait");
  }
  if (standing == Standing::Nothing) return QStringLiteral("çalışma klasörü (XDG_RUNTIME_DIR) bulunamadı");
  if (standing == Standing::NoFolder) {
    return QStringLiteral("çalışma klasörünün (XDG_RUNTIME_DIR) yerinde klasör olmayan bir öğe var");
  }
  return std::nullopt;
}

// Why the socket's folder at `folder` cannot be used, for the error
// `error` of HandOverSocket's folder checks, with the folder; or with the
// runtime folder it would lie in, where that is to blame.
QString folderProblem(int error, const QByteArray& folder) {
  const QByteArray runtime = HandOverSocket::folderOf(folder);
  if (const std::optional<QString> reason = runtimeProblem(error, runtime)) {
    return *reason + QStringLiteral(" (") + UserFolders::shownName(runtime) + QLatin1Char(')');
  }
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

// The line of a start that could not hand over to the Kivo of process
// `pid` (0: one whose process is not known), for `reason`.
QString holderProblem(qint64 pid, const QString& reason) {
  const QString kivo =
      pid > 0 ? QStringLiteral("çalışan Kivo'ya (süreç %1)").arg(pid) : QStringLiteral("çalışan Kivo'ya");
  return QStringLiteral("%1 devredilemedi, %2; bu Kivo kendi başına açılıyor.").arg(kivo, reason);
}

// The line for a wait that ended without an answer from process `pid`.
std::optional<QString> unansweredProblem(const HandOverSocket::Result& result) {
  switch (result.outcome) {
    case HandOverSocket::Outcome::Stopped:
      return holderProblem(result.listener, QStringLiteral("o Kivo durdurulmuş"));
    case HandOverSocket::Outcome::NoAnswer:
      return holderProblem(result.listener, QStringLiteral("o Kivo yanıt vermiyor"));
    default:
      return std::nullopt;
  }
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

std::optional<QString> socketProblem() {
  if (BrowsingProfile::directory().isEmpty()) return std::nullopt;
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  QString reason;
  if (runtime.isEmpty()) {
    reason = QStringLiteral("XDG_RUNTIME_DIR tanımlı değil");
  } else if (!runtime.startsWith('/')) {
    reason = QStringLiteral("XDG_RUNTIME_DIR mutlak bir yol değil (%1)").arg(UserFolders::shownName(runtime));
  } else if (socketPath().isEmpty()) {
    reason =
        QStringLiteral("çalışma klasörünün yolu bir soket için çok uzun (%1)").arg(UserFolders::shownName(runtime));
  } else {
    return std::nullopt;
  }
  return QStringLiteral("açılışlar çalışan Kivo'ya devredilemiyor, %1; her açılış kendi Kivo'sunu açıyor.").arg(reason);
}

HandOverSocket::Request requestOf(const QList<QByteArray>& arguments, const DisplayPlatform::Display& display) {
  return {QByteArray::fromStdString(display.platform), QByteArray::fromStdString(display.name), arguments};
}

HandOverSocket::Wait holderWait() {
  HandOverSocket::Wait wait;
  wait.late = [seconds = wait.lateAfter.count() / 1000](qint64 pid) {
    ErrorLine::write(QStringLiteral("çalışan Kivo (süreç %1) %2 saniyedir yanıt vermiyor; yanıtı bekleniyor.")
                         .arg(pid)
                         .arg(seconds));
  };
  return wait;
}

FirstTry handOverAtOnce(const HandOverSocket::Request& request, const QByteArray& socketPath,
                        const HandOverSocket::Wait& wait) {
  FirstTry first;
  if (socketPath.isEmpty()) return first;
  const HandOverSocket::Result result = HandOverSocket::handOver(socketPath, request, wait);
  switch (result.outcome) {
    case HandOverSocket::Outcome::Taken:
      first.handedOver = true;
      break;
    // Nobody, or a socket that a Kivo which ended (or quits) left: who
    // holds the profile tells more.
    case HandOverSocket::Outcome::FolderRefused:
    case HandOverSocket::Outcome::NobodyListens:
    case HandOverSocket::Outcome::Gone:
    case HandOverSocket::Outcome::Dropped:
      first.tryAgain = true;
      break;
    default:
      first.problem = unansweredProblem(result);
      break;
  }
  return first;
}

Arrival arrive(const HandOverSocket::Request& request, const QString& profileFolder, const QByteArray& socketPath,
               bool handOver, const HandOverSocket::Wait& wait) {
  Arrival arrival;
  // The holder whose socket was found refusing or missing once: it quits,
  // or ended and let the lock go, which one more look at the lock tells.
  qint64 lookedAgainFor = 0;
  const auto begun = std::chrono::steady_clock::now();
  for (;;) {
    // This start's own socket listens before it tries to take the lock, so
    // that a later start that finds it holding the lock finds its socket
    // too, however long this start takes to put it under the profile's
    // name.
    HandOverSocket::Listening own;
    if (!socketPath.isEmpty()) {
      own = HandOverSocket::Listening(socketPath, HandOverSocket::Listening::Publication::Later);
    }
    auto lock = std::make_shared<ProfileLock>(profileFolder);
    if (lock->state() == ProfileLock::State::Owner) {
      arrival.lock = std::move(lock);
      if (!socketPath.isEmpty()) {
        own.publish();
        if (const int error = own.error(); error != 0) {
          arrival.problem = QStringLiteral("sonraki açılışlar bu Kivo'ya devredilemeyecek, %1.")
                                .arg(folderProblem(error, HandOverSocket::folderOf(socketPath)));
        }
        arrival.listening = std::move(own);
      }
      return arrival;
    }
    // Kept for a take-over, should this start go on by itself.
    const int ownError = own.error();
    arrival.listening = std::move(own);
    // Only a living Kivo is one to hand over to; another user's is not seen.
    const std::optional<FileLock::Holder>& holder = lock->holder();
    if (!handOver || socketPath.isEmpty() || lock->state() != ProfileLock::State::HeldElsewhere || !holder ||
        !holder->isKivo()) {
      return arrival;
    }
    const qint64 pid = holder->pid;
    HandOverSocket::Wait holderWait = wait;
    holderWait.listener = pid;
    const HandOverSocket::Result result =
        HandOverSocket::handOver(HandOverSocket::ownPathOf(socketPath, pid), request, holderWait);
    switch (result.outcome) {
      case HandOverSocket::Outcome::Taken:
        arrival.handedOver = true;
        arrival.listening = {};
        return arrival;
      case HandOverSocket::Outcome::FolderRefused:
        arrival.problem = startProblem(result.error, socketPath);
        return arrival;
      case HandOverSocket::Outcome::Gone:
      case HandOverSocket::Outcome::NobodyListens:
        if (std::exchange(lookedAgainFor, pid) != pid) continue;
        // A socket that refuses is the holder's own: it quits, and the
        // start goes on without a word, as beside any quit. One that is
        // missing was never made where this start looks.
        if (result.outcome == HandOverSocket::Outcome::NobodyListens && ownError != 0) {
          // Nobody can listen there: the folder is to blame.
          arrival.problem = startProblem(ownError, socketPath);
        } else if (result.outcome == HandOverSocket::Outcome::NobodyListens) {
          arrival.problem = holderProblem(
              pid, QStringLiteral("o Kivo bu oturumun çalışma klasöründe (%1) açılışları dinlemiyor")
                       .arg(UserFolders::shownName(HandOverSocket::folderOf(HandOverSocket::folderOf(socketPath)))));
        }
        return arrival;
      case HandOverSocket::Outcome::Dropped:
        // Let go unheard: tried again in a moment, within the hang bound.
        if (std::chrono::steady_clock::now() - begun >= wait.hangBound) {
          arrival.problem = holderProblem(pid, QStringLiteral("o Kivo yanıt vermiyor"));
          return arrival;
        }
        ::poll(nullptr, 0, kRetryMilliseconds);
        continue;
      default:
        arrival.problem = unansweredProblem(result);
        return arrival;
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
