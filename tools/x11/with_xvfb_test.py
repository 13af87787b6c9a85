#!/usr/bin/env python3
"""Kills tools/x11/with-xvfb while its command runs and checks its end.

Then once more with tools/x11/with-openbox between them, which must end
openbox and remove its configuration folder as well.

For each of SIGTERM, SIGINT and SIGHUP, the command itself sends the signal
to with-xvfb, once it runs on the server, and then waits to be ended. A sound
with-xvfb ends the command and its Xvfb, leaves no temporary folder, and ends
by the signal; its server listens only on its abstract socket, never on a
socket file in /tmp/.X11-unix (the kernel's table of listening sockets tells,
whether that folder exists or not, and whatever other servers run). Exits 0
when it does for every signal, 1 otherwise.

usage: with_xvfb_test.py [WITH-XVFB]
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# The command: notes its own id and those of its parent's children named
# sys.argv[3] (the Xvfb beside it, or openbox), in a note that appears whole,
# and beside it the addresses its server listens on: the listening sockets of
# the kernel's table (flag __SO_ACCEPTCON) named after its display, on the
# abstract socket ("@/tmp/...") or on a file; signals its parent with
# sys.argv[2] unless that is 0; and waits to be ended. The display is this
# server's alone (its lock file says so), so any socket of that name is its.
COMMAND = r"""
import os, signal, sys
noted, number, sibling = sys.argv[1], int(sys.argv[2]), sys.argv[3]
name = "/tmp/.X11-unix/X" + os.environ["DISPLAY"].lstrip(":")
listening = []
with open("/proc/net/unix", encoding="utf-8", errors="replace") as table:
    next(table)
    for line in table:
        fields = line.split()
        if len(fields) >= 8 and int(fields[3], 16) & 0x10000 and fields[7] in (name, "@" + name):
            listening.append(fields[7])
with open(noted + ".listening", "w", encoding="utf-8") as note:
    note.write("\n".join(listening))
parent = os.getppid()
found = []
for entry in filter(str.isdigit, os.listdir("/proc")):
    try:
        with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as stat:
            name, rest = stat.read().rsplit(")", 1)
    except OSError:
        continue
    if int(rest.split()[1]) == parent and name.endswith("(" + sibling):
        found.append(entry)
with open(noted + ".partial", "w", encoding="utf-8") as note:
    note.write(" ".join([str(os.getpid())] + found))
os.rename(noted + ".partial", noted)
if number:
    os.kill(parent, number)
while True:
    signal.pause()
"""


def default_signals():
    """The signals are handled by default in with-xvfb, as when a terminal or
    a service manager starts it, whatever this script's parent ignores."""
    for number in (signal.SIGINT, signal.SIGHUP, signal.SIGTERM):
        signal.signal(number, signal.SIG_DFL)


def running(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def judge(returncode, number, noted, sibling, folders):
    """The problems left by a run killed by signal `number`: its end, the
    command and its `sibling` (noted in `noted`) still running, what is left
    in its temporary folder, and a server that listened on a socket file or
    not on its abstract socket."""
    problems = []
    if returncode != -number:
        problems.append(f"ended with {returncode}, not by the signal")
    try:
        with open(noted, encoding="utf-8") as file:
            pids = [int(word) for word in file.read().split()]
    except OSError:
        return problems + ["the command never ran"]
    command, siblings = pids[0], pids[1:]
    with open(noted + ".listening", encoding="utf-8") as file:
        listening = file.read().split()
    if not any(address.startswith("@") for address in listening):
        problems.append("the server did not listen on its abstract socket")
    files = [address for address in listening if not address.startswith("@")]
    if files:
        problems.append(f"the server listened on the socket file {files[0]}")
    if len(siblings) != 1:
        problems.append(f"found {len(siblings)} of {sibling} beside the command")
    for what, pid in [("the command", command)] + [(sibling, pid) for pid in siblings]:
        if running(pid):
            problems.append(f"{what} still runs")
            os.kill(pid, signal.SIGKILL)
    left = os.listdir(folders)
    if left:
        problems.append(f"left {', '.join(left)} in its temporary folder")
    return problems


def check(with_xvfb, number):
    """The problems of one run killed by signal `number`."""
    with tempfile.TemporaryDirectory(prefix="kivo-with-xvfb-test-") as scratch:
        folders = os.path.join(scratch, "tmp")
        os.mkdir(folders)
        noted = os.path.join(scratch, "noted")
        environment = dict(os.environ, TMPDIR=folders)
        run = subprocess.run(["dash", with_xvfb, sys.executable, "-c", COMMAND, noted, str(int(number)), "Xvfb"],
                             env=environment, stdin=subprocess.DEVNULL, check=False, preexec_fn=default_signals)
        return judge(run.returncode, number, noted, "Xvfb", folders)


def check_openbox(with_xvfb, number):
    """The problems of a run under with-openbox whose with-xvfb is killed by
    signal `number`: openbox and its configuration folder must go too."""
    with_openbox = os.path.join(os.path.dirname(with_xvfb), "with-openbox")
    with tempfile.TemporaryDirectory(prefix="kivo-with-openbox-test-") as scratch:
        folders = os.path.join(scratch, "tmp")
        os.mkdir(folders)
        noted = os.path.join(scratch, "noted")
        environment = dict(os.environ, TMPDIR=folders)
        run = subprocess.Popen(["dash", with_xvfb, "dash", with_openbox, sys.executable, "-c", COMMAND, noted, "0",
                                "openbox"],
                               env=environment, stdin=subprocess.DEVNULL, preexec_fn=default_signals)
        # The note appears once the command runs, however long the server
        # and openbox take to start; a run that never gets there is a hang,
        # which CTest's timeout ends.
        while not os.path.exists(noted) and run.poll() is None:
            time.sleep(0.01)
        if not os.path.exists(noted):
            run.kill()
            run.wait()
            return ["the command never ran"]
        run.send_signal(number)
        return judge(run.wait(), number, noted, "openbox", folders)


def main():
    with_xvfb = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "with-xvfb")
    failures = 0
    # Each run is named before it starts, so that a run ended from outside
    # still says which one it was in.
    sys.stdout.reconfigure(line_buffering=True)
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        print(f"killing with-xvfb by {number.name}")
        problems = check(with_xvfb, number)
        if problems:
            failures += 1
            print(f"with-xvfb killed by {number.name}: {'; '.join(problems)}", file=sys.stderr)
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        print(f"killing with-xvfb and with-openbox by {number.name}")
        problems = check_openbox(with_xvfb, number)
        if problems:
            failures += 1
            print(f"with-openbox under with-xvfb killed by {number.name}: {'; '.join(problems)}", file=sys.stderr)
    if failures:
        return 1
    print("with-xvfb and with-openbox: end their command, server and window manager, and leave no folder, "
          "when killed; the server listens only on its abstract socket")
    return 0


if __name__ == "__main__":
    sys.exit(main())
