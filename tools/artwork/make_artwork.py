#!/usr/bin/python3
"""Draws every picture that the program embeds and writes it into resources/.

    /usr/bin/python3 tools/artwork/make_artwork.py [output-folder]

Writes the sixteen JPEG pictures 201..216 (baseline JFIF, three components) and the bitmaps
103 (setup banner), 104 (cursor) and 105 (icon). Deterministic: fixed seeds, so every run
writes the same bytes. Lettered pictures and their masks come from one coverage map each, so a
mask is always the exact negative of its picture's shape.
"""
import os
import sys
import time

import numpy as np
from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import paintings  # noqa: E402
import panel  # noqa: E402
from common import (Coverage, blur, fbm, font, grid, image_and_mask, mix, rgb, save_bmp8,  # noqa: E402
                    save_jpeg, smoothstep, text_width, to_u8)

LETTER = rgb(0.97, 0.95, 0.90)          # the warm white of all lettering
W, H = 800, 600


# ---------------------------------------------------------------- intro

def intro_picture():
    return paintings.intro_painting()


def fit_into(cov, text, face, box):
    """Draws text with the largest size of face whose ink fits box (x0, y0, x1, y1), centred."""
    x0, y0, x1, y1 = box
    for size in range(60, 6, -1):
        f = font(face, size)
        left, top, right, bottom = f.getbbox(text)
        if right - left <= x1 - x0 and bottom - top <= y1 - y0:
            break
    x = x0 + ((x1 - x0) - (right - left)) / 2 - left
    y = y0 + ((y1 - y0) - (bottom - top)) / 2 - top
    cov.draw.text((x, y), text, font=f, fill=255)


def caption_a():
    """"Tamvisk presents", a little left of the centre."""
    cov = Coverage(W, H)
    fit_into(cov, "Tamvisk presents", "DejaVuSerif-Italic.ttf", (260, 236, 380, 259))
    return image_and_mask(cov.array(), LETTER, grow=1)


def caption_b():
    """A widely spaced line under caption A, centred."""
    cov = Coverage(W, H)
    cov.text(400, 277, "MUSIC \u00b7 LIGHT \u00b7 MOTION", font("DejaVuSans.ttf", 12), tracking=7.0,
             anchor="ms")
    return image_and_mask(cov.array(), LETTER, grow=1)


# ---------------------------------------------------------------- main scene

def background():
    return paintings.background_painting()


def help_screen():
    """Title block, credits column, and the key commands in the lower left."""
    cov = Coverage(W, H)
    cov.text(38, 92, "TAMVISK", font("DejaVuSans-Bold.ttf", 48), tracking=4.0)
    cov.text(41, 120, "a music player painted in light", font("DejaVuSerif-Italic.ttf", 16))
    cov.draw.rectangle([41, 134, 300, 135], fill=255)
    cov.text(41, 156, "Help", font("DejaVuSans-Bold.ttf", 14))

    cx = 452
    cov.text(cx, 60, "CREDITS", font("DejaVuSans-Bold.ttf", 12), tracking=3.0)
    small = font("DejaVuSans.ttf", 13)
    credits = [("pictures", "Tamvisk artwork generator"), ("music", "Tamvisk synthesiser"),
               ("drawing", "OpenGL \u00b7 Mesa \u00b7 GLU"), ("sound", "SDL2 \u00b7 libsndfile \u00b7 FFTW"),
               ("images", "libjpeg-turbo"), ("lettering", "DejaVu fonts \u00b7 FreeType")]
    for i, (label, what) in enumerate(credits):
        cov.text(cx, 86 + 21 * i, label, small, level=170)
        cov.text(cx + 80, 86 + 21 * i, what, small)

    cov.text(40, 318, "KEYS", font("DejaVuSans-Bold.ttf", 12), tracking=3.0)
    key_font = font("DejaVuSans-Bold.ttf", 14)
    what_font = font("DejaVuSans.ttf", 14)
    keys = [("F1", "this help"), ("Esc", "hide help / start the exit roll / end it"),
            ("Space", "hide help"), ("Up / Down", "raise / lower the panel"),
            ("B", "next track"), ("Z", "previous track"), ("X", "play"), ("C", "pause"),
            ("V", "stop")]
    for i, (key, what) in enumerate(keys):
        y = 346 + 21 * i
        cov.text(40, y, key, key_font)
        cov.text(126, y, what, what_font)
    assert 126 + text_width(keys[1][1], what_font) < 400

    cov.text(452, 318, "MOUSE", font("DejaVuSans-Bold.ttf", 12), tracking=3.0)
    for i, line in enumerate(["the panel's buttons: previous, play,", "pause, next, minimise and exit",
                              "any click closes this help",
                              "move the pointer to bring the panel back"]):
        cov.text(452, 346 + 21 * i, line, small)
    return image_and_mask(cov.array(), rgb(1.0, 1.0, 1.0), grow=1)


def white_square():
    return np.ones((128, 128, 3))


def black_square():
    return np.zeros((128, 128, 3))


# ---------------------------------------------------------------- exit roll

CREDIT_GROUPS = [
    ("made by", ["The Tamvisk project"]),
    ("pictures", ["Tamvisk artwork generator", "Pillow", "NumPy"]),
    ("music", ["Tamvisk synthesiser", "libvorbis", "LAME"]),
    ("window, input, sound", ["SDL2"]),
    ("drawing", ["Mesa", "OpenGL", "GLU"]),
    ("pictures inside", ["libjpeg-turbo"]),
    ("lettering", ["FreeType", "fontconfig", "DejaVu fonts"]),
    ("sound files", ["libsndfile", "mpg123", "FFTW"]),
    ("testing", ["GoogleTest", "Google Benchmark"]),
    ("building", ["CMake", "GCC", "Debian"]),
]
THANKS = ["Linux", "GNU C Library", "GNU Binutils", "GNU Bash", "Python", "X.Org", "Xvfb",
          "Openbox", "xdotool", "wmctrl", "ImageMagick", "SoX", "zlib", "libpng", "libogg",
          "FLAC", "Opus", "ALSA", "PulseAudio", "PipeWire", "LLVM", "llvmpipe", "Git",
          "GNU Make", "Ninja", "pkg-config", "dpkg", "APT", "vorbis-tools", "Vim"]


def exit_roll():
    """The tall closing roll: title, credit groups against a centre line, thanks, logo."""
    w, h = 800, 1600
    cov = Coverage(w, h)
    cov.text(400, 130, "TAMVISK", font("DejaVuSans-Bold.ttf", 64), tracking=8.0, anchor="ms")
    cov.text(400, 170, "a music player painted in light and sound", font("DejaVuSerif-Italic.ttf", 18),
             anchor="ms")
    cov.draw.rectangle([340, 196, 460, 196], fill=200)

    name_font = font("DejaVuSans.ttf", 18)
    label_font = font("DejaVuSerif-Italic.ttf", 14)
    line_x = 400
    y = 270
    for label, names in CREDIT_GROUPS:
        top = y - 20
        cov.text(line_x + 16, y, label, label_font, level=175)
        for name in names:
            cov.text(line_x - 16, y, name, name_font, anchor="rs")
            y += 27
        cov.draw.rectangle([line_x, top, line_x, y - 18], fill=190)
        y += 22

    y += 40
    cov.text(400, y, "WITH THANKS TO", font("DejaVuSans-Bold.ttf", 14), tracking=4.0, anchor="ms")
    y += 40
    list_font = font("DejaVuSans.ttf", 16)
    line, lines = [], []
    for name in THANKS:
        if text_width("   \u00b7   ".join(line + [name]), list_font) > 560:
            lines.append(line)
            line = []
        line.append(name)
    lines.append(line)
    for names in lines:
        cov.text(400, y, "   \u00b7   ".join(names), list_font, anchor="ms")
        y += 28
    y += 30
    cov.text(400, y, "and everyone who shares free software", font("DejaVuSerif-Italic.ttf", 16),
             anchor="ms")
    assert y < 1440, y

    cov.text(400, 1520, "TAMVISK", font("DejaVuSans-Bold.ttf", 34), tracking=12.0, anchor="ms")
    cov.draw.rectangle([200, 1546, 600, 1547], fill=255)
    return image_and_mask(cov.array(), LETTER, grow=1)


# ---------------------------------------------------------------- sprites

def glow_sprite():
    """White glow: brightest at the centre, faint rays, black at the edges."""
    x, y = grid(128, 128)
    dx, dy = (x - 64) / 64, (y - 64) / 64
    r = np.hypot(dx, dy)
    a = np.arctan2(dy, dx)
    rng = np.random.default_rng(15)
    rays = np.zeros_like(r)
    for k, amp in ((6, 1.0), (11, 0.6), (17, 0.45), (29, 0.3)):
        rays += amp * np.cos(k * a + rng.uniform(0, 2 * np.pi))
    rays = np.clip(rays / 2.35, 0, 1) ** 2
    light = (np.exp(-(r / 0.07) ** 2) * 0.35 + np.exp(-(r / 0.24) ** 2) * 0.45 + np.exp(-r * 3.5) * 0.35
             + np.exp(-r * 1.8) * 0.18 + rays * np.exp(-r * 2.6) * 0.28)
    light = light * smoothstep(1.0, 0.72, r)
    light = (light / light.max()) ** 0.75
    return light[..., None] * rgb(1.0, 1.0, 1.0)


def particle_sprite():
    """Soft warm-white spot: full light out to 0.35 of the radius, then a smooth fade that is
    black from 0.65 on (22 texels inside the edges).

    The rosette's petals sample this picture too, through texture coordinates that repeat it
    along each petal and start near its right edge, so a spot that stays bright further out
    lights far more of the petals. The particles show it as well: at their full size it looks
    38 pixels wide on screen (added light above 30, R + G + B), about 1.5 times a Gaussian
    spot's 26, which keeps them soft points of light."""
    x, y = grid(128, 128)
    r = np.hypot(x - 64, y - 64) / 64
    spot = smoothstep(0.65, 0.35, r)
    return spot[..., None] * rgb(1.0, 0.93, 0.80)


# ---------------------------------------------------------------- bitmaps

def banner():
    """260 x 80: a blue cloudscape with white lettering, 256 colours."""
    w, h = 260, 80
    x, y = grid(w, h)
    sky = mix(rgb(0.10, 0.24, 0.55), rgb(0.45, 0.66, 0.92), smoothstep(0, h, y))
    n = fbm(x / 38.0, y / 16.0, 91, 5)
    n_lit = fbm((x - 3) / 38.0, (y - 3) / 16.0, 91, 5)
    cloud = smoothstep(0.45, 0.68, n)
    shade = np.clip(0.6 + (n - n_lit) * 6.0, 0, 1)
    cloud_col = mix(rgb(0.55, 0.66, 0.85), rgb(1.0, 1.0, 1.0), shade)
    pic = mix(sky, cloud_col, cloud * 0.85)
    cov = Coverage(w, h)
    cov.text(w / 2, 56, "Tamvisk", font("DejaVuSans-Bold.ttf", 42), tracking=1.0, anchor="ms")
    letters = cov.array()
    halo = blur(letters, 3)
    pic = mix(pic, rgb(0.05, 0.12, 0.32), np.clip(halo * 1.6, 0, 0.75))
    pic = mix(pic, rgb(1.0, 1.0, 1.0), letters)
    img = Image.fromarray(to_u8(pic), "RGB")
    return img.quantize(256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)


def icon_picture(size):
    """The emblem in full colour at size x size pixels: a low sun over green hills and a winding
    river, on a sunset sky. Drawn on a 32-unit square, eight samples a pixel each way."""
    s = 8
    x, y = grid(size * s, size * s)
    x, y = x * 32 / (size * s), y * 32 / (size * s)
    pic = mix(rgb(0.14, 0.26, 0.60), rgb(1.0, 0.78, 0.45), smoothstep(2, 19, y))
    sun = smoothstep(5.2, 4.4, np.hypot(x - 20, y - 15))
    pic = mix(pic, rgb(1.0, 0.96, 0.80), sun)
    hill_far = 18.5 - 3.5 * np.sin(x / 5.5 + 0.5)
    pic = mix(pic, rgb(0.30, 0.52, 0.30), smoothstep(-0.4, 0.4, y - hill_far))
    hill_near = 23 + 3 * np.sin(x / 6.0 + 2.2)
    pic = mix(pic, rgb(0.42, 0.66, 0.24), smoothstep(-0.4, 0.4, y - hill_near))
    river_c = 19 + (y - 19) * 0.4 - 5 * np.sin((y - 19) / 4.5)
    half = 0.3 + (y - 19) * 0.22
    river = smoothstep(0.4, -0.4, np.abs(x - river_c) - half) * (y > 19)
    pic = mix(pic, rgb(0.62, 0.80, 1.0), river)
    frame = np.maximum(np.maximum(smoothstep(1.4, 0.6, x), smoothstep(30.6, 31.4, x)),
                       np.maximum(smoothstep(1.4, 0.6, y), smoothstep(30.6, 31.4, y)))
    pic = mix(pic, rgb(0.08, 0.12, 0.26), frame)
    return Image.fromarray(to_u8(pic), "RGB").resize((size, size), Image.BOX)


def icon():
    """32 x 32 emblem in 256 colours, the window's icon."""
    return icon_picture(32).quantize(256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)


def cursor():
    """32 x 32 arrow, tip at the top-left pixel; magenta (palette 0) is transparent."""
    img = Image.new("P", (32, 32), 0)
    palette = [255, 0, 255, 0, 0, 0, 255, 255, 255, 128, 128, 128] + [0] * (768 - 12)
    img.putpalette(palette)
    arrow = [(0, 0), (0, 16), (4, 12), (7, 19), (10, 18), (7, 11), (12, 11)]
    d = ImageDraw.Draw(img)
    d.polygon(arrow, fill=2, outline=1)
    return img


# ---------------------------------------------------------------- main

def masked(pair, stem_image, stem_mask, out):
    image, mask = pair
    save_jpeg(image, os.path.join(out, stem_image), quality=97, sharp=True)
    save_jpeg(mask, os.path.join(out, stem_mask), quality=95, sharp=True)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")
    os.makedirs(out, exist_ok=True)
    start = time.time()
    save_jpeg(intro_picture(), os.path.join(out, "201-intro_picture.jpg"), quality=90)
    masked(caption_a(), "202-caption_a.jpg", "203-caption_a_mask.jpg", out)
    masked(caption_b(), "204-caption_b.jpg", "205-caption_b_mask.jpg", out)
    save_jpeg(background(), os.path.join(out, "206-background.jpg"), quality=90)
    panel_image, panel_mask = panel.panel_pictures()
    help_image, help_mask = help_screen()
    save_jpeg(panel_image, os.path.join(out, "207-panel.jpg"), quality=95, sharp=True)
    save_jpeg(help_image, os.path.join(out, "208-help_screen.jpg"), quality=97, sharp=True)
    save_jpeg(panel_mask, os.path.join(out, "209-panel_mask.jpg"), quality=95, sharp=True)
    save_jpeg(help_mask, os.path.join(out, "210-help_mask.jpg"), quality=95, sharp=True)
    save_jpeg(white_square(), os.path.join(out, "211-white_square.jpg"), quality=100)
    save_jpeg(black_square(), os.path.join(out, "212-black_square.jpg"), quality=100)
    masked(exit_roll(), "213-exit_image.jpg", "214-exit_mask.jpg", out)
    save_jpeg(glow_sprite(), os.path.join(out, "215-glow_sprite.jpg"), quality=95, sharp=True)
    save_jpeg(particle_sprite(), os.path.join(out, "216-particle_sprite.jpg"), quality=95, sharp=True)
    save_bmp8(banner(), os.path.join(out, "103-banner.bmp"))
    save_bmp8(cursor(), os.path.join(out, "104-cursor.bmp"))
    save_bmp8(icon(), os.path.join(out, "105-icon.bmp"))
    print(f"wrote the pictures to {os.path.normpath(out)} in {time.time() - start:.1f} s")


if __name__ == "__main__":
    main()
