#!/usr/bin/env python3
"""home_check.py -- COMMAND [ARGUMENT...] [-- COMMAND [ARGUMENT...]]...

Runs each command, one after the other, in an empty home folder, temporary
folder and runtime folder of this check's own (HOME, TMPDIR, XDG_RUNTIME_DIR;
the XDG configuration, data, cache and state folders left to their defaults
below that home; the commands start in that temporary folder), and fails when a command fails or when anything is left in
any of the three folders afterwards, naming every command that failed (with
its status) and every path left, with the command that left it. Each
command's output is passed on as it comes, so that a check ended from outside
(CTest past its timeout) still shows all the command said. What a
command leaves is removed before the next one runs, so that each starts in
empty folders. A command that fails does not stop the ones after it. The
folders are removed at the end either way.

A command that shuffles its tests (--gtest_shuffle) without a seed of its own
gets a new one, --gtest_random_seed=N, written into the command as it is
shown, so that an order that fails can be run again. Each command is named,
with its seed, before it starts, so a run ended from outside still says
which command it was in.

Ended from outside, even by SIGKILL (as CTest ends a run past its timeout),
the check still ends the command it was running, with the processes that
command started in its process group, and removes its folders: a guard
process of its own does that once the check is gone.
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile


def commands(arguments):
    if not arguments or arguments[0] != "--":
        return None
    found = []
    for argument in arguments:
        if argument == "--":
            found.append([])
        else:
            found[-1].append(argument)
    return found if all(found) else None


def left_in(folder):
    left = []
    for root, folders, files in os.walk(folder):
        for name in sorted(folders + files):
            left.append(os.path.join(root, name))
    return sorted(left)


def with_seed(run):
    """The command with a seed for its shuffled order, when it shuffles and names none."""
    if "--gtest_shuffle" not in run or any(argument.startswith("--gtest_random_seed") for argument in run):
        return run
    # Google Test takes seeds from 1 to 99999; 0 would pick one from the clock.
    return run + [f"--gtest_random_seed={random.randint(1, 99999)}"]


def empty(folder):
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path, ignore_errors=True)
        else:
            os.remove(path)


class Guard:
    """A process that outlives the check: once the check is gone, however it
    ended, it kills the process group of the command told last and removes
    the check's folder. It is no child of the check's, nor in its session, so
    that what ends the check and everything below it (CTest past a timeout),
    or the check's process group, leaves the guard."""

    def __init__(self, root):
        reading, self.writing = os.pipe()
        # Open at the guard's end until it has done its work.
        self.done, working = os.pipe()
        middle = os.fork()
        if middle == 0:
            try:
                os.close(self.writing)
                os.close(self.done)
                os.setsid()
                if os.fork() == 0:
                    Guard.watch(reading, root)
            finally:
                os._exit(0)
        os.close(reading)
        os.close(working)
        os.waitpid(middle, 0)

    @staticmethod
    def watch(reading, root):
        # It holds none of the check's output: whoever reads that is not kept
        # waiting for the guard.
        quiet = os.open(os.devnull, os.O_RDWR)
        for descriptor in (0, 1, 2):
            os.dup2(quiet, descriptor)
        group = 0
        told = b""
        while chunk := os.read(reading, 64):
            told += chunk
            *lines, told = told.split(b"\n")
            for line in lines:
                group = int(line)
        if group:
            try:
                os.killpg(group, signal.SIGKILL)
            except OSError:
                pass
        shutil.rmtree(root, ignore_errors=True)

    def running(self, group):
        """Tells the guard the process group of the command that runs now (0: none)."""
        os.write(self.writing, b"%d\n" % group)

    def end(self):
        os.close(self.writing)
        while os.read(self.done, 64):
            pass
        os.close(self.done)


def main():
    runs = commands(sys.argv[1:])
    if runs is None:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    # Each line as it is written: a run ended from outside shows all it said.
    sys.stdout.reconfigure(line_buffering=True)
    root = tempfile.mkdtemp(prefix="kivo-home-check-")
    guard = Guard(root)
    try:
        folders = {name: os.path.join(root, name) for name in ("home", "tmp", "runtime")}
        for folder in folders.values():
            os.mkdir(folder, 0o700)
        environment = dict(os.environ)
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "KIVO_TEST_HOME"):
            environment.pop(name, None)
        environment.update(HOME=folders["home"], TMPDIR=folders["tmp"], XDG_RUNTIME_DIR=folders["runtime"])
        failed = []
        left = []
        for run in runs:
            run = with_seed(run)
            shown = " ".join(run)
            # A program named by a relative path is found from where the check started.
            if "/" in run[0]:
                run[0] = os.path.abspath(run[0])
            print(f"home check: running {shown}")
            try:
                # In a process group of its own, which the guard ends if the
                # check is ended while the command runs.
                command = subprocess.Popen(run, env=environment, cwd=folders["tmp"], stdout=subprocess.PIPE,
                                           stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, process_group=0)
            except OSError as error:
                print(f"home check: cannot run {shown}: {error.strerror}")
                failed.append(shown)
                continue
            guard.running(command.pid)
            with command:
                sys.stdout.flush()
                while chunk := os.read(command.stdout.fileno(), 65536):
                    sys.stdout.buffer.write(chunk)
                    sys.stdout.buffer.flush()
            guard.running(0)
            if command.returncode != 0:
                print(f"home check: {shown} ended with status {command.returncode}")
                failed.append(shown)
            else:
                print(f"home check: ran {shown}")
            for folder in folders.values():
                for path in left_in(folder):
                    name = os.fsencode(os.path.relpath(path, root)).decode("utf-8", "backslashreplace")
                    print(f"home check: left behind: {name} (by {shown})")
                    left.append(name)
                empty(folder)
        for shown in failed:
            print(f"home check: failed: {shown}")
        if left:
            print(f"home check: {len(left)} paths left behind")
        if failed or left:
            return 1
        print(f"home check: {len(runs)} commands left the home, temporary and runtime folders empty")
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)
        guard.end()


if __name__ == "__main__":
    sys.exit(main())
