// A start on a profile that a running Kivo owns goes to that Kivo: the start
// hands its command line over (HandOverSocket) and ends with status 0, and
// the running Kivo does what the line asks of a normal start (the address or
// --route, --devtools, --preview-appearance) in a new normal window that takes
// the keyboard.
//
// Only a normal start that keeps its session in the profile is handed over:
// --snapshot, the suites, --help and --version never are. Where no running
// Kivo takes the line within HandOverSocket::kAnswerBound (none runs, it is
// stopped or quitting, it is another user's, the start has a runtime folder
// of its own, the profile's lock is held from another machine), the start
// goes on by itself, as it would without one. The running Kivo reads a line
// it is handed by the very rules of the command line (StartPlans::decide) and
// follows only what a start that may be handed over asks for.
#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

#include "chrome/start_plan.h"

namespace StartHandOver {

// Whether a start with `plan` goes to a running Kivo when one takes it.
bool mayHandOver(const StartPlan& plan);

// The socket of the Kivo that owns this user's profile, in the session's
// runtime folder (XDG_RUNTIME_DIR, when it is an absolute path); empty when
// there is no runtime folder or no profile folder.
QByteArray socketPath();

// The start's half: hands `arguments` (the program path first, as main
// received them) to the running Kivo at `socketPath`; true once it took
// them. False at once for a plan that may not be handed over.
bool handToRunningKivo(const StartPlan& plan, const QList<QByteArray>& arguments, const QByteArray& socketPath);

// The running Kivo's half: the plan of a command line it was handed, read as
// a start reads its own; none for a line a start would not hand over (a
// usage error, --snapshot, a suite, --help or --version).
std::optional<StartPlan> planOfHandedOver(const QList<QByteArray>& arguments);

}  // namespace StartHandOver
