#include "chrome/start_hand_over.h"

#include "platform/hand_over_socket.h"
#include "platform/user_folders.h"
#include "profile/browsing_profile.h"

namespace StartHandOver {

bool mayHandOver(const StartPlan& plan) {
  return !plan.usageError && plan.mode == StartMode::Normal && plan.suite == InWindowSuite::None &&
         !plan.fileLessProfile && !plan.snapshotPath && !plan.exitAfterSnapshot;
}

QByteArray socketPath() {
  const QString profile = BrowsingProfile::directory();
  if (profile.isEmpty()) return {};
  return HandOverSocket::pathFor(qgetenv("XDG_RUNTIME_DIR"), UserFolders::nativePath(profile));
}

bool handToRunningKivo(const StartPlan& plan, const QList<QByteArray>& arguments, const QByteArray& socketPath) {
  if (!mayHandOver(plan) || socketPath.isEmpty()) return false;
  return HandOverSocket::handOver(socketPath, arguments);
}

std::optional<StartPlan> planOfHandedOver(const QList<QByteArray>& arguments) {
  if (arguments.isEmpty() || StartPlans::informationText(arguments)) return std::nullopt;
  StartPlan plan = StartPlans::decide(arguments);
  if (!mayHandOver(plan)) return std::nullopt;
  return plan;
}

}  // namespace StartHandOver
