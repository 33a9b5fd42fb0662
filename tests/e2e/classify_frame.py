#!/usr/bin/python3
"""Says which phase of the show a screenshot shows: black, white (the opening flash), intro or
main, by comparing it with the show's own intro picture and background painting; other for
anything else.
Usage: classify_frame.py screenshot.png resources_dir"""
import sys

import numpy
from PIL import Image


def small(picture):
    return numpy.asarray(picture.convert("RGB").resize((80, 60), Image.BILINEAR), dtype=numpy.float32)


def picture_area(screen):
    """The centred 4:3 part of a screen of another shape, where the show puts its picture between
    black bars."""
    width, height = screen.size
    if width * 3 > height * 4:
        inner = height * 4 // 3
        return screen.crop(((width - inner) // 2, 0, (width + inner) // 2, height))
    if width * 3 < height * 4:
        inner = width * 3 // 4
        return screen.crop((0, (height - inner) // 2, width, (height + inner) // 2))
    return screen


shot = small(picture_area(Image.open(sys.argv[1])))
resources = sys.argv[2]
mean = shot.mean()
if mean < 8:
    print("black")
elif mean > 200 and shot.std() < 40:
    print("white")
else:
    intro = small(Image.open(f"{resources}/201-intro_picture.jpg"))
    background = small(Image.open(f"{resources}/206-background.jpg"))
    # Compare shapes, not levels: the intro fades in from black.
    def distance(a, b):
        a = (a - a.mean()) / (a.std() + 1e-6)
        b = (b - b.mean()) / (b.std() + 1e-6)
        return float(numpy.abs(a - b).mean())
    # Anything else on the screen (a dialog left over on a black screen, say) is neither: both
    # phases come within 0.25 of their own picture, and other pictures lie beyond 1.
    to_intro, to_main = distance(shot, intro), distance(shot, background)
    if min(to_intro, to_main) > 0.5:
        print("other")
    else:
        print("intro" if to_intro < to_main else "main")
