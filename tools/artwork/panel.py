"""The control panel picture and its mask, and the geometry that ties its painted buttons to the
click boxes on screen.

The panel picture is drawn 0.004 eye units (about 4 pixels) lower than it lies in the file, and
the 800 x 600 plane is 0.25 % larger than the window, so every symbol is placed here at the
file position that lands inside its screen box. check_panel.py simulates that path.
"""
import numpy as np
from PIL import Image, ImageDraw

from common import Coverage, blur, font, grid, mix, rgb, value_noise

W, H = 800, 600
SS = 4                                   # supersampling of the painted shapes

# Screen geometry of the panel layer (see check_panel.py for its derivation).
PIXELS_PER_UNIT = 300.0 / (0.5 * np.tan(np.radians(61.8 / 2)))   # about 1002.6
PLANE_SCALE = 0.3 * PIXELS_PER_UNIT / 300.0                       # plane pixels per picture pixel
PANEL_DROP = 0.004 * PIXELS_PER_UNIT                             # about 4.0 pixels down

# Inclusive click boxes in screen pixels: (x0, x1, y0, y1).
HIT_BOXES = {
    "exit": (0, 12, 590, 599),
    "minimise": (1, 10, 577, 583),
    "previous": (375, 385, 580, 595),
    "play": (390, 400, 580, 595),
    "pause": (402, 413, 580, 595),
    "next": (418, 428, 580, 595),
}
TITLE_SLOT = (192, 364, 580, 592)


def screen_to_file(sx, sy):
    """Picture coordinates (continuous, pixel p covers [p, p+1)) shown at screen position."""
    return ((sx - 400.0) / PLANE_SCALE + 400.0,
            (sy - 300.0 - PANEL_DROP) / PLANE_SCALE + 300.0)


def box_in_file(name):
    x0, x1, y0, y1 = HIT_BOXES[name]
    fx0, fy0 = screen_to_file(x0, y0)
    fx1, fy1 = screen_to_file(x1 + 1, y1 + 1)
    return fx0, fx1, fy0, fy1


# ---------------------------------------------------------------- shapes

STRIP_TOP = 564.0
TAB_TOP = 545.0


def _supersampled(draw_fn):
    img = Image.new("L", (W * SS, H * SS), 0)
    draw_fn(ImageDraw.Draw(img), lambda pts: [(x * SS, y * SS) for x, y in pts])
    return np.asarray(img.resize((W, H), Image.BOX), dtype=np.float64) / 255.0


def strip_and_tab():
    """Coverage of the panel body: the strip with its slanted right end, and the help tab."""
    def draw(d, sc):
        d.polygon(sc([(0, STRIP_TOP), (446, STRIP_TOP), (480, H + 1), (0, H + 1)]), fill=255)
        r = 6
        d.polygon(sc([(0, TAB_TOP), (62 - r, TAB_TOP), (62, TAB_TOP + r), (70, STRIP_TOP + 1),
                      (0, STRIP_TOP + 1)]), fill=255)
        d.ellipse(sc([(62 - 2 * r, TAB_TOP), (62, TAB_TOP + 2 * r)]), fill=255)
    return _supersampled(draw)


def symbol_shapes():
    """Coverage of the six dark button symbols, each centred in its box as it will be seen."""
    def centre(name):
        fx0, fx1, fy0, fy1 = box_in_file(name)
        return (fx0 + fx1) / 2, (fy0 + fy1) / 2

    def draw(d, sc):
        # Exit: a cross.
        cx, cy = centre("exit")
        for a, b in (((-3.3, -3.3), (3.3, 3.3)), ((3.3, -3.3), (-3.3, 3.3))):
            d.line(sc([(cx + a[0], cy + a[1]), (cx + b[0], cy + b[1])]), fill=255, width=int(2.8 * SS))
        # Minimise: a short bar low in its button.
        cx, cy = centre("minimise")
        d.rectangle(sc([(cx - 3.7, cy - 1.5), (cx + 3.7, cy + 2.0)]), fill=255)
        # Previous: bar and left-pointing triangle.
        cx, cy = centre("previous")
        d.rectangle(sc([(cx - 3.6, cy - 5.5), (cx - 1.6, cy + 5.5)]), fill=255)
        d.polygon(sc([(cx - 1.6, cy), (cx + 3.6, cy - 5.5), (cx + 3.6, cy + 5.5)]), fill=255)
        # Play: right-pointing triangle.
        cx, cy = centre("play")
        d.polygon(sc([(cx - 3.4, cy - 5.5), (cx - 3.4, cy + 5.5), (cx + 3.8, cy)]), fill=255)
        # Pause: two bars.
        cx, cy = centre("pause")
        d.rectangle(sc([(cx - 3.6, cy - 5.5), (cx - 1.0, cy + 5.5)]), fill=255)
        d.rectangle(sc([(cx + 1.0, cy - 5.5), (cx + 3.6, cy + 5.5)]), fill=255)
        # Next: right-pointing triangle and bar.
        cx, cy = centre("next")
        d.polygon(sc([(cx - 3.6, cy - 5.5), (cx - 3.6, cy + 5.5), (cx + 1.6, cy)]), fill=255)
        d.rectangle(sc([(cx + 1.6, cy - 5.5), (cx + 3.6, cy + 5.5)]), fill=255)
    return _supersampled(draw)


def _bevel(surface, x0, y0, x1, y1, face, light, dark):
    """A raised (light > dark) or sunken (light < dark) rectangle, corners inclusive."""
    surface[y0:y1 + 1, x0:x1 + 1] = face
    surface[y0, x0:x1 + 1] = light
    surface[y0:y1 + 1, x0] = light
    surface[y1, x0:x1 + 1] = dark
    surface[y0:y1 + 1, x1] = dark


def panel_pictures():
    """Returns (panel, panel_mask) as float RGB pictures."""
    x, y = grid(W, H)
    body = strip_and_tab()

    # Brushed light-grey metal, a little lighter at the top.
    grey = 0.86 - 0.12 * np.clip((y - TAB_TOP) / (H - TAB_TOP), 0, 1)
    grey = grey + 0.025 * (value_noise(x * 0.04, y * 1.3, 5) - 0.5) + 0.012 * (value_noise(x * 0.5, y * 2.0, 6) - 0.5)
    surface = np.repeat(grey[..., None], 3, axis=2) * rgb(0.98, 0.99, 1.02)

    # Edge light along the top of strip and tab, a soft shade along the slanted end.
    top_edge = np.clip(body - np.roll(body, 2, axis=0), 0, 1)
    surface = mix(surface, rgb(0.97, 0.97, 0.98), top_edge * 0.8)
    slant = np.clip(body - np.roll(body, -2, axis=1), 0, 1) * (x > 300)
    surface = mix(surface, rgb(0.55, 0.56, 0.60), slant * 0.8)

    # Window buttons: raised caps under the exit and minimise symbols.
    _bevel(surface, 1, 583, 15, 598, rgb(0.90, 0.90, 0.92), rgb(0.99, 0.99, 1.0), rgb(0.58, 0.58, 0.62))
    _bevel(surface, 1, 570, 14, 580, rgb(0.90, 0.90, 0.92), rgb(0.99, 0.99, 1.0), rgb(0.58, 0.58, 0.62))

    # Name plate: a sunken panel with the product name.
    _bevel(surface, 24, 569, 182, 593, rgb(0.70, 0.71, 0.74), rgb(0.50, 0.50, 0.54), rgb(0.95, 0.95, 0.97))
    name = Coverage(W, H)
    name.text(103, 586, "TAMVISK", font("DejaVuSans-Bold.ttf", 14), tracking=5.0, anchor="ms")
    surface = mix(surface, rgb(0.95, 0.96, 0.98), np.roll(name.array(), 1, axis=0) * 0.7)
    surface = mix(surface, rgb(0.12, 0.15, 0.22), name.array())

    # The title groove: deep and dark, so the light title reads inside it.
    _bevel(surface, 189, 572, 367, 591, rgb(0.12, 0.13, 0.16), rgb(0.40, 0.40, 0.44), rgb(0.97, 0.97, 0.99))
    inner = (x >= 190) & (x < 367) & (y >= 573) & (y < 591)
    glass = 0.10 + 0.06 * np.clip((y - 573) / 18.0, 0, 1)
    surface = np.where(inner[..., None], np.repeat(glass[..., None], 3, axis=2) * rgb(0.9, 1.0, 1.2), surface)

    # Transport buttons: low raised caps filling their boxes.
    for name_ in ("previous", "play", "pause", "next"):
        fx0, fx1, fy0, fy1 = box_in_file(name_)
        _bevel(surface, int(np.ceil(fx0)), int(fy0) - 1, int(fx1) - 1, int(fy1), rgb(0.88, 0.88, 0.90),
               rgb(0.98, 0.98, 1.0), rgb(0.62, 0.62, 0.66))

    symbols = symbol_shapes()
    surface = mix(surface, rgb(0.06, 0.07, 0.10), symbols)

    # The help tab's hint.
    hint = Coverage(W, H)
    f = font("DejaVuSans-Bold.ttf", 10)
    hint.text(7, 558, "F1", f)
    hint.text(7 + f.getlength("F1 "), 558, "help", font("DejaVuSans.ttf", 10))
    surface = mix(surface, rgb(0.14, 0.16, 0.24), hint.array())

    panel = surface * body[..., None]
    mask = np.repeat((1.0 - body)[..., None], 3, axis=2)
    return panel, mask
