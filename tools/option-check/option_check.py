#!/usr/bin/env python3
"""Checks that Kivo's --help and its manual page name every option it reads.

  option_check.py APP_SOURCES KIVO MANUAL [RUN_SCRIPT]

The options are the "--name" strings the application's sources (APP_SOURCES,
without the unit tests) hand to Qt as literals: the start plan's and the
in-window suites' flags alike. Each must stand in the output of `KIVO --help`
and in MANUAL (the page's source, where a hyphen is written "\\-"). The ones
the start plan's table marks as taking a value must stand in RUN_SCRIPT too,
which hands such an option's value on with it. Prints the ones missing and
ends with status 1, or one line with status 0.
"""
import os
import re
import subprocess
import sys

FLAG = re.compile(r'(?:QStringLiteral|QLatin1String)\("(--[a-z][a-z-]*)"\)')
VALUE_FLAG = re.compile(r'\{QStringLiteral\("(--[a-z][a-z-]*)"\), true\}')


def flags_in(sources, pattern=FLAG):
    found = set()
    for folder, _, names in os.walk(sources):
        for name in names:
            if not name.endswith((".cpp", ".h")) or name.endswith("_test.cpp"):
                continue
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                found.update(pattern.findall(f.read()))
    return found


def named(flag, text):
    return re.search(r"(?<![\w-])" + re.escape(flag) + r"(?![\w-])", text) is not None


def main():
    if len(sys.argv) not in (4, 5):
        raise SystemExit("usage: option_check.py APP_SOURCES KIVO MANUAL [RUN_SCRIPT]")
    sources, kivo, manual = sys.argv[1:4]
    flags = flags_in(sources)
    if not flags:
        raise SystemExit(f"option check: no options found under {sources}")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    usage = subprocess.run([kivo, "--help"], env=env, capture_output=True, text=True, check=True).stdout
    with open(manual, encoding="utf-8") as f:
        page = f.read().replace("\\-", "-")
    missing = [f"{flag} is not in {where}" for flag in sorted(flags)
               for where, text in (("--help", usage), (os.path.basename(manual), page)) if not named(flag, text)]
    if len(sys.argv) == 5:
        value_flags = flags_in(sources, VALUE_FLAG)
        if not value_flags:
            raise SystemExit(f"option check: no options that take a value found under {sources}")
        with open(sys.argv[4], encoding="utf-8") as f:
            script = f.read()
        missing += [f"{flag} takes a value but is not in {os.path.basename(sys.argv[4])}"
                    for flag in sorted(value_flags) if not named(flag, script)]
    for line in missing:
        print(f"option check: {line}")
    if missing:
        sys.exit(1)
    print(f"option check: --help and the manual name all {len(flags)} options")


if __name__ == "__main__":
    main()
