"""Harmony and melody writing for the music tool.

Keys and diatonic chords, voicings that move as little as possible from chord to chord,
and a rule-based melody writer: chord tones on strong beats and on long notes, other
scale tones only as short steps that resolve by step, phrases of four bars in the
form A A' B A'' that breathe at their ends and close on the tonic. Times are in beats.
Depends on numpy only for its seeded random Generator; knows nothing about sound.
"""
from collections import namedtuple

import numpy as np

PITCH = {'C': 0, 'C#': 1, 'Db': 1, 'D': 2, 'D#': 3, 'Eb': 3, 'E': 4, 'F': 5, 'F#': 6,
         'Gb': 6, 'G': 7, 'G#': 8, 'Ab': 8, 'A': 9, 'A#': 10, 'Bb': 10, 'B': 11}
MODES = {'major': (0, 2, 4, 5, 7, 9, 11), 'minor': (0, 2, 3, 5, 7, 8, 10)}

Chord = namedtuple('Chord', 'root tones')   # pitch classes; tones in stacking order


class Key:
    def __init__(self, tonic, mode):
        self.tonic = PITCH[tonic]
        self.steps = MODES[mode]

    def pc(self, degree):
        return (self.tonic + self.steps[degree % 7]) % 12

    def scale(self):
        return {self.pc(d) for d in range(7)}

    def chord(self, degree, size=3):
        """Diatonic chord stacked in thirds on a 0-based scale degree (0 = tonic)."""
        tones = [self.pc(degree + 2 * k) for k in range(size)]
        return Chord(tones[0], tones)


def progression(key, degrees, size=3, beats_each=4, start=0.0):
    """[(start beat, Chord)] for a list of degrees, one chord every beats_each beats."""
    return [(start + i * beats_each, key.chord(d, size)) for i, d in enumerate(degrees)]


def chord_at(chords, beat):
    current = chords[0][1]
    for at, chord in chords:
        if at <= beat + 1e-9:
            current = chord
        else:
            break
    return current


def lowest(pc, floor):
    """The lowest MIDI note of pitch class pc at or above floor."""
    return floor + (pc - floor) % 12


def voicing(chord, previous, low, high):
    """Close-position voicing inside [low, high] nearest to the previous voicing."""
    best, best_cost = None, None
    centre = (low + high) / 2
    for base in range(low, low + 12):
        notes = sorted(lowest(pc, base) for pc in chord.tones)
        if notes[-1] > high:
            continue
        if previous:
            cost = sum(min(abs(n - p) for p in previous) for n in notes)
        else:
            cost = abs(sum(notes) / len(notes) - centre)
        if best_cost is None or cost < best_cost:
            best, best_cost = notes, cost
    return best


# ---------------------------------------------------------------- melody

def phrase_rhythm(rng, cells, cadences, bars=4):
    """Bars of one-bar rhythm cells: a, b, a, cadence (the repeat makes it singable)."""
    a, b = (cells[i] for i in rng.choice(len(cells), 2, replace=False))
    plan = ([a, b, a] + [b] * (bars - 4))[:bars - 1] + [cadences[rng.integers(len(cadences))]]
    return [(bar * 4 + o, d) for bar, cell in enumerate(plan) for o, d in cell]


def write_phrase(rng, key, chords, start, rhythm, low, high, current, arc=1, close=None,
                 fixed=()):
    """Pitches for one phrase. fixed gives pitches for its first notes (a repeated motif)."""
    scale = key.scale()
    notes, outside = [], False
    last = len(rhythm) - 1
    mid = (low + high) / 2
    for i, (off, dur) in enumerate(rhythm):
        chord = chord_at(chords, start + off)
        tones = set(chord.tones)
        if i < len(fixed):
            pitch = fixed[i]
        else:
            pool = [m for m in range(low, high + 1) if m % 12 in scale]
            strong = abs(off % 2) < 1e-6 or dur >= 1.0 or i == last
            if strong or outside:
                pool = [m for m in pool if m % 12 in tones]
            else:  # a passing or neighbour note: only by step, never a repeat
                pool = [m for m in pool if m % 12 in tones or (0 < abs(m - current) <= 2)]
            if outside:  # resolve the previous non-chord note by step
                pool = [m for m in pool if abs(m - current) <= 2] or pool
            if i == last and close:
                target = key.tonic if key.tonic in tones else chord.root
                pool = [m for m in pool if m % 12 == target] or pool
            d = np.array(pool) - current
            want = arc if i < 0.55 * len(rhythm) else -arc
            w = np.exp(-np.abs(d) / 2.2)
            repeats = len(notes) >= 2 and notes[-1][2] == notes[-2][2]
            w *= np.where(d == 0, 0.0 if repeats else 0.15, 1.0)
            if len(notes) >= 2:  # no back-and-forth trill between two pitches
                w *= np.where(np.array(pool) == notes[-2][2], 0.4, 1.0)
            w *= np.where(np.sign(d) == want, 1.8, 1.0)
            w *= np.where(np.abs(d) > 7, 0.03, 1.0)
            w *= np.exp(-0.5 * ((np.array(pool) - mid) / ((high - low) / 2)) ** 2)
            if w.sum() <= 0:
                w = np.ones(len(pool))
            pitch = int(pool[rng.choice(len(pool), p=w / w.sum())])
        outside = pitch % 12 not in tones
        current = pitch
        notes.append((start + off, dur, pitch))
    return notes


def write_melody(rng, key, chords, start, bars, cells, cadences, low, high, motif=None):
    """A melody over `bars` bars in four-bar phrases: A A' B A'' (shorter sections drop
    A' and B). motif = (rhythm, pitches) of an earlier A phrase to bring back; returns
    (notes, motif of this section's A phrase)."""
    form = {4: ['A3'], 8: ['A', 'A3'], 12: ['A', 'B', 'A3'], 16: ['A', 'A2', 'B', 'A3']}[bars]
    if motif is None:
        rhythm = phrase_rhythm(rng, cells, cadences)
        pitches = None
    else:
        rhythm, pitches = motif
    notes, current = [], (low + high) // 2
    a_notes = None
    for p, name in enumerate(form):
        at = start + 16 * p
        if name in ('A', 'A3'):
            fixed = pitches or (a_notes and [n[2] for n in a_notes]) or ()
            if name == 'A3':
                fixed = fixed[:-1]
            phrase = write_phrase(rng, key, chords, at, rhythm, low, high, current,
                                  close=name == 'A3', fixed=list(fixed))
            if a_notes is None:
                a_notes = phrase
        elif name == 'A2':
            half = [(o, d) for o, d in rhythm if o < 8]
            rest = phrase_rhythm(rng, cells, cadences)
            tail = [(o, d) for o, d in rest if o >= 8]
            phrase = write_phrase(rng, key, chords, at, half + tail, low, high, current,
                                  fixed=[n[2] for n in a_notes[:len(half)]])
        else:
            phrase = write_phrase(rng, key, chords, at, phrase_rhythm(rng, cells, cadences),
                                  low + 3, high + 3, current + 3)
        notes += phrase
        current = phrase[-1][2]
    return notes, (rhythm, [n[2] for n in a_notes])


def bass_line(key, chords, start, bars, pattern, octave_floor, approach=True):
    """Bass notes from a one-bar pattern of (offset, length, interval above the root);
    interval None is an approach note a scale step towards the next bar's root."""
    notes = []
    scale = sorted(key.scale())
    for bar in range(bars):
        at = start + 4 * bar
        root = lowest(chord_at(chords, at).root, octave_floor)
        nxt = lowest(chord_at(chords, at + 4).root, octave_floor)
        for off, length, interval in pattern:
            here = lowest(chord_at(chords, at + off).root, octave_floor)
            if interval is None:
                if not approach or nxt == root:
                    pitch = here + 7 if here + 7 - octave_floor < 14 else here
                else:
                    step = [m for m in range(nxt - 2, nxt + 3) if m % 12 in scale and m != nxt]
                    pitch = min(step, key=lambda m: (abs(m - here), m))
            else:
                pitch = here + interval
            notes.append((at + off, length, pitch))
    return notes
