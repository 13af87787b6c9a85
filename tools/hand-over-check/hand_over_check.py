#!/usr/bin/env python3
"""A second start of Kivo on a profile that a running Kivo owns goes to that
Kivo; where that Kivo does not answer, the start goes on by itself.

  hand_over_check.py KIVO [--x11] [--check main|race|display]

Runs in a folder of its own (HOME and XDG_RUNTIME_DIR point into it), removed
at the end. Every wait is for something to happen, with a watchdog far beyond
what it needs. Prints a line per failed check and ends with status 1, or one
line with status 0.

main (the default): the first Kivo opens a page of a loopback server; once it
listens (its socket is in the runtime folder) and has recorded the page in its
history, a start with another page ends with status 0, and so do two starts at
once, and the first Kivo records their pages too: it opened them. With --x11
(a window manager runs) the window of the page handed over last has the
keyboard. Then the first Kivo is stopped (SIGSTOP): a start goes on by itself
(it asks the loopback server for its page), names the stopped Kivo in one
line, and its page never reaches the first Kivo's history; so does a start
with a runtime folder of its own, and one whose runtime folder is another
user's, closed to it, which says so in one line before it asks for its page
(met only as the superuser, held to the permissions by setpriv: no other
user can make another user's folder). Last, a Kivo started without a
runtime folder holds the profile and listens nowhere: a start beside it goes
on by itself and names it in one line.

race: two starts at the same moment on a profile no Kivo holds: each time one
of them ends with status 0, the other runs on and records both pages in the
profile's history, and quits without a word about a session left unsaved.
Three times on a fresh profile, and three times after a Kivo that listened
was killed (SIGKILL), which leaves its socket behind.

display: a start for another display than the running Kivo's is not handed
over: it runs on by itself, where it was started, and its page never reaches
the running Kivo. Offscreen, the other display is another offscreen screen;
with --x11 it is a second X server (its window shows there, not on the first
one), and Qt's own -platform option.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from functools import partial
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

WATCHDOG = 90.0
FAILURES = []


def fail(text):
    FAILURES.append(text)
    print(f"FAIL: {text}", flush=True)


def wait_until(condition, what):
    end = time.monotonic() + WATCHDOG
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    fail(f"never happened: {what}")
    return False


# The paths the loopback server was asked for.
REQUESTED = set()


class QuietHandler(SimpleHTTPRequestHandler):
    def do_GET(self):
        REQUESTED.add(self.path)
        super().do_GET()

    def log_message(self, *arguments):
        pass


def fetched(address):
    """Whether some Kivo asked the loopback server for `address`."""
    return "/" + address.rsplit("/", 1)[1] in REQUESTED


def page(folder, base, name, title):
    """A page served at base; its address. Only visits of pages from the
    network are kept in the history, which is how the check sees them."""
    with open(os.path.join(folder, f"{name}.html"), "w", encoding="utf-8") as f:
        f.write(f"<!doctype html><title>{title}</title><h1>{title}</h1>\n")
    return f"{base}/{name}.html"


def recorded(home, address):
    """Whether the profile's history file holds a visit of `address`."""
    try:
        with open(os.path.join(home, ".local/share/Kivo/Profile/history.json"), encoding="utf-8") as f:
            visits = json.load(f)
    except (OSError, ValueError):
        return False
    return any(isinstance(visit, dict) and visit.get("address") == address for visit in visits)


def sockets(runtime):
    folder = os.path.join(runtime, "kivo")
    try:
        return [name for name in os.listdir(folder) if "." not in name]
    except OSError:
        return []


def active_window_name():
    # The window manager's active window; without one, the X input focus.
    for command in (["getactivewindow"], ["getwindowfocus", "-f"]):
        result = subprocess.run(["xdotool", *command, "getwindowname"], capture_output=True, text=True)
        if result.returncode == 0 and result.stdout.strip():
            return result.stdout.strip()
    return ""


def end(process, name):
    if process.poll() is None:
        process.send_signal(signal.SIGCONT)
        process.terminate()
    try:
        process.wait(timeout=WATCHDOG)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        fail(f"{name} did not end after SIGTERM")
    with open(process.log, encoding="utf-8", errors="replace") as f:
        return f.read()


def finish(process, what):
    """Waits for a start that should end by itself; its status."""
    try:
        process.wait(timeout=WATCHDOG)
    except subprocess.TimeoutExpired:
        fail(f"{what} did not end by itself")
        return None
    if process.returncode != 0:
        fail(f"{what} ended with status {process.returncode}")
    return process.returncode


def window_on(display, title):
    """Whether the X server `display` shows a window named `title`."""
    result = subprocess.run(["xdotool", "search", "--name", f"^{title} — Kivo$"], capture_output=True, text=True,
                            env=dict(os.environ, DISPLAY=display))
    return result.returncode == 0 and result.stdout.strip() != ""


class Check:
    """What every check shares: its folder, the loopback server, the starts."""

    def __init__(self, kivo, x11, work):
        self.kivo = kivo
        self.x11 = x11
        self.work = work
        self.started = []
        self.servers = []
        self.pages = os.path.join(work, "pages")
        os.makedirs(self.pages, mode=0o700)
        self.server = ThreadingHTTPServer(("127.0.0.1", 0), partial(QuietHandler, directory=self.pages))
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}"

    def page(self, name, title):
        return page(self.pages, self.base, name, title)

    def session(self, name):
        """A home and a runtime folder of their own, and the environment of a start there."""
        home = os.path.join(self.work, name, "home")
        runtime = os.path.join(self.work, name, "run")
        for folder in (home, runtime):
            os.makedirs(folder, mode=0o700)
        env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime)
        for variable in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
            env.pop(variable, None)
        return home, runtime, env

    def start(self, *arguments, environment, wrapper=()):
        log = os.path.join(self.work, f"start-{len(self.started)}.log")
        with open(log, "w") as out:
            process = subprocess.Popen([*wrapper, self.kivo, *arguments], env=environment, stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=subprocess.STDOUT)
        process.log = log
        self.started.append(process)
        return process

    def x_server(self):
        """A second X server of the check's own: its display."""
        with_xvfb = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "x11", "with-xvfb")
        server = subprocess.Popen([with_xvfb, "sh", "-c", 'echo "$DISPLAY"; exec cat >/dev/null'],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.servers.append(server)
        display = server.stdout.readline().strip()
        if not display:
            fail("the second X server did not start")
        return display

    def close(self):
        self.server.shutdown()
        for process in self.started:
            if process.poll() is None:
                process.send_signal(signal.SIGCONT)
                process.kill()
                process.wait()
        for server in self.servers:
            # Its command ends with its input, and the server with it.
            server.stdin.close()
            try:
                server.wait(timeout=WATCHDOG)
            except subprocess.TimeoutExpired:
                server.terminate()
                server.wait()


def held_to_permissions():
    """The command that runs a program held to the files' permissions as
    any user is; None where another user's folder cannot be made here."""
    setpriv = shutil.which("setpriv")
    if os.geteuid() != 0 or not setpriv:
        return None
    return [setpriv, "--bounding-set", "-dac_override,-dac_read_search"]


def check_main(check):
    home, runtime, env = check.session("main")
    _, other_runtime, _ = check.session("other")
    first_page = check.page("birinci", "Birinci")
    first = check.start(first_page, environment=env)
    if not wait_until(lambda: sockets(runtime) and recorded(home, first_page), "the first Kivo listens"):
        return

    # A second start with an address: handed over, status 0.
    second_page = check.page("ikinci", "İkinci")
    finish(check.start(second_page, environment=env), "the second start")
    wait_until(lambda: recorded(home, second_page), "the first Kivo opens the second start's page")
    if check.x11:
        wait_until(lambda: active_window_name() == "İkinci — Kivo",
                   "the window of the page handed over has the keyboard")

    # Two starts at once: both handed over.
    both = [check.page("ucuncu", "Üçüncü"), check.page("dorduncu", "Dördüncü")]
    starts = [check.start("--route", path, environment=env) for path in both]
    for process in starts:
        finish(process, "one of two starts at once")
    for path in both:
        wait_until(lambda path=path: recorded(home, path), f"the first Kivo opens {path}")

    # A start with a runtime folder of its own goes on by itself.
    own_page = check.page("kendi", "Kendi")
    own = check.start(own_page, environment=dict(env, XDG_RUNTIME_DIR=other_runtime))
    wait_until(lambda: fetched(own_page), "a start in its own runtime folder goes on")
    end(own, "the start in its own runtime folder")

    # A start whose runtime folder is another user's, closed to it, goes on
    # by itself and says why at once, not only at its quit.
    theirs_page = check.page("baskasinin", "Başkasının")
    held = held_to_permissions()
    if held is None:
        print("not checked here: a start in another user's runtime folder (only the superuser, held to the "
              "permissions by setpriv, can make one and meet it as that user's)", flush=True)
    else:
        theirs = os.path.join(check.work, "theirs")
        os.mkdir(theirs, 0o700)
        os.chown(theirs, 65534, 65534)
        closed_out = check.start(theirs_page, environment=dict(env, XDG_RUNTIME_DIR=theirs), wrapper=held)
        if wait_until(lambda: fetched(theirs_page), "a start in another user's runtime folder goes on"):
            with open(closed_out.log, encoding="utf-8", errors="replace") as f:
                said = f.read()
            if f"çalışma klasörü (XDG_RUNTIME_DIR) başka bir kullanıcıya ait ({theirs})" not in said:
                fail(f"a start in another user's runtime folder did not say why before it went on: {said.strip()}")
        end(closed_out, "the start in another user's runtime folder")

    # The first Kivo stopped: a start goes on by itself and names it.
    first.send_signal(signal.SIGSTOP)
    stopped_page = check.page("durdu", "Durdu")
    alone = check.start(stopped_page, environment=env)
    wait_until(lambda: fetched(stopped_page), "a start beside a stopped Kivo goes on")
    err = end(alone, "the start beside a stopped Kivo")
    if alone.returncode != 0:
        fail(f"the start beside a stopped Kivo ended with status {alone.returncode}: {err.strip()}")
    if f"(süreç {first.pid}) devredilemedi, o Kivo durdurulmuş" not in err:
        fail(f"the start beside a stopped Kivo did not name it: {err.strip()}")
    first.send_signal(signal.SIGCONT)

    err = end(first, "the first Kivo")
    if first.returncode != 0:
        fail(f"the first Kivo ended with status {first.returncode}: {err.strip()}")
    for path in (own_page, theirs_page, stopped_page):
        if recorded(home, path):
            fail(f"{path} reached the first Kivo")

    # A Kivo without a runtime folder listens nowhere: a start beside it
    # goes on by itself and names it.
    deaf_page = check.page("sagir", "Sağır")
    without_runtime = {name: value for name, value in env.items() if name != "XDG_RUNTIME_DIR"}
    deaf = check.start(deaf_page, environment=without_runtime)
    if not wait_until(lambda: recorded(home, deaf_page), "a Kivo without a runtime folder holds the profile"):
        return
    beside_page = check.page("yaninda", "Yanında")
    beside = check.start(beside_page, environment=env)
    wait_until(lambda: fetched(beside_page), "a start beside a Kivo that listens nowhere goes on")
    err = end(beside, "the start beside a Kivo that listens nowhere")
    if f"(süreç {deaf.pid}) devredilemedi, o Kivo bu oturumun çalışma klasöründe" not in err:
        fail(f"the start beside a Kivo that listens nowhere did not name it: {err.strip()}")
    end(deaf, "the Kivo without a runtime folder")


UNSAVED = "kaydedilmeden kapanıyor"


def kill_a_listening_kivo(check, home, runtime, env, round):
    """Starts a Kivo, and kills it once it listens; False when it never did."""
    address = check.page(f"olen-{round}", f"Ölen {round}")
    killed = check.start(address, environment=env)
    if not wait_until(lambda: sockets(runtime) and recorded(home, address),
                      f"round {round}: the Kivo to be killed listens"):
        return False
    killed.kill()
    killed.wait()
    if not sockets(runtime):
        fail(f"round {round}: the killed Kivo left no socket behind, so the round shows nothing")
    return True


def check_race(check):
    for round in range(6):
        home, runtime, env = check.session(f"race-{round}")
        if round >= 3 and not kill_a_listening_kivo(check, home, runtime, env, round):
            continue
        pages = [check.page(f"yaris-{round}-{side}", f"Yarış {round} {side.upper()}") for side in ("a", "b")]
        starts = [check.start(path, environment=env) for path in pages]
        if not wait_until(lambda: any(process.poll() is not None for process in starts),
                          f"round {round}: one of two starts at once hands its page over"):
            continue
        running = [process for process in starts if process.poll() is None]
        for process in starts:
            if process.poll() is not None and process.returncode != 0:
                fail(f"round {round}: a start ended with status {process.returncode}")
        if len(running) != 1:
            fail(f"round {round}: {len(running)} of two starts run on")
            continue
        for path in pages:
            wait_until(lambda path=path: recorded(home, path), f"round {round}: the Kivo that runs on records {path}")
        err = end(running[0], f"round {round}: the Kivo that runs on")
        if running[0].returncode != 0:
            fail(f"round {round}: the Kivo that ran on ended with status {running[0].returncode}: {err.strip()}")
        for process in starts:
            with open(process.log, encoding="utf-8", errors="replace") as f:
                if UNSAVED in f.read():
                    fail(f"round {round}: a start kept nothing of its session")


def check_display(check):
    home, runtime, env = check.session("display")
    first_page = check.page("ilk", "İlk")
    first = check.start(first_page, environment=env)
    if not wait_until(lambda: sockets(runtime) and recorded(home, first_page), "the first Kivo listens"):
        return
    others = []
    if check.x11:
        others.append(("a start on another X server", dict(env, DISPLAY=check.x_server()), []))
        others.append(("a start with -platform offscreen", env, ["-platform", "offscreen"]))
    else:
        screen = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "offscreen", "screen.json")
        others.append(("a start on another offscreen screen", env,
                       ["-platform", f"offscreen:configfile={os.path.abspath(screen)}"]))
    for number, (what, environment, options) in enumerate(others):
        title = f"Başka {number}"
        address = check.page(f"baska-{number}", title)
        other = check.start(*options, address, environment=environment)
        wait_until(lambda: fetched(address), f"{what} goes on by itself")
        if environment.get("DISPLAY") != env.get("DISPLAY"):
            wait_until(lambda: window_on(environment["DISPLAY"], title), f"{what} shows its window there")
            if window_on(env["DISPLAY"], title):
                fail(f"{what} shows its window on the running Kivo's display")
        if other.poll() is not None:
            fail(f"{what} ended with status {other.returncode}")
        err = end(other, what)
        if "profil başka bir Kivo sürecinde açık" not in err:
            fail(f"{what} did not say that it kept nothing of its session: {err.strip()}")
        if recorded(home, address):
            fail(f"{what} reached the running Kivo")

    # The running Kivo still takes a start for its own display.
    same = check.page("ayni", "Aynı")
    finish(check.start(same, environment=env), "a start for the running Kivo's display")
    wait_until(lambda: recorded(home, same), "the running Kivo opens the page of a start for its display")
    err = end(first, "the first Kivo")
    if first.returncode != 0:
        fail(f"the first Kivo ended with status {first.returncode}: {err.strip()}")


CHECKS = {"main": check_main, "race": check_race, "display": check_display}


def main():
    arguments = sys.argv[1:]
    if not arguments:
        print(__doc__, file=sys.stderr)
        return 2
    kivo = os.path.abspath(arguments[0])
    x11 = "--x11" in arguments[1:]
    name = "main"
    if "--check" in arguments[1:]:
        at = arguments.index("--check", 1)
        name = arguments[at + 1] if at + 1 < len(arguments) else ""
    if name not in CHECKS:
        print(__doc__, file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="kivo-hand-over-")
    check = None
    try:
        check = Check(kivo, x11, work)
        CHECKS[name](check)
    finally:
        if check:
            check.close()
        shutil.rmtree(work, ignore_errors=True)
    if FAILURES:
        return 1
    print("hand-over checks passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
