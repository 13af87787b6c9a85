#!/usr/bin/env python3
"""Runs tools/home-check/home_check.py on small commands and checks its verdict.

usage: home_check_test.py [HOME-CHECK]
"""

import os
import subprocess
import sys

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


def main():
    home_check = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "home_check.py")
    failures = 0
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
    print(f"home check: {len(CASES)} cases hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
