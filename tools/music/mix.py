"""Mixing desk and mastering of the music tool.

`Mix` places sounds on a beat timeline (with optional swing) into stereo buses: drums,
bass and music, plus reverb and delay sends. `render` lifts drums and bass below 45 Hz,
ducks bass and music under the kick, adds the convolution reverb and the ping-pong delay, and `master` brings the sum
to a loudness target (BS.1770-style gated loudness) under a peak ceiling with a
look-ahead limiter. Depends on numpy and synth.py; knows nothing about composition.
"""
import numpy as np

from synth import SR, fft_filter, samples


class Mix:
    def __init__(self, bpm, bars, tail=6.0, swing=0.0):
        self.bpm, self.swing, self.bars = bpm, swing, bars
        self.n = samples(bars * 4 * 60.0 / bpm + tail)
        self.bus = {k: np.zeros((2, self.n)) for k in ('drums', 'bass', 'music', 'verb', 'delay')}
        self.kicks = []

    def sec(self, beat):
        """Seconds of a beat position; swing delays every second sixteenth."""
        q = beat * 4
        if self.swing and abs(q - round(q)) < 1e-6 and int(round(q)) % 2 == 1:
            q += self.swing
        return q * 15.0 / self.bpm

    def beats(self, count):
        return count * 60.0 / self.bpm

    def add(self, sound, beat, pan=0.0, gain=1.0, bus='music', verb=0.0, delay=0.0):
        at = samples(self.sec(beat)) if beat > 0 else 0
        if at >= self.n:
            return
        if sound.ndim == 1:
            sound = np.vstack([sound, sound])
        length = min(sound.shape[1], self.n - at)
        angle = (pan + 1) * np.pi / 4
        lr = np.array([[np.cos(angle)], [np.sin(angle)]]) * np.sqrt(2) * gain
        part = sound[:, :length] * lr
        self.bus[bus][:, at:at + length] += part
        if verb:
            self.bus['verb'][:, at:at + length] += part * verb
        if delay:
            self.bus['delay'][:, at:at + length] += part * delay


def convolve(x, ir):
    size = 1 << int(np.ceil(np.log2(x.shape[1] + ir.shape[1])))
    out = np.fft.irfft(np.fft.rfft(x, size) * np.fft.rfft(ir, size), size)
    return out[:, :x.shape[1]]


def reverb_ir(rng, seconds=2.4, predelay=0.025, width=1.0):
    """Stereo decaying noise with highs dying faster than lows: a soft hall."""
    n = samples(seconds)
    t = np.arange(n) / SR
    ir = np.zeros((2, n))
    for ch in range(2):
        src = rng.standard_normal(n)
        low = fft_filter(src, hi=900)
        mid = fft_filter(src, lo=900, hi=4500)
        high = fft_filter(src, lo=4500)
        rt = seconds * 0.8
        ir[ch] = (low * np.exp(-6.9 * t / rt) + mid * np.exp(-6.9 * t / (rt * 0.75))
                  + 0.5 * high * np.exp(-6.9 * t / (rt * 0.35)))
    ir *= np.minimum(1, t / 0.03)
    mono = ir.mean(axis=0)
    ir = mono + width * (ir - mono)
    pre = samples(predelay)
    ir = np.hstack([np.zeros((2, pre)), ir])
    return ir / np.sqrt((ir ** 2).sum(axis=1).mean())


def pingpong(x, seconds, feedback=0.45, taps=7):
    """Echoes of the summed input alternating left and right, each a little darker."""
    mono = x.mean(axis=0)
    d = samples(seconds)
    out = np.zeros_like(x)
    for k in range(1, taps + 1):
        shift = d * k
        if shift >= x.shape[1]:
            break
        out[k % 2, shift:] += mono[:-shift] * feedback ** (k - 1)
    return fft_filter(out, lo=250, hi=4500)


def duck(n, times, depth=0.5, release=0.18, attack=0.004):
    """Gain curve that dips by `depth` at each kick and recovers over `release`."""
    env = np.ones(n)
    span = samples(release * 4)
    t = np.arange(span) / SR
    shape = 1 - depth * np.minimum(1, t / attack) * np.exp(-np.maximum(0, t - attack) / release)
    shape[t < attack] = 1 - depth * t[t < attack] / attack
    for s in times:
        at = samples(s)
        if at >= n:
            continue
        m = min(span, n - at)
        env[at:at + m] = np.minimum(env[at:at + m], shape[:m])
    return env


def low_shelf(x, db=10.0, corner=45.0):
    """Lifts everything below corner Hz by db (second-order edge, zero phase). The show's
    petals follow the spectrum's lowest bins: bin 1 (21.5 Hz, fed by the 25..45 Hz of kick and
    sub bass) sets their green and the length of one petal, bins 0 and 2 their blue and red."""
    n = x.shape[-1]
    size = 1 << int(np.ceil(np.log2(n + 4096)))
    f = np.fft.rfftfreq(size, 1 / SR)
    gain = 1 + (10 ** (db / 20) - 1) / np.sqrt(1 + (f / corner) ** 4)
    return np.fft.irfft(np.fft.rfft(x, size) * gain, size)[..., :n]


def render(mix, rng, verb_seconds=2.4, delay_beats=0.75, delay_feedback=0.45,
           duck_bass=0.55, duck_music=0.35, shelf_db=10.0):
    b = mix.bus
    kicks = [mix.sec(k) for k in mix.kicks]
    out = low_shelf(b['drums'], shelf_db)
    out += low_shelf(b['bass'], shelf_db) * duck(mix.n, kicks, duck_bass, 0.14)
    wet = convolve(fft_filter(b['verb'], lo=280, hi=9000), reverb_ir(rng, verb_seconds))
    echoes = pingpong(b['delay'], mix.beats(delay_beats), delay_feedback)
    music_gain = duck(mix.n, kicks, duck_music, 0.2)
    out += (b['music'] + wet + echoes) * music_gain
    return out


# ---------------------------------------------------------------- mastering

def _biquad_gain(b, a, f):
    z = np.exp(-1j * 2 * np.pi * f / SR)
    return np.abs((b[0] + b[1] * z + b[2] * z * z) / (a[0] + a[1] * z + a[2] * z * z))


def _k_weighting(f):
    """Magnitude of the loudness pre-filter: a +4 dB high shelf and a 38 Hz high-pass."""
    w0 = 2 * np.pi * 1681.97 / SR
    A = 10 ** (4.0 / 40)
    alpha = np.sin(w0) / (2 * 0.7072)
    c, sa = np.cos(w0), 2 * np.sqrt(A) * alpha
    shelf = _biquad_gain(
        [A * ((A + 1) + (A - 1) * c + sa), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - sa)],
        [(A + 1) - (A - 1) * c + sa, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - sa], f)
    w0 = 2 * np.pi * 38.135 / SR
    alpha, c = np.sin(w0) / (2 * 0.5003), np.cos(w0)
    hp = _biquad_gain([(1 + c) / 2, -(1 + c), (1 + c) / 2], [1 + alpha, -2 * c, 1 - alpha], f)
    return shelf * hp


def loudness(x):
    """Integrated loudness in LUFS: K-weighted, 400 ms blocks, absolute and relative gates."""
    size = 1 << int(np.ceil(np.log2(x.shape[1] + 4096)))
    spec = np.fft.rfft(x, size) * _k_weighting(np.fft.rfftfreq(size, 1 / SR))
    y = np.fft.irfft(spec, size)[:, :x.shape[1]]
    sq = np.cumsum(np.hstack([np.zeros((2, 1)), y ** 2]), axis=1)
    block, hop = samples(0.4), samples(0.1)
    starts = np.arange(0, x.shape[1] - block, hop)
    z = ((sq[:, starts + block] - sq[:, starts]) / block).sum(axis=0)
    z = z[z > 10 ** ((-70 + 0.691) / 10)]
    gate = z.mean() * 0.1
    return -0.691 + 10 * np.log10(z[z > gate].mean())


def limit(x, ceiling, block=128, release=0.15):
    """Look-ahead peak limiter: instant gain drop one block ahead of a peak, smooth release."""
    n = x.shape[1]
    nb = -(-n // block)
    peak = np.zeros(nb * block)
    peak[:n] = np.abs(x).max(axis=0)
    need = np.minimum(1.0, ceiling / np.maximum(peak.reshape(nb, block).max(axis=1), 1e-12))
    need = np.minimum(need, np.minimum(np.r_[need[1:], 1.0], np.r_[1.0, need[:-1]]))
    coef = 1 - np.exp(-block / (release * SR))
    gain = np.empty(nb)
    cur = 1.0
    for i, v in enumerate(need):
        cur = v if v < cur else cur + (v - cur) * coef
        gain[i] = cur
    curve = np.interp(np.arange(n), np.arange(nb) * block + block / 2, gain)
    return x * curve, curve


def master(x, target=-13.0, ceiling_db=-2.5, fade_in=0.05, fade_out=0.0):
    """Returns the mastered mix and the limiter's gain curve over all passes."""
    x = fft_filter(x, lo=18.0, order=2)
    n = x.shape[1]
    t = np.arange(n) / SR
    x *= np.clip(t / fade_in, 0, 1) if fade_in else 1
    if fade_out:
        x *= np.clip((t[-1] - t) / fade_out, 0, 1) ** 1.5
    ceiling = 10 ** (ceiling_db / 20)
    total = np.ones(n)
    for _ in range(5):
        x *= 10 ** ((target - loudness(x)) / 20)
        x, curve = limit(x, ceiling)
        total *= curve
    return x, total


def to_pcm16(x, rng):
    """Float stereo to interleaved 16-bit samples with triangular dither."""
    dither = (rng.uniform(-0.5, 0.5, x.shape) + rng.uniform(-0.5, 0.5, x.shape))
    pcm = np.clip(np.round(x * 32767 + dither), -32768, 32767).astype('<i2')
    return pcm.T.tobytes()
