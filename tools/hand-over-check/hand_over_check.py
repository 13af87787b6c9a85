#!/usr/bin/env python3
"""A second start of Kivo on a profile that a running Kivo owns goes to that
Kivo; where that Kivo does not answer, the start goes on by itself.

  hand_over_check.py KIVO [--x11]

Runs in a folder of its own (HOME and XDG_RUNTIME_DIR point into it), removed
at the end. The first Kivo opens a page of a loopback server; once it listens (its socket
is in the runtime folder) and has recorded the page in its history, a start
with another page ends with status 0, and so do two starts at once, and the
first Kivo records their pages too: it opened them. With --x11 (a window
manager runs) the window of the page handed over last has the keyboard.
Then the first Kivo is stopped (SIGSTOP): a start goes on by itself (it
asks the loopback server for its page) and its page never reaches the first
Kivo's history; so does a start with a runtime folder of its own. Every wait is for something to happen, with a watchdog
far beyond what it needs. Prints a line per failed check and ends with
status 1, or one line with status 0.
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


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    kivo = os.path.abspath(sys.argv[1])
    x11 = "--x11" in sys.argv[2:]
    work = tempfile.mkdtemp(prefix="kivo-hand-over-")
    started = []
    server = None
    try:
        home = os.path.join(work, "home")
        runtime = os.path.join(work, "run")
        other_runtime = os.path.join(work, "other-run")
        pages = os.path.join(work, "pages")
        for folder in (home, runtime, other_runtime, pages):
            os.makedirs(folder, mode=0o700)
        server = ThreadingHTTPServer(("127.0.0.1", 0), partial(QuietHandler, directory=pages))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        base = f"http://127.0.0.1:{server.server_address[1]}"
        env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime)
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
            env.pop(name, None)

        def start(*arguments, environment=env):
            log = os.path.join(work, f"start-{len(started)}.log")
            with open(log, "w") as out:
                process = subprocess.Popen([kivo, *arguments], env=environment, stdin=subprocess.DEVNULL,
                                           stdout=out, stderr=subprocess.STDOUT)
            process.log = log
            started.append(process)
            return process

        first_page = page(pages, base, "birinci", "Birinci")
        first = start(first_page)
        if not wait_until(lambda: sockets(runtime) and recorded(home, first_page), "the first Kivo listens"):
            return 1

        # A second start with an address: handed over, status 0.
        second_page = page(pages, base, "ikinci", "İkinci")
        finish(start(second_page), "the second start")
        wait_until(lambda: recorded(home, second_page), "the first Kivo opens the second start's page")
        if x11:
            wait_until(lambda: active_window_name() == "İkinci — Kivo",
                       "the window of the page handed over has the keyboard")

        # Two starts at once: both handed over.
        both = [page(pages, base, "ucuncu", "Üçüncü"), page(pages, base, "dorduncu", "Dördüncü")]
        starts = [start("--route", path) for path in both]
        for process in starts:
            finish(process, "one of two starts at once")
        for path in both:
            wait_until(lambda path=path: recorded(home, path), f"the first Kivo opens {path}")

        # A start with a runtime folder of its own goes on by itself.
        own_page = page(pages, base, "kendi", "Kendi")
        own = start(own_page, environment=dict(env, XDG_RUNTIME_DIR=other_runtime))
        wait_until(lambda: fetched(own_page), "a start in its own runtime folder goes on")
        end(own, "the start in its own runtime folder")

        # The first Kivo stopped: a start goes on by itself.
        first.send_signal(signal.SIGSTOP)
        stopped_page = page(pages, base, "durdu", "Durdu")
        alone = start(stopped_page)
        wait_until(lambda: fetched(stopped_page), "a start beside a stopped Kivo goes on")
        err = end(alone, "the start beside a stopped Kivo")
        if alone.returncode != 0:
            fail(f"the start beside a stopped Kivo ended with status {alone.returncode}: {err.strip()}")
        first.send_signal(signal.SIGCONT)

        err = end(first, "the first Kivo")
        if first.returncode != 0:
            fail(f"the first Kivo ended with status {first.returncode}: {err.strip()}")
        for path in (own_page, stopped_page):
            if recorded(home, path):
                fail(f"{path} reached the first Kivo")
    finally:
        if server:
            server.shutdown()
        for process in started:
            if process.poll() is None:
                process.send_signal(signal.SIGCONT)
                process.kill()
                process.wait()
        shutil.rmtree(work, ignore_errors=True)
    if FAILURES:
        return 1
    print("hand-over checks passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
