#!/usr/bin/env python3
"""Runs Kivo to take a snapshot and checks what it reports and writes.

  snapshot_check.py saved KIVO PNG [ARGS...]   expects "Snapshot saved: PNG",
                                               status 0, and a PNG of the
                                               window's size with a picture
  snapshot_check.py laid-out KIVO PNG [ARGS...] expects a saved snapshot of
                                               this folder's page.html, laid out
                                               at the window's width: its card,
                                               as wide as the page less its
                                               margins, reaches the window's
                                               right margin
  snapshot_check.py laid-out-slowly KIVO PNG [ARGS...]
                                               the same with a slow renderer:
                                               Kivo runs from a folder of its
                                               own beside a kivo-document whose
                                               first layout comes only after the
                                               snapshot's delay, and every later
                                               one half a second late
  snapshot_check.py failed KIVO PNG [ARGS...]  expects "Snapshot failed: ...",
                                               status 1, and no file at PNG

Kivo gets --snapshot PNG --exit-after-snapshot after ARGS. The picture check
reads the PNG itself: its size from the header, and whether the decoded rows
hold more than a handful of distinct bytes (a blank window does not). Kivo
runs as long as it takes: the test entry's timeout only ends a hang, and
Kivo's output is passed on as it comes, so a run ended there still shows it.
"""
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import zlib

WINDOW = (1200, 810)
# page.html's body margin, and the colour of its card's border.
PAGE_MARGIN = 24
CARD_BORDER = (0x66, 0x58, 0xD3)


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG file")
    at, width, height, idat = 8, 0, 0, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    return width, height, zlib.decompress(idat)


def pixel_rows(path):
    """The picture's rows of (red, green, blue) pixels: 8-bit RGB or RGBA
    without interlacing, as Kivo writes it."""
    with open(path, "rb") as f:
        data = f.read()
    header = data[16:29]
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", header)
    if depth != 8 or colour not in (2, 6) or interlace:
        raise SystemExit(f"{path}: unexpected PNG format (depth {depth}, colour type {colour})")
    step = 3 if colour == 2 else 4
    _, _, raw = read_png(path)
    stride = width * step
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                nearest = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + nearest) & 0xFF
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        previous = line
    return rows


def card_reaches_the_right_margin(path):
    """Whether the card's border runs to the window's right margin: the page
    was laid out at the window's width, not at a narrower one that leaves a
    strip beside it."""
    rightmost = -1
    for row in pixel_rows(path):
        for x, colour in enumerate(row):
            if colour == CARD_BORDER and x > rightmost:
                rightmost = x
    if rightmost < 0:
        raise SystemExit("the page's card is not in the picture")
    expected = WINDOW[0] - PAGE_MARGIN - 1
    if abs(rightmost - expected) > 4:
        raise SystemExit(f"the card's right border is at x={rightmost}, the window's width puts it at x={expected}: "
                         "the page was not laid out at the window's width")
    print(f"the card reaches x={rightmost}")


# Stands in for kivo-document beside a copy of Kivo: runs the real one and
# holds back all of its output but the first byte, the first time for
# longer than the snapshot's delay, later for half a second.
SLOW_RENDERER = """#!/bin/sh
folder=$(dirname "$0")
if mkdir "$folder/first-layout-begun" 2>/dev/null; then hold=2.5; else hold=0.5; fi
"$folder/real-renderer" "$@" | {{ dd bs=1 count=1 2>/dev/null; sleep "$hold"; cat; }}
"""


def slow_copy(kivo, folder):
    """A copy of Kivo in `folder`, beside a slow renderer that runs the one
    beside `kivo`."""
    copy = os.path.join(folder, os.path.basename(kivo))
    shutil.copy2(kivo, copy)
    real = os.path.join(os.path.dirname(os.path.abspath(kivo)), "kivo-document")
    os.symlink(real, os.path.join(folder, "real-renderer"))
    renderer = os.path.join(folder, "kivo-document")
    with open(renderer, "w", encoding="utf-8") as f:
        f.write(SLOW_RENDERER.format())
    os.chmod(renderer, os.stat(renderer).st_mode | stat.S_IXUSR)
    return copy


def main():
    expect, kivo, png, *args = sys.argv[1:]
    if expect == "laid-out-slowly":
        with tempfile.TemporaryDirectory(prefix="kivo-slow-renderer-") as folder:
            run(expect, slow_copy(kivo, folder), png, args)
    else:
        run(expect, kivo, png, args)


def run(expect, kivo, png, args):
    if os.path.exists(png):
        os.remove(png)
    command = [kivo, *args, "--snapshot", png, "--exit-after-snapshot"]
    # Its output is passed on as it comes, so that a run ended from outside
    # (CTest past its timeout, which only ends a hang) still shows it.
    result = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    lines = []
    for line in result.stdout:
        sys.stdout.write(line)
        sys.stdout.flush()
        lines.append(line.rstrip("\n"))
    result.wait()
    if expect in ("saved", "laid-out", "laid-out-slowly"):
        if result.returncode != 0 or f"Snapshot saved: {png}" not in lines:
            raise SystemExit(f"expected a saved snapshot and status 0, got status {result.returncode}")
        width, height, pixels = read_png(png)
        if (width, height) != WINDOW:
            raise SystemExit(f"picture is {width}x{height}, the window is {WINDOW[0]}x{WINDOW[1]}")
        if len(set(pixels)) < 16:
            raise SystemExit("the picture is blank")
        print(f"picture {width}x{height} with {len(set(pixels))} distinct bytes")
        if expect in ("laid-out", "laid-out-slowly"):
            card_reaches_the_right_margin(png)
    elif expect == "failed":
        if result.returncode != 1 or not any(line.startswith("Snapshot failed: ") for line in lines):
            raise SystemExit(f"expected a failure line and status 1, got status {result.returncode}")
        if os.path.exists(png):
            raise SystemExit("a failed snapshot left a file behind")
    else:
        raise SystemExit(f"unknown expectation {expect}")


if __name__ == "__main__":
    main()
