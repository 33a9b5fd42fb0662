"""Shared helpers of the artwork generator: noise, blurs, text coverage, masks, painterly
strokes and the two file writers (baseline JFIF JPEG and 8-bit palettised BMP).

Everything here is deterministic: noise comes from an integer hash of the lattice point and a
seed, random choices from numpy generators seeded by the caller. Needs only numpy and PIL.
"""
import struct

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu/"


# ---------------------------------------------------------------- small maths

def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def mix(a, b, t):
    """Linear blend; t broadcasts over colour channels when it is 2-D."""
    t = np.asarray(t, dtype=np.float64)
    if t.ndim == 2 and (np.ndim(a) != 2 or np.ndim(b) != 2):
        t = t[..., None]
    return a + (b - a) * t


def rgb(*c):
    return np.array(c, dtype=np.float64)


# ---------------------------------------------------------------- noise

def _hash01(ix, iy, seed):
    h = (ix.astype(np.int64) * 374761393 + iy.astype(np.int64) * 668265263
         + seed * 2246822519) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    h = h ^ (h >> 16)
    return h.astype(np.float64) / 4294967296.0


def value_noise(x, y, seed):
    """Smooth lattice noise in [0, 1) at arbitrary float coordinates."""
    x0 = np.floor(x)
    y0 = np.floor(y)
    fx = x - x0
    fy = y - y0
    ux = fx * fx * (3 - 2 * fx)
    uy = fy * fy * (3 - 2 * fy)
    a = _hash01(x0, y0, seed)
    b = _hash01(x0 + 1, y0, seed)
    c = _hash01(x0, y0 + 1, seed)
    d = _hash01(x0 + 1, y0 + 1, seed)
    return (a + (b - a) * ux) * (1 - uy) + (c + (d - c) * ux) * uy


def fbm(x, y, seed, octaves=5, lacunarity=2.03, gain=0.5):
    """Fractal sum of value noise, normalised to about [0, 1]. Each octave is turned a little
    so the lattice never lines up between octaves."""
    total = np.zeros(np.broadcast(x, y).shape)
    amp, norm = 1.0, 0.0
    cs, sn = np.cos(0.5), np.sin(0.5)
    for o in range(octaves):
        total += amp * value_noise(x, y, seed + 101 * o)
        norm += amp
        x, y = (x * cs - y * sn) * lacunarity + 17.3, (x * sn + y * cs) * lacunarity + 5.1
        amp *= gain
    return total / norm


def grid(w, h):
    """Pixel-centre coordinates (x, y) of a w x h picture."""
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float64)
    return xs + 0.5, ys + 0.5


# ---------------------------------------------------------------- filters

def _box(a, r, axis):
    if r <= 0:
        return a
    pad = [(0, 0)] * a.ndim
    pad[axis] = (r + 1, r)
    c = np.cumsum(np.pad(a, pad, mode="edge"), axis=axis)
    n = a.shape[axis]
    hi = np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
    lo = np.take(c, np.arange(0, n), axis=axis)
    return (hi - lo) / (2 * r + 1)


def blur(a, r):
    """Three box passes per axis: close to a Gaussian of sigma about r."""
    r = int(round(r / 1.7)) if r > 1 else int(r)
    for _ in range(3):
        a = _box(_box(a, r, 0), r, 1)
    return a


def dilate(cov, px):
    """Grows a 0..1 coverage map by px pixels (max filter)."""
    img = Image.fromarray(np.uint8(np.clip(cov, 0, 1) * 255 + 0.5))
    for _ in range(px):
        img = img.filter(ImageFilter.MaxFilter(3))
    return np.asarray(img, dtype=np.float64) / 255.0


# ---------------------------------------------------------------- lettering

def font(name, size):
    return ImageFont.truetype(FONT_DIR + name, size)


class Coverage:
    """A greyscale coverage map (0 = nothing, 1 = ink) that text and shapes are drawn into.
    Pictures and their masks are both made from one such map."""

    def __init__(self, w, h):
        self.img = Image.new("L", (w, h), 0)
        self.draw = ImageDraw.Draw(self.img)

    def text(self, x, y, s, f, tracking=0.0, anchor="ls", level=255):
        """Draws s with its anchor at (x, y); tracking adds space between letters.
        Returns the advance width."""
        if tracking == 0:
            self.draw.text((x, y), s, font=f, fill=level, anchor=anchor)
            return f.getlength(s)
        width = sum(f.getlength(ch) for ch in s) + tracking * (len(s) - 1)
        if anchor[0] == "m":
            x -= width / 2
        elif anchor[0] == "r":
            x -= width
        for ch in s:
            self.draw.text((x, y), ch, font=f, fill=level, anchor="l" + anchor[1])
            x += f.getlength(ch) + tracking
        return width

    def array(self):
        return np.asarray(self.img, dtype=np.float64) / 255.0


def text_width(s, f, tracking=0.0):
    return sum(f.getlength(ch) for ch in s) + tracking * (len(s) - 1) if tracking else f.getlength(s)


def image_and_mask(cov, colour, grow=1):
    """The image (colour x coverage on black) and its mask (white where the scene stays,
    black under the ink grown by `grow` pixels) from one coverage map."""
    image = cov[..., None] * np.asarray(colour)[None, None, :]
    mask = 1.0 - dilate(cov, grow) if grow else 1.0 - cov
    return image, np.repeat(mask[..., None], 3, axis=2)


# ---------------------------------------------------------------- painterly strokes

def paint_strokes(base, rng, spacing, length, width, alpha, angle, scale=None, jitter=0.03):
    """Covers the picture with soft elongated dabs whose colour is sampled from it.
    angle: per-pixel stroke direction in radians; scale: per-pixel size factor.
    Returns a new float picture."""
    h, w, _ = base.shape
    canvas = Image.fromarray(to_u8(base)).convert("RGBA")
    draw = ImageDraw.Draw(canvas, "RGBA")
    ys, xs = np.mgrid[0:h:spacing, 0:w:spacing]
    xs = (xs + rng.uniform(0, spacing, xs.shape)).ravel()
    ys = (ys + rng.uniform(0, spacing, ys.shape)).ravel()
    order = rng.permutation(xs.size)
    xs, ys = xs[order], ys[order]
    n = xs.size
    var = rng.normal(0, jitter, (n, 3))
    lens = rng.uniform(0.7, 1.3, n)
    turns = rng.normal(0, 0.15, n)
    k = np.linspace(0, 2 * np.pi, 10, endpoint=False)
    ck, sk = np.cos(k), np.sin(k)
    for i in range(n):
        x, y = xs[i], ys[i]
        ix, iy = min(int(x), w - 1), min(int(y), h - 1)
        s = 1.0 if scale is None else scale[iy, ix]
        if s <= 0:
            continue
        c = np.clip(base[iy, ix] + var[i], 0, 1)
        a = angle[iy, ix] + turns[i]
        hl = length * lens[i] * s / 2
        hw = width * s / 2
        ca, sa = np.cos(a), np.sin(a)
        px = x + ck * hl * ca - sk * hw * sa
        py = y + ck * hl * sa + sk * hw * ca
        draw.polygon(list(zip(px, py)),
                     fill=(int(c[0] * 255 + .5), int(c[1] * 255 + .5), int(c[2] * 255 + .5), alpha))
    return np.asarray(canvas.convert("RGB"), dtype=np.float64) / 255.0


def stroke_angles(pic, r=6, default=0.0):
    """Directions along the edges of the picture (across its luminance gradient), leaning
    towards `default` where the picture is flat."""
    lum = blur(pic @ np.array([0.3, 0.59, 0.11]), r)
    gy, gx = np.gradient(lum)
    mag = np.hypot(gx, gy)
    along = np.arctan2(gy, gx) + np.pi / 2
    weight = smoothstep(0.002, 0.012, mag)
    # Blend the angle as a doubled-angle vector so opposite directions agree.
    vx = weight * np.cos(2 * along) + (1 - weight) * np.cos(2 * default)
    vy = weight * np.sin(2 * along) + (1 - weight) * np.sin(2 * default)
    return 0.5 * np.arctan2(vy, vx)


def canvas_texture(w, h, seed, strength=0.03):
    """A faint woven-canvas grain, around 1.0, to multiply into a painting."""
    x, y = grid(w, h)
    weave = np.sin(x * 2.2) * np.sin(y * 2.2)
    fibre = value_noise(x * 0.9, y * 0.12, seed) - 0.5 + value_noise(x * 0.12, y * 0.9, seed + 7) - 0.5
    return 1.0 + strength * (0.5 * weave + fibre)


# ---------------------------------------------------------------- writers

def to_u8(a):
    return np.uint8(np.clip(np.asarray(a) * 255.0 + 0.5, 0, 255))


def save_jpeg(a, path, quality=92, sharp=False):
    """Baseline JFIF JPEG, 8-bit, three components (a greyscale picture is stored as RGB).
    sharp keeps full colour resolution (4:4:4) for lettering and masks."""
    arr = np.asarray(a)
    if arr.ndim == 2:
        arr = np.repeat(arr[..., None], 3, axis=2)
    img = Image.fromarray(to_u8(arr), "RGB")
    img.save(path, "JPEG", quality=quality, subsampling=0 if sharp else 2,
             optimize=True, progressive=False)
    data = open(path, "rb").read()
    assert data[:4] == b"\xff\xd8\xff\xe0" and data[-2:] == b"\xff\xd9", path


def save_bmp8(img, path):
    """Uncompressed 8-bit BMP with a full 256-entry palette. img is a PIL "P" image."""
    w, h = img.size
    pal = (img.getpalette() or [])[:768]
    pal += [0] * (768 - len(pal))
    row = (w + 3) & ~3
    pixels = np.asarray(img, dtype=np.uint8)
    body = b"".join(pixels[y].tobytes() + b"\0" * (row - w) for y in range(h - 1, -1, -1))
    palette = b"".join(bytes((pal[3 * i + 2], pal[3 * i + 1], pal[3 * i], 0)) for i in range(256))
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(body), 2835, 2835, 256, 0)
    with open(path, "wb") as f:
        f.write(header + info + palette + body)
