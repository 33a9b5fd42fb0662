#!/usr/bin/python3
"""What a sound server's monitor heard, recorded by parec as 32-bit float stereo at 44100 Hz.
The fixtures are sine tones whose period is a whole number of frames, so a tone starts and ends
at phase 0, and a sine predictor (x[n] = 2 cos(w) x[n-1] - x[n-2]) leaves almost nothing of a
clean tone: what it leaves marks a click.

  sound_checks.py dropouts REC FROM TO            runs of near-silence inside the sound
  sound_checks.py clicks REC FROM TO HZ...        predictor residual above the limit, outside dropouts
  sound_checks.py tracks REC FROM TO SECONDS HZ... the tones in turn: no silence where one gives way
                                                  to the next, and the ones between two changes by
                                                  themselves heard for SECONDS (0: not judged)
  sound_checks.py sounding REC FROM               a tone is heard after byte FROM; prints when
  sound_checks.py falls_silent REC FROM           milliseconds from byte FROM to the first silence
FROM and TO are byte offsets in REC (as its size was when the moment came). Prints what it found;
exit status 1 when the check fails.
"""
import sys
import numpy as np

RATE = 44100
QUIET = 0.01            # below this on both channels a frame is silence
DROPOUT_FRAMES = 22     # 0.5 ms of silence inside a tone: a sine is never that long near zero
CLICK_LIMIT = 0.03      # a 5 ms fade leaves about 0.003; a cut in a half-scale tone up to 1


def load(path, start_byte, end_byte=None):
    data = np.fromfile(path, dtype="<f4")
    frames = data[: len(data) // 2 * 2].reshape(-1, 2)
    a = int(start_byte) // 8
    b = len(frames) if end_byte is None else min(len(frames), int(end_byte) // 8)
    return frames[a:b]


def silent_runs(frames):
    """(start, end) frame spans of near-silence at least DROPOUT_FRAMES long, strictly inside
    the sounding part."""
    quiet = np.abs(frames).max(axis=1) < QUIET
    if quiet.all():
        return []
    first = int(np.argmax(~quiet))
    last = len(quiet) - int(np.argmax(~quiet[::-1]))
    edges = np.diff(np.concatenate([[0], quiet[first:last].astype(np.int8), [0]]))
    starts = np.where(edges == 1)[0] + first
    ends = np.where(edges == -1)[0] + first
    return [(int(s), int(e)) for s, e in zip(starts, ends) if e - s >= DROPOUT_FRAMES]


def residual(frames, tones):
    x = frames.mean(axis=1).astype(np.float64)
    best = np.full(len(x), np.inf)
    for hz in tones:
        c = np.cos(2 * np.pi * hz / RATE)
        r = np.zeros(len(x))
        r[2:] = np.abs(x[2:] - 2 * c * x[1:-1] + x[:-2])
        best = np.minimum(best, r)
    best[:2] = 0
    return best


def labels(frames, tones, block=64):
    """Per block of frames: the index of the tone that predicts it best, or -1 for silence."""
    x = frames.mean(axis=1).astype(np.float64)
    n = len(x) // block * block
    quiet = (np.abs(frames[:n]).max(axis=1) < QUIET).reshape(-1, block).mean(axis=1) > 0.5
    scores = []
    for hz in tones:
        c = np.cos(2 * np.pi * hz / RATE)
        r = np.zeros(n)
        r[2:] = np.abs(x[2:n] - 2 * c * x[1:n - 1] + x[:n - 2])
        scores.append(r.reshape(-1, block).mean(axis=1))
    best = np.argmin(np.array(scores), axis=0)
    return np.where(quiet, -1, best), block


def at(frame):
    return f"{frame / RATE:.3f} s"


def main():
    what, path = sys.argv[1], sys.argv[2]
    if what == "sounding":
        frames = load(path, sys.argv[3])
        loud = np.abs(frames).max(axis=1) > 0.1
        if loud.sum() < RATE // 10:
            print(f"{len(frames) / RATE:.2f} s recorded, {loud.sum() / RATE:.2f} s of it sounding")
            return 1
        print(f"{np.argmax(loud) / RATE:.2f}")  # seconds into the recording of the first sound
        return 0
    if what == "falls_silent":
        # The recording's size lags what the server has played by parec's own latency, so a
        # byte offset taken at a moment stands a little before it: the figure errs long.
        frames = load(path, sys.argv[3])
        quiet = np.abs(frames).max(axis=1) < QUIET
        runs = np.convolve(quiet, np.ones(DROPOUT_FRAMES, dtype=int), "valid") == DROPOUT_FRAMES
        if not runs.any():
            print(f"no silence in {len(frames) / RATE:.2f} s")
            return 1
        print(f"{1000 * np.argmax(runs) / RATE:.0f}")
        return 0
    frames = load(path, sys.argv[3], sys.argv[4])
    if what == "dropouts":
        runs = silent_runs(frames)
        print(f"{len(frames) / RATE:.1f} s: {len(runs)} dropouts"
              + "".join(f"; {1000 * (e - s) / RATE:.1f} ms at {at(s)}" for s, e in runs[:10]))
        return 1 if runs else 0
    tones = [float(t) for t in sys.argv[6 if what == "tracks" else 5:]]
    if what == "clicks":
        r = residual(frames, tones)
        # A sink starting for a new stream may show it on its monitor from a few milliseconds
        # in, mid-waveform: the first half second of sound is not judged.
        loud = np.abs(frames).max(axis=1) >= QUIET
        if loud.any():
            r[: int(np.argmax(loud)) + RATE // 2] = 0
        # A dropout's edges (a silence under 0.4 s; a pause here lasts a second) count as the
        # dropout, not as clicks (10 ms either side: a server that resamples smears them). After a longer silence the sound may come back mid-waveform
        # on the monitor alone: a sink that takes in a new stream plays it from its first frame
        # but has already shown its monitor the frames before, so the onset is not judged; the
        # way into a silence is.
        for s, e in silent_runs(frames):
            r[max(0, s - RATE // 100 if e - s < 4 * RATE // 10 else s):e + RATE // 100] = 0
        hits = np.where(r > CLICK_LIMIT)[0]
        groups = []
        for h in hits:
            if groups and h - groups[-1][1] < RATE // 100:
                groups[-1][1] = h
            else:
                groups.append([h, h])
        clean = np.median(r[r > 0]) if (r > 0).any() else 0.0
        print(f"{len(frames) / RATE:.1f} s: {len(groups)} clicks (largest residual {r.max():.3f}, "
              f"limit {CLICK_LIMIT}, typical {clean:.5f})" + "".join(f"; at {at(g[0])}" for g in groups[:10]))
        return 1 if groups else 0
    if what == "tracks":
        seconds = float(sys.argv[5])
        lab, block = labels(frames, tones)
        spans = []  # [tone index, first block, end block]
        for i, v in enumerate(lab):
            if spans and spans[-1][0] == v:
                spans[-1][2] = i + 1
            else:
                spans.append([int(v), i, i + 1])
        # Blocks where two tones meet may be taken for a third: fold spans shorter than 3 blocks
        # into their neighbours.
        spans = [s for s in spans if s[2] - s[1] >= 3 or s[0] == -1]
        merged = []
        for s in spans:
            if merged and merged[-1][0] == s[0]:
                merged[-1][2] = s[2]
            else:
                merged.append(s)
        while merged and merged[0][0] == -1:
            merged.pop(0)
        while merged and merged[-1][0] == -1:
            merged.pop()
        # Silences inside one tone are dropouts (the dropouts check counts them); a silence
        # where one tone gives way to the next is a gap at the change.
        failed = False
        shown = []
        heard = {}  # tone index -> milliseconds of it heard
        breaks = {}  # tone index -> dropouts inside it
        order = []  # tones in the order they were heard
        gap_before = False
        for v, a, b in merged:
            ms = 1000.0 * (b - a) * block / RATE
            shown.append(f"{'silence' if v < 0 else f'{tones[v]:g} Hz'} {ms:.1f} ms")
            if v < 0:
                gap_before = True
                continue
            if order and order[-1] != v and gap_before:
                failed = True
                shown.append("(a gap at the change)")
            if not order or order[-1] != v:
                order.append(v)
                heard[len(order) - 1] = 0.0
                breaks[len(order) - 1] = 0
            elif gap_before:
                breaks[len(order) - 1] += 1
            heard[len(order) - 1] += ms
            gap_before = False
        # Between two changes by themselves a tone lasts exactly its length; one with a dropout
        # inside is not judged (a server that ran dry may drop the frames that came late).
        for k in range(1, len(order) - 1):
            if seconds > 0 and breaks[k] == 0 and abs(heard[k] - 1000 * seconds) > 4.0:
                failed = True
                shown.append(f"({tones[order[k]]:g} Hz heard for {heard[k]:.1f} ms)")
        print("; ".join(shown))
        return 1 if failed or len(order) < 3 else 0
    raise SystemExit(f"unknown check {what}")


if __name__ == "__main__":
    sys.exit(main())
