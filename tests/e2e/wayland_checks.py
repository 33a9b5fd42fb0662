#!/usr/bin/python3
"""Looks at screenshots of a nested Wayland desktop (weston) for the Wayland end-to-end test.
Usage: wayland_checks.py COMMAND ...
  dialog SHOT           status 0 when the setup dialog's face colour covers a dialog-sized area
  picture SHOT DESKTOP  prints the box the show covers (x y width height): what differs from the
                        empty desktop's screenshot DESKTOP, or 'none'
  phase SHOT X Y W H RESOURCES
                        prints black, white, intro or main for the show's 800 x 600 picture at
                        that box of the screenshot (scaled as it is shown)
  differs SHOT OTHER X Y W H
                        prints how much the box differs between two screenshots (mean of the
                        colour differences, 0 to 255): over 15 is another picture
  bars SHOT             status 0 when a 16:9 screenshot shows a 4:3 picture between black bars"""
import sys

import numpy
from PIL import Image


def pixels(path):
    return numpy.asarray(Image.open(path).convert("RGB"), dtype=numpy.int32)


def small(picture):
    return numpy.asarray(picture.convert("RGB").resize((80, 60), Image.BILINEAR), dtype=numpy.float32)


def distance(a, b):
    # Shapes, not levels: the intro fades in from black and the help sheet dims the scene.
    a = (a - a.mean()) / (a.std() + 1e-6)
    b = (b - b.mean()) / (b.std() + 1e-6)
    return float(numpy.abs(a - b).mean())


def dialog(shot):
    face = numpy.all(pixels(shot) == (212, 208, 200), axis=2)
    return 0 if face.sum() > 20000 else 1


def picture(shot, desktop):
    changed = numpy.abs(pixels(shot) - pixels(desktop)).sum(axis=2) > 60
    rows = numpy.nonzero(changed.sum(axis=1) > 100)[0]
    columns = numpy.nonzero(changed.sum(axis=0) > 100)[0]
    if len(rows) == 0 or len(columns) == 0:
        print("none")
    else:
        print(columns[0], rows[0], columns[-1] - columns[0] + 1, rows[-1] - rows[0] + 1)
    return 0


def phase(shot, x, y, w, h, resources):
    box = Image.open(shot).crop((x, y, x + w, y + h))
    seen = small(box)
    if seen.mean() < 8:
        print("black")
    elif seen.mean() > 200 and seen.std() < 40:
        print("white")
    else:
        names = {"intro": "201-intro_picture.jpg", "main": "206-background.jpg"}
        scores = {name: distance(seen, small(Image.open(f"{resources}/{file}"))) for name, file in names.items()}
        print(min(scores, key=scores.get))
    return 0


def differs(shot, other, x, y, w, h):
    box = (x, y, x + w, y + h)
    a, b = (small(Image.open(path).crop(box)) for path in (shot, other))
    print(f"{numpy.abs(a - b).mean():.1f}")
    return 0


def bars(shot):
    a = pixels(shot)
    height, width = a.shape[:2]
    inner = height * 4 // 3
    left = (width - inner) // 2
    # The compositor's own pointer may stand over a bar.
    dark = lambda part: (part.max(axis=2) < 24).mean() > 0.99
    lit = lambda part: part.mean() > 30
    ok = dark(a[:, : left - 2]) and dark(a[:, left + inner + 2 :]) and lit(a[:, left + 2 : left + inner - 2])
    if not ok:
        print(f"no 4:3 picture between black bars in {width} x {height}", file=sys.stderr)
    return 0 if ok else 1


command, args = sys.argv[1], sys.argv[2:]
if command == "dialog":
    sys.exit(dialog(*args))
if command == "picture":
    sys.exit(picture(*args))
if command == "phase":
    sys.exit(phase(args[0], *map(int, args[1:5]), args[5]))
if command == "differs":
    sys.exit(differs(args[0], args[1], *map(int, args[2:6])))
if command == "bars":
    sys.exit(bars(*args))
sys.exit(f"unknown command {command}")
