#!/usr/bin/python3
"""The tones heard in a capture of SDL's disk audio driver (44100 Hz stereo float32), in order.

    heard_tones.py CAPTURE.raw [FIRST_SECOND]

Prints one line: the frequencies in Hz, rounded to tens, of each stretch of at least 0.3 s of one
steady tone, in the order heard, a stretch that repeats the one before merged with it; silence
and the switches between tones are left out.
"""
import sys

import numpy


def main():
    samples = numpy.fromfile(sys.argv[1], dtype=numpy.float32)
    first = float(sys.argv[2]) if len(sys.argv) > 2 else 0.0
    mono = samples[: len(samples) // 2 * 2].reshape(-1, 2).mean(axis=1)[int(first * 44100):]
    window = 4410  # 0.1 s
    heard = []
    for start in range(0, len(mono) - window + 1, window):
        block = mono[start:start + window]
        if numpy.sqrt(numpy.mean(block * block)) < 0.02:
            heard.append(None)
            continue
        spectrum = numpy.abs(numpy.fft.rfft(block * numpy.hanning(window)))
        heard.append(int(round(numpy.argmax(spectrum) * 44100 / window / 10.0)) * 10)
    tones = []
    run_value, run_length = None, 0
    for value in heard + [None]:
        if value == run_value:
            run_length += 1
            continue
        if run_value is not None and run_length >= 3 and (not tones or tones[-1] != run_value):
            tones.append(run_value)
        run_value, run_length = value, 1
    print(" ".join(str(t) for t in tones))


if __name__ == "__main__":
    main()
