#!/usr/bin/env python3
"""A folder of one CTest run's own, for the entries that write files.

  run_folder.py make ROOT            make this run's folder in ROOT (the entry
                                     that sets up the fixture), and remove the
                                     folders of runs that have ended
  run_folder.py remove ROOT          remove this run's folder (the fixture's
                                     cleanup); with KIVO_KEEP_RUN_FOLDER set
                                     in the environment, keep it as
                                     ROOT/kept-run.<id>.<start time> instead,
                                     for looking at what the entries wrote
  run_folder.py in ROOT -- COMMAND...
                                     run COMMAND with every "{run}" in its
                                     arguments replaced by this run's folder

CTest starts every entry itself, so the CTest process that runs an entry is
its parent; a run is that process, named by its id and its start time (an id
alone may come again once the process has ended). Its folder is
ROOT/test-run.<id>.<start time>: two runs over one build, side by side, write
into folders of their own, and neither removes nor stops what the other
made. `in` looks for the folder of the nearest process above it that has one,
so that it also works under a command that starts it (tools/x11/with-xvfb).
`in` replaces itself with COMMAND, so CTest ends COMMAND itself past the
entry's timeout.
"""
import os
import shutil
import sys

PREFIX = "test-run."


def identity(pid):
    """The process's parent and its name for a run ("<id>.<start time>"),
    from one reading of its stat fields; None once it has ended."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as stat:
            fields = stat.read().rpartition(")")[2].split()
    except OSError:
        return None
    # After the name: state, parent, ..., the start time is the 20th.
    return int(fields[1]), f"{pid}.{fields[19]}"


def ancestors():
    """The names of the processes above this one, the nearest first."""
    pid = os.getppid()
    while pid > 1:
        found = identity(pid)
        if found is None:
            return
        parent, name = found
        yield name
        pid = parent


def ended(name):
    pid = int(name.split(".", 1)[0])
    found = identity(pid)
    return found is None or found[1] != name


def make(root):
    name = next(ancestors(), None)
    if name is None:
        print("run folder: this process has no parent to name a run after", file=sys.stderr)
        return 1
    os.makedirs(root, exist_ok=True)
    for entry in os.listdir(root):
        if entry.startswith(PREFIX) and ended(entry[len(PREFIX):]):
            shutil.rmtree(os.path.join(root, entry), ignore_errors=True)
    folder = os.path.join(root, PREFIX + name)
    os.mkdir(folder, 0o700)
    print(f"run folder: {folder}")
    return 0


def this_run(root):
    for name in ancestors():
        folder = os.path.join(root, PREFIX + name)
        if os.path.isdir(folder):
            return folder
    return None


def remove(root):
    folder = this_run(root)
    if folder is None:
        print(f"run folder: this run has none in {root}", file=sys.stderr)
        return 1
    if os.environ.get("KIVO_KEEP_RUN_FOLDER"):
        # Under a name that no later run takes for one of an ended run.
        kept = os.path.join(root, "kept-run." + os.path.basename(folder)[len(PREFIX):])
        os.rename(folder, kept)
        print(f"run folder: kept {kept}")
        return 0
    shutil.rmtree(folder)
    print(f"run folder: removed {folder}")
    return 0


def run_in(root, command):
    folder = this_run(root)
    if folder is None:
        print(f"run folder: no CTest run above this process has a folder in {root} "
              "(run the entry through ctest)", file=sys.stderr)
        return 1
    command = [argument.replace("{run}", folder) for argument in command]
    try:
        os.execvp(command[0], command)
    except OSError as error:
        print(f"run folder: cannot run {command[0]}: {error.strerror}", file=sys.stderr)
        return 1


def main():
    arguments = sys.argv[1:]
    if len(arguments) == 2 and arguments[0] == "make":
        return make(os.path.abspath(arguments[1]))
    if len(arguments) == 2 and arguments[0] == "remove":
        return remove(os.path.abspath(arguments[1]))
    if len(arguments) > 3 and arguments[0] == "in" and arguments[2] == "--":
        return run_in(os.path.abspath(arguments[1]), arguments[3:])
    print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
