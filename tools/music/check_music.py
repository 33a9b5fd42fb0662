#!/usr/bin/python3
"""Listens to the bundled tracks the way the show does and prints what it hears.

For every track in music/music.cfg: decodes the file (sox for Ogg Vorbis, lame --decode for
MP3) to 44100 Hz stereo, then prints length, peak, loudness, and the low band the petals
follow: 2048-sample frames averaged over both channels, Hann window, magnitudes on the sound
layer's amplitude-correct scale 4|X_k|/N (a full-scale sine reads 1.0 in its bin), bins 0..11.
Depends on numpy, sox and lame; changes nothing.
Run: /usr/bin/python3 tools/music/check_music.py
"""
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mix import loudness  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def decode(path, tmp):
    wav = os.path.join(tmp, 'decoded.wav')
    if path.endswith('.mp3'):
        subprocess.run(['lame', '--quiet', '--decode', path, wav], check=True)
    else:
        subprocess.run(['sox', path, '-b', '16', wav], check=True)
    with wave.open(wav) as w:
        assert w.getframerate() == 44100 and w.getnchannels() == 2, path
        data = np.frombuffer(w.readframes(w.getnframes()), '<i2').reshape(-1, 2).T
    return data / 32768.0


def low_band(x, hop=1024):
    """Bins 0..11 per frame, scaled as the show's sound layer scales them: 2/N for the one-sided
    spectrum, times 2 for the Hann window's mean gain of 1/2."""
    mono = x.mean(axis=0)
    win = np.hanning(2048)
    starts = np.arange(0, len(mono) - 2048, hop)
    frames = np.stack([mono[s:s + 2048] * win for s in starts])
    return 4 * np.abs(np.fft.rfft(frames, axis=1)[:, :12]) / 2048


def check_scale():
    """A full-scale sine centred on bin 3 must read 1.0 there, as the sound layer reports it."""
    t = np.arange(44100) / 44100
    sine = np.sin(2 * np.pi * 3 * 44100 / 2048 * t)
    bins = low_band(np.stack([sine, sine]))
    assert abs(np.median(bins[:, 3]) - 1.0) < 0.02, bins[:, 3]


def main():
    check_scale()
    cfg = os.path.join(ROOT, 'music', 'music.cfg')
    text = open(cfg, encoding='ascii').read().lstrip()
    digits = len(text) - len(text.lstrip('0123456789'))
    count = int(text[:digits])
    fields = text[digits:].replace('\n', '').split('@')
    total = 0
    for i in range(count):
        name, title = fields[2 * i].strip(), fields[2 * i + 1]
        path = os.path.join(ROOT, 'music', name)
        size = os.path.getsize(path)
        total += size
        with tempfile.TemporaryDirectory() as tmp:
            x = decode(path, tmp)
        bands = low_band(x)
        body = bands[int(len(bands) * 0.1):int(len(bands) * 0.9)]
        strongest = body.max(axis=1)
        print('%s  "%s" (%d chars)' % (name, title, len(title)))
        print('  %.1f s, %.0f kB, %.1f LUFS, peak %.2f dBFS' % (
            x.shape[1] / 44100, size / 1024, loudness(x), 20 * np.log10(np.abs(x).max())))
        print('  bins 0..11 median  ' + ' '.join('%.3f' % v for v in np.median(body, axis=0)))
        print('  bins 0..11 p95     ' + ' '.join('%.3f' % v for v in np.percentile(body, 95, axis=0)))
        print('  strongest low bin per frame: p10 %.3f  median %.3f  p90 %.3f' % tuple(
            np.percentile(strongest, [10, 50, 90])))
    print('total %.0f kB' % (total / 1024))


if __name__ == '__main__':
    main()
