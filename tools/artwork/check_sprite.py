#!/usr/bin/python3
"""Checks the particle sprite against its two users: the particles and the rosette's petals.

Reads resources/216-particle_sprite.jpg (or the file given) and checks, printing each figure:
- it is a warm white spot (red >= green >= blue at the centre, red above 240) that is black
  (every channel at most 8) from 0.72 of the radius outwards, well inside the edges;
- the particles stay soft points of light: at their largest (a 0.0125-unit square at 0.1 units,
  62.7 pixels wide, drawn with grey 0.9) the spot adds more than 30 (R + G + B) over a diameter
  of at most 39 pixels, 1.5 times the 26 of the first, Gaussian spot;
- the petals can be seen: they sample the picture through coordinates that repeat it along
  each petal, so the share of the picture that adds a visible light (above 0.25 of full,
  i.e. 64 levels) to a petal is at least 20 % (the Gaussian spot: 6 %).
Exits non-zero when a check fails. Depends on numpy and PIL.
Usage: /usr/bin/python3 tools/artwork/check_sprite.py [sprite.jpg]
"""
import os
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
PARTICLE_PIXELS = 0.0125 / (2 * 0.1 * np.tan(np.radians(61.8 / 2))) * 600   # 62.7
PARTICLE_GREY = 0.9
MAX_DIAMETER = 39.0
MIN_PETAL_SHARE = 0.20


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "resources",
                                                               "216-particle_sprite.jpg")
    sprite = np.asarray(Image.open(path).convert("RGB"), dtype=np.float64)
    assert sprite.shape == (128, 128, 3), sprite.shape
    y, x = np.mgrid[0:128, 0:128] + 0.5
    r = np.hypot(x - 64, y - 64) / 64
    ok = True

    centre = sprite[60:68, 60:68].reshape(-1, 3).mean(axis=0)
    outside = sprite[r >= 0.72].max()
    warm = centre[0] >= centre[1] >= centre[2] and centre[0] > 240
    print("centre %.0f %.0f %.0f, brightest level beyond 0.72 of the radius %.0f" % (*centre, outside))
    ok &= warm and outside <= 8

    # Added light of the largest particle along a line through its centre, one texel a step.
    added = PARTICLE_GREY * sprite.sum(axis=2)
    lit = r[added > 30]
    diameter = lit.max() * PARTICLE_PIXELS if lit.size else 0.0  # r is in half-sides
    print("largest particle lit over %.1f pixels (at most %.0f)" % (diameter, MAX_DIAMETER))
    ok &= diameter <= MAX_DIAMETER

    share = (sprite.max(axis=2) >= 64).mean()
    print("share of the picture that lights a petal %.0f %% (at least %.0f %%)" % (
        100 * share, 100 * MIN_PETAL_SHARE))
    ok &= share >= MIN_PETAL_SHARE

    print("ok" if ok else "FAILED")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
