// The choice of Qt's platform plugin, made before the application object
// exists. Qt aborts inside the QApplication constructor when the platform it
// starts cannot reach its display ("Reinstalling the application may fix this
// problem", status 134), so every program of the build that uses Qt's GUI
// asks here first: a display that cannot be opened, or a missing one where a
// program needs one, becomes one line on standard error and status 1.
//
// The rule, with QT_QPA_PLATFORM unset: a program that draws offscreen takes
// its offscreen platform; otherwise the X display (DISPLAY), since Kivo
// places its windows itself (cascading, tear-off near the pointer, its own
// maximise), which Wayland does not let a program do: on a Wayland desktop it
// runs through XWayland, and the package brings in Qt's X platform, not its
// Wayland one. Without DISPLAY a program that can do without a display draws
// offscreen, and one that shows windows cannot start, whether WAYLAND_DISPLAY
// is set or not. A platform the user named is kept, and its display checked
// when it is xcb or wayland. The choice is the program's own: the programs it
// starts later (a file manager, say) get the environment it was started with.
// Main thread, before the application object.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace DisplayPlatform {

// What a program does about a display.
enum class Need {
  Display,             // it shows windows: without a display it cannot start
  DisplayOrOffscreen,  // it uses a display when there is one, else offscreen
  Offscreen,           // it draws offscreen unless QT_QPA_PLATFORM says otherwise
};

// The variables the choice reads; an empty value counts as unset.
struct Environment {
  std::string platform;        // QT_QPA_PLATFORM
  std::string display;         // DISPLAY
  std::string waylandDisplay;  // WAYLAND_DISPLAY
  std::string runtimeDir;      // XDG_RUNTIME_DIR

  static Environment current();
  // The same with Qt's own options among the program's `arguments` (after
  // the program's name) over the variables, as Qt itself reads them (the
  // last one counts): "-platform NAME" (or "--platform") over
  // QT_QPA_PLATFORM, "-display NAME" (or "--display") over DISPLAY.
  static Environment current(const std::vector<std::string>& arguments);
};

// Where the windows of a program that shows them go: the platform Qt starts
// with (as it is named, options included, or "xcb" where decide() chooses
// it) and the display of each X or Wayland platform it names, in one
// spelling per display (":0" and "unix:0.0" are one; an unset
// WAYLAND_DISPLAY is "wayland-0"). Two programs with the same Display show
// their windows on the same screen.
struct Display {
  std::string platform;
  std::string name;
  bool operator==(const Display&) const = default;
};
// The Display of a program that needs one (Need::Display) in
// `environment`, read as decide() reads it, without asking any server.
Display displayOf(const Environment& environment);

// Whether a display server answers: none when it does, else a short reason.
struct Probes {
  std::function<std::optional<std::string>(const std::string& display)> x11;
  std::function<std::optional<std::string>(const std::string& socketPath)> wayland;
};

// How long the X probe waits for the server's answer: a server that takes
// the connection and never answers (a stopped one, say) would otherwise hold
// the start for good.
inline constexpr std::chrono::milliseconds kAnswerBound{5000};

// The probes that ask the system: an X connection (xcb_connect), and a
// connection to the Wayland compositor's socket. An X connection that
// succeeds stays open until the start ends (or closeProbeConnection()), so
// that the probe never leaves a server without clients (which makes it reset
// under the next connection). An X connection without an answer within
// `answerBound` is a failure; the connection is left to end by itself (it
// closes once the server answers or goes away).
Probes systemProbes(std::chrono::milliseconds answerBound = kAnswerBound);
std::optional<std::string> probeX11(const std::string& display,
                                    std::chrono::milliseconds answerBound = kAnswerBound);
std::optional<std::string> probeWayland(const std::string& socketPath);

// Closes the connection that the last X probe that answered kept open.
void closeProbeConnection();

struct Choice {
  // The value for QT_QPA_PLATFORM; empty keeps the variable as it is.
  std::string platform;
  // When not empty the program cannot start: the text of its one line,
  // after "<program>: ".
  std::string failure;
};

// The choice for `environment`; `offscreen` is the program's offscreen
// platform (with its configuration, if any).
Choice decide(const Environment& environment, Need need, const std::string& offscreen, const Probes& probes);

// The start of a program's application object, made right before it on the
// main thread. Until the start ends, Qt's messages are held back, so that a
// failed start prints one line and a good one prints them all afterwards;
// the end is end(), called once the application object exists, or the
// start's scope at the latest, so no program can keep them back for good.
// One start holds at a time.
class Start {
public:
  // decide() for this process: sets QT_QPA_PLATFORM for the application
  // object and holds (giving the object, unless XDG_RUNTIME_DIR names a
  // folder that Qt takes as it is, an empty private runtime folder under the
  // temporary folder, so that Qt makes and leaves none of its own, there or
  // where the variable points), or writes "<program>: <failure>" as one
  // line on standard error and does not (the caller ends with status 1). While it
  // holds, a fatal message of Qt (its platform plugin failing in the
  // application object's constructor) also becomes one line and status 1
  // instead of Qt's abort.
  explicit Start(const char* program, Need need, const std::string& offscreen = "offscreen",
                 const std::vector<std::string>& arguments = {});
  // Ends the start if end() has not.
  ~Start();

  Start(const Start&) = delete;
  Start& operator=(const Start&) = delete;

  // True when the program may make its application object.
  explicit operator bool() const { return m_started; }

  // Closes the probe's connection, gives QT_QPA_PLATFORM back the value the
  // program was started with (or unsets it again), removes the runtime
  // folder the start made (see above) and gives XDG_RUNTIME_DIR back its
  // value, gives Qt's fatal messages back to Qt and passes on the messages
  // held meanwhile; later calls do nothing.
  void end();

private:
  bool m_started = false;
  bool m_holding = false;
  // Whether the start set QT_QPA_PLATFORM, and the value it had before
  // (none when it was unset).
  bool m_platformSet = false;
  std::optional<std::string> m_startedPlatform;
  // The runtime folder the start made for the application object; empty
  // when it made none. The value XDG_RUNTIME_DIR had before (none when it
  // was unset).
  std::string m_runtimeFolder;
  std::optional<std::string> m_startedRuntime;
};

}  // namespace DisplayPlatform
