"""The three bundled songs, each a function that composes and plays its parts into a Mix.

- petal_drift: 104 BPM, A minor, synth-wave: wide pad, sixteenth arpeggio, octave bass,
  saw lead; four-on-the-floor kick with a backbeat snare.
- night_bloom: 122 BPM, D minor sevenths, deep house: FM piano stabs, off-beat bass,
  clap, open hats and shaker, glassy FM bell melody through a dotted-eighth delay.
- slow_orbit: 84 BPM, E-flat major sevenths, swung downtempo: electric piano, deep sub
  bass, laid-back kick and snare, breathy flute melody.

Every song takes its own fixed seed. Depends on synth.py, compose.py and mix.py.
"""
import numpy as np

import synth as S
from compose import Key, bass_line, chord_at, progression, voicing, write_melody
from mix import Mix

VELOCITY = {'X': 1.0, 'x': 0.78, 'o': 0.45, '.': 0.0}


def steps(mix, rng, variants, bar, grid, pan=0.0, gain=1.0, verb=0.0, kick=False, human=0.08):
    """Play a 16-step pattern string in bar `bar` ('X' accent, 'x' normal, 'o' ghost)."""
    for i, c in enumerate(grid):
        v = VELOCITY[c]
        if not v:
            continue
        beat = bar * 4 + i / 4
        sound = variants[int(rng.integers(len(variants)))]
        mix.add(sound, beat, pan, gain * v * (1 + human * rng.uniform(-1, 1)), 'drums', verb)
        if kick:
            mix.kicks.append(beat)


def play(mix, rng, notes, voice, pan=0.0, gain=1.0, verb=0.0, delay=0.0, legato=0.92,
         spread=0.0, bus='music', **kw):
    """Render notes [(beat, beats, midi[, velocity])] with a voice function."""
    for k, note in enumerate(notes):
        beat, dur, midi = note[:3]
        vel = note[3] if len(note) > 3 else 1.0
        hold = mix.beats(dur) * legato
        sound = voice(rng, midi, hold, **kw)
        p = pan + (spread if k % 2 else -spread)
        mix.add(sound, beat, p, gain * vel, bus, verb, delay)


def chord_track(key, plan):
    """plan: [(first bar, degrees repeated over the section's bars, chord size)]."""
    chords = []
    for bar, bars, degrees, size in plan:
        for i in range(bars):
            chords += progression(key, [degrees[i % len(degrees)]], size, 4, 4 * (bar + i))
    return chords


def stabs(chords, bars, first, rhythm, low, high, prev=None):
    """Chord notes for a rhythm [(offset, beats, velocity)] per bar, voice-led."""
    notes = []
    for bar in range(first, first + bars):
        for off, dur, vel in rhythm:
            v = voicing(chord_at(chords, 4 * bar + off), prev, low, high)
            prev = v
            notes += [(4 * bar + off, dur, m, vel) for m in v]
    return notes


def arpeggio(chords, first, bars, order, low, high, vel=1.0):
    notes, prev = [], None
    for bar in range(first, first + bars):
        for i in range(16):
            v = voicing(chord_at(chords, 4 * bar + i / 4), prev, low, high)
            prev = v
            tones = v + [v[0] + 12, v[1] + 12]
            accent = 1.0 if i % 4 == 0 else 0.75
            notes.append((4 * bar + i / 4, 0.25, tones[order[i % len(order)]], vel * accent))
    return notes


# ------------------------------------------------------------------ Petal Drift

def petal_drift():
    rng = np.random.default_rng(1104)
    key = Key('A', 'minor')
    mix = Mix(104, 52, tail=6.0)
    verse, chorus = [0, 5, 2, 6], [5, 2, 6, 0]
    chords = chord_track(key, [(0, 24, verse, 3), (24, 8, [5, 6, 0, 0], 3),
                               (32, 16, chorus, 3), (48, 4, verse, 3)])
    kit = {
        'kick': [S.kick(rng, 150, 36, 0.035, 0.42) for _ in range(2)],
        'snare': [S.snare(rng, 185, 0.2) for _ in range(3)],
        'hat': [S.hat(rng, 0.04) for _ in range(4)],
        'open': [S.hat(rng, 0.22, 6500) for _ in range(2)],
        'crash': [S.crash(rng)],
    }
    # drums
    for bar in range(52):
        if bar in (2, 3):
            steps(mix, rng, kit['kick'], bar, 'x.......x.......', gain=0.7, kick=True)
        if 4 <= bar < 24 or 32 <= bar < 50 or bar in (30, 31):
            steps(mix, rng, kit['kick'], bar, 'X...x...X...x...', gain=1.0, kick=True)
        if 8 <= bar < 24 or 32 <= bar < 50:
            fill = bar % 8 == 7
            steps(mix, rng, kit['snare'], bar, '....X.......X.ox' if fill else '....X.......X...',
                  gain=0.55, verb=0.35)
        if 4 <= bar < 24 or 32 <= bar < 50:
            grid = 'x.o.x.o.x.o.x.oo' if bar < 32 else 'xoxoxoxoxoxoxoxo'
            steps(mix, rng, kit['hat'], bar, grid, pan=0.25, gain=0.22)
        if 32 <= bar < 48:
            steps(mix, rng, kit['open'], bar, '..x...x...x...x.', pan=-0.2, gain=0.14)
        if bar == 31:
            steps(mix, rng, kit['snare'], bar, 'o.o.x.x.xxxxXXXX', gain=0.4, verb=0.3)
    for bar in (8, 32, 40):
        mix.add(kit['crash'][0], 4 * bar, 0.3, 0.12, 'drums', 0.2)
    mix.add(S.riser(rng, mix.beats(8)), 4 * 30, 0, 0.35, 'music', 0.3)
    # pad and arpeggio
    prev, pad_notes = None, []
    for bar in range(52):
        v = voicing(chord_at(chords, 4 * bar), prev, 57, 72)
        prev = v
        hold = 8 if bar == 51 else 4
        pad_notes += [(4 * bar, hold, m, 1.0) for m in v]
    for bar in range(52):
        bright = min(1.0, 0.15 + 0.2 * bar) if bar < 8 else (0.5 if 24 <= bar < 32 else 0.8)
        if bar >= 48:
            bright = 0.6 - 0.1 * (bar - 48)
        these = [n for n in pad_notes if n[0] == 4 * bar]
        play(mix, rng, these, S.pad, gain=0.16, verb=0.45, legato=1.0, bright=bright)
    order = [0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 3, 2, 1, 2, 1]
    arp = arpeggio(chords, 0, 50, order, 64, 76)
    arp = [(b, d, m, v * min(1.0, 0.3 + b / 48)) for b, d, m, v in arp]
    play(mix, rng, arp, S.pluck, gain=0.12, verb=0.2, delay=0.18, legato=0.8, spread=0.35,
         bright=0.6, decay=0.18)
    # bass
    octave = [(o / 2, 0.45, 0 if i % 2 == 0 else 12) for i, o in enumerate(range(8))]
    octave[-1] = (3.5, 0.45, None)
    line = bass_line(key, chords, 16, 20, octave, 28)
    line += bass_line(key, chords, 96, 8, [(0, 1.5, 0), (2, 1.5, 0)], 28)
    line += bass_line(key, chords, 128, 18, octave, 28)
    line.append((200, 8, 28 + (chord_at(chords, 200).root - 28) % 12))
    play(mix, rng, line, S.bass, gain=0.42, legato=0.9, bus='bass', bright=0.5)
    # melody
    cells = [[(0, 1.5), (1.5, 0.5), (2, 1), (3, 1)],
             [(0, 0.5), (0.5, 0.5), (1, 1), (2, 1.5), (3.5, 0.5)],
             [(0, 2), (2, 0.5), (2.5, 0.5), (3, 1)],
             [(0.5, 0.5), (1, 0.5), (1.5, 1), (2.5, 0.5), (3, 1)]]
    cadences = [[(0, 3)], [(0, 1), (1, 2.5)], [(0, 0.5), (0.5, 0.5), (1, 2.5)]]
    verse_tune, motif = write_melody(rng, key, chords, 32, 16, cells, cadences, 64, 79)
    break_tune, _ = write_melody(rng, key, chords, 96, 8, cells, cadences, 64, 79,
                                 motif=(motif[0], None))
    chorus_tune, _ = write_melody(rng, key, chords, 128, 16, cells, cadences, 67, 84,
                                  motif=(motif[0], None))
    play(mix, rng, verse_tune, S.lead, gain=0.2, verb=0.3, delay=0.25, bright=0.45)
    play(mix, rng, break_tune, S.bell, gain=0.22, verb=0.45, delay=0.3)
    play(mix, rng, chorus_tune, S.lead, gain=0.2, verb=0.3, delay=0.25, bright=0.7)
    play(mix, rng, [(b, d, m + 12) for b, d, m in chorus_tune], S.pluck, gain=0.08,
         pan=0.3, verb=0.3, bright=0.5, decay=0.3)
    return mix, dict(delay_beats=0.75, verb_seconds=2.8, fade_out=4.0)


# ------------------------------------------------------------------ Night Bloom

def night_bloom():
    rng = np.random.default_rng(2122)
    key = Key('D', 'minor')
    mix = Mix(122, 64, tail=5.0)
    main, lift = [0, 3, 6, 2], [5, 4, 3, 6]
    chords = chord_track(key, [(0, 40, main, 4), (40, 8, lift, 4), (48, 16, main, 4)])
    kit = {
        'kick': [S.kick(rng, 140, 38, 0.03, 0.38, 0.25) for _ in range(2)],
        'clap': [S.clap(rng) for _ in range(3)],
        'hat': [S.hat(rng, 0.03, 8000) for _ in range(4)],
        'open': [S.hat(rng, 0.12, 6000) for _ in range(3)],
        'shaker': [S.shaker(rng) for _ in range(4)],
        'crash': [S.crash(rng, 2.5)],
    }
    for bar in range(64):
        groove = 8 <= bar < 40 or 48 <= bar < 62
        if bar < 40 or 46 <= bar < 62:
            grid = 'X...x...X...x...' if bar not in (46,) else 'X...x...X...x.x.'
            if bar == 47:
                grid = 'x.x.x.x.xxxxxxxx'
            steps(mix, rng, kit['kick'], bar, grid, gain=min(1.0, 0.6 + 0.1 * bar), kick=True)
        if 4 <= bar < 40 or 48 <= bar < 62:
            steps(mix, rng, kit['clap'], bar, '....X.......X...', gain=0.35, verb=0.25)
        if groove or bar < 8 or 62 <= bar:
            steps(mix, rng, kit['hat'], bar, '..x...x...x...x.' if bar < 8 else 'x.x.x.xox.x.x.xo',
                  pan=0.3, gain=0.2)
        if groove:
            steps(mix, rng, kit['open'], bar, '..x...x...x...x.', pan=-0.25, gain=0.16)
        if bar >= 2 and bar < 62:
            steps(mix, rng, kit['shaker'], bar, 'xoxoxoxoxoxoxoxo', pan=-0.45, gain=0.16)
    for bar in (8, 24, 48):
        mix.add(kit['crash'][0], 4 * bar, -0.3, 0.12, 'drums', 0.2)
    mix.add(S.riser(rng, mix.beats(8)), 4 * 46, 0, 0.3, 'music', 0.25)
    # bass: off-beat house bass leaves each beat to the kick
    house = [(0.5, 0.4, 0), (1.5, 0.4, 0), (2.5, 0.3, 12), (2.75, 0.5, 0), (3.5, 0.4, None)]
    line = bass_line(key, chords, 16, 36, house, 26)
    line += bass_line(key, chords, 160, 8, [(0, 2, 0), (2, 1.75, 0)], 26, approach=False)
    line += bass_line(key, chords, 192, 14, house, 26)
    play(mix, rng, line, S.bass, gain=0.5, legato=0.85, bus='bass', bright=0.65, punch=0.12)
    # piano stabs and pad
    rhythm = [(0, 0.4, 0.85), (0.75, 0.6, 0.65), (2.5, 0.45, 0.8)]
    keys = stabs(chords, 36, 4, rhythm, 57, 72)
    keys += stabs(chords, 14, 48, rhythm, 57, 72)
    keys += stabs(chords, 2, 62, [(0, 6, 0.7)], 57, 72)
    keys = [(b, d, m, v * (0.5 + 0.5 * min(1, (b - 16) / 16)) if b < 32 else v)
            for b, d, m, v in keys]
    play(mix, rng, keys, S.epiano, pan=-0.15, gain=0.17, verb=0.3, delay=0.12)
    prev, pads = None, []
    for bar in range(40, 48):
        v = voicing(chord_at(chords, 4 * bar), prev, 55, 70)
        prev = v
        pads += [(4 * bar, 4, m) for m in v]
    play(mix, rng, pads, S.pad, gain=0.13, verb=0.5, legato=1.0, bright=0.6)
    # melody
    cells = [[(0, 0.5), (0.75, 0.75), (1.5, 0.5), (2.5, 0.5), (3, 0.75)],
             [(0.5, 0.5), (1, 0.25), (1.25, 0.75), (2.5, 1), (3.5, 0.5)],
             [(0, 0.75), (0.75, 0.75), (1.5, 1), (3, 0.5), (3.5, 0.5)],
             [(0, 1), (1.5, 0.5), (2, 0.5), (2.75, 1)]]
    cadences = [[(0, 0.75), (0.75, 2)], [(0, 2.5)], [(0, 0.5), (0.5, 0.5), (1, 2)]]
    tune_b, motif = write_melody(rng, key, chords, 96, 16, cells, cadences, 65, 81)
    tune_break, _ = write_melody(rng, key, chords, 160, 8, cells, cadences, 65, 81,
                                 motif=(motif[0], None))
    tune_c, _ = write_melody(rng, key, chords, 192, 12, cells, cadences, 65, 81, motif=motif)
    for tune in (tune_b, tune_break, tune_c):
        play(mix, rng, tune, S.bell, pan=0.12, gain=0.24, verb=0.3, delay=0.32, legato=0.9)
    play(mix, rng, [(b, d, m - 12) for b, d, m in tune_c], S.lead, gain=0.07, pan=-0.1,
         verb=0.3, shape='square', bright=0.3, vib=6.0)
    return mix, dict(delay_beats=0.75, verb_seconds=2.2, fade_out=3.0)


# ------------------------------------------------------------------ Slow Orbit

def slow_orbit():
    rng = np.random.default_rng(3084)
    key = Key('Eb', 'major')
    mix = Mix(84, 44, tail=6.0, swing=0.33)
    home, away = [0, 5, 3, 4], [1, 4, 2, 5]
    chords = chord_track(key, [(0, 12, home, 4), (12, 16, away, 4), (28, 16, home, 4)])
    kit = {
        'kick': [S.kick(rng, 120, 38, 0.04, 0.42, 0.2, 0.7) for _ in range(2)],
        'snare': [S.snare(rng, 170, 0.14, 0.7) for _ in range(3)],
        'hat': [S.hat(rng, 0.035, 7500) for _ in range(4)],
        'open': [S.hat(rng, 0.18, 6000)],
    }
    beat_a, beat_b = 'X.....x...X.....', 'X.....x.x.X...o.'
    for bar in range(44):
        drums = 4 <= bar < 28 or 32 <= bar < 42
        if drums or bar in (2, 3):
            steps(mix, rng, kit['kick'], bar, beat_b if bar % 4 == 3 else beat_a, gain=1.0,
                  kick=True)
        if drums:
            steps(mix, rng, kit['snare'], bar, '....X.......X..o' if bar % 2 else '....X.......X...',
                  gain=0.5, verb=0.22)
        if drums or bar in (2, 3):
            steps(mix, rng, kit['hat'], bar, 'x.xox.x.x.xox.xo' if bar % 4 != 3 else 'x.xox.x.x.xoxxxx',
                  pan=0.3, gain=0.2, human=0.2)
        if drums and bar % 2 == 1:
            steps(mix, rng, kit['open'], bar, '..............x.', pan=-0.3, gain=0.12)
    # soft vinyl-like air under everything
    n = mix.n
    air = S.fft_filter(rng.standard_normal(n) * 0.004, lo=1500, hi=7000)
    crackle = np.where(rng.uniform(size=n) > 0.99985, rng.uniform(-0.15, 0.15, n), 0.0)
    mix.bus['music'] += np.vstack([air + crackle, np.roll(air, 441) + np.roll(crackle, 97)])
    # keys
    rhythm = [(0, 1.75, 0.85), (2.5, 1.4, 0.65)]
    keys = stabs(chords, 43, 0, rhythm, 56, 72)
    keys += stabs(chords, 1, 43, [(0, 8, 0.75)], 56, 72)
    play(mix, rng, keys, S.epiano, pan=-0.15, gain=0.2, verb=0.35, delay=0.08)
    # bass: long sub notes that breathe with the kick
    walk = [(0, 1.5, 0), (1.5, 1.0, 0), (2.5, 1.0, 7), (3.5, 0.5, None)]
    line = bass_line(key, chords, 8, 26, walk, 27)
    line += bass_line(key, chords, 112, 4, [(0, 1.5, 0), (2, 1.8, 0)], 27)
    line += bass_line(key, chords, 128, 10, walk, 27)
    line += bass_line(key, chords, 168, 2, [(0, 3.9, 0)], 27)
    play(mix, rng, line, S.bass, gain=0.55, legato=0.95, bus='bass', bright=0.25, shape='tri',
         release=0.1)
    # melody
    cells = [[(0, 1.5), (1.5, 0.5), (2, 2)],
             [(0.5, 0.5), (1, 0.5), (1.5, 1.5), (3, 1)],
             [(0, 0.5), (0.5, 0.5), (1, 1), (2, 0.75), (2.75, 1.25)],
             [(0, 0.75), (0.75, 0.75), (1.5, 0.5), (2, 2)]]
    cadences = [[(0, 3)], [(0, 0.5), (0.5, 3)]]
    tune_a, motif = write_melody(rng, key, chords, 16, 8, cells, cadences, 65, 80)
    tune_b, _ = write_melody(rng, key, chords, 48, 16, cells, cadences, 65, 80)
    tune_bridge, _ = write_melody(rng, key, chords, 112, 4, cells, cadences, 65, 80, motif=motif)
    tune_c, _ = write_melody(rng, key, chords, 128, 8, cells, cadences, 65, 80, motif=motif)
    for tune in (tune_a, tune_b, tune_c):
        play(mix, rng, tune, S.flute, pan=0.1, gain=0.2, verb=0.4, delay=0.18, legato=0.95)
    play(mix, rng, tune_bridge, S.bell, pan=0.1, gain=0.2, verb=0.5, delay=0.25)
    return mix, dict(delay_beats=1.5, verb_seconds=2.6, fade_out=5.0, duck_music=0.25)


SONGS = [petal_drift, night_bloom, slow_orbit]
