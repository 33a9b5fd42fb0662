#!/usr/bin/python3
"""Checks for the desktop-control end-to-end test, each printing one line and exiting 0 when it
holds (1 when it fails; 2 where a condition is not met yet and may still come).

  desktop_checks.py tracks DIR
      writes DIR/music/ with the test's three tracks and their music.cfg (the second title holds
      an e acute, stored in Windows-1252 as the playlist keeps titles), and DIR/extra.wav
  desktop_checks.py audio CAPTURE.raw SINCE FRAME BEFORE AFTER
      what life_checks.py's audio check says, for these tracks
  desktop_checks.py level-ratio CAPTURE.raw BEFORE AFTER
      the RMS level of the second of sound from 0.3 s after frame AFTER over that of the second
      before frame BEFORE; 2 while the capture does not reach that far
Tracks sweep through bands of their own as in life_checks.py, so the pitch tells the track and
the place in it; their level is steady over any whole second.
"""
import os
import sys
import wave

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import life_checks as life  # noqa: E402

RATE = life.RATE
# name, file, title, seconds, lowest frequency (Hz). The first track's first 10.3 % is the intro:
# long enough (31 s) that a slow start still leaves time to try commands during it. The track
# after it and the last play long enough (30 s each) for their titles to be asked for, and the
# next command given, on a busy machine, where each playerctl call may take seconds: shorter
# ones were over, and the list round to the first track again, before the question was answered.
TRACKS = [
    ("T0", "t0_opening.wav", "Opening Tone", 300.0, 300.0),
    ("T1", "t1_cafe.wav", "Caf\u00e9 Tone", 30.0, 2100.0),
    ("T2", "t2_last.wav", "Last Tone", 30.0, 2600.0),
    ("T3", "extra.wav", "extra", 30.0, 3200.0),
]
life.TRACKS = TRACKS


def write_track(path, seconds, low):
    t = numpy.arange(int(seconds * RATE)) / RATE
    tone = 0.25 * numpy.sin(2 * numpy.pi * (low * t + life.SWEEP * t * t / 2))
    beat = 0.45 * numpy.exp(-numpy.mod(t, 0.5) * 8) * numpy.sin(2 * numpy.pi * 50 * t)
    samples = numpy.round((tone + beat) * 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(samples.tobytes())


def make_tracks(folder):
    music = os.path.join(folder, "music")
    os.makedirs(music, exist_ok=True)
    listed = TRACKS[:3]
    for _, file, _, seconds, low in listed:
        write_track(os.path.join(music, file), seconds, low)
    _, file, _, seconds, low = TRACKS[3]
    write_track(os.path.join(folder, file), seconds, low)
    with open(os.path.join(music, "music.cfg"), "wb") as cfg:
        cfg.write(f"{len(listed)}\n".encode())
        for _, file, title, _, _ in listed:
            cfg.write(f"{file}@{title}@\n".encode("cp1252"))
    print(f"{len(listed)} tracks in {music}, one more in {folder}")
    return True


def level_ratio(capture_path, before_frame, after_frame):
    start = after_frame + int(0.3 * RATE)
    if os.path.getsize(capture_path) // 8 < start + RATE:
        print("not captured that far yet")
        return 2
    samples = numpy.fromfile(capture_path, dtype="<f4", count=(start + RATE) * 2)
    mono = samples.reshape(-1, 2).mean(axis=1).astype(numpy.float64)
    before = numpy.sqrt(numpy.mean(mono[before_frame - RATE:before_frame] ** 2))
    after = numpy.sqrt(numpy.mean(mono[start:start + RATE] ** 2))
    print(f"level {before:.4f} before, {after:.4f} after: ratio {after / before:.3f}")
    return 0


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "tracks":
        sys.exit(0 if make_tracks(args[0]) else 1)
    elif command == "audio":
        sys.exit(life.audio(args[0], int(args[1]), int(args[2]), args[3], args[4]))
    elif command == "level-ratio":
        sys.exit(level_ratio(args[0], int(args[1]), int(args[2])))
    sys.exit(f"unknown check {command}")
