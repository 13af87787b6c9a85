#!/usr/bin/env python3
"""Checks that quit_loop.py reports a run that never ends and ends what it left.

It runs the loop for two runs, with a timeout of its own, against a stand-in for
Kivo that never ends: it starts a process in its own process group (as Kivo
starts its renderer) and one in a session of its own, all holding its output,
notes their ids and waits. Every run must be reported as hung, the loop must
end with status 1, and none of those processes may be left. Exits 0 when all
of that holds, 1 otherwise.

usage: quit_loop_test.py [QUIT_LOOP]
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

HANGING_KIVO = """#!/bin/sh
noted="$(dirname "$0")/pids"
sleep 1000 &
echo $! >>"$noted"
setsid sleep 1000 &
echo $! >>"$noted"
echo $$ >>"$noted"
exec sleep 1000
"""


def running(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def main():
    quit_loop = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "quit_loop.py")
    problems = []
    with tempfile.TemporaryDirectory(prefix="kivo-quit-loop-test-") as folder:
        kivo = os.path.join(folder, "kivo")
        with open(kivo, "w", encoding="utf-8") as script:
            script.write(HANGING_KIVO)
        os.chmod(kivo, 0o755)
        # The loop's own bound is what ends each run here; the stand-in must
        # have started its processes and noted them before it, a matter of
        # a few forks even on a loaded machine.
        run = subprocess.run([sys.executable, quit_loop, kivo, "--runs", "2", "--timeout", "10"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=False)
        if run.returncode != 1:
            problems.append(f"the loop ended with status {run.returncode}, not 1")
        for number in (1, 2):
            if not any(line.startswith(f"run {number} hung") for line in run.stderr.splitlines()):
                problems.append(f"no report that run {number} hung")
        if "0 of 2 quits while rendering ended cleanly (2 hung)" not in run.stdout:
            problems.append("no summary of two hung runs")
        try:
            with open(os.path.join(folder, "pids"), encoding="utf-8") as noted:
                pids = [int(line) for line in noted]
        except OSError:
            pids = []
        if not pids:
            problems.append("the stand-in never ran")
        for pid in pids:
            if running(pid):
                problems.append(f"process {pid} of a hung run was left running")
                os.kill(pid, 9)
    if problems:
        print("quit-loop check: " + "; ".join(problems), file=sys.stderr)
        print(run.stdout + run.stderr, file=sys.stderr)
        return 1
    print("quit-loop check: hung runs are reported and ended")
    return 0


if __name__ == "__main__":
    sys.exit(main())
