#!/usr/bin/python3
"""Composes, renders and encodes the bundled tracks into music/ and writes music/music.cfg.

Run from anywhere: /usr/bin/python3 tools/music/make_music.py [--wav DIR] [--only NAME]
  --wav DIR   also keep the mastered 16-bit WAV files in DIR (for listening and checks)
  --only NAME render just the track whose file name starts with NAME (music.cfg untouched)

Depends on numpy (Debian's python3-numpy) and on the Debian encoders oggenc (vorbis-tools)
and lame. Everything is seeded, so every run gives the same samples; the build never runs
this tool, its outputs are committed.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import songs  # noqa: E402
from mix import loudness, master, render, to_pcm16  # noqa: E402
from synth import SR  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MUSIC = os.path.join(ROOT, 'music')
ARTIST = 'Tamvisk'

# file name, title, composer function; the order is the playlist order
TRACKS = [
    ('petal_drift.ogg', 'Petal Drift', songs.petal_drift),
    ('night_bloom.mp3', 'Night Bloom Over Glass Water', songs.night_bloom),
    ('slow_orbit.ogg', 'Slow Orbit', songs.slow_orbit),
]


def write_wav(path, x):
    with wave.open(path, 'wb') as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes(to_pcm16(x, np.random.default_rng(7)))


def encode(wav, out, title):
    if out.endswith('.ogg'):
        cmd = ['oggenc', '-Q', '-q', '3', '-s', '1', '-t', title, '-a', ARTIST, '-o', out, wav]
    else:
        cmd = ['lame', '--quiet', '-b', '128', '--tt', title, '--ta', ARTIST, wav, out]
    subprocess.run(cmd, check=True)


def make(name, title, compose, wav_dir):
    mix, opts = compose()
    fx = {k: opts.pop(k) for k in list(opts) if k in ('delay_beats', 'verb_seconds', 'duck_music')}
    x = render(mix, np.random.default_rng(99), **fx)
    x, curve = master(x, target=-13.0, ceiling_db=-2.5, **opts)
    out = os.path.join(MUSIC, name)
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(wav_dir or tmp, os.path.splitext(name)[0] + '.wav')
        write_wav(wav, x)
        encode(wav, out, title)
    limited = curve < 10 ** (-0.5 / 20)
    print('%-18s %6.1f s  %5.1f LUFS  peak %5.1f dBFS  limiter max %4.1f dB, >0.5 dB on %2.0f%%'
          '  %4.0f kB  "%s"' % (
        name, x.shape[1] / SR, loudness(x), 20 * np.log10(np.abs(x).max()),
        -20 * np.log10(curve.min()), 100 * limited.mean(),
        os.path.getsize(out) / 1024, title))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--wav', help='keep the mastered WAV files in this folder')
    ap.add_argument('--only', help='render only the track whose file name starts with this')
    args = ap.parse_args()
    os.makedirs(MUSIC, exist_ok=True)
    if args.wav:
        os.makedirs(args.wav, exist_ok=True)
    for name, title, compose in TRACKS:
        if not args.only or name.startswith(args.only):
            make(name, title, compose, args.wav)
    if not args.only:
        with open(os.path.join(MUSIC, 'music.cfg'), 'w', newline='\n') as f:
            f.write('%d\n' % len(TRACKS))
            for name, title, _ in TRACKS:
                f.write('%s@%s@\n' % (name, title))


if __name__ == '__main__':
    main()
