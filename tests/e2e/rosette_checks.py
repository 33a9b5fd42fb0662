#!/usr/bin/python3
"""Checks for the rosette end-to-end test, each printing one line and exiting 0 when it holds.

A pixel of a screenshot is lit when its R + G + B differ from the background picture, as the
show draws it, by more than 30. The rosette's region is the sky right of x 250 from y 8 down to
y 235: the petals spread from their hub near (385, 140), and the particles never rise above
y 246. The top rows are left out: the panel picture, drawn a few pixels low, repeats its
bottom edge there as a faint line.

  rosette_checks.py reference RESOURCES OUT.png
      writes the background as the show draws it: the 800 x 600 painting box-filtered into a
      1024 x 512 texture and sampled bilinearly over a plane 0.25 % larger than the window (the
      simulation that tools/artwork/check_panel.py uses; it matches Mesa within 6 levels here)
  rosette_checks.py settled REFERENCE.png SHOT.png
      the upper-left sky (x 0..199, y 8..199), where nothing moves, shows the plain background:
      the main scene is up and its opening flash is over
  rosette_checks.py music REFERENCE.png SHOT.png...
      more than half the shots have at least 50 lit pixels in the rosette's region
  rosette_checks.py silence REFERENCE.png SHOT.png...
      no shot has more than 5 lit pixels in the rosette's region
  rosette_checks.py beats REFERENCE.png CAPTURE.raw LIST
      LIST holds lines "BEFORE AFTER SHOT.png": the output frames captured (44100 Hz stereo
      float32, SDL's disk driver) just before and just after the shot was taken. A shot is on a
      kick when the output was loud (above 0.3) in the 35 ms up to both moments, less than 1 s
      apart; between kicks when it was silent in the 250 ms up to the first and the 35 ms up to
      the second, less than 1.2 s apart (the kicks are 1.5 s long, as are the gaps). Holds when
      the median lit count on the kicks is at least 50 and at least three times (plus 10) the
      median between them; exits 2 while fewer than 3 shots of either kind have been taken.
"""
import os
import sys

import numpy
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "artwork"))

REGION = numpy.s_[8:236, 250:800]
STILL = numpy.s_[8:200, 0:200]
LIT = 30


def picture(path):
    return numpy.asarray(Image.open(path).convert("RGB"), dtype=numpy.int32)


def lit_count(reference, shot, box=REGION):
    return int((numpy.abs(shot[box] - reference[box]).sum(axis=2) > LIT).sum())


def reference(resources, out):
    from check_panel import sample, to_texture
    from panel import PLANE_SCALE
    painting = numpy.asarray(Image.open(f"{resources}/206-background.jpg").convert("RGB"), dtype=numpy.float64)
    ys, xs = numpy.mgrid[0:600, 0:800].astype(numpy.float64) + 0.5
    u = (xs - 400.0) / PLANE_SCALE + 400.0
    v = (ys - 300.0) / PLANE_SCALE + 300.0
    frame = sample(to_texture(painting / 255.0), u / 800.0, v / 600.0)
    Image.fromarray(numpy.uint8(numpy.clip(frame * 255 + 0.5, 0, 255))).save(out)
    print(f"reference written to {out}")
    return True


def settled(ref, shot):
    changed = lit_count(picture(ref), picture(shot), STILL)
    print(f"{changed} pixels of the still sky differ from the background")
    return changed < 20


def counts(ref, shots):
    r = picture(ref)
    return [lit_count(r, picture(s)) for s in shots]


def music(ref, shots):
    c = counts(ref, shots)
    enough = sum(n >= 50 for n in c)
    print(f"{enough} of {len(c)} shots with at least 50 lit pixels; median {int(numpy.median(c))}; counts {c}")
    return len(c) >= 5 and enough * 2 > len(c)


def silence(ref, shots):
    c = counts(ref, shots)
    print(f"{len(c)} shots in silence, most lit pixels {max(c)}; counts {c}")
    return len(c) >= 5 and max(c) <= 5


def beats(ref, capture, listing):
    audio = numpy.fromfile(capture, dtype="<f4")
    audio = numpy.abs(audio.reshape(-1, 2).mean(axis=1))
    on, off = [], []
    r = picture(ref)
    def loudest(start, end):
        part = audio[max(0, start):min(end, len(audio))]
        return float(part.max()) if len(part) == end - start else None

    for line in open(listing):
        before, after, shot = line.split()
        before, after = int(before), int(after)
        at_start, at_end = loudest(before - 1544, before), loudest(after - 1544, after)
        lead_in = loudest(before - 11025, before)
        if None in (at_start, at_end, lead_in):
            continue
        if min(at_start, at_end) > 0.3 and after - before < 44100:
            on.append(lit_count(r, picture(shot)))
        elif max(lead_in, at_end) < 0.001 and after - before < 52920:
            off.append(lit_count(r, picture(shot)))
    if len(on) < 3 or len(off) < 3:
        print(f"not enough shots yet: {len(on)} on the beats, {len(off)} between them")
        sys.exit(2)
    m_on, m_off = numpy.median(on), numpy.median(off)
    print(f"median lit pixels on the beats {int(m_on)} {on}, between them {int(m_off)} {off}")
    return m_on >= 50 and m_on >= 3 * m_off + 10


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "beats":
        ok = beats(*args)
    elif command in ("music", "silence"):
        ok = {"music": music, "silence": silence}[command](args[0], args[1:])
    else:
        ok = {"reference": reference, "settled": settled}[command](*args)
    sys.exit(0 if ok else 1)
