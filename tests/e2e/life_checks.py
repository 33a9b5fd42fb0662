#!/usr/bin/python3
"""Checks for the continuous-life end-to-end test, each printing one line and exiting 0 when it
holds (1 when it fails; 2 where a condition is not met yet and may still come).

  life_checks.py tracks DIR
      writes DIR/music/ with the test's three tracks and their music.cfg
  life_checks.py watch-start OUTDIR RESOURCES SECONDS
      watches the screen ($DISPLAY) from before the setup dialog is answered: the show's black
      window, the intro picture, the intro with both captions, the white flash, then the main
      scene, in this order and never back; keeps one screenshot of each in OUTDIR
  life_checks.py main-scene A.png B.png RESOURCES
      two screenshots a moment apart show the main scene: the background painting, the panel
      artwork, the title's lettering in the title slot, particles that moved between the two,
      and the rosette's region with nothing over the background but added light
  life_checks.py panel-away SHOT.png RESOURCES
      the panel artwork has slid away: the panel's strip shows the background painting
  life_checks.py panel-back SHOT.png REFERENCE.png
      the panel is back at rest: its strip (title slot left out) as in REFERENCE
  life_checks.py roll A.png B.png RESOURCES
      the exit roll: the scene dimmed and the exit picture's lettering risen from A to B
  life_checks.py audio CAPTURE.raw SINCE FRAME BEFORE AFTER
      in the captured output (44100 Hz stereo float32 of SDL's disk driver), looked at from
      SINCE (the frame of the action before, for resume and restart) on, the sound at FRAME
      is BEFORE (T0, T1, T2: that track; silent) and the next thing heard after it is AFTER:
      start:TK (track K from its beginning), end-start:TK (the track playing at FRAME ran to its
      end and track K followed from its beginning), silent, resume (the track heard last before
      FRAME's silence, from where it stopped) or restart (that track from its beginning)
  life_checks.py timeline CAPTURE.raw
      prints what was heard, run by run

Every track is one sine tone sweeping upwards at SWEEP Hz per second through a band of its own,
so the pitch heard tells the track and the position in it; under it a 50 Hz beat every half
second feeds the lowest bins of the spectrum.
"""
import os
import sys
import wave

import numpy
from PIL import Image

RATE = 44100
SWEEP = 5.0
# name, file, title, seconds, lowest frequency (Hz). The first track is long: its first 10.3 %
# is the intro, and on a busy machine the steps up to the first key take minutes. The others
# each outlast the check of the step before (30 s): on a loaded machine that check alone took
# longer than an 8 s track, which was over before the next step looked for it.
TRACKS = [
    ("T0", "t0_long.wav", "Long Opening Tone", 300.0, 300.0),
    ("T1", "t1_middle.wav", "Middle Tone", 30.0, 2100.0),
    ("T2", "t2_last.wav", "Last Tone", 30.0, 2600.0),
]

# ---- Tracks -------------------------------------------------------------------------------


def make_tracks(folder):
    music = os.path.join(folder, "music")
    os.makedirs(music, exist_ok=True)
    for _, file, _, seconds, low in TRACKS:
        t = numpy.arange(int(seconds * RATE)) / RATE
        tone = 0.25 * numpy.sin(2 * numpy.pi * (low * t + SWEEP * t * t / 2))
        beat_phase = numpy.mod(t, 0.5)
        beat = 0.45 * numpy.exp(-beat_phase * 8) * numpy.sin(2 * numpy.pi * 50 * t)
        samples = numpy.round((tone + beat) * 32767).astype("<i2")
        with wave.open(os.path.join(music, file), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(samples.tobytes())
    with open(os.path.join(music, "music.cfg"), "w") as cfg:
        cfg.write(f"{len(TRACKS)}\n")
        for _, file, title, _, _ in TRACKS:
            cfg.write(f"{file}@{title}@\n")
    print(f"{len(TRACKS)} tracks in {music}")
    return True


# ---- Pictures -----------------------------------------------------------------------------


def picture(path):
    return numpy.asarray(Image.open(path).convert("RGB"), dtype=numpy.float32)


def grey(rgb):
    return rgb.mean(axis=2)


class Artwork:
    """The show's own pictures, as the checks compare against them."""

    def __init__(self, resources):
        load = lambda name: picture(f"{resources}/{name}.jpg")
        self.intro = load("201-intro_picture")
        self.background = load("206-background")
        self.panel = load("207-panel")
        self.panel_mask = load("209-panel_mask")
        self.exit_image = load("213-exit_image")
        self.exit_mask = load("214-exit_mask")
        # Each caption's lettering (bright) and the dark rim its mask cuts around it.
        self.captions = []
        for image, mask in (("202-caption_a", "203-caption_a_mask"), ("204-caption_b", "205-caption_b_mask")):
            lettering, cut = grey(load(image)), grey(load(mask))
            core = numpy.nonzero((cut < 60) & (lettering > 120))
            rim = numpy.nonzero((cut < 60) & (lettering < 30))
            self.captions.append((core, rim))


def small(rgb):
    """80 x 60 averages, as classify_frame.py compares pictures."""
    return rgb.reshape(60, 10, 80, 10, 3).mean(axis=(1, 3))


def shape_distance(a, b):
    a = (a - a.mean()) / (a.std() + 1e-6)
    b = (b - b.mean()) / (b.std() + 1e-6)
    return float(numpy.abs(a - b).mean())


def caption_shown(frame_grey, caption):
    """Whether a caption's lettering is in the frame, at its place or drifted to the right:
    the bright letters inside their dark rim (over the bare intro picture the same pixels
    differ by a few levels at most, wherever they are placed)."""
    (core_y, core_x), (rim_y, rim_x) = caption
    room = 800 - max(core_x.max(), rim_x.max())
    best = max(float(frame_grey[core_y, core_x + dx].mean() - frame_grey[rim_y, rim_x + dx].mean())
               for dx in range(0, room))
    return best > 20


def phase_of(frame, art):
    """desktop (the grey desktop, with or without the setup dialog), black, intro, intro+a,
    intro+a+b (the intro picture with its captions), white (the flash) or main."""
    if float((numpy.abs(frame - 127.5) < 3).all(axis=2).mean()) > 0.3:
        return "desktop"
    s = small(frame)
    if s.mean() < 8:
        return "black"
    if s.mean() > 200 and s.std() < 40:
        return "white"
    if shape_distance(s, small(art.intro)) >= shape_distance(s, small(art.background)):
        return "main"
    g = grey(frame)
    a, b = (caption_shown(g, caption) for caption in art.captions)
    return "intro" + ("+a" if a else "") + ("+b" if b else "")


def watch_start(outdir, resources, seconds):
    """Grabs the screen as fast as it can until the main scene has stood for a while."""
    import time
    from PIL import ImageGrab
    art = Artwork(resources)
    order = ["black", "intro", "intro+a", "intro+a+b", "white", "main"]
    seen = []            # phases in the order first seen, from the show's first black frame on
    runs = []            # the phases as they followed each other, repeats collapsed
    main_since = None
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        frame = numpy.asarray(ImageGrab.grab().convert("RGB"), dtype=numpy.float32)
        if frame.shape != (600, 800, 3):
            continue
        phase = phase_of(frame, art)
        if not runs and phase != "black":
            continue     # the desktop and the dialog, before the show's window
        if phase == "black" and "black" in seen and "white" not in seen:
            continue     # the intro's first frames and each caption's first frame are dark
        if not runs or runs[-1] != phase:
            runs.append(phase)
        if phase not in seen:
            seen.append(phase)
            Image.fromarray(frame.astype(numpy.uint8)).save(f"{outdir}/start-{phase}.png")
        main_since = (main_since or time.monotonic()) if phase == "main" else None
        if main_since and time.monotonic() - main_since > 2:
            break
    print("seen in turn: " + " ".join(runs))
    # Caption B's first frame dims all beneath it, caption A too: a frame may show B alone.
    if "intro+b" in seen and "intro+a" in seen[:seen.index("intro+b")]:
        seen.remove("intro+b")
    if seen != order:
        print(f"expected first sightings {' '.join(order)}, got {' '.join(seen)}")
        return False
    # Between phases the show never goes back: intro, flash and main scene follow each other.
    group = {"black": 0, "intro": 1, "intro+a": 1, "intro+b": 1, "intro+a+b": 1, "white": 2, "main": 3}
    groups = [group.get(p, -1) for p in runs]
    if -1 in groups or groups != sorted(groups):
        print("the phases went back or showed something else")
        return False
    return runs[-1] == "main"


# Regions of the 800 x 600 screen, as numpy slices (rows, columns).
PANEL_STRIP = numpy.s_[550:600, 0:470]      # the panel artwork at rest
TITLE_SLOT = numpy.s_[580:593, 192:365]     # where the title scrolls
ROSETTE = numpy.s_[20:216, 220:560]         # around the rosette's hub, above the particles
PARTICLES = numpy.s_[200:546, :]            # where the particle streams run, above the panel
SCENE = numpy.s_[0:546, :]


def without_title_slot(region_mask):
    region_mask[TITLE_SLOT] = False
    return region_mask


def strip_mask():
    mask = numpy.zeros((600, 800), dtype=bool)
    mask[PANEL_STRIP] = True
    return without_title_slot(mask)


def mean_difference(a, b, where):
    return float(numpy.abs(grey(a)[where] - grey(b)[where]).mean())


def panel_drawn(art):
    """The panel artwork over the background as the composer draws it, about 4 pixels low;
    a few drops around that, since the GL's rounding decides the exact row."""
    composite = numpy.clip(art.background * art.panel_mask / 255 + art.panel, 0, 255)
    for drop in range(2, 8):
        lowered = art.background.copy()
        lowered[drop:] = composite[:600 - drop]
        yield lowered


def main_scene(a_path, b_path, resources):
    art = Artwork(resources)
    a, b = picture(a_path), picture(b_path)
    scene = numpy.zeros((600, 800), dtype=bool)
    scene[SCENE] = True
    scene[ROSETTE] = False
    background = mean_difference(a, art.background, scene)
    strip = strip_mask()
    panel = min(mean_difference(a, drawn, strip) for drawn in panel_drawn(art))
    bare = mean_difference(a, art.background, strip)
    slot = a[TITLE_SLOT]
    lettering = int((slot.min(axis=2) > 120).sum())
    moved = numpy.abs(a[PARTICLES] - b[PARTICLES]).sum(axis=2) > 40
    rosette = grey(a[ROSETTE]) - grey(art.background[ROSETTE])
    lit = int(((a[ROSETTE] - art.background[ROSETTE]).sum(axis=2) > 30).sum())
    darkened = float((rosette < -40).mean())
    print(f"background off by {background:.1f}, panel strip off by {panel:.1f} from the artwork "
          f"and {bare:.1f} from the bare background, {lettering} lettering pixels in the title slot, "
          f"{int(moved.sum())} particle pixels moved, rosette region: {lit} pixels lit, "
          f"{darkened:.1%} darkened")
    return (background < 8 and panel < 25 and bare > 40 and lettering >= 15 and moved.sum() >= 10
            and darkened < 0.01)


def panel_away(shot_path, resources):
    art = Artwork(resources)
    strip = strip_mask()
    off = mean_difference(picture(shot_path), art.background, strip)
    print(f"the panel strip is off the bare background by {off:.1f}")
    return off < 8   # about 4 once away: the top of the tab still shows in the last rows


def panel_back(shot_path, reference_path):
    off = mean_difference(picture(shot_path), picture(reference_path), strip_mask())
    print(f"the panel strip is off the panel at rest by {off:.2f}")
    return off < 1.5


def roll(a_path, b_path, resources):
    """The exit roll: the scene at about half its brightness, the exit picture's white
    lettering over it, risen between A and B."""
    art = Artwork(resources)
    a, b = picture(a_path), picture(b_path)
    lettering_a = (a.min(axis=2) > 200).sum(axis=1).astype(numpy.float64)
    lettering_b = (b.min(axis=2) > 200).sum(axis=1).astype(numpy.float64)
    # Where the exit mask leaves the scene, it shows at the backdrop's level: the darkest
    # half of the pixels against the background painting.
    ratio = float(numpy.median(grey(b)[SCENE] / (grey(art.background)[SCENE] + 1)))
    rise, best = 0, -1.0
    if lettering_a.sum() > 0 and lettering_b.sum() > 0:
        for lag in range(0, 200):
            score = float((lettering_a[lag:] * lettering_b[:600 - lag]).sum())
            if score > best:
                rise, best = lag, score
    print(f"{int(lettering_b.sum())} lettering pixels, risen {rise} rows, the scene at {ratio:.2f} "
          "of its brightness")
    return lettering_b.sum() > 200 and rise > 0 and ratio < 0.65


# ---- Sound --------------------------------------------------------------------------------

WINDOW = 4410        # frames analysed at a time (0.1 s)
HOP = 2205           # between windows (0.05 s)
SHORTEST = 0.3       # seconds: a run shorter than this is a passing change, not a state


class Run:
    """A stretch of the capture that sounds alike: silence, one track playing on from one
    position to another, or something that is neither (changes, mixtures)."""

    def __init__(self, kind, first, position):
        self.kind, self.first, self.last = kind, first, first
        self.first_position = self.last_position = position

    def seconds(self):
        return (self.last - self.first) / RATE + HOP / RATE

    def __str__(self):
        where = f"{self.first / RATE:.2f}-{self.last / RATE:.2f} s"
        if self.kind in ("silent", "other"):
            return f"{self.kind} at {where}"
        return f"{self.kind} {self.first_position:.2f}-{self.last_position:.2f} at {where}"


def heard(windows):
    """What each window of sound is: ("silent", None), (track, position) or ("other", None)."""
    size = 16384
    low_bin = int(250 * size / RATE)
    spectra = numpy.abs(numpy.fft.rfft(windows * numpy.hanning(WINDOW), size, axis=1))
    found = []
    for spectrum in spectra:
        k = low_bin + int(numpy.argmax(spectrum[low_bin:size // 2 - 1]))
        if spectrum[k] < 50:
            found.append(("other", None))
            continue
        a, b, c = numpy.log(spectrum[k - 1:k + 2] + 1e-9)
        frequency = (k + 0.5 * (a - c) / (a - 2 * b + c)) * RATE / size
        for name, _, _, seconds, low in TRACKS:
            position = (frequency - low) / SWEEP
            if -0.3 < position < seconds + 0.3:
                found.append((name, max(position, 0.0)))
                break
        else:
            found.append(("other", None))
    return found


def runs_of(capture_path, first_frame):
    """The runs heard from first_frame to the end of the capture."""
    first_frame = max(first_frame, 0)
    samples = numpy.fromfile(capture_path, dtype="<f4", offset=first_frame * 8)
    mono = samples[:len(samples) // 2 * 2].reshape(-1, 2).mean(axis=1).astype(numpy.float64)
    count = max((len(mono) - WINDOW) // HOP + 1, 0)
    windows = numpy.lib.stride_tricks.as_strided(
        mono, shape=(count, WINDOW), strides=(HOP * mono.strides[0], mono.strides[0]), writeable=False)
    energy = numpy.concatenate(([0.0], numpy.cumsum(mono ** 2)))
    starts = numpy.arange(count) * HOP
    loud = (energy[starts + WINDOW] - energy[starts]) / WINDOW > 1e-6
    states = [("silent", None)] * count
    sounding = numpy.nonzero(loud)[0]
    for batch in range(0, len(sounding), 256):   # a few windows at a time: long captures
        chosen = sounding[batch:batch + 256]
        for i, state in zip(chosen, heard(windows[chosen])):
            states[i] = state
    runs = []
    for i, (kind, position) in enumerate(states):
        frame = first_frame + i * HOP + WINDOW // 2
        last = runs[-1] if runs else None
        same = last is not None and last.kind == kind and (
            position is None or abs(position - last.last_position - HOP / RATE) < 0.25)
        if same:
            last.last, last.last_position = frame, position
        else:
            runs.append(Run(kind, frame, position))
    return runs


def track_seconds(name):
    return next(seconds for n, _, _, seconds, _ in TRACKS if n == name)


def next_state(runs, frame, before, after):
    """0: after FRAME (heard as BEFORE), AFTER followed; 1: something else did; 2: not yet."""
    current = next((i for i, r in enumerate(runs) if r.first <= frame - HOP <= r.last + HOP), None)
    if current is None:
        print("nothing heard at the time of the action")
        return 2
    was = runs[current]
    if was.kind != before:
        print(f"expected {before} at the action, heard {was}")
        return 1
    last_track = None
    if after in ("resume", "restart"):
        last_track = next((r for r in reversed(runs[:current])
                           if r.kind.startswith("T") and r.seconds() >= SHORTEST), None)
        if last_track is None:
            print("no track heard before the silence")
            return 1
    for run in runs[current + 1:]:
        if run is runs[-1] and run.seconds() < SHORTEST:
            break     # still sounding: not a state yet
        if run.seconds() < SHORTEST:
            continue  # the moment of the change
        if after.startswith("end-start:") and run.kind == before and run.first_position < 0.3 \
                and run.seconds() < 3:
            continue  # a looping track starts its next pass until the next frame moves on
        if after.startswith("start:"):
            ok = run.kind == after[6:] and run.first_position < 0.4
        elif after.startswith("end-start:"):
            ok = (run.kind == after[10:] and run.first_position < 0.4 and
                  was.last_position > track_seconds(before) - 0.4)
        elif after == "silent":
            ok = run.kind == "silent"
        elif after == "resume":
            ok = run.kind == last_track.kind and abs(run.first_position - last_track.last_position) < 0.35
        else:
            ok = run.kind == last_track.kind and run.first_position < 0.4
        context = f" (before: {last_track})" if last_track else ""
        print(f"{was}, then {run}{context}")
        return 0 if ok else 1
    print(f"still {was}")
    return 2


def audio(capture_path, since, frame, before, after):
    runs = runs_of(capture_path, min(since, frame) - 2 * RATE)
    return next_state(runs, frame, before, after)


def timeline(capture_path):
    for run in runs_of(capture_path, 0):
        if run.seconds() >= SHORTEST or run.kind != "other":
            print(run)
    return True


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "tracks":
        ok = make_tracks(args[0])
    elif command == "watch-start":
        ok = watch_start(args[0], args[1], float(args[2]))
    elif command == "main-scene":
        ok = main_scene(*args[:3])
    elif command == "panel-away":
        ok = panel_away(*args[:2])
    elif command == "panel-back":
        ok = panel_back(*args[:2])
    elif command == "roll":
        ok = roll(*args[:3])
    elif command == "audio":
        sys.exit(audio(args[0], int(args[1]), int(args[2]), args[3], args[4]))
    elif command == "timeline":
        ok = timeline(args[0])
    else:
        sys.exit(f"unknown check {command}")
    sys.exit(0 if ok else 1)
