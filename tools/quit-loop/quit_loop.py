#!/usr/bin/env python3
"""Quits Kivo while a page renders, again and again, and checks each end.

Each run starts `Kivo --quit-test PAGE`: the program opens the page (--page, by
default a large one: 200 paragraphs of 60 words of random letters, written here
once; Kivo itself lengthens a page that renders too fast) and, while its
renderer runs, quits by Ctrl+Q, or, every other run, by closing its last
window. A run ends cleanly when Kivo prints its suite line, exits by itself
with status 0, and leaves no process of its own behind: this script takes
over the processes that Kivo's children would leave (it is their subreaper),
so a renderer that outlived Kivo is found here the moment Kivo has been
reaped.

A run that has not ended within its timeout (--timeout, 60 seconds by
default) hung: it is reported as "run N hung", and Kivo's process group and
whatever else it left are killed before the next run starts.

The platform is whatever the environment names (CTest gives the offscreen
one; run it under tools/x11/with-xvfb with QT_QPA_PLATFORM=xcb for a real X
server). Exits 0 when every run ended cleanly, 1 otherwise.

usage: quit_loop.py KIVO [--runs N] [--timeout SECONDS] [--page PAGE]
"""

import argparse
import ctypes
import os
import random
import signal
import subprocess
import sys
import tempfile

SUCCESS_LINE = "Kivo macOS: quitting while a page renders checks passed."
PR_SET_CHILD_SUBREAPER = 36
LETTERS = "abcçdefgğhıijklmnoöprsştuüvyz"


def write_page(folder):
    """The page of the report: 200 paragraphs of 60 words of random letters.

    Nearly every word is new, so the render spends its time on thousands of
    text-width requests that Kivo answers, long enough for the suite to find
    the renderer running; and the page stays within every limit of the
    renderer, which would otherwise end the render early (a page of a few
    repeated words reaches the paint command limit within milliseconds)."""
    generator = random.Random(1200)

    def word():
        return "".join(generator.choice(LETTERS) for _ in range(generator.randint(3, 10)))

    paragraphs = (" ".join(word() for _ in range(60)) for _ in range(200))
    path = os.path.join(folder, "big.html")
    with open(path, "w", encoding="utf-8") as page:
        page.write("<!doctype html><title>Büyük sayfa</title>\n")
        page.writelines(f"<p>{paragraph}</p>\n" for paragraph in paragraphs)
    return path


def leftovers():
    """Kills and reaps what Kivo left behind; the ids of those processes.

    Kivo itself has been reaped, so every child of this script now is one of
    its processes that outlived it, running or ended; and one that is killed
    hands its own children to this script, so the search goes on until none
    is left."""
    found = []
    while True:
        children = [pid for pid in map(int, filter(str.isdigit, os.listdir("/proc"))) if parent_of(pid) == os.getpid()]
        if not children:
            return found
        for pid in children:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for pid in children:
            try:
                os.waitpid(pid, 0)
            except ChildProcessError:
                pass
        found += children


def parent_of(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as stat:
            return int(stat.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


def end_group(process):
    """Kills Kivo's process group, reaps Kivo, then kills what it left."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()
    return leftovers()


def run_once(kivo, page, closing, timeout):
    """Whether the run hung, its problems, and what it printed."""
    command = [kivo, "--quit-test", page] + (["--quit-by-closing"] if closing else [])
    # Kivo leads a process group of its own, which its renderers join: a run
    # that hangs is ended with all of it, and so is one that this script's
    # own end cuts short.
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               start_new_session=True)
    try:
        try:
            stdout, stderr = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            left = end_group(process)
            # Everything that held Kivo's pipes is gone: the rest of its
            # output ends.
            stdout, stderr = process.communicate()
            problems = [f"no end within {timeout:g} s; its process group was ended"]
            if left:
                problems.append(f"and the processes {left} it left")
            return True, problems, stdout + stderr
    except BaseException:
        end_group(process)
        raise
    problems = []
    if process.returncode != 0:
        ending = f"signal {-process.returncode}" if process.returncode < 0 else f"status {process.returncode}"
        problems.append(f"ended with {ending}")
    if SUCCESS_LINE not in stdout.splitlines():
        problems.append("no suite line")
    left = leftovers()
    if left:
        problems.append(f"left processes {left} behind")
    return False, problems, stdout + stderr


def positive_seconds(text):
    seconds = float(text)
    if not seconds > 0:
        raise argparse.ArgumentTypeError(f"not a positive number of seconds: {text}")
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("kivo")
    parser.add_argument("--runs", type=int, default=100)
    parser.add_argument("--timeout", type=positive_seconds, default=60.0,
                        help="seconds after which a run counts as hung (default 60)")
    parser.add_argument("--page", help="the local HTML file to quit on (default: a large page written here)")
    arguments = parser.parse_args()
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("quit-loop: cannot become the subreaper of Kivo's children", file=sys.stderr)
        return 1
    # Ended by a signal, the script still ends the run in progress.
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda number, frame: sys.exit(128 + number))
    failures = 0
    hangs = 0
    with tempfile.TemporaryDirectory(prefix="kivo-quit-loop-") as folder:
        page = os.path.abspath(arguments.page) if arguments.page else write_page(folder)
        for run in range(arguments.runs):
            closing = run % 2 == 1
            hung, problems, output = run_once(arguments.kivo, page, closing, arguments.timeout)
            how = "closing the window" if closing else "Ctrl+Q"
            if hung:
                hangs += 1
                print(f"run {run + 1} hung: {how}: {' '.join(problems)}\n{output}", file=sys.stderr)
            elif problems:
                print(f"run {run + 1}: {how}: {', '.join(problems)}\n{output}", file=sys.stderr)
            if hung or problems:
                failures += 1
    hung_note = f" ({hangs} hung)" if hangs else ""
    print(f"quit-loop: {arguments.runs - failures} of {arguments.runs} quits while rendering ended cleanly{hung_note}")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
