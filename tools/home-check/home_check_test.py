#!/usr/bin/env python3
"""Runs tools/home-check/home_check.py on small commands and checks its verdict.

usage: home_check_test.py [HOME-CHECK]
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# Commands in Python: one that only looks, one that writes into a folder it
# names, and one that fails.
LOOKS = "import os, sys; sys.exit(0 if not os.listdir(os.environ['HOME']) and os.getcwd() == os.environ['TMPDIR'] else 3)"


def writes(variable, name):
    return f"import os; open(os.path.join(os.environ['{variable}'], '{name}'), 'w').close()"


FAILS = "import sys; print('the failing output'); sys.exit(4)"
# A shuffled run: it must be given a seed, which it prints.
SHUFFLES = ("import sys; seeds = [a for a in sys.argv if a.startswith('--gtest_random_seed=')]; "
            "sys.exit(0 if len(seeds) == 1 and 1 <= int(seeds[0].split('=')[1]) <= 99999 else 5)")

# (name, commands, status, lines that must appear, lines that must not); a
# wanted line ending in "..." is the start of a line. A command is
# `python -c TEXT`, or that and its arguments as a list.
CASES = [
    ("commands that leave nothing", [LOOKS, LOOKS], 0,
     ["home check: 2 commands left the home, temporary and runtime folders empty"], []),
    ("a file left in the home", [writes("HOME", "settings.conf")], 1,
     ["home check: left behind: home/settings.conf (by ...", "home check: 1 paths left behind"], []),
    ("a file left in the temporary and the runtime folder", [writes("TMPDIR", "a"), writes("XDG_RUNTIME_DIR", "b")], 1,
     ["home check: left behind: tmp/a (by ...", "home check: left behind: runtime/b (by ..."], []),
    ("each command starts in empty folders", [writes("HOME", "first"), LOOKS], 1,
     ["home check: left behind: home/first (by ...", "home check: 1 paths left behind"], ["failed"]),
    ("a failure does not stop the commands after it", [FAILS, writes("HOME", "after"), LOOKS], 1,
     ["the failing output", "home check: left behind: home/after (by ...", "home check: 1 paths left behind"],
     ["left the home, temporary and runtime folders empty"]),
    ("a shuffled run is given a seed, and named with it", [[SHUFFLES, "--gtest_shuffle"]], 0,
     ["home check: ran ... --gtest_shuffle --gtest_random_seed=..."], []),
    ("a shuffled run's own seed is kept", [[SHUFFLES, "--gtest_shuffle", "--gtest_random_seed=7"]], 0,
     ["home check: ran ... --gtest_shuffle --gtest_random_seed=7"], []),
]


def has_line(lines, wanted):
    if "..." not in wanted:
        return wanted in lines
    parts = wanted.split("...")
    for line in lines:
        at = 0
        for index, part in enumerate(parts):
            found = line.find(part, at) if index else (0 if line.startswith(part) else -1)
            if found < 0:
                break
            at = found + len(part)
        else:
            if line.endswith(parts[-1]):
                return True
    return False


# A command that writes into the home, prints a line, says its process id in
# the file it is given, starts a child of its own and waits for ever.
SAID = "the command's output so far"
STAYS = ("import os, signal, subprocess, sys; "
         "open(os.path.join(os.environ['HOME'], 'left'), 'w').close(); "
         f"print({SAID!r}, flush=True); "
         "child = subprocess.Popen([sys.executable, '-c', 'import signal; signal.pause()']); "
         "open(sys.argv[1] + '.part', 'w').write(f'{os.getpid()} {child.pid}'); "
         "os.rename(sys.argv[1] + '.part', sys.argv[1]); signal.pause()")


def ended(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
            # A zombie nobody reaped has ended too.
            return stat.read().rpartition(")")[2].split()[0] == "Z"
    except FileNotFoundError:
        return True


def until(condition, what):
    """Waits for the condition, however long a loaded machine takes; it is
    named first, so that a run ended from outside past its timeout says what
    never came."""
    print(f"waiting for {what}", flush=True)
    while not condition():
        time.sleep(0.05)


def parent(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
            return int(stat.read().rpartition(")")[2].split()[1])
    except (FileNotFoundError, ProcessLookupError):
        return 0


def kill_tree(pid):
    """Kills the process and every process below it, as CTest ends a run past
    its timeout: stopped first, so that it starts no more."""
    os.kill(pid, signal.SIGSTOP)
    for child in [int(name) for name in os.listdir("/proc") if name.isdigit()]:
        if parent(child) == pid:
            kill_tree(child)
    os.kill(pid, signal.SIGKILL)


# How the check is ended while a command runs: (name, how).
KILLS = [
    ("the check killed", lambda check: check.kill()),
    ("the check killed with every process below it", lambda check: kill_tree(check.pid)),
]


def killed_check_leaves_nothing(home_check, kill):
    """The command and its child end, the check's folders go, and the output
    names the command it was in and shows what the command said."""
    with tempfile.TemporaryDirectory(prefix="kivo-home-check-test-") as outside:
        temporary = os.path.join(outside, "tmp")
        os.mkdir(temporary)
        told = os.path.join(outside, "pids")
        check = subprocess.Popen(
            [sys.executable, home_check, "--", sys.executable, "-c", STAYS, told, "--gtest_shuffle"],
            env=dict(os.environ, TMPDIR=temporary), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        pids = []
        passed = []
        try:
            until(lambda: os.path.exists(told) or check.poll() is not None, "the command to start")
            if not os.path.exists(told):
                return ["the command did not start"]
            with open(told, encoding="utf-8") as file:
                pids = [int(pid) for pid in file.read().split()]
            # The command said its line before it wrote its pids, but the
            # check may not have passed it on yet: it is killed once it has,
            # while the command still runs. A check that kept the output
            # back until the command ended would never get that far.
            print("waiting for the check to pass on what the command said", flush=True)
            for line in check.stdout:
                passed.append(line)
                if line.rstrip("\n") == SAID:
                    break
        finally:
            kill(check)
            output = "".join(passed) + check.communicate()[0]
        problems = []
        until(lambda: all(ended(pid) for pid in pids), "the command and its child to end")
        until(lambda: not os.listdir(temporary), "the check's folders to go")
        lines = output.splitlines()
        if not has_line(lines, "home check: running ... --gtest_shuffle --gtest_random_seed=..."):
            problems.append(f"the command it was in is not named:\n{output}")
        if SAID not in lines:
            problems.append(f"what the command said is not shown:\n{output}")
        return problems


def main():
    home_check = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "home_check.py")
    failures = 0
    for name, kill in KILLS:
        problems = killed_check_leaves_nothing(home_check, kill)
        if problems:
            failures += 1
            print(f"{name} while a command runs: {'; '.join(problems)}", file=sys.stderr)
    for name, commands, status, wanted, unwanted in CASES:
        arguments = []
        for command in commands:
            text, *rest = [command] if isinstance(command, str) else command
            arguments += ["--", sys.executable, "-c", text, *rest]
        run = subprocess.run([sys.executable, home_check, *arguments], capture_output=True, text=True, check=False)
        lines = run.stdout.splitlines()
        problems = []
        if run.returncode != status:
            problems.append(f"status {run.returncode}, not {status}")
        problems += [f"no line {line!r}" for line in wanted if not has_line(lines, line)]
        problems += [f"a line with {text!r}" for text in unwanted if any(text in line for line in lines)]
        if status and FAILS in commands and not any(line.startswith("home check: failed: ") for line in lines):
            problems.append("the failed command is not named at the end")
        if problems:
            failures += 1
            print(f"{name}: {'; '.join(problems)}\n{run.stdout}{run.stderr}", file=sys.stderr)
    if failures:
        return 1
    print(f"home check: {len(CASES) + len(KILLS)} cases hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
