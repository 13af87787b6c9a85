#!/usr/bin/env python3
"""Starts the real Kivo with the command lines of a table and checks what each
start did.

  start_check.py KIVO WORKDIR

Every run has a home of its own under WORKDIR (HOME and the XDG folders), in
which the stored appearance is dark. Most runs save a picture of the window
(--snapshot FILE --exit-after-snapshot stand first, so that a flag under test
can stand last); what a command line did shows in its picture, compared with
the picture of a command line that asks for the same start in other words,
and with one that asks for another. Pictures of the same window are the same
bytes. The suites show in their result lines and exit statuses. A start that
takes no picture is asked to quit by SIGTERM once it has its signal
handlers, as a log-out would; whether it wrote its profile shows in its home.
Prints a line per failed check and ends with status 1, or one line with
status 0.
"""
import concurrent.futures
import json
import os
import shutil
import signal
import subprocess
import sys
import time

WORK = ""
KIVO = ""

INTEGRATION_PASSED = "Kivo macOS: async navigation and resize checks passed."
TABS_PASSED = "Kivo macOS: tab dragging, overflow and full-screen checks passed."
INTERACTION_PASSED = "Kivo macOS: native shortcuts and custom menu interaction checks passed."

# The pictures: name, then the arguments after "--snapshot FILE
# --exit-after-snapshot".
PICTURES = {
    "engine": ["--route", "kivo://engine"],
    "route last": ["kivo://engine", "--route"],
    "engine joined": ["--route=kivo://engine"],
    "engine as the address": ["kivo://engine"],
    "two routes": ["--route", "kivo://engine", "--route", "kivo://history"],
    "history": ["--route", "kivo://history"],
    "route --devtools": ["--route", "--devtools"],
    "search --devtools with the tools": ["--devtools", "--route=--devtools"],
    "search --devtools": ["--route=--devtools"],
    "tools on the engine page": ["--devtools", "--route", "kivo://engine"],
    "preview sepia": ["kivo://engine", "--preview-appearance", "sepia"],
    "preview last": ["kivo://engine", "--preview-appearance"],
    "preview light": ["kivo://engine", "--preview-appearance", "light"],
    "preview light joined": ["kivo://engine", "--preview-appearance=light"],
    "-reverse after --": ["--", "-reverse"],
    "-reverse as the route": ["--route", "-reverse"],
    "-reverse joined to the route": ["--route=-reverse"],
    "-reverse for Qt": ["-reverse", "--route=-reverse"],
}

# (first, second, whether the pictures are the same). The pages compared
# hold no focused text field, whose caret blinks.
COMPARISONS = [
    ("route last", "engine", True),
    ("engine joined", "engine", True),
    ("engine as the address", "engine", True),
    ("two routes", "engine", True),
    ("history", "engine", False),
    ("route --devtools", "search --devtools with the tools", True),
    ("route --devtools", "search --devtools", False),
    ("route --devtools", "tools on the engine page", False),
    # The stored appearance is dark.
    ("preview sepia", "engine", True),
    ("preview last", "engine", True),
    ("preview light", "engine", False),
    ("preview light joined", "preview light", True),
    ("-reverse after --", "-reverse joined to the route", True),
    ("-reverse as the route", "-reverse joined to the route", True),
    ("-reverse for Qt", "-reverse joined to the route", False),
]


def home_for(name):
    folder = os.path.join(WORK, name.replace(" ", "_").replace("/", "_"))
    shutil.rmtree(folder, ignore_errors=True)
    config = os.path.join(folder, "config", "Kivo")
    os.makedirs(config)
    with open(os.path.join(config, "preferences.json"), "w", encoding="utf-8") as f:
        json.dump({"kivo.appearance": "dark"}, f)
    env = dict(os.environ)
    env.update(HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_DATA_HOME=os.path.join(folder, "data"), XDG_CACHE_HOME=os.path.join(folder, "cache"))
    return folder, env


def say(line):
    """One line at once, as it happens: a check ended from outside (CTest past
    its timeout) still shows which starts it was waiting for."""
    sys.stdout.write(f"start check: {line}\n")
    sys.stdout.flush()


def run(name, arguments):
    folder, env = home_for(name)
    say(f"starting {name}: {' '.join(arguments)}")
    result = subprocess.run([KIVO, *arguments], cwd=folder, env=env, capture_output=True, text=True)
    say(f"{name} ended with status {result.returncode}")
    return folder, result


def picture(name):
    folder, _ = home_for(name)
    png = os.path.join(folder, "window.png")
    _, result = run(name, ["--snapshot", png, "--exit-after-snapshot", *PICTURES[name]])
    if result.returncode != 0 or f"Snapshot saved: {png}" not in result.stdout.splitlines():
        return None, f"{name}: no picture (status {result.returncode}): {result.stdout}{result.stderr}"
    with open(png, "rb") as f:
        return f.read(), None


def catches_sigterm(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("SigCgt:"):
                return int(line.split()[1], 16) & (1 << (signal.SIGTERM - 1)) != 0
    return False


def quit_by_signal(name, arguments):
    """Starts Kivo, asks it to quit with SIGTERM once it handles the signal,
    and returns its home, status and output."""
    folder, env = home_for(name)
    say(f"starting {name}: {' '.join(arguments)}")
    process = subprocess.Popen([KIVO, *arguments], cwd=folder, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    # The handlers come before the window; a Kivo that ended first (a usage
    # error, say) is simply reported.
    while process.poll() is None and not catches_sigterm(process.pid):
        time.sleep(0.005)
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
    out, err = process.communicate()
    say(f"{name} ended with status {process.returncode}")
    return folder, process.returncode, out + err


def profile_written(folder):
    return os.path.exists(os.path.join(folder, "data", "Kivo"))


def suite_checks():
    """The suites and the usage errors: (name, failure or None)."""
    checks = []

    _, result = run("network flag last", ["--integration-test", "--network-test"])
    checks.append(("--integration-test --network-test runs the integration suite",
                   result.returncode == 0 and INTEGRATION_PASSED in result.stdout.splitlines(), result))

    _, result = run("network flag alone", ["--network-test"])
    checks.append(("--network-test alone is a usage error",
                   result.returncode == 2 and result.stderr == "Kivo: --network-test needs a value; see kivo --help\n",
                   result))

    folder, _ = home_for("tab pictures joined")
    _, result = run("tab pictures joined", ["--tab-interaction-test", f"--tab-snapshots={folder}"])
    pictures = sorted(name for name in os.listdir(folder) if name.endswith(".png"))
    checks.append(("--tab-snapshots=DIR saves the tab strip's five pictures",
                   result.returncode == 0 and TABS_PASSED in result.stdout.splitlines() and len(pictures) == 5,
                   result))

    _, result = run("tab pictures last", ["--tab-interaction-test", "--tab-snapshots"])
    checks.append(("--tab-snapshots last runs the tab suite",
                   result.returncode == 0 and TABS_PASSED in result.stdout.splitlines(), result))

    folder, _ = home_for("menu picture joined")
    menu = os.path.join(folder, "menu.png")
    _, result = run("menu picture joined", ["--interaction-test", f"--menu-snapshot={menu}", "--dialog-snapshot"])
    checks.append(("--menu-snapshot=FILE saves the menu, --dialog-snapshot last saves nothing",
                   result.returncode == 0 and INTERACTION_PASSED in result.stdout.splitlines()
                   and os.path.exists(menu) and sorted(os.listdir(folder)) == ["config", "menu.png"], result))
    return [(name, None if ok else f"{name}: status {result.returncode}: {result.stdout}{result.stderr}")
            for name, ok, result in checks]


def signal_checks():
    checks = []
    folder, status, output = quit_by_signal("snapshot last", ["--route", "kivo://engine", "--snapshot"])
    ok = status == 0 and "Snapshot" not in output and not profile_written(folder)
    checks.append(("--snapshot last takes the file-less profile and no picture",
                   None if ok else f"status {status}, profile written: {profile_written(folder)}: {output}"))
    # The same start without --snapshot writes the profile: the check above
    # can see one.
    folder, status, output = quit_by_signal("no snapshot", ["--route", "kivo://engine"])
    ok = status == 0 and profile_written(folder)
    checks.append(("a start without --snapshot writes its profile",
                   None if ok else f"status {status}, profile written: {profile_written(folder)}: {output}"))
    return [(name, None if failure is None else f"{name}: {failure}") for name, failure in checks]


def main():
    global WORK, KIVO
    if len(sys.argv) != 3:
        raise SystemExit("usage: start_check.py KIVO WORKDIR")
    KIVO, WORK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(WORK, exist_ok=True)
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        pictures = dict(zip(PICTURES, pool.map(picture, PICTURES)))
        suites = pool.submit(suite_checks)
        signals = pool.submit(signal_checks)
        failures += [failure for _, failure in pictures.values() if failure]
        for first, second, same in COMPARISONS:
            a, b = pictures[first][0], pictures[second][0]
            if a is None or b is None:
                continue
            if (a == b) != same:
                failures.append(f"{first} / {second}: the pictures are {'not ' if same else ''}the same")
        failures += [failure for _, failure in suites.result() + signals.result() if failure]
    for line in failures:
        print(f"start check: {line}")
    if failures:
        sys.exit(1)
    print(f"start check: {len(PICTURES)} pictures, {len(COMPARISONS)} comparisons and the suites hold")


if __name__ == "__main__":
    main()
