"""The two painted pictures: the landscape behind the main show and the intro portrait.

Both are rendered as plain light-and-colour pictures first (sky with perspective clouds, terrain
or figure with simple lighting and haze), then repainted with soft brush dabs sampled from that
render and finished with a canvas grain. Deterministic: fixed seeds throughout.
"""
import numpy as np
from PIL import Image, ImageDraw

from common import (blur, canvas_texture, fbm, grid, mix, paint_strokes, rgb, smoothstep,
                    stroke_angles, value_noise)

W, H = 800, 600


# ---------------------------------------------------------------- sky

def paint_sky(horizon, sun, seed, top, mid, low, sun_colour, lit, shade, cover=0.5,
              cloud_scale=1.0, perspective=1.0, glow_strength=1.0):
    """Sky gradient, low sun with its glow, and a cloud layer seen in perspective (the clouds
    shrink and thin out towards the horizon). Rows below the horizon repeat the haze colour."""
    x, y = grid(W, H)
    t = np.clip(y / horizon, 0, 1)
    sky = mix(mix(top, mid, smoothstep(0.0, 0.75, t)), low, smoothstep(0.5, 1.0, t))

    sx, sy = sun
    d = np.hypot(x - sx, (y - sy) * 1.25)
    glow = glow_strength * (0.55 * np.exp(-d / 22) + 0.35 * np.exp(-d / 80) + 0.22 * np.exp(-d / 260))
    sky = sky + glow[..., None] * sun_colour

    above = np.clip(horizon - y, 2.0, None)
    u = (x - W / 2) / (above + 300.0) * 3.4 / cloud_scale
    v = (perspective * 260.0 / (above + 25.0) + (1 - perspective) * (H - above) / 110.0) / cloud_scale
    n = fbm(u, v, seed, octaves=6)
    # Shift towards the sun (further away and sideways) to light the clouds from there.
    n_sun = fbm(u + (sx - W / 2) / 400.0 * 0.25, v + 0.22, seed, octaves=6)
    density = smoothstep(1.0 - cover - 0.06, 1.0 - cover + 0.16, n)
    density *= smoothstep(3, 45, horizon - y)
    density *= 1.0 - 0.85 * np.exp(-d / 55.0)          # the sun burns a gap in the clouds
    light = np.clip(0.55 + (n - n_sun) * 7.0, 0, 1)
    near_sun = np.exp(-d / 170)
    cloud = mix(shade, lit, light)
    edge = np.clip(4 * density * (1 - density), 0, 1)
    cloud = cloud + (edge * near_sun * 0.9)[..., None] * sun_colour
    cloud = mix(cloud, sky, 0.25 * near_sun)
    sky = mix(sky, cloud, density * 0.92)
    # The sun itself and its bloom, over the clouds.
    disc = smoothstep(11.0, 8.0, np.hypot(x - sx, y - sy))
    bloom = glow_strength * (0.45 * np.exp(-d / 35) + 0.15 * np.exp(-d / 120))
    sky = sky + bloom[..., None] * sun_colour
    sky = sky + disc[..., None] * rgb(0.9, 0.85, 0.7)
    return sky, density


def ridge(xs, seed, base, amp, rough=0.012, octaves=6):
    """Screen row of a mountain ridge for each column."""
    return base - amp * fbm(xs * rough, np.full_like(xs, 3.7 * seed), seed, octaves=octaves, gain=0.55)


# ---------------------------------------------------------------- landscape

HORIZON = 292.0
FOCAL = 760.0
EYE_HEIGHT = 21.0


def river_x(z):
    return 0.17 * z + (13 + 0.035 * z) * np.sin(z / 40.0 + 2.0) + 5 * np.sin(z / 13.0 + 0.4) - 3.0


def river_half_width(z):
    return 6.0 + 0.006 * z


def terrain_height(x, z, seed):
    d = np.abs(x - river_x(z)) - river_half_width(z)
    reach = 22.0 + 0.10 * z
    valley = 1.0 - np.exp(-(np.maximum(d, 0) / reach) ** 2)
    lumps = fbm(x / 120.0, z / 110.0, seed, 4)
    hills = valley * (9.0 + 0.045 * z - 0.000012 * z * z) * (0.3 + 2.6 * np.maximum(lumps - 0.33, 0) ** 1.2)
    bumps = (2.5 + 0.01 * z) * fbm(x / 18.0, z / 18.0, seed + 5, 3) * smoothstep(0, 6, d)
    h = hills + bumps + 0.4 * smoothstep(0, 3, d)
    return np.where(d < 0, 0.0, h), d


def render_terrain(seed):
    """Voxel-space render of the valley: for every column the terrain is marched from near to
    far; each pixel records the depth step that first covers it."""
    cols = np.arange(W) + 0.5
    steps = []
    z = 9.0
    while z < 2600:
        steps.append(z)
        z *= 1.008
    zs = np.array(steps)
    n = zs.size
    ys = np.empty((n, W))
    attrs = {k: np.empty((n, W)) for k in ("x", "h", "d", "nx", "ny", "nz")}
    for i, z in enumerate(zs):
        x = (cols - W / 2) / FOCAL * z
        h, d = terrain_height(x, z, seed)
        e = 0.02 * z
        hx = (terrain_height(x + e, z, seed)[0] - terrain_height(x - e, z, seed)[0]) / (2 * e)
        hz = (terrain_height(x, z + e, seed)[0] - terrain_height(x, z - e, seed)[0]) / (2 * e)
        nrm = np.stack([-hx, np.ones_like(hx), -hz])
        nrm /= np.linalg.norm(nrm, axis=0)
        ys[i] = HORIZON + (EYE_HEIGHT - h) * FOCAL / z
        attrs["x"][i], attrs["h"][i], attrs["d"][i] = x, h, d
        attrs["nx"][i], attrs["ny"][i], attrs["nz"][i] = nrm
    top = np.minimum.accumulate(ys, axis=0)          # highest row covered so far, per column
    step = np.full((H, W), -1, dtype=np.int64)
    rows = np.arange(H) + 0.5
    for c in range(W):
        # first step whose running top reaches each row
        k = np.searchsorted(-top[:, c], -rows, side="left")
        step[:, c] = np.where(k < n, k, -1)
    valid = step >= 0
    k = np.where(valid, step, 0)
    cc = np.broadcast_to(np.arange(W), (H, W))
    out = {name: a[k, cc] for name, a in attrs.items()}
    out["z"] = zs[k]
    out["valid"] = valid
    return out


def landscape_colours(t, sky, seed):
    x, y = grid(W, H)
    z = t["z"]
    wx = t["x"]
    nrm = np.stack([t["nx"], t["ny"], t["nz"]], axis=-1)
    sun_dir = np.array([0.55, 0.55, 0.62])
    sun_dir /= np.linalg.norm(sun_dir)
    lam = np.clip(nrm @ sun_dir, 0, 1)

    # Grass: fields of warmer and deeper greens, lit and shaded.
    patch = fbm(wx / 14.0, z / 14.0, seed + 11, 4)
    fine = fbm(wx / 2.5, z / 2.5, seed + 12, 3)
    lit_grass = mix(rgb(0.56, 0.64, 0.25), rgb(0.78, 0.74, 0.36), smoothstep(0.45, 0.7, patch))
    lit_grass = mix(lit_grass, rgb(0.40, 0.54, 0.22), smoothstep(0.55, 0.3, patch) * 0.6)
    shade_grass = mix(rgb(0.13, 0.24, 0.20), rgb(0.20, 0.28, 0.18), patch)
    cloud_shadow = smoothstep(0.48, 0.66, fbm(wx / 170.0, z / 150.0, seed + 13, 3))
    light = np.clip(0.15 + 1.05 * lam, 0, 1.2) * (0.9 + 0.2 * fine) * (1 - 0.45 * cloud_shadow)
    ground = mix(shade_grass, lit_grass, np.clip(light, 0, 1))
    ground = ground * (1 + 0.12 * (light - 1).clip(0))[..., None]

    # Blades of grass in the foreground.
    blades = value_noise(x * 0.9, y * 0.07, seed + 14) - 0.5
    ground = ground * (1 + 0.22 * blades * smoothstep(400, 600, y))[..., None]

    # Banks: a strip of darker, reedy green and damp earth along the water.
    bank = smoothstep(2.5, 0.0, t["d"]) * (t["d"] >= 0)
    ground = mix(ground, rgb(0.30, 0.30, 0.17) * (0.7 + 0.5 * lam[..., None]), bank * 0.8)

    # Water: the sky mirrored about the horizon, darkened near the viewer, with ripples.
    water = t["d"] < 0
    mirror = np.clip(2 * HORIZON - y, 0, H - 1).astype(int)
    reflected = sky[mirror, np.clip(x.astype(int), 0, W - 1)]
    ripple = fbm(x / 30.0, np.clip(y - HORIZON, 0, None) ** 1.1 / 1.6, seed + 21, 4)
    near = smoothstep(HORIZON + 10, H, y)
    water_col = reflected * (0.82 - 0.30 * near)[..., None] + rgb(0.02, 0.05, 0.07) * near[..., None]
    water_col = water_col * (0.88 + 0.24 * ripple)[..., None]
    ground = np.where(water[..., None], water_col, ground)

    # Atmospheric perspective: far ground fades into the warm haze of the horizon.
    haze = 1.0 - np.exp(-z / 520.0)
    haze_col = sky[np.clip(int(HORIZON) - 4, 0, H - 1)][None, :, :]
    ground = mix(ground, np.broadcast_to(haze_col, ground.shape), haze * 0.92)
    return ground


def draw_trees(pic, t, seed, terrain_seed):
    """Small clumps of trees on the slopes, drawn far to near where their foot is visible."""
    rng = np.random.default_rng(seed)
    layer = Image.fromarray(np.uint8(np.clip(pic * 255, 0, 255))).convert("RGBA")
    draw = ImageDraw.Draw(layer, "RGBA")
    trees = []
    for _ in range(900):
        z = float(np.exp(rng.uniform(np.log(75), np.log(900))))
        x = river_x(z) + rng.choice([-1, 1]) * (river_half_width(z) + rng.uniform(2, 70 + z * 0.12))
        h, d = terrain_height(np.array([x]), z, terrain_seed)
        if fbm(np.array([x / 40.0]), np.array([z / 40.0]), seed, 3)[0] < 0.58:
            continue
        trees.append((z, x, float(h[0])))
    trees.sort(reverse=True)
    for z, x, h in trees:
        sx = W / 2 + x * FOCAL / z
        sy = HORIZON + (EYE_HEIGHT - h) * FOCAL / z
        if not (0 <= sx < W and 0 <= sy < H):
            continue
        ix, iy = int(sx), int(min(sy, H - 1))
        if not t["valid"][iy, ix] or t["z"][iy, ix] < z * 0.97:
            continue
        r = 1.1 * FOCAL / z
        haze = 1.0 - np.exp(-z / 520.0)
        horizon_col = pic[max(int(HORIZON) - 4, 0), ix]
        dark = mix(rgb(0.07, 0.13, 0.09), horizon_col, haze * 0.9)
        litc = mix(rgb(0.32, 0.42, 0.17), horizon_col, haze * 0.85)
        fill = lambda c, a: tuple(int(v * 255) for v in c) + (a,)
        draw.ellipse([sx - 2.4 * r, sy - 0.25 * r, sx + 1.2 * r, sy + 0.45 * r], fill=fill(dark, 40))
        for k in range(6):
            ox = rng.uniform(-1.0, 1.0) * r * (1 - k / 8)
            oy = -r * (0.75 + 0.3 * k + rng.uniform(0, 0.3))
            rr = r * rng.uniform(0.6, 0.95)
            draw.ellipse([sx + ox - rr, sy + oy - rr, sx + ox + rr, sy + oy + rr], fill=fill(dark, 230))
        for k in range(3):
            ox = rng.uniform(-0.2, 1.0) * r
            oy = -r * rng.uniform(1.4, 2.6)
            rr = r * rng.uniform(0.3, 0.5)
            draw.ellipse([sx + ox - rr, sy + oy - rr, sx + ox + rr, sy + oy + rr], fill=fill(litc, 140))
    return np.asarray(layer.convert("RGB"), dtype=np.float64) / 255.0


def draw_path(pic, points, widths):
    """A worn footpath: a light earthen band that narrows into the distance."""
    s = 4
    img = Image.new("L", (W * s, H * s), 0)
    d = ImageDraw.Draw(img)
    pts = catmull_rom(points, per=10, closed=False)
    n = len(pts)
    for i in range(n - 1):
        w = widths[0] + (widths[1] - widths[0]) * i / (n - 2)
        d.line([(pts[i][0] * s, pts[i][1] * s), (pts[i + 1][0] * s, pts[i + 1][1] * s)],
               fill=255, width=int(w * s))
        d.ellipse([(pts[i][0] - w / 2) * s, (pts[i][1] - w / 2) * s,
                   (pts[i][0] + w / 2) * s, (pts[i][1] + w / 2) * s], fill=255)
    cov = np.asarray(img.resize((W, H), Image.BOX), dtype=np.float64) / 255
    x, y = grid(W, H)
    worn = 0.55 + 0.35 * fbm(x / 5.0, y / 3.0, 77, 3)
    earth = rgb(0.74, 0.64, 0.44) * (0.85 + 0.25 * fbm(x / 2.0, y / 2.0, 78, 2))[..., None]
    return mix(pic, earth, cov * worn)


def draw_walker(pic, feet_x, feet_y, height, sun_x):
    """A small walker with a stick and a pack, seen from the side, heading right, and a long
    faint shadow on the grass away from the sun."""
    s = 8
    size = (int(height * 1.6) * s, int(height * 1.3) * s)
    layer = Image.new("L", size, 0)
    rim = Image.new("L", size, 0)
    d = ImageDraw.Draw(layer)
    dr = ImageDraw.Draw(rim)
    u = height * s / 34.0
    ox, oy = size[0] * 0.45, size[1] - 2 * s       # feet point in the layer

    def p(x, y):
        return (ox + x * u, oy - y * u)

    def limb(a, b, w):
        d.line([p(*a), p(*b)], fill=255, width=int(w * u))
        d.ellipse([p(b[0] - w / 2, b[1] + w / 2), p(b[0] + w / 2, b[1] - w / 2)], fill=255)

    limb((0.5, 17), (-4.5, 9), 3.0); limb((-4.5, 9), (-7.0, 1), 2.6)      # back leg
    limb((0.5, 17), (4.0, 9), 3.2); limb((4.0, 9), (5.5, 0.8), 2.8)        # front leg
    d.polygon([p(-2.6, 17), p(3.2, 17.5), p(3.6, 28.5), p(-1.4, 29)], fill=255)   # body
    d.polygon([p(-6.0, 19.5), p(-1.5, 19), p(-1.2, 28.5), p(-5.8, 27.5)], fill=255)  # pack
    d.ellipse([p(-1.6, 34.6), p(4.4, 28.8)], fill=255)                       # head
    d.polygon([p(-2.4, 33.4), p(5.4, 33.0), p(4.8, 34.6), p(-1.6, 35.4)], fill=255)  # hat brim
    limb((1.5, 27.5), (-2.5, 21), 2.4); limb((-2.5, 21), (-4.0, 16), 2.2)   # back arm
    limb((2.0, 27.5), (5.5, 21.5), 2.4); limb((5.5, 21.5), (9.0, 18.0), 2.2)  # front arm
    d.line([p(9.5, 22.5), p(11.5, 0)], fill=255, width=int(1.2 * u))        # stick
    # Rim light on the side facing the sun.
    lit = Image.new("L", size, 0)
    lit.paste(layer, (int(-1.4 * u), 0))
    import numpy as _np
    a = _np.asarray(layer, dtype=_np.float64) / 255
    b = _np.asarray(lit, dtype=_np.float64) / 255
    rim_a = _np.clip(a - b, 0, 1)
    del dr, rim
    small = (size[0] // s, size[1] // s)
    cov = _np.asarray(layer.resize(small, Image.BOX), dtype=_np.float64) / 255
    rim_small = _np.asarray(Image.fromarray(_np.uint8(rim_a * 255)).resize(small, Image.BOX),
                            dtype=_np.float64) / 255
    x0 = int(round(feet_x - ox / s))
    y0 = int(round(feet_y - oy / s))
    region = pic[y0:y0 + small[1], x0:x0 + small[0]]
    # Shadow: the figure's footprint squashed and stretched away from the sun.
    shadow = _np.zeros_like(cov)
    foot = int(round(oy / s))
    for k in range(1, small[1]):
        row = foot - k
        if row < 0:
            break
        dst = foot - int(k * 0.12)
        shift = int(k * 1.1)
        if 0 <= dst < small[1]:
            src = cov[row, :]
            shadow[dst, :max(0, small[0] - shift)] = _np.maximum(shadow[dst, :max(0, small[0] - shift)],
                                                                src[shift:])
    shadow = blur(shadow, 1)
    region[:] = region * (1 - 0.35 * shadow[..., None])
    body = rgb(0.10, 0.08, 0.09)
    region[:] = mix(region, body, cov)
    region[:] = region + (rim_small * 0.55)[..., None] * rgb(1.0, 0.78, 0.45)
    return pic


def background_painting():
    seed = 7
    sun = (575.0, 236.0)
    sky, _ = paint_sky(HORIZON, sun, seed,
                       top=rgb(0.22, 0.36, 0.62), mid=rgb(0.50, 0.62, 0.80),
                       low=rgb(0.90, 0.73, 0.55), sun_colour=rgb(1.0, 0.80, 0.50),
                       lit=rgb(1.0, 0.94, 0.84), shade=rgb(0.46, 0.48, 0.62), cover=0.52,
                       perspective=0.6, glow_strength=0.25)
    x, y = grid(W, H)
    pic = sky.copy()

    # Far mountains, pale and blue, lit on their sunward side.
    for k, (base, amp, col, haze) in enumerate([(HORIZON + 6, 64, rgb(0.50, 0.54, 0.72), 0.38),
                                                 (HORIZON + 8, 40, rgb(0.40, 0.46, 0.60), 0.22)]):
        top = ridge(x[0], 40 + k, base - amp * 0.25, amp, rough=0.006 + 0.004 * k)
        inside = smoothstep(-0.8, 0.8, y - top[None, :])
        slope = np.gradient(top)[None, :]
        shade = np.clip(0.5 - slope * 0.35, 0, 1)
        mcol = mix(col * 0.85, col * 1.2 + rgb(0.08, 0.05, 0.0), np.broadcast_to(shade, (H, W)))
        hc = pic[int(HORIZON) - 3][None, :, :]
        mcol = mix(mcol, np.broadcast_to(hc, mcol.shape), haze + 0.35 * smoothstep(top[None, :], HORIZON + 4, y))
        pic = mix(pic, mcol, inside)

    t = render_terrain(seed)
    ground = landscape_colours(t, sky, seed)
    pic = np.where(t["valid"][..., None], ground, pic)
    pic = draw_trees(pic, t, seed + 3, seed)
    pic = draw_path(pic, [(-10, 600), (40, 572), (90, 545), (118, 530), (150, 512), (200, 492),
                          (260, 474)], widths=(26, 3))
    # Sun glitter on the water below the sun.
    water = t["d"] < 0
    glitter = fbm(x / 6.0, y / 1.2, seed + 31, 3) * np.exp(-np.abs(x - sun[0]) / 45.0)
    pic = pic + (water * smoothstep(0.55, 0.8, glitter) * 0.6)[..., None] * rgb(1.0, 0.85, 0.6)

    rng = np.random.default_rng(seed)
    angle = stroke_angles(pic, r=5, default=0.0)
    scale = np.where(y < HORIZON - 8, 1.5, np.where(y < HORIZON + 40, 0.7, 1.0))
    scale = scale * (1 - 0.6 * np.exp(-np.hypot(x - sun[0], y - sun[1]) / 25.0))   # keep the sun round
    painted = paint_strokes(pic, rng, spacing=5, length=16, width=6, alpha=150, angle=angle, scale=scale)
    painted = paint_strokes(painted * 0.5 + pic * 0.5, rng, spacing=3, length=8, width=3.2, alpha=120,
                            angle=angle, scale=scale * 0.9)
    pic = painted * 0.85 + pic * 0.15
    pic = draw_walker(pic, 112, 532, 34, sun[0])
    pic = pic * canvas_texture(W, H, seed)[..., None]
    # A soft vignette gathers the eye to the middle.
    vig = 1 - 0.22 * (((x - W / 2) / W) ** 2 + ((y - H * 0.45) / H) ** 2) * 2
    return np.clip(pic * vig[..., None], 0, 1)


# ---------------------------------------------------------------- portrait

def catmull_rom(points, per=12, closed=True):
    p = np.array(points, dtype=np.float64)
    if closed:
        p = np.vstack([p[-1], p, p[0], p[1]])
    else:
        p = np.vstack([p[0], p, p[-1]])
    out = []
    for i in range(1, len(p) - 2):
        p0, p1, p2, p3 = p[i - 1], p[i], p[i + 1], p[i + 2]
        for t in np.linspace(0, 1, per, endpoint=False):
            out.append(0.5 * ((2 * p1) + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t
                              + (-p0 + 3 * p1 - 3 * p2 + p3) * t ** 3))
    return [tuple(q) for q in out]


def shape_coverage(points, s=4, closed=True, smooth=True):
    img = Image.new("L", (W * s, H * s), 0)
    pts = catmull_rom(points) if smooth else points
    ImageDraw.Draw(img).polygon([(x * s, y * s) for x, y in pts], fill=255)
    return np.asarray(img.resize((W, H), Image.BOX), dtype=np.float64) / 255.0


HEAD = [(170, 62), (225, 76), (262, 108), (280, 148), (287, 188), (289, 212), (282, 231),
        (285, 249), (298, 275), (316, 302), (321, 314), (311, 322), (299, 325), (301, 338),
        (306, 348), (298, 354), (303, 362), (297, 375), (288, 384), (292, 400), (292, 418),
        (281, 434), (256, 443), (238, 452), (240, 500), (250, 560), (262, 600),
        (120, 600), (128, 540), (136, 490), (128, 450), (100, 400), (66, 330), (58, 250),
        (72, 160), (112, 90)]
HAIR = [(262, 112), (252, 80), (222, 52), (172, 38), (118, 46), (76, 78), (46, 140), (34, 220),
        (32, 300), (40, 390), (54, 470), (70, 540), (60, 600), (150, 600), (142, 540), (150, 480),
        (150, 430), (172, 390), (186, 352), (180, 318), (178, 280), (194, 244), (214, 204),
        (232, 168), (248, 135)]
CLOTH = [(20, 600), (40, 575), (90, 552), (160, 540), (215, 546), (262, 560), (310, 578),
         (345, 600)]
EAR = [(196, 270), (212, 262), (224, 276), (226, 300), (220, 322), (208, 334), (196, 328),
       (192, 300)]


def intro_painting():
    seed = 23
    x, y = grid(W, H)
    horizon = 560.0
    sun = (700.0, 190.0)
    sky, _ = paint_sky(horizon, sun, seed,
                       top=rgb(0.16, 0.26, 0.50), mid=rgb(0.44, 0.56, 0.78),
                       low=rgb(0.96, 0.80, 0.64), sun_colour=rgb(1.0, 0.78, 0.52),
                       lit=rgb(1.0, 0.92, 0.82), shade=rgb(0.40, 0.42, 0.58), cover=0.58,
                       cloud_scale=1.15, perspective=0.25)
    pic = sky.copy()

    # Mountains at the lower right, three ranges fading into the distance.
    ranges = [(440, 120, 0.008, rgb(0.56, 0.60, 0.78), 0.50),
              (500, 110, 0.011, rgb(0.40, 0.45, 0.64), 0.28),
              (560, 90, 0.016, rgb(0.24, 0.29, 0.42), 0.10)]
    for k, (base, amp, rough, col, haze) in enumerate(ranges):
        xs = x[0]
        crest = 1.0 - np.abs(2.0 * fbm(xs * rough, np.full_like(xs, 9.1 * k), seed + 40 + k, 3) - 1.0)
        top = base - amp * (0.45 * crest ** 2 + 0.55 * fbm(xs * rough * 2.5, np.full_like(xs, 2.3 * k),
                                                           seed + 50 + k, 5))
        top = top + smoothstep(600, 330, xs) * 230      # the ranges sink away towards the face
        inside = smoothstep(-0.8, 0.8, y - top[None, :])
        slope = np.gradient(blur(top[None, :].repeat(3, 0), 2)[1])[None, :]
        below = y - top[None, :]
        # Ribs of rock running down from the crest light up on their sunward flanks.
        ribs = fbm(x / 26.0 + below / 40.0, below / 70.0, seed + 70 + k, 4)
        rib_slope = np.gradient(ribs, axis=1) * 26.0
        lit = np.clip(0.5 + slope * 0.9 * np.exp(-below / 50.0) + rib_slope * 1.6, 0, 1)
        rock = fbm((x + 0.7 * below) / 6.0, below / 16.0, seed + 60 + k, 4)
        snow = smoothstep(28 + 30 * rock, 6, below) * smoothstep(0.35, 0.6, lit) * (k < 2)
        mcol = mix(col * 0.72, col * 1.25 + rgb(0.12, 0.07, 0.0), lit * (0.7 + 0.6 * rock))
        mcol = mix(mcol, rgb(0.97, 0.95, 0.97) * (0.7 + 0.35 * lit)[..., None], snow * 0.85)
        depth = smoothstep(0, 160, below)
        mcol = mix(mcol, np.broadcast_to(sky[int(horizon) - 1][None, :, :], mcol.shape),
                   haze + 0.3 * depth)
        pic = mix(pic, mcol, inside)

    # The head: pillow-shaded from a blurred silhouette, lit from the front right.
    head = shape_coverage(HEAD)
    hair = shape_coverage(HAIR)
    # Loose wisps along the hair's outline.
    wisps = fbm(x / 7.0, y / 22.0, seed + 4, 4) - 0.5
    hair = smoothstep(0.35, 0.6, blur(hair, 4) + 0.45 * wisps * (1 - blur(head, 3)))
    ear = shape_coverage(EAR)
    height = blur(head, 30) * 0.6 + blur(head, 10) * 0.3 + blur(head, 3) * 0.1
    gy, gx = np.gradient(height * 90)
    nrm = np.stack([-gx, -gy, np.ones_like(gx)], axis=-1)
    nrm /= np.linalg.norm(nrm, axis=-1, keepdims=True)
    light_dir = np.array([0.75, -0.35, 0.56])
    light_dir /= np.linalg.norm(light_dir)
    lam = np.clip(nrm @ light_dir, 0, 1)
    skin_shade = rgb(0.42, 0.26, 0.28)
    skin_mid = rgb(0.80, 0.56, 0.45)
    skin_lit = rgb(1.0, 0.84, 0.70)
    lam = lam * (0.45 + 0.55 * smoothstep(110, 285, x))      # the face turns away from the light
    skin = mix(skin_shade, skin_mid, smoothstep(0.05, 0.55, lam))
    skin = mix(skin, skin_lit, smoothstep(0.55, 0.95, lam))
    # Cast shadow of the jaw on the neck, warmth on the cheek, nose and lips.
    neck_shadow = smoothstep(436, 452, y) * smoothstep(520, 470, y) * smoothstep(300, 200, x)
    skin = mix(skin, skin_shade * 0.9, neck_shadow * 0.75)
    blush = np.exp(-(((x - 246) / 28) ** 2 + ((y - 312) / 24) ** 2))
    skin = mix(skin, rgb(0.86, 0.46, 0.42), blush * 0.35)
    lips = np.exp(-(((x - 297) / 9) ** 2 + ((y - 353) / 10) ** 2))
    skin = mix(skin, rgb(0.72, 0.34, 0.34), lips * 0.65)
    # Hollow under the cheekbone and the line of the jaw.
    hollow = np.exp(-(((x - 236) / 22) ** 2 + ((y - 360) / 30) ** 2))
    skin = mix(skin, skin_shade, hollow * 0.35)
    cheekbone = np.exp(-(((x - 252) / 20) ** 2 + ((y - 288) / 12) ** 2))
    skin = skin + (cheekbone * 0.10)[..., None] * rgb(1.0, 0.8, 0.6)
    jaw = np.exp(-((y - (0.55 * (x - 130) + 330)) / 10) ** 2) * smoothstep(130, 200, x) * smoothstep(280, 230, x)
    skin = mix(skin, skin_shade, jaw * 0.3 * (y > 380))
    neck_side = smoothstep(140, 232, x) * (y > 440)
    skin = mix(skin, skin_shade, (1 - neck_side) * 0.35 * (y > 440))
    socket = np.exp(-(((x - 266) / 14) ** 2 + ((y - 236) / 10) ** 2))
    skin = mix(skin, skin_shade, socket * 0.35)
    pic = mix(pic, skin, head)

    # A dark garment over the shoulders, with soft folds.
    cloth = shape_coverage(CLOTH)
    folds = fbm(x / 30.0 + y / 60.0, y / 12.0, seed + 8, 3)
    cloth_col = mix(rgb(0.06, 0.10, 0.14), rgb(0.22, 0.32, 0.38), smoothstep(60, 330, x) * folds)
    pic = mix(pic, cloth_col, cloth)

    # The ear: a soft shape with the curl of its rim drawn in a deeper skin tone.
    ear_col = mix(skin_mid * 0.95, skin_lit, 0.15)
    pic = mix(pic, ear_col, ear * 0.9)
    curl = Image.new("L", (W * 4, H * 4), 0)
    ImageDraw.Draw(curl).line([(c * 4, r * 4) for c, r in catmull_rom(
        [(214, 272), (220, 284), (219, 304), (211, 322), (204, 326)], per=8, closed=False)],
        fill=255, width=8)
    ImageDraw.Draw(curl).line([(c * 4, r * 4) for c, r in catmull_rom(
        [(205, 292), (210, 300), (206, 310)], per=8, closed=False)], fill=200, width=6)
    curl_cov = np.asarray(curl.resize((W, H), Image.BOX), dtype=np.float64) / 255
    pic = mix(pic, skin_shade * 1.1, blur(curl_cov, 1) * 0.7)

    # Hair: combed back over the crown in arcs, then falling straight down the back; dark,
    # with a warm sheen where the light catches it.
    cx, cy = 150.0, 240.0
    ang = np.arctan2(y - cy, x - cx)
    rad = np.hypot(x - cx, y - cy)
    arcs = fbm(rad / 2.2 + 3 * value_noise(ang * 3, 0 * ang, seed + 9), ang * 2.5, seed + 3, 4)
    falling = fbm(x / 2.2 + 6 * value_noise(y / 60.0, 0 * y, seed + 10), y / 70.0, seed + 5, 4)
    strands = mix(arcs, falling, smoothstep(230, 330, y) * smoothstep(170, 120, x))
    hair_h = blur(hair, 10)
    hgy, hgx = np.gradient(hair_h * 50)
    hlam = np.clip((-hgx * 0.7 + hgy * 0.5 + 0.5) / 1.2, 0, 1)
    hair_col = mix(rgb(0.07, 0.05, 0.05), rgb(0.36, 0.22, 0.13), hlam * (0.5 + 0.8 * strands))
    hair_col = hair_col + (smoothstep(0.6, 0.9, strands) * hlam * 0.18)[..., None] * rgb(1.0, 0.8, 0.55)
    sheen = np.exp(-((rad - 95.0) / 18.0) ** 2) * smoothstep(-2.4, -1.2, ang) * smoothstep(0.2, -0.6, ang)
    hair_col = hair_col + (sheen * (0.3 + 0.7 * strands) * 0.35)[..., None] * rgb(1.0, 0.78, 0.5)
    pic = mix(pic, hair_col, hair)

    # Eye, brow, nostril and the line of the lips.
    feat = Image.new("L", (W * 4, H * 4), 0)
    fd = ImageDraw.Draw(feat)
    S = 4
    fd.line([(c * S, r * S) for c, r in catmull_rom(
        [(258, 235), (266, 231), (276, 231), (279, 233)], per=8, closed=False)], fill=255, width=2 * S)
    fd.line([(c * S, r * S) for c, r in catmull_rom(
        [(249, 216), (262, 211), (281, 214)], per=8, closed=False)], fill=210, width=3 * S)
    fd.line([(c * S, r * S) for c, r in catmull_rom(
        [(296, 316), (302, 319), (306, 318)], per=6, closed=False)], fill=190, width=2 * S)
    fd.line([(c * S, r * S) for c, r in catmull_rom(
        [(287, 355), (296, 354), (304, 355)], per=6, closed=False)], fill=170, width=int(1.6 * S))
    feature = np.asarray(feat.resize((W, H), Image.BOX), dtype=np.float64) / 255
    # The eye seen from the side: a wedge opening forwards, the iris at its front.
    eye_white = shape_coverage([(258, 236), (266, 232.5), (276, 232), (277.5, 236.5), (275, 240),
                                (266, 239.5)])
    iris = smoothstep(4.2, 3.2, np.hypot(x - 273.0, y - 236.0)) * eye_white
    pic = mix(pic, rgb(0.86, 0.80, 0.76), eye_white)
    pic = mix(pic, rgb(0.22, 0.14, 0.10), iris)
    pic = mix(pic, rgb(0.16, 0.09, 0.08), feature)
    # A catch light in the eye.
    pic = pic + (np.exp(-(((x - 274) / 1.2) ** 2 + ((y - 234.5) / 1.0) ** 2)) * 0.6)[..., None]

    # Warm rim along the lit profile.
    rim = np.clip(head - np.roll(head, 3, axis=1), 0, 1) * smoothstep(120, 250, x)
    pic = pic + (blur(rim, 1) * 0.35)[..., None] * rgb(1.0, 0.75, 0.5)

    rng = np.random.default_rng(seed)
    angle = stroke_angles(pic, r=4, default=0.1)
    figure = np.maximum(head, hair)
    scale = 1.4 - 0.75 * blur(figure, 6)
    painted = paint_strokes(pic, rng, spacing=5, length=16, width=6, alpha=140, angle=angle, scale=scale)
    painted = paint_strokes(painted * 0.5 + pic * 0.5, rng, spacing=3, length=7, width=3, alpha=120,
                            angle=angle, scale=scale * 0.9)
    face_detail = blur(smoothstep(0.3, 0.9, feature) + lips * 0.5 + socket * 0.3, 2)
    keep = np.clip(0.18 + face_detail * 0.7, 0, 1)
    pic = mix(painted, pic, keep)
    pic = pic * canvas_texture(W, H, seed)[..., None]
    vig = 1 - 0.25 * (((x - W / 2) / W) ** 2 + ((y - H / 2) / H) ** 2) * 2
    return np.clip(pic * vig[..., None], 0, 1)
