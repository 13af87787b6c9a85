#!/usr/bin/env python3
"""Quits Kivo while a page renders, again and again, and checks each end.

Each run starts `Kivo --quit-test PAGE`: the program opens a large page (200
paragraphs of 60 words of random letters, written here once) and, while its renderer
runs, quits by Ctrl+Q, or, every other run, by closing its last window. A run
ends cleanly when Kivo prints its suite line, exits by itself with status 0,
and leaves no process of its own behind: this script takes over the processes
that Kivo's children would leave (it is their subreaper), so a renderer that
outlived Kivo is found here the moment Kivo has been reaped.

The platform is whatever the environment names (CTest gives the offscreen
one; run it under tools/x11/with-xvfb with QT_QPA_PLATFORM=xcb for a real X
server). Exits 0 when every run ended cleanly, 1 otherwise.

usage: quit_loop.py KIVO [--runs N]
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
    its processes that outlived it, running or ended."""
    found = [pid for pid in map(int, filter(str.isdigit, os.listdir("/proc"))) if parent_of(pid) == os.getpid()]
    for pid in found:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    while True:
        try:
            os.waitpid(-1, 0)
        except ChildProcessError:
            return found


def parent_of(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as stat:
            return int(stat.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


def run_once(kivo, page, closing):
    command = [kivo, "--quit-test", page] + (["--quit-by-closing"] if closing else [])
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=False)
    problems = []
    if result.returncode != 0:
        ending = f"signal {-result.returncode}" if result.returncode < 0 else f"status {result.returncode}"
        problems.append(f"ended with {ending}")
    if SUCCESS_LINE not in result.stdout.splitlines():
        problems.append("no suite line")
    left = leftovers()
    if left:
        problems.append(f"left processes {left} behind")
    if problems:
        how = "closing the window" if closing else "Ctrl+Q"
        return f"{how}: {', '.join(problems)}\n{result.stdout}{result.stderr}"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("kivo")
    parser.add_argument("--runs", type=int, default=100)
    arguments = parser.parse_args()
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("quit-loop: cannot become the subreaper of Kivo's children", file=sys.stderr)
        return 1
    failures = 0
    with tempfile.TemporaryDirectory(prefix="kivo-quit-loop-") as folder:
        page = write_page(folder)
        for run in range(arguments.runs):
            failure = run_once(arguments.kivo, page, closing=run % 2 == 1)
            if failure:
                failures += 1
                print(f"run {run + 1}: {failure}", file=sys.stderr)
    print(f"quit-loop: {arguments.runs - failures} of {arguments.runs} quits while rendering ended cleanly")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
