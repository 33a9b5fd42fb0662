#!/usr/bin/python3
"""Checks for the panel end-to-end test, each printing one line and exiting 0 when it holds.

  panel_checks.py steady A.png B.png X0 Y0 X1 Y1
      the box (X0..X1, Y0..Y1) is the same in both screenshots (the panel has stopped moving);
      the title slot, where the title always scrolls, is left out of the comparison
  panel_checks.py glow BASE.png SHOT.png X Y [TOLERANCE]
      SHOT adds a green glow centred near (X, Y) to BASE: the 9 x 9 pixels there brightened,
      green well above red, and the brightening centred within TOLERANCE pixels (3) of (X, Y);
      a glow cut by the screen's edge has its centre of mass moved inwards
  panel_checks.py help BASE.png SHOT.png RESOURCES
      SHOT is the help sheet over BASE dimmed: the sheet's lettering white, everything else
      at about half the brightness it has in BASE
  panel_checks.py audio CAPTURE.raw FRAME REFERENCE.wav OTHER.wav
      the 2 seconds of captured output (44100 Hz stereo float32) from FRAME on are a passage of
      REFERENCE (normalised correlation above 0.9 at the best offset) and not of OTHER (below
      0.7: the bundled tracks share some material, so a passage can half match another track)
  panel_checks.py audio-through-dropouts CAPTURE.raw FRAME REFERENCE.wav OTHER.wav
      the same for an output that ran dry now and then on a starved machine and went on where it
      stopped (or lost a piece): with the capture's silences of 1.5 ms or more taken out, five
      or more of the half-second pieces of the next 10 s heard are passages of REFERENCE and
      none of OTHER
"""
import sys
import wave

import numpy
from PIL import Image


def picture(path):
    return numpy.asarray(Image.open(path).convert("RGB"), dtype=numpy.float32)


# The title slot (columns 192 to 364, rows 580 to 592), with a pixel to spare on each side.
TITLE_SLOT = numpy.s_[579:594, 191:366]


def steady(a, b, x0, y0, x1, y1):
    compared = numpy.zeros((600, 800), dtype=bool)
    compared[y0:y1 + 1, x0:x1 + 1] = True
    compared[TITLE_SLOT] = False
    change = float(numpy.abs(picture(a)[compared] - picture(b)[compared]).mean())
    print(f"mean change {change:.2f}")
    return change < 1.0


def glow(base_path, shot_path, x, y, tolerance):
    added = picture(shot_path) - picture(base_path)
    core = added[max(y - 4, 0):y + 5, max(x - 4, 0):x + 5]
    red, green = float(core[..., 0].mean()), float(core[..., 1].mean())
    # Where the brightening lies: the centre of mass of the green added around (x, y).
    top, left = max(y - 20, 0), max(x - 20, 0)
    around = numpy.clip(added[top:y + 21, left:x + 21, 1], 0, None)
    around[around < 10] = 0
    total = float(around.sum())
    if total == 0:
        print("nothing added")
        return False
    rows, cols = numpy.indices(around.shape)
    cx = left + float((cols * around).sum()) / total
    cy = top + float((rows * around).sum()) / total
    print(f"added red {red:.1f} green {green:.1f}, centred at ({cx:.1f}, {cy:.1f})")
    return green > 25 and green > red + 10 and abs(cx - x) < tolerance and abs(cy - y) < tolerance


def help_sheet(base_path, shot_path, resources):
    base, shot = picture(base_path), picture(shot_path)
    sheet = picture(f"{resources}/208-help_screen.jpg")
    mask = picture(f"{resources}/210-help_mask.jpg")
    lettering = (mask.mean(axis=2) < 20) & (sheet.mean(axis=2) > 235)
    scene = (mask.mean(axis=2) > 235) & (sheet.mean(axis=2) < 20)
    letters = float(shot[lettering].mean())
    ratio = float(shot[scene].mean() / base[scene].mean())
    print(f"lettering {letters:.0f} of 255, scene at {ratio:.2f} of its brightness")
    return letters > 170 and 0.4 < ratio < 0.6


def mono(samples):
    return samples.reshape(-1, 2).mean(axis=1)


def read_wav(path):
    with wave.open(path) as w:
        assert w.getsampwidth() == 2 and w.getnchannels() == 2 and w.getframerate() == 44100, path
        data = numpy.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
    return mono(data.astype(numpy.float64) / 32768)


def best_match(window, reference):
    """Normalised correlation of window with every passage of reference; the best, and where."""
    n, size = len(window), 1
    while size < len(reference) + n:
        size *= 2
    products = numpy.fft.irfft(numpy.fft.rfft(reference, size) * numpy.conj(numpy.fft.rfft(window, size)), size)
    products = products[:len(reference) - n + 1]
    energy = numpy.concatenate(([0.0], numpy.cumsum(reference ** 2)))
    norms = numpy.sqrt((energy[n:] - energy[:-n]) * float((window ** 2).sum())) + 1e-12
    scores = products / norms
    best = int(numpy.argmax(scores))
    return float(scores[best]), best


def without_silences(samples, shortest=64):
    """samples without their runs of silence (below 0.001) of `shortest` samples or more."""
    quiet = numpy.concatenate(([0], (numpy.abs(samples) < 0.001).astype(int), [0]))
    edges = numpy.flatnonzero(numpy.diff(quiet))
    keep = numpy.ones(len(samples), dtype=bool)
    for start, end in zip(edges[0::2], edges[1::2]):
        if end - start >= shortest:
            keep[start:end] = False
    return samples[keep]


class Passages:
    """Finds where short pieces lie in one track, at a quarter of the rate (enough to tell music
    apart, and four times quicker), with the track's transform made once."""

    def __init__(self, path, longest):
        self.track = read_wav(path)[::4]
        self.size = 1
        while self.size < len(self.track) + longest:
            self.size *= 2
        self.spectrum = numpy.fft.rfft(self.track, self.size)
        self.energy = numpy.concatenate(([0.0], numpy.cumsum(self.track ** 2)))

    def best(self, piece):
        piece = piece[::4]
        n = len(piece)
        products = numpy.fft.irfft(self.spectrum * numpy.conj(numpy.fft.rfft(piece, self.size)), self.size)
        products = products[:len(self.track) - n + 1]
        norms = numpy.sqrt((self.energy[n:] - self.energy[:-n]) * float((piece ** 2).sum())) + 1e-12
        return float((products / norms).max())


def audio_through_dropouts(capture_path, frame, reference_path, other_path):
    captured = mono(numpy.fromfile(capture_path, dtype="<f4").astype(numpy.float64))
    heard = without_silences(captured[frame:])[:10 * 44100]
    pieces = [heard[i:i + 22050] for i in range(0, len(heard) - 22050 + 1, 22050)]
    reference, other = Passages(reference_path, 22050), Passages(other_path, 22050)
    ours = sum(1 for piece in pieces if reference.best(piece) > 0.9)
    theirs = sum(1 for piece in pieces if other.best(piece) > 0.9)
    print(f"{len(heard) / 44100:.1f} s heard: of {len(pieces)} half-second pieces, {ours} are passages "
          f"of {reference_path.split('/')[-1]}, {theirs} of {other_path.split('/')[-1]}")
    return ours >= 5 and theirs == 0


def audio(capture_path, frame, reference_path, other_path):
    captured = mono(numpy.fromfile(capture_path, dtype="<f4").astype(numpy.float64))
    window = captured[frame:frame + 2 * 44100]
    if len(window) < 2 * 44100 or float(numpy.abs(window).max()) < 1e-3:
        print("no sound captured there")
        return False
    score, offset = best_match(window, read_wav(reference_path))
    other, _ = best_match(window, read_wav(other_path))
    print(f"matches {reference_path.split('/')[-1]} at {offset / 44100:.2f} s with {score:.3f}, "
          f"the other track with {other:.3f}")
    return score > 0.9 and other < 0.7


command, args = sys.argv[1], sys.argv[2:]
if command == "steady":
    ok = steady(args[0], args[1], *map(int, args[2:6]))
elif command == "glow":
    ok = glow(args[0], args[1], int(args[2]), int(args[3]), float(args[4]) if len(args) > 4 else 3)
elif command == "help":
    ok = help_sheet(*args[:3])
elif command == "audio":
    ok = audio(args[0], int(args[1]), args[2], args[3])
elif command == "audio-through-dropouts":
    ok = audio_through_dropouts(args[0], int(args[1]), args[2], args[3])
else:
    sys.exit(f"unknown check {command}")
sys.exit(0 if ok else 1)
