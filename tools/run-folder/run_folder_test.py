#!/usr/bin/env python3
"""Checks tools/run-folder/run_folder.py with stand-ins for CTest runs.

A stand-in is a Python process that runs the tool's commands as its children,
as CTest runs its entries. Two of them side by side get a folder each; a
command started through `in` below another command still finds its run's
folder; `remove` removes only its own run's; `make` removes the folder of a
run that has ended, never that of one that runs; `in` outside any run fails
and says why. Exits 0 when everything holds, 1 otherwise.

usage: run_folder_test.py [RUN-FOLDER]
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# The stand-in: runs each command of the JSON list in sys.argv[1] as its
# child, one after the other, and prints what each printed and its status,
# as a JSON list.
RUN = r"""
import json, subprocess, sys
said = []
for command in json.loads(sys.argv[1]):
    done = subprocess.run(command, capture_output=True, text=True)
    said.append([done.returncode, done.stdout, done.stderr])
print(json.dumps(said))
"""


def main():
    tool = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "run_folder.py")
    python = sys.executable
    problems = []
    with tempfile.TemporaryDirectory(prefix="kivo-run-folder-test-") as root:
        def command(*arguments):
            return [python, tool, *arguments]

        # A stand-in run: makes its folder, writes into it through `in` (once
        # below a shell, as under a wrapper), lists the folders, removes its
        # own and lists them again. Both runs are the same process for all
        # their steps, so their folders stay theirs throughout.
        writes = command("in", root, "--", "sh", "-c", 'echo "$0" > "$1/mine"', "{run}", "{run}")
        nested = ["sh", "-c", '"$@"; exit $?', "sh", *command("in", root, "--", "cat", "{run}/mine")]
        listing = [python, "-c", f"import json, os; print(json.dumps(sorted(os.listdir({root!r}))))"]
        steps = [command("make", root), writes, nested, listing]
        first = subprocess.Popen([python, "-c", RUN, json.dumps(steps)], stdout=subprocess.PIPE, text=True)
        second = subprocess.Popen([python, "-c", RUN, json.dumps(steps)], stdout=subprocess.PIPE, text=True)
        outputs = [json.loads(first.communicate()[0]), json.loads(second.communicate()[0])]
        folders = []
        for index, said in enumerate(outputs):
            name = f"run {index + 1}"
            statuses = [status for status, _, _ in said]
            if statuses != [0, 0, 0, 0]:
                problems.append(f"{name}: statuses {statuses}: {said}")
                continue
            made = said[0][1].strip().removeprefix("run folder: ")
            folders.append(made)
            if said[2][1].strip() != made:
                problems.append(f"{name}: a command below a shell found {said[2][1].strip()!r}, not {made!r}")
        if len(folders) == 2 and folders[0] == folders[1]:
            problems.append(f"two runs side by side share the folder {folders[0]}")
        # Both stand-ins have ended: their folders are those of ended runs.
        left = sorted(os.listdir(root))
        if len(left) != 2:
            problems.append(f"expected the two runs' folders, found {left}")

        # A third run sweeps the ended runs' folders, keeps its own until it
        # removes it, and a fourth that runs meanwhile keeps its own.
        fourth = subprocess.Popen([python, "-c", "import sys; sys.stdin.read()"], stdin=subprocess.PIPE, text=True)
        try:
            fourth_folder = os.path.join(root, "test-run." + run_name(fourth.pid))
            os.mkdir(fourth_folder)
            said = json.loads(subprocess.run([python, "-c", RUN, json.dumps(
                [command("make", root), listing, command("remove", root), listing])],
                capture_output=True, text=True, check=True).stdout)
            made = os.path.basename(said[0][1].strip().removeprefix("run folder: "))
            if json.loads(said[1][1]) != sorted([made, os.path.basename(fourth_folder)]):
                problems.append(f"make left {said[1][1].strip()}, not its own and the running one's folder")
            if json.loads(said[3][1]) != [os.path.basename(fourth_folder)]:
                problems.append(f"remove left {said[3][1].strip()}, not only the running one's folder")
        finally:
            fourth.communicate("")

        # Outside any run.
        alone = subprocess.run(command("in", root, "--", "true"), capture_output=True, text=True)
        if alone.returncode == 0 or "run the entry through ctest" not in alone.stderr:
            problems.append(f"`in` outside a run: status {alone.returncode}, said {alone.stderr!r}")
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        return 1
    print("run folder: runs side by side have folders of their own, found below wrappers, and removed by "
          "their run or once it has ended")
    return 0


def run_name(pid):
    with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
        return f"{pid}.{stat.read().rpartition(')')[2].split()[19]}"


if __name__ == "__main__":
    sys.exit(main())
