#!/usr/bin/python3
"""Checks that the painted panel buttons fall inside their click boxes as they appear on screen.

Simulates what the show does with resources/207-panel.jpg and 209-panel_mask.jpg: the upload
rescales each 800 x 600 picture to 1024 x 512 with a box filter (as gluBuild2DMipmaps does for
sides that are not powers of two), the plane is drawn 0.25 % larger than the window and
0.004 units lower, and every window pixel samples the texture bilinearly. The masked panel is
composed over a white frame. Prints each symbol's bounding box on screen and exits non-zero
when a symbol leaves its box or a dark pixel appears next to a box.

Usage: /usr/bin/python3 tools/artwork/check_panel.py [resources-dir] [--png out.png]
       /usr/bin/python3 tools/artwork/check_panel.py --frame rendered.png
The second form checks a frame rendered for real (white frame, masked panel at offset -0.004).
"""
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from panel import HIT_BOXES, PANEL_DROP, PLANE_SCALE, TITLE_SLOT  # noqa: E402

DARK = 70
BRIGHT = 110
RING = 6


def box_weights(n_in, n_out):
    """Area weights of a box resampling from n_in to n_out samples (rows sum to 1)."""
    c = n_in / n_out
    w = np.zeros((n_out, n_in))
    for i in range(n_out):
        lo, hi = i * c, (i + 1) * c
        for p in range(int(np.floor(lo)), min(int(np.ceil(hi)), n_in)):
            w[i, p] = max(0.0, min(hi, p + 1) - max(lo, p))
    return w / c


def to_texture(pic):
    wy = box_weights(pic.shape[0], 512)
    wx = box_weights(pic.shape[1], 1024)
    rows = np.tensordot(wy, pic, axes=(1, 0))                 # 512 x 800 x 3
    return np.transpose(np.tensordot(wx, rows, axes=(1, 1)), (1, 0, 2))


def sample(tex, s, t):
    """GL_LINEAR sampling with GL_REPEAT at texture coordinates s, t (arrays)."""
    th, tw = tex.shape[:2]
    u = s * tw - 0.5
    v = t * th - 0.5
    u0 = np.floor(u).astype(int)
    v0 = np.floor(v).astype(int)
    fu = (u - u0)[..., None]
    fv = (v - v0)[..., None]

    def at(vv, uu):
        return tex[vv % th, uu % tw]
    return ((at(v0, u0) * (1 - fu) + at(v0, u0 + 1) * fu) * (1 - fv)
            + (at(v0 + 1, u0) * (1 - fu) + at(v0 + 1, u0 + 1) * fu) * fv)


def render(panel, mask):
    ys, xs = np.mgrid[0:600, 0:800].astype(np.float64) + 0.5
    u = (xs - 400.0) / PLANE_SCALE + 400.0
    v = (ys - 300.0 - PANEL_DROP) / PLANE_SCALE + 300.0
    s, t = u / 800.0, v / 600.0
    covered = ((u >= 0) & (u < 800) & (v >= 0) & (v < 600))[..., None]   # pixel centres on the plane
    frame = np.ones((600, 800, 3))
    frame = np.where(covered, frame * sample(to_texture(mask), s, t), frame)
    frame = np.clip(np.where(covered, frame + sample(to_texture(panel), s, t), frame), 0, 1)
    return np.uint8(np.clip(frame * 255 + 0.5, 0, 255))


def check(frame):
    dark = np.all(frame < DARK, axis=2)
    bright = np.all(frame > BRIGHT, axis=2)
    inside_any = np.zeros(dark.shape, bool)
    for x0, x1, y0, y1 in HIT_BOXES.values():
        inside_any[y0:y1 + 1, x0:x1 + 1] = True
    ok = True
    for name, (x0, x1, y0, y1) in HIT_BOXES.items():
        ry0, ry1 = max(y0 - RING, 0), min(y1 + RING, 599)
        rx0, rx1 = max(x0 - RING, 0), min(x1 + RING, 799)
        region = np.zeros(dark.shape, bool)
        region[ry0:ry1 + 1, rx0:rx1 + 1] = True
        box = np.zeros(dark.shape, bool)
        box[y0:y1 + 1, x0:x1 + 1] = True
        sym = dark & box
        yy, xx = np.nonzero(sym)
        stray_dark = dark & region & ~inside_any
        not_bright = region & ~inside_any & ~bright
        # Every pixel of the symbol's blurred footprint (not clearly bright) must be in the box.
        footprint = region & ~bright
        fy, fx = np.nonzero(footprint & ~inside_any)
        by, bx = np.nonzero(footprint & box)
        status = "ok"
        if sym.sum() < 12:
            status = "symbol too faint"
        elif stray_dark.any() or not_bright.any():
            status = "dark or dim pixels outside the box at " + str(list(zip(fx[:5], fy[:5])))
        if status != "ok":
            ok = False
        print(f"{name:9s} box x {x0}-{x1} y {y0}-{y1}: symbol x {xx.min()}-{xx.max()} "
              f"y {yy.min()}-{yy.max()}, {sym.sum()} dark pixels; not bright x {bx.min()}-{bx.max()} "
              f"y {by.min()}-{by.max()}; {status}" if sym.any()
              else f"{name:9s}: no dark pixels; {status}")
    x0, x1, y0, y1 = TITLE_SLOT
    slot = frame[y0:y1 + 1, x0:x1 + 1].max()
    print(f"title slot x {x0}-{x1} y {y0}-{y1}: brightest value {slot}")
    return ok


def main():
    args = sys.argv[1:]
    png = None
    if "--frame" in args:
        frame = np.asarray(Image.open(args[args.index("--frame") + 1]).convert("RGB"))
        sys.exit(0 if check(frame) else 1)
    if "--png" in args:
        png = args[args.index("--png") + 1]
        args = [a for a in args if a not in ("--png", png)]
    folder = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "..", "resources")
    load = lambda n: np.asarray(Image.open(os.path.join(folder, n)).convert("RGB"), np.float64) / 255
    frame = render(load("207-panel.jpg"), load("209-panel_mask.jpg"))
    if png:
        Image.fromarray(frame).save(png)
    sys.exit(0 if check(frame) else 1)


if __name__ == "__main__":
    main()
