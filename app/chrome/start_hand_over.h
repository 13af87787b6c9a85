// A start on a profile that a running Kivo owns goes to that Kivo: the start
// hands its command line over (HandOverSocket) and ends with status 0, and
// the running Kivo does what the line asks of a normal start (the address or
// --route, --devtools, --preview-appearance) in a new normal window that takes
// the keyboard.
//
// Only a normal start that keeps its session in the profile is handed over:
// --snapshot, the suites, --help and --version never are. Before it opens
// anything, a start hands its line to the Kivo that listens already at the
// profile's socket. Where none listens there yet, it takes the profile's
// lock once its application object exists, with its own socket listening
// already (HandOverSocket::Listening): the start that gets the lock owns the
// profile and puts its socket under the profile's name at once, before its
// first window (the later starts wait in the socket's queue until its
// windows can open). A start that finds the lock held by a living Kivo of
// this user hands its line to that Kivo's own socket, which is there since
// before that Kivo took the lock, and waits for its answer while that Kivo
// runs, however slowly it starts (saying so once after a while, and giving
// up only at the hang bound). Where no Kivo takes the line (none runs; it
// quits, refuses it or is another user's; it stays stopped; it does not
// listen in this session's runtime folder, say without XDG_RUNTIME_DIR or
// with another one; the start has no runtime folder, or one closed to it;
// the profile's lock is held from another machine), the start goes on by
// itself, as it would without one, with a profile that writes nothing while
// the other holds it, and, where the Kivo that holds the profile or the
// socket's folder is to blame, says at once in one line on standard error
// which Kivo it is or what is wrong with the folder.
//
// The line carries where the start's windows would show (its Qt platform
// and display, DisplayPlatform::Display): the running Kivo takes only a
// start for its own display, so that a start from another X display (ssh -X,
// a nested server, another seat of the same user) opens its window there.
// The running Kivo reads a line it is handed by the very rules of the command
// line (StartPlans::decide) and follows only what a start that may be handed
// over asks for.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "chrome/start_plan.h"
#include "platform/display_platform.h"
#include "platform/hand_over_socket.h"

class ProfileLock;

namespace StartHandOver {

// Whether a start with `plan` goes to a running Kivo when one takes it.
bool mayHandOver(const StartPlan& plan);

// The socket of the Kivo that owns this user's profile, in the session's
// runtime folder (XDG_RUNTIME_DIR, when it is an absolute path); empty when
// there is no runtime folder or no profile folder.
QByteArray socketPath();
// Why socketPath() is empty though there is a profile folder (no runtime
// folder, a relative one, or one too deep for a socket's address), as the
// one line for standard error (behind "Kivo: "); none when it is not.
std::optional<QString> socketProblem();

// The request that hands `arguments` (the program path first, as main
// received them) over from a start whose windows would show on `display`.
HandOverSocket::Request requestOf(const QList<QByteArray>& arguments, const DisplayPlatform::Display& display);

// How a start waits for the Kivo it hands its line to: HandOverSocket's
// bounds, saying once on standard error that it still waits.
HandOverSocket::Wait holderWait();

// What the first try of a start came to.
struct FirstTry {
  // The running Kivo took the line: the start ends with status 0.
  bool handedOver = false;
  // No Kivo listens there yet, the socket has nobody behind it, or its
  // folder is none of the user's own or out of reach: arrive() tries again
  // once the profile's lock tells more (and says what is wrong with the
  // folder, to the start that could not hand over or to the owner that
  // cannot listen).
  bool tryAgain = false;
  // The one line for standard error (behind "Kivo: ") when the Kivo that
  // listens stayed stopped or never answered: which one it is.
  std::optional<QString> problem;
};

// The first try, before the display is opened, which makes nothing: hands
// `request` to the Kivo that listens at the profile's socket `socketPath`
// (none: no hand-over), waiting for its answer by `wait`.
FirstTry handOverAtOnce(const HandOverSocket::Request& request, const QByteArray& socketPath,
                        const HandOverSocket::Wait& wait = holderWait());

// What a start that may be handed over comes to.
struct Arrival {
  // The running Kivo took the line: the start ends with status 0.
  bool handedOver = false;
  // The profile's lock, when this start took it: it owns the profile.
  std::shared_ptr<ProfileLock> lock;
  // Where the owner listens for the later starts, when it could.
  HandOverSocket::Listening listening;
  // The one line for standard error (behind "Kivo: ") when the socket's
  // folder keeps this start from handing over, or the later starts from
  // reaching this one, or when the Kivo that holds the profile does not
  // listen, stays stopped or never answers: what is wrong, or which Kivo.
  std::optional<QString> problem;
};

// The rest of the start's half, once its application object exists, with
// the profile folder `profileFolder` and the profile's socket at
// `socketPath` (none: no hand-over, the lock only): see above. With
// `handOver` false (the first try settled that no Kivo takes the line) it
// takes the lock only. A start that goes on by itself keeps its own socket
// in `listening`, unpublished, for the day it takes the profile over.
Arrival arrive(const HandOverSocket::Request& request, const QString& profileFolder, const QByteArray& socketPath,
               bool handOver = true, const HandOverSocket::Wait& wait = holderWait());

// The running Kivo's half: the plan of a command line it was handed, read as
// a start reads its own; none for a line a start would not hand over (a
// usage error, --snapshot, a suite, --help or --version).
std::optional<StartPlan> planOfHandedOver(const QList<QByteArray>& arguments);
// Whether a Kivo whose windows show on `own` takes `request`: only a start
// for the same display.
bool isForDisplay(const HandOverSocket::Request& request, const DisplayPlatform::Display& own);

}  // namespace StartHandOver
