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
  rosette_checks.py watch REFERENCE.png SECONDS COUNT LISTING SHOTS_DIR [CAPTURE.raw]
      grabs the screen (PIL, from $DISPLAY) every 0.1 s for SECONDS and until COUNT grabs were
      taken; writes LISTING, one line per grab: "BEFORE AFTER LIT", the frames in CAPTURE.raw
      (SDL's disk driver, 44100 Hz stereo float32; 0 without it) just before and just after
      the grab and the lit pixels in the rosette's region; keeps every tenth grab in SHOTS_DIR
  rosette_checks.py music CAPTURE.raw LISTING
      of the grabs taken while the music was heard (the captured output louder than 0.05 in
      each 35 ms step of the 500 ms before the grab; grabs that took longer than 0.1 s are left
      out), more than two thirds have at least 50 lit pixels; exits 2 while fewer than 20 such
      grabs have been taken. A loaded machine may starve the output for a moment: what was not
      heard is not judged.
  rosette_checks.py silence LISTING
      no grab has more than 5 lit pixels
  rosette_checks.py beats CAPTURE.raw LISTING
      a grab is on a kick when the captured output was loud (above 0.3) in each 35 ms step of
      the 500 ms before it, between kicks when it was silent for those 500 ms and during the
      grab; grabs that took longer than 0.1 s are left out. The half second allows for a slow
      frame: what is on screen was drawn from a spectrum sampled a frame or two earlier. Holds
      when the median lit count on the kicks is at least 50 and at least three times (plus 10)
      the median between them; exits 2 while fewer than 10 grabs of either kind have been
      taken.
"""
import os
import sys
import time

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


def frames_captured(capture):
    return os.path.getsize(capture) // 8 if capture else 0


def watch(ref, seconds, count, listing, shots_dir, capture=None):
    from PIL import ImageGrab
    r = picture(ref)
    os.makedirs(shots_dir, exist_ok=True)
    start, taken = time.monotonic(), 0
    with open(listing, "w") as out:
        while time.monotonic() - start < float(seconds) or taken < int(count):
            before = frames_captured(capture)
            grab = ImageGrab.grab()
            after = frames_captured(capture)
            shot = numpy.asarray(grab.convert("RGB"), dtype=numpy.int32)
            out.write(f"{before} {after} {lit_count(r, shot)}\n")
            out.flush()
            if taken % 10 == 0:
                grab.save(f"{shots_dir}/{taken:04d}.png")
            taken += 1
            time.sleep(0.1)
    print(f"{taken} grabs in {time.monotonic() - start:.0f} s")
    return True


def read_listing(listing):
    return [tuple(int(v) for v in line.split()) for line in open(listing)]


def captured_level(capture):
    audio = numpy.fromfile(capture, dtype="<f4")
    return numpy.abs(audio.reshape(-1, 2).mean(axis=1))


def loudest(audio, start, end):
    """The loudest captured frame from start to end, None when the capture does not hold them all."""
    part = audio[max(0, start):min(end, len(audio))]
    return float(part.max()) if start >= 0 and len(part) == end - start else None


def lead_in_steps(audio, before):
    """The loudest frame of each 35 ms step of the half second before frame `before`."""
    return [loudest(audio, end - 1544, end) for end in range(before - 22050 + 1544, before + 1, 1544)]


def music(capture, listing):
    audio = captured_level(capture)
    c = []
    for before, after, lit in read_listing(listing):
        if loudest(audio, before - 22050, after) is None or after - before > 4410:
            continue
        if min(lead_in_steps(audio, before)) > 0.05:
            c.append(lit)
    if len(c) < 20:
        print(f"not enough grabs yet: {len(c)} while the music was heard")
        sys.exit(2)
    enough = sum(n >= 50 for n in c)
    print(f"{enough} of {len(c)} grabs while the music was heard with at least 50 lit pixels; "
          f"median {int(numpy.median(c))}")
    return enough * 3 > len(c) * 2


def silence(listing):
    c = [lit for _, _, lit in read_listing(listing)]
    print(f"{len(c)} grabs in silence, most lit pixels {max(c)}")
    return len(c) >= 20 and max(c) <= 5


def beats(capture, listing):
    audio = captured_level(capture)
    on, off = [], []
    for before, after, lit in read_listing(listing):
        lead_in = loudest(audio, before - 22050, after)
        if lead_in is None or after - before > 4410:
            continue
        if min(lead_in_steps(audio, before)) > 0.3:
            on.append(lit)
        elif lead_in < 0.001:
            off.append(lit)
    if len(on) < 10 or len(off) < 10:
        print(f"not enough grabs yet: {len(on)} on the kicks, {len(off)} between them")
        sys.exit(2)
    m_on, m_off = numpy.median(on), numpy.median(off)
    print(f"median lit pixels on the kicks {int(m_on)} ({len(on)} grabs), "
          f"between them {int(m_off)} ({len(off)} grabs); on the kicks {sorted(on)}")
    return m_on >= 50 and m_on >= 3 * m_off + 10


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    commands = {"reference": reference, "settled": settled, "watch": watch, "music": music,
                "silence": silence, "beats": beats}
    sys.exit(0 if commands[command](*args) else 1)
