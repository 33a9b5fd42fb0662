"""Sound sources of the music tool: band-limited wavetable oscillators, FM voices,
envelopes and the drum kit.

Depends on numpy only. Every random choice comes from a numpy Generator passed in by
the caller, so a fixed seed gives the same samples on every run. Nothing here knows
about songs, timing or mixing (see mix.py and songs.py); every voice returns a plain
float64 array at SR samples per second.
"""
import numpy as np

SR = 44100
TABLE_SIZE = 4096
_tables = {}


def hz(midi):
    return 440.0 * 2.0 ** ((np.asarray(midi, dtype=float) - 69.0) / 12.0)


def samples(seconds):
    return max(1, int(round(seconds * SR)))


# ---------------------------------------------------------------- oscillators

def table(shape, nharm):
    """One cycle of a waveform built from nharm harmonics, so it cannot alias."""
    key = (shape, nharm)
    if key not in _tables:
        n = np.arange(1, nharm + 1, dtype=float)
        if shape == 'saw':
            amp = 1.0 / n
        elif shape == 'square':
            amp = np.where(n % 2 == 1, 1.0 / n, 0.0)
        elif shape == 'tri':
            amp = np.where(n % 2 == 1, (-1.0) ** ((n - 1) // 2) / n ** 2, 0.0)
        elif shape == 'soft':  # saw with a gentle roll-off: warm pad and lead colour
            amp = np.exp(-n / 6.0) / n
        else:
            raise ValueError(shape)
        x = np.arange(TABLE_SIZE) / TABLE_SIZE
        wave = np.zeros(TABLE_SIZE)
        for k, a in zip(n, amp):
            if a != 0.0:
                wave += a * np.sin(2 * np.pi * k * x)
        _tables[key] = wave / np.abs(wave).max()
    return _tables[key]


def harmonics(freq, top=15000.0, cap=400):
    return int(max(1, min(cap, top // max(freq, 1.0))))


def phase_of(freq, n, start=0.0):
    """Phase in cycles for a constant or per-sample frequency."""
    if np.ndim(freq) == 0:
        return start + np.arange(n) * (float(freq) / SR)
    return start + np.cumsum(freq[:n]) / SR


def lookup(tab, phase):
    pos = (phase - np.floor(phase)) * TABLE_SIZE
    i = pos.astype(np.int64)
    frac = pos - i
    i %= TABLE_SIZE
    return tab[i] + frac * (tab[(i + 1) % TABLE_SIZE] - tab[i])


def osc(shape, freq, n, start=0.0, cap=400):
    f0 = float(np.mean(freq)) if np.ndim(freq) else float(freq)
    return lookup(table(shape, harmonics(f0, cap=cap)), phase_of(freq, n, start))


def sine(freq, n, start=0.0):
    return np.sin(2 * np.pi * phase_of(freq, n, start))


# ---------------------------------------------------------------- envelopes

def adsr(hold, a, d, s, r):
    """Attack-decay-sustain envelope held for `hold` seconds, then a release of r."""
    nh, nr = samples(hold), samples(r)
    t = np.arange(nh + nr) / SR
    e = np.where(t < a, t / max(a, 1e-4), s + (1 - s) * np.exp(-(t - a) / max(d, 1e-4)))
    level = e[nh - 1] if nh > 0 else 0.0
    tr = (t[nh:] - t[nh]) / (nr / SR)
    e[nh:] = level * (1 - tr) ** 2
    return e


def vibrato(freq, n, depth_cents=12.0, rate=5.2, delay=0.25):
    t = np.arange(n) / SR
    ramp = np.clip((t - delay) / 0.3, 0, 1)
    return freq * 2 ** (depth_cents / 1200 * ramp * np.sin(2 * np.pi * rate * t))


# ---------------------------------------------------------------- filters

def fft_filter(x, lo=None, hi=None, order=2, pad=4096):
    """Butterworth-shaped magnitude filter applied in the frequency domain (zero phase)."""
    n = x.shape[-1]
    size = 1 << int(np.ceil(np.log2(n + pad)))
    spec = np.fft.rfft(x, size)
    f = np.fft.rfftfreq(size, 1 / SR)
    gain = np.ones_like(f)
    if hi is not None:
        gain /= np.sqrt(1 + (f / hi) ** (2 * order))
    if lo is not None:
        with np.errstate(divide='ignore'):
            gain /= np.sqrt(1 + (lo / np.maximum(f, 1e-3)) ** (2 * order))
    return np.fft.irfft(spec * gain, size)[..., :n]


def noise(rng, n):
    return rng.uniform(-1, 1, n)


# ---------------------------------------------------------------- melodic voices

def pad(rng, midi, hold, bright=1.0, detune=9.0, attack=0.6, release=1.4):
    """Three detuned soft saws per side; bright 0..1 opens the tone like a filter."""
    f = hz(midi)
    env = adsr(hold, attack, 1.5, 0.8, release)
    n = len(env)
    out = np.zeros((2, n))
    for side, cents in ((0, (-detune, 0.0, detune * 0.6)), (1, (detune, 0.0, -detune * 0.6))):
        for c in cents:
            fc = f * 2 ** (c / 1200)
            ph = phase_of(fc, n, rng.uniform())
            dark = lookup(table('soft', 3), ph)
            full = lookup(table('soft', harmonics(fc, 9000, 60)), ph)
            out[side] += dark + bright * (full - dark)
    return out * env / 3.0


def pluck(rng, midi, hold, bright=1.0, decay=0.35, shape='saw'):
    f = hz(midi)
    n = samples(hold + 0.4)
    t = np.arange(n) / SR
    ph = phase_of(f, n, rng.uniform())
    dark = lookup(table(shape, 2), ph)
    full = lookup(table(shape, harmonics(f, 12000, 80)), ph)
    tone = dark + (full - dark) * bright * np.exp(-t / 0.09)
    amp = np.exp(-t / decay) * np.minimum(1, t / 0.002)
    cut = samples(hold)
    amp[cut:] *= np.exp(-(t[cut:] - t[cut]) / 0.05)
    return tone * amp


def epiano(rng, midi, hold, vel=1.0):
    """Two-operator FM electric piano: a soft body plus a short metallic tine."""
    f = hz(midi)
    n = samples(hold + 0.6)
    t = np.arange(n) / SR
    index = (0.6 + 1.8 * vel) * np.exp(-t / 0.5) + 0.25
    body = np.sin(2 * np.pi * f * t + index * np.sin(2 * np.pi * f * t))
    tine = np.sin(2 * np.pi * f * t + 1.2 * vel * np.exp(-t / 0.04) * np.sin(2 * np.pi * 14 * f * t))
    decay = 2.2 * (261.6 / f) ** 0.3
    amp = np.exp(-t / decay) * np.minimum(1, t / 0.003)
    cut = samples(hold)
    amp[cut:] *= np.exp(-(t[cut:] - t[cut]) / 0.12)
    trem = 1 + 0.12 * np.sin(2 * np.pi * 4.5 * t)
    return (0.8 * body + 0.25 * tine * np.exp(-t / 0.3)) * amp * trem


def bell(rng, midi, hold, vel=1.0):
    """Glassy FM bell for melodies: modulator at 3.5x with a fast-falling index."""
    f = hz(midi)
    n = samples(hold + 1.2)
    t = np.arange(n) / SR
    index = 2.2 * vel * np.exp(-t / 0.25) + 0.4
    y = np.sin(2 * np.pi * f * t + index * np.sin(2 * np.pi * 3.5 * f * t))
    y = 0.7 * y + 0.3 * np.sin(2 * np.pi * 2 * f * t) * np.exp(-t / 0.4)
    amp = np.exp(-t / 1.1) * np.minimum(1, t / 0.002)
    cut = samples(hold)
    amp[cut:] *= np.exp(-(t[cut:] - t[cut]) / 0.25)
    return y * amp


def lead(rng, midi, hold, shape='saw', bright=0.7, vib=12.0):
    f = vibrato(hz(midi), samples(hold + 0.25), vib)
    n = len(f)
    ph = phase_of(f, n, rng.uniform())
    dark = lookup(table(shape, 3), ph)
    full = lookup(table(shape, harmonics(float(hz(midi)), 10000, 40)), ph)
    t = np.arange(n) / SR
    b = bright * (0.6 + 0.4 * np.exp(-t / 0.15))
    env = adsr(hold, 0.015, 0.3, 0.75, 0.25)[:n]
    return (dark + b * (full - dark)) * env


def flute(rng, midi, hold):
    """Breathy soft lead: sine with weak overtones, a chiff of filtered noise, late vibrato."""
    n = samples(hold + 0.3)
    f = vibrato(hz(midi), n, 14, 4.8, 0.3)
    ph = phase_of(f, n, rng.uniform())
    y = np.sin(2 * np.pi * ph) + 0.25 * np.sin(4 * np.pi * ph) + 0.08 * np.sin(6 * np.pi * ph)
    breath = fft_filter(noise(rng, n), lo=float(hz(midi)) * 1.5, hi=float(hz(midi)) * 4, order=2)
    t = np.arange(n) / SR
    env = adsr(hold, 0.05, 0.4, 0.85, 0.3)[:n]
    return (y + breath * (0.5 * np.exp(-t / 0.08) + 0.12)) * env


def bass(rng, midi, hold, bright=0.5, sub=1.0, shape='saw', release=0.06, punch=0.25):
    """Sub sine plus a filtered saw whose filter closes after the attack."""
    f = hz(midi)
    n = samples(hold + release)
    t = np.arange(n) / SR
    ph = phase_of(f, n, 0.0)
    low = np.sin(2 * np.pi * ph)
    dark = lookup(table(shape, 2), ph)
    full = lookup(table(shape, harmonics(f, 4000, 24)), ph)
    tone = dark + (full - dark) * bright * (0.35 + 0.65 * np.exp(-t / punch))
    env = adsr(hold, 0.004, 0.4, 0.85, release)[:n]
    return (sub * low + 0.45 * tone) * env


# ---------------------------------------------------------------- drums

def kick(rng, f_top=160.0, f_low=46.0, sweep=0.035, decay=0.32, click=0.35, length=0.6):
    n = samples(length)
    t = np.arange(n) / SR
    f = f_low + (f_top - f_low) * np.exp(-t / sweep)
    body = np.sin(2 * np.pi * np.cumsum(f) / SR)
    amp = np.exp(-t / decay) * np.minimum(1, t / 0.0015)
    amp *= np.clip((length - t) / 0.05, 0, 1)
    tick = fft_filter(noise(rng, n), lo=1500, hi=7000) * np.exp(-t / 0.004) * click
    y = np.tanh(1.6 * body * amp) / np.tanh(1.6) + tick
    return y


def snare(rng, tone=190.0, decay=0.17, snap=0.9):
    n = samples(0.45)
    t = np.arange(n) / SR
    f = tone * (1 + 0.4 * np.exp(-t / 0.01))
    body = np.sin(2 * np.pi * np.cumsum(f) / SR) * np.exp(-t / 0.06)
    wires = fft_filter(noise(rng, n), lo=1200, hi=9000) * np.exp(-t / decay) * snap
    return (0.7 * body + 1.6 * wires) * np.minimum(1, t / 0.001)


def clap(rng, decay=0.16):
    n = samples(0.5)
    t = np.arange(n) / SR
    src = fft_filter(noise(rng, n), lo=900, hi=4200, order=2)
    env = np.exp(-t / decay)
    for k, off in enumerate((0.0, 0.011, 0.022)):
        burst = (t >= off) & (t < off + 0.008)
        env[burst] += 1.2 - 0.2 * k
    env[t < 0.033] = np.maximum(env[t < 0.033] * 0.6, 0.0)
    return 2.2 * src * env


def hat(rng, decay=0.045, lo=7000.0, length=None):
    n = samples(length or max(0.12, decay * 6))
    t = np.arange(n) / SR
    metal = sum(np.sign(np.sin(2 * np.pi * f * t)) for f in (317, 421, 565, 613, 812, 873))
    src = fft_filter(0.6 * noise(rng, n) + 0.12 * metal, lo=lo, hi=15000, order=3)
    return 2.0 * src * np.exp(-t / decay) * np.minimum(1, t / 0.0008)


def shaker(rng):
    n = samples(0.09)
    t = np.arange(n) / SR
    env = np.minimum(1, t / 0.012) * np.exp(-t / 0.025)
    return 1.5 * fft_filter(noise(rng, n), lo=5000, hi=12000) * env


def crash(rng, length=3.0):
    n = samples(length)
    t = np.arange(n) / SR
    src = fft_filter(noise(rng, n), lo=4000, hi=14000, order=2)
    return 1.2 * src * np.exp(-t / 0.9) * np.minimum(1, t / 0.002)


def riser(rng, seconds):
    """Noise swell that brightens and grows towards its end (into a drop)."""
    n = samples(seconds)
    t = np.arange(n) / n
    src = noise(rng, n)
    dark = fft_filter(src, lo=300, hi=1500)
    light = fft_filter(src, lo=2500, hi=12000)
    return (dark + (light - dark) * t ** 1.5) * t ** 2
