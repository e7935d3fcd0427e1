#!/usr/bin/python3
"""Draws the editor's artwork and writes it into assets/.

    /usr/bin/python3 tools/artwork/make_artwork.py [--out DIR] [--preview]

Everything is procedural (numpy + PIL, fonts from Debian's fonts-inter), seeded, so
re-running gives the same files. The background is drawn at twice the editor's size
(the editor paints it at half size), so every editor coordinate below is doubled.
--preview also writes preview.png: the background with knobs and display mock-ups
composited at editor size, to judge the whole window without building the plug-in.
"""

import argparse
import math
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))

INTER_DIR = "/usr/share/fonts/opentype/inter"
INTER_BOLD = os.path.join(INTER_DIR, "Inter-Bold.otf")
INTER_SEMIBOLD = os.path.join(INTER_DIR, "Inter-SemiBold.otf")
INTER_MEDIUM = os.path.join(INTER_DIR, "Inter-Medium.otf")
INTER_DISPLAY_BOLD = os.path.join(INTER_DIR, "InterDisplay-Bold.otf")

SCALE = 2                      # background pixels per editor pixel
EDITOR_W, EDITOR_H = 650, 240

# Editor geometry the artwork has to line up with.
DISPLAY = (13, 63, 626, 115)
READOUTS = [(365, 10, 53, 16), (421, 10, 53, 16)]
DEPTH_KNOB = (158, 176, 68, 68)
PEAKQ_KNOB = (246, 186, 48, 48)
ENRICHMENT_KNOB = (365, 176, 68, 68)
SCALE_LABELS = [("20Hz", 20), ("30", 30), ("40", 40), ("50", 50), ("60", 60), ("70", 70),
                ("80", 80), ("90", 90), ("100", 100), ("150", 150), ("200", 200)]

NUM_FRAMES = 129
SWEEP_DEGREES = 270.0

ACCENT = (236, 184, 76)        # warm amber, the colour of the dip curve's family
LABEL = (214, 208, 196)        # printed lettering, a warm off-white
LABEL_DIM = (140, 136, 128)


def grid_x (frequency):
    """Editor x of the display grid line for a frequency."""
    return DISPLAY[0] + math.log10 (frequency / 20.0) * 618.0


def knob_drawn_square (bounds):
    """Where the look-and-feel draws the knob frame: 2*trunc(min(w,h)/2 - 0.5) at the top-left."""
    x, y, w, h = bounds
    radius = min (w / 2.0, h / 2.0) - 0.5
    size = 2 * int (radius)
    return (int (x - 1 + w / 2.0 - radius), int (y - 1 + h / 2.0 - radius), size)


# ---------------------------------------------------------------------------------------
# small numeric helpers

def smoothstep (e0, e1, x):
    t = np.clip ((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def blur (a, sigma):
    """Separable gaussian blur of a 2-D float array (edges clamped)."""
    if sigma <= 0:
        return a
    radius = int (math.ceil (sigma * 3))
    k = np.exp (-0.5 * (np.arange (-radius, radius + 1) / sigma) ** 2)
    k /= k.sum()
    padded = np.pad (a, ((radius, radius), (0, 0)), mode="edge")
    a = sum (k[i] * padded[i:i + a.shape[0], :] for i in range (len (k)))
    padded = np.pad (a, ((0, 0), (radius, radius)), mode="edge")
    return sum (k[i] * padded[:, i:i + a.shape[1]] for i in range (len (k)))


def blur_1d (a, sigma, axis):
    radius = int (math.ceil (sigma * 3))
    k = np.exp (-0.5 * (np.arange (-radius, radius + 1) / sigma) ** 2)
    k /= k.sum()
    pad = [(0, 0), (0, 0)]
    pad[axis] = (radius, radius)
    padded = np.pad (a, pad, mode="wrap")
    n = a.shape[axis]
    if axis == 0:
        return sum (k[i] * padded[i:i + n, :] for i in range (len (k)))
    return sum (k[i] * padded[:, i:i + n] for i in range (len (k)))


def downsample (rgba, factor):
    """Box-filters a supersampled float RGBA image with premultiplied alpha."""
    h, w, _ = rgba.shape
    premul = rgba.copy()
    premul[..., :3] *= premul[..., 3:4]
    small = premul.reshape (h // factor, factor, w // factor, factor, 4).mean (axis=(1, 3))
    alpha = small[..., 3:4]
    small[..., :3] = np.where (alpha > 1e-6, small[..., :3] / np.maximum (alpha, 1e-6), 0.0)
    return small


def to_image (rgba):
    return Image.fromarray ((np.clip (rgba, 0.0, 1.0) * 255.0 + 0.5).astype (np.uint8), "RGBA")


def over (dst, src_rgb, src_alpha):
    """Composites a colour layer with per-pixel alpha over an opaque RGB float image."""
    a = src_alpha[..., None]
    return dst * (1.0 - a) + np.asarray (src_rgb, dtype=np.float64) * a


# ---------------------------------------------------------------------------------------
# knobs

def pointer_angle (frame):
    """Clockwise from 12 o'clock, in radians: -135 deg at frame 0, 0 at 64, +135 at 128."""
    return math.radians (-SWEEP_DEGREES / 2.0 + SWEEP_DEGREES * frame / (NUM_FRAMES - 1))


class KnobField:
    """Polar coordinates of a supersampled square frame, shared by every frame."""

    def __init__ (self, size, oversample):
        self.n = size * oversample
        self.scale = oversample
        c = (self.n - 1) / 2.0
        y, x = np.mgrid[0:self.n, 0:self.n].astype (np.float64)
        self.dx = (x - c) / oversample            # frame pixels, right positive
        self.dy = (y - c) / oversample            # frame pixels, down positive
        self.r = np.hypot (self.dx, self.dy)
        # clockwise angle from 12 o'clock, like the pointer
        self.theta = np.arctan2 (self.dx, -self.dy)
        # light from the upper left: +1 facing it, -1 facing away
        self.facing = np.cos (self.theta - math.radians (-45.0))


def pointer_mask (field, angle, r0, r1, half_width):
    """Coverage of a straight pointer bar from radius r0 to r1 at the given angle."""
    ux, uy = math.sin (angle), -math.cos (angle)
    along = field.dx * ux + field.dy * uy
    across = np.abs (field.dx * uy - field.dy * ux)
    aa = 0.6
    return (smoothstep (r0 - aa, r0 + aa, along) * (1.0 - smoothstep (r1 - aa, r1 + aa, along))
            * (1.0 - smoothstep (half_width - aa, half_width + aa, across)))


def brushed_cap_shading (field, cap_radius, rng):
    """Static part of the large knob's cap: concentric brushing with an anisotropic glint."""
    r, theta = field.r, field.theta
    # Fine concentric grain: a noise that depends on the radius only, plus a little angular life.
    radial_samples = rng.normal (0.0, 1.0, 4096)
    radial_samples = np.convolve (radial_samples, np.ones (3) / 3.0, mode="same")
    grain = np.interp (r * 40.0, np.arange (4096), radial_samples)
    angular = rng.normal (0.0, 1.0, (field.n, field.n))
    angular = blur (angular, 0.8 * field.scale)
    # Concentric brushing catches the light in a bow-tie along the light direction.
    glint = np.cos (2.0 * (theta - math.radians (-45.0)))
    base = 0.56 + 0.17 * glint + 0.05 * np.cos (4.0 * (theta - math.radians (-45.0)))
    base += 0.035 * grain + 0.02 * angular
    # A soft domed fall-off towards the rim and a faint centre spot from the turning.
    base *= 1.0 - 0.10 * (r / cap_radius) ** 2
    base += 0.05 * np.exp (-(r / (0.12 * cap_radius)) ** 2)
    rgb = np.stack ([base * 0.98, base * 0.99, base * 1.02], axis=-1)
    return np.clip (rgb, 0.0, 1.0)


def make_large_knob (rng):
    size, oversample = 97, 4
    f = KnobField (size, oversample)
    r, theta = f.r, f.theta
    outer = 45.6          # skirt radius
    cap = 31.5            # brushed cap radius
    bevel = 2.2           # cap chamfer width

    cap_rgb = brushed_cap_shading (f, cap, rng)
    frames = []
    for i in range (NUM_FRAMES):
        a = pointer_angle (i)
        rgb = np.zeros (r.shape + (3,))
        alpha = np.zeros (r.shape)

        # Ribbed skirt: a dark cone with 36 ribs that turn with the knob.
        skirt_cover = 1.0 - smoothstep (outer - 0.5, outer + 0.5, r)
        ribs = np.cos (36.0 * (theta - a))
        rib_light = 0.5 + 0.5 * np.sign (ribs) * np.abs (ribs) ** 0.5
        cone = np.clip ((r - cap) / (outer - cap), 0.0, 1.0)
        skirt = 0.085 + 0.05 * f.facing * (0.4 + 0.6 * cone) + 0.075 * rib_light * (0.45 + 0.55 * (1.0 - cone))
        skirt += 0.06 * np.clip (f.facing, 0.0, 1.0) * smoothstep (outer - 2.0, outer - 0.5, r) * (1.0 - smoothstep (outer - 0.5, outer + 0.5, r))
        skirt_rgb = np.stack ([skirt, skirt * 1.01, skirt * 1.04], axis=-1)
        rgb = skirt_rgb
        alpha = skirt_cover

        # Light pointer mark across the skirt at the rim.
        mark = pointer_mask (f, a, cap + 3.0, outer - 1.2, 1.35)
        rgb = over (rgb, (0.95, 0.92, 0.84), mark)

        # Contact shadow of the cap on the skirt.
        shadow = np.exp (-np.clip (r - cap, 0.0, None) / 2.2) * (r > cap) * 0.55
        rgb = rgb * (1.0 - shadow[..., None])

        # Cap with a chamfered edge: lit at the upper left, dark at the lower right.
        cap_cover = 1.0 - smoothstep (cap - 0.5, cap + 0.5, r)
        chamfer = smoothstep (cap - bevel, cap - bevel + 0.6, r)
        chamfer_shade = 0.55 + 0.38 * f.facing
        cap_pixel = cap_rgb * (1.0 - chamfer[..., None]) + chamfer_shade[..., None] * np.array ([1.0, 1.0, 1.02]) * chamfer[..., None]
        # A small engraved dot on the cap, turning with the pointer.
        ux, uy = math.sin (a), -math.cos (a)
        dot_d = np.hypot (f.dx - ux * (cap - 7.0), f.dy - uy * (cap - 7.0))
        dot = 1.0 - smoothstep (1.5, 2.3, dot_d)
        cap_pixel = over (cap_pixel, (0.20, 0.19, 0.18), dot * 0.85)
        rgb = rgb * (1.0 - cap_cover[..., None]) + cap_pixel * cap_cover[..., None]

        frames.append (downsample (np.concatenate ([rgb, alpha[..., None]], axis=-1), oversample))
    return np.concatenate (frames, axis=0)


def make_small_knob (rng):
    size, oversample = 65, 4
    f = KnobField (size, oversample)
    r, theta = f.r, f.theta
    outer = 30.6          # metal ring outer radius
    inner = 25.0          # dark cap radius

    # The ring is turned metal: concentric, with a conical glint; it does not change with rotation.
    grain = np.interp (r * 40.0, np.arange (4096), np.convolve (rng.normal (0.0, 1.0, 4096), np.ones (3) / 3.0, mode="same"))
    ring_tone = 0.60 + 0.22 * np.cos (2.0 * (theta - math.radians (-45.0))) + 0.03 * grain
    ring_tone += 0.10 * f.facing * smoothstep (outer - 1.6, outer - 0.4, r)
    ring_tone -= 0.12 * (1.0 - smoothstep (inner, inner + 1.2, r))
    ring_rgb = np.stack ([ring_tone * 0.99, ring_tone, ring_tone * 1.03], axis=-1)

    # Dark cap: satin black, a little lighter at the upper left, a soft specular spot.
    cap_tone = 0.12 + 0.035 * f.facing * (r / inner) + 0.05 * np.exp (-((f.dx + 7.0) ** 2 + (f.dy + 8.0) ** 2) / 90.0)
    cap_rgb = np.stack ([cap_tone, cap_tone * 1.01, cap_tone * 1.05], axis=-1)

    frames = []
    for i in range (NUM_FRAMES):
        a = pointer_angle (i)
        cover = 1.0 - smoothstep (outer - 0.5, outer + 0.5, r)
        in_cap = 1.0 - smoothstep (inner - 0.5, inner + 0.5, r)
        rgb = ring_rgb * (1.0 - in_cap[..., None]) + cap_rgb * in_cap[..., None]
        # Inner shadow where the cap meets the ring.
        rgb = rgb * (1.0 - 0.35 * (smoothstep (inner - 2.5, inner - 0.3, r) * in_cap))[..., None]
        line = pointer_mask (f, a, 4.0, inner - 3.0, 1.25) * in_cap
        rgb = over (rgb, (0.93, 0.91, 0.86), line)
        frames.append (downsample (np.concatenate ([rgb, cover[..., None]], axis=-1), oversample))
    return np.concatenate (frames, axis=0)


# ---------------------------------------------------------------------------------------
# overlay

def make_overlay (rng):
    n = 341
    y, x = np.mgrid[0:n, 0:n].astype (np.float64) / (n - 1)
    # 0 at the warm upper right, 1 at the violet lower left.
    t = np.clip ((y + (1.0 - x)) / 2.0, 0.0, 1.0)
    warm = np.array ([255, 226, 178]) / 255.0
    pink = np.array ([236, 120, 170]) / 255.0
    violet = np.array ([126, 78, 200]) / 255.0
    mix1 = smoothstep (0.0, 0.6, t)[..., None]
    mix2 = smoothstep (0.5, 1.0, t)[..., None]
    rgb = warm * (1.0 - mix1) + pink * mix1
    rgb = rgb * (1.0 - mix2) + violet * mix2

    cloud = blur (rng.normal (0.0, 1.0, (n, n)), 18.0)
    cloud /= np.abs (cloud).max()
    # The wash is squeezed about 3x vertically and stretched 1.8x horizontally over the
    # display, so its grain is drawn tall and narrow to come out round.
    grain = blur_1d (blur_1d (rng.normal (0.0, 1.0, (n, n)), 1.6, axis=0), 0.5, axis=1)
    grain /= grain.std()
    rgb = np.clip (rgb * (1.0 + 0.05 * cloud[..., None]) + 0.02 * grain[..., None], 0.0, 1.0)

    # Strongest at the warm corner and along the lower left, thin in the middle.
    alpha = 40.0 + 70.0 * (1.0 - t) ** 2 + 45.0 * smoothstep (0.7, 1.0, t) + 16.0 * cloud + 10.0 * grain
    alpha = np.clip (alpha, 4.0, 150.0)
    out = np.concatenate ([rgb * 255.0, alpha[..., None]], axis=-1)
    return Image.fromarray ((out + 0.5).astype (np.uint8), "RGBA")


# ---------------------------------------------------------------------------------------
# background

def font (path, size):
    return ImageFont.truetype (path, size)


def text_width (fnt, text, tracking=0.0):
    if tracking == 0.0:
        return fnt.getlength (text)
    return sum (fnt.getlength (ch) for ch in text) + tracking * (len (text) - 1)


def draw_text (layer, xy, text, fnt, fill, tracking=0.0, anchor="ls"):
    """Draws text whose x is its left edge (anchor 'l') or centre ('m') with letter spacing."""
    d = ImageDraw.Draw (layer)
    x, y = xy
    width = text_width (fnt, text, tracking)
    if anchor[0] == "m":
        x -= width / 2.0
    elif anchor[0] == "r":
        x -= width
    if tracking == 0.0:
        d.text ((x, y), text, font=fnt, fill=fill, anchor="l" + anchor[1])
        return
    for ch in text:
        d.text ((x, y), ch, font=fnt, fill=fill, anchor="l" + anchor[1])
        x += fnt.getlength (ch) + tracking


def printed (base, draw_fn, colour, shadow=0.55, highlight=0.0):
    """Prints lettering onto the surface with a soft drop shadow (and optional top highlight)."""
    w, h = base.shape[1], base.shape[0]
    mask = Image.new ("L", (w, h), 0)
    draw_fn (mask)
    m = np.asarray (mask, dtype=np.float64) / 255.0
    if shadow > 0:
        sh = np.roll (blur (m, 1.3), 2, axis=0)
        base = base * (1.0 - shadow * sh[..., None])
    if highlight > 0:
        hi = np.roll (m, -1, axis=0)
        base = over (base, (1.0, 1.0, 1.0), hi * highlight)
    return over (base, np.asarray (colour) / 255.0, m)


def rounded_mask (w, h, box, radius, feather=0.0):
    mask = Image.new ("L", (w, h), 0)
    ImageDraw.Draw (mask).rounded_rectangle (box, radius=radius, fill=255)
    m = np.asarray (mask, dtype=np.float64) / 255.0
    return blur (m, feather) if feather > 0 else m


def recess (base, box, radius, depth=1.0):
    """A well pressed into the panel: dark floor, shadow along the top, lit lip at the bottom."""
    h, w = base.shape[:2]
    x0, y0, x1, y1 = box
    outer_glow = rounded_mask (w, h, (x0 - 3, y0 - 3, x1 + 3, y1 + 3), radius + 3, feather=3.0)
    base = base * (1.0 - 0.35 * depth * outer_glow[..., None])
    # lit lower lip, then the dark floor
    lip = rounded_mask (w, h, (x0 - 1, y0 + 1, x1 + 1, y1 + 2), radius + 1)
    base = over (base, (0.34, 0.33, 0.31), lip * 0.55 * depth)
    floor = rounded_mask (w, h, box, radius)
    base = over (base, (0.02, 0.02, 0.025), floor)
    return base


def knob_shadow (base, bounds, strength=0.72):
    """Soft shadow and a faint turned seat around where a knob frame lands."""
    h, w = base.shape[:2]
    x, y, size = knob_drawn_square (bounds)
    cx, cy, radius = (x + size / 2.0) * SCALE, (y + size / 2.0) * SCALE, size / 2.0 * SCALE
    yy, xx = np.mgrid[0:h, 0:w].astype (np.float64)
    d = np.hypot (xx - cx - 0.10 * radius, yy - cy - 0.16 * radius)
    shadow = np.exp (-np.clip (d - 0.80 * radius, 0.0, None) ** 2 / (2.0 * (0.16 * radius) ** 2))
    shadow *= (d < 1.6 * radius)
    base = base * (1.0 - strength * shadow[..., None])
    # A thin engraved seat ring just outside the knob.
    d0 = np.hypot (xx - cx, yy - cy)
    ring = np.exp (-((d0 - radius * 1.055) ** 2) / 2.0)
    lit = 0.5 + 0.5 * np.cos (np.arctan2 (xx - cx, -(yy - cy)) - math.radians (135.0))
    base = base * (1.0 - 0.30 * ring * (1.0 - lit))[..., None]
    base = over (base, (1.0, 1.0, 1.0), ring * 0.10 * lit)
    return base


def scale_dots (base, bounds, count, radius_gap, dot_radius, colour):
    """Dots along the knob's travel, from half past seven to half past four."""
    h, w = base.shape[:2]
    x, y, size = knob_drawn_square (bounds)
    cx, cy = (x + size / 2.0) * SCALE, (y + size / 2.0) * SCALE
    ring_r = (size / 2.0 + radius_gap) * SCALE
    layer = Image.new ("L", (w * 4, h * 4), 0)
    d = ImageDraw.Draw (layer)
    for k in range (count):
        a = math.radians (-SWEEP_DEGREES / 2.0 + SWEEP_DEGREES * k / (count - 1))
        px, py = cx + ring_r * math.sin (a), cy - ring_r * math.cos (a)
        # The display overlaps the top of the knobs' travel; dots there would peek out under it.
        if py < (DISPLAY[1] + DISPLAY[3] + 4) * SCALE:
            continue
        rr = dot_radius * (1.5 if k in (0, count - 1) else 1.0)
        d.ellipse (((px - rr) * 4, (py - rr) * 4, (px + rr) * 4, (py + rr) * 4), fill=255)
    m = np.asarray (layer.resize ((w, h), Image.LANCZOS), dtype=np.float64) / 255.0
    return over (base, np.asarray (colour) / 255.0, m)


def make_background (rng):
    w, h = EDITOR_W * SCALE, EDITOR_H * SCALE
    yy, xx = np.mgrid[0:h, 0:w].astype (np.float64)

    # Anodised graphite: a cool dark grey, lit from the upper left, brushed horizontally.
    light = 0.115 + 0.030 * (1.0 - yy / h) + 0.018 * (1.0 - xx / w)
    vignette = 1.0 - 0.30 * (((xx - w / 2) / (w / 2)) ** 2 * 0.5 + ((yy - h / 2) / (h / 2)) ** 2 * 0.6)
    brushed = blur_1d (rng.normal (0.0, 1.0, (h, w)), 40.0, axis=1)
    brushed /= brushed.std()
    grain = rng.normal (0.0, 1.0, (h, w))
    tone = light * vignette * (1.0 + 0.045 * brushed) + 0.006 * grain
    base = np.stack ([tone * 0.97, tone * 0.99, tone * 1.05], axis=-1)

    # A slightly lighter top strip carries the branding; an engraved groove separates it.
    groove_y = 44 * SCALE
    top = smoothstep (groove_y + 2, groove_y - 2, yy)
    base = base * (1.0 + 0.16 * top[..., None])
    base[groove_y - 1:groove_y + 1, :, :] *= 0.45
    base[groove_y + 1:groove_y + 2, :, :] = np.minimum (base[groove_y + 1:groove_y + 2, :, :] + 0.05, 1.0)

    # Wells for the display and the two readouts.
    dx, dy, dw, dh = [v * SCALE for v in DISPLAY]
    base = recess (base, (dx - 6, dy - 6, dx + dw + 5, dy + dh + 5), 8)
    for rx, ry, rw, rh in READOUTS:
        rx, ry, rw, rh = rx * SCALE, ry * SCALE, rw * SCALE, rh * SCALE
        base = recess (base, (rx - 3, ry - 3, rx + rw + 2, ry + rh + 2), 4, depth=0.8)

    # Knob seats.
    for bounds in (DEPTH_KNOB, ENRICHMENT_KNOB):
        base = knob_shadow (base, bounds)
        base = scale_dots (base, bounds, 11, 5.0, 1.6, (150, 146, 138))
    base = knob_shadow (base, PEAKQ_KNOB, 0.65)
    base = scale_dots (base, PEAKQ_KNOB, 7, 4.0, 1.4, (150, 146, 138))

    # Corner screws give the panel its hardware weight.
    for sx, sy in ((7, 7), (643, 7), (7, 233), (643, 233)):
        cx, cy = sx * SCALE, sy * SCALE
        d = np.hypot (xx - cx, yy - cy)
        head = 1.0 - smoothstep (6.5, 7.5, d)
        shade = 0.30 + 0.16 * np.clip (-(xx - cx) - (yy - cy), -8, 8) / 8.0
        base = base * (1.0 - 0.5 * np.exp (-np.clip (d - 6.0, 0, None) ** 2 / 6.0) * (d > 6.0))[..., None]
        screw = np.stack ([shade, shade, shade * 1.04], axis=-1)
        base = base * (1.0 - head[..., None]) + screw * head[..., None]
        slot = (np.abs ((xx - cx) - (yy - cy)) < 1.3) * (d < 5.5)
        base = base * (1.0 - 0.6 * slot)[..., None]

    # Lettering. Sizes are in background pixels (twice the editor's).
    brand = font (INTER_DISPLAY_BOLD, 44)
    tag = font (INTER_SEMIBOLD, 15)
    caption = font (INTER_BOLD, 17)
    small = font (INTER_BOLD, 12)
    scale_font = font (INTER_SEMIBOLD, 17)

    brand_x, brand_y = 40, 64
    base = printed (base, lambda m: draw_text (m, (brand_x, brand_y), "SORVENDAL", brand, 255, tracking=9.0),
                    (226, 222, 214), shadow=0.8, highlight=0.0)
    brand_w = text_width (brand, "SORVENDAL", 9.0)
    # Amber rule and the tagline beside the name.
    ImageDraw_rule = Image.new ("L", (w, h), 0)
    ImageDraw.Draw (ImageDraw_rule).rectangle ((brand_x + brand_w + 22, 36, brand_x + brand_w + 25, 66), fill=255)
    base = over (base, np.asarray (ACCENT) / 255.0, np.asarray (ImageDraw_rule, dtype=np.float64) / 255.0)
    base = printed (base, lambda m: draw_text (m, (brand_x + brand_w + 40, 48), "LOW-END", tag, 255, tracking=3.0),
                    LABEL_DIM, shadow=0.5)
    base = printed (base, lambda m: draw_text (m, (brand_x + brand_w + 40, 66), "CLARITY ENGINE", tag, 255, tracking=3.0),
                    LABEL_DIM, shadow=0.5)

    # Caption above the readout pair.
    pair_left = READOUTS[0][0] * SCALE
    pair_right = (READOUTS[1][0] + READOUTS[1][2]) * SCALE
    base = printed (base, lambda m: draw_text (m, ((pair_left + pair_right) / 2.0, 9), "LUFS in/out", small, 255,
                                               tracking=1.0, anchor="mm"), LABEL, shadow=0.5)

    # Hint at the right of the top strip.
    base = printed (base, lambda m: draw_text (m, (1258, 46), "CLICK DISPLAY", font (INTER_SEMIBOLD, 13), 255,
                                               tracking=2.0, anchor="rs"), LABEL_DIM, shadow=0.4)
    base = printed (base, lambda m: draw_text (m, (1258, 64), "TO BYPASS", font (INTER_SEMIBOLD, 13), 255,
                                               tracking=2.0, anchor="rs"), LABEL_DIM, shadow=0.4)

    # Frequency scale, each label centred on its grid line, with a tick just above the well.
    scale_y = (DISPLAY[1] - 6) * SCALE - 1
    ticks = Image.new ("L", (w, h), 0)
    td = ImageDraw.Draw (ticks)
    for text, f in SCALE_LABELS:
        cx = grid_x (f) * SCALE
        base = printed (base, lambda m, t=text, c=cx: draw_text (m, (c, scale_y - 10), t, scale_font, 255, anchor="ms"),
                        LABEL, shadow=0.5)
        td.rectangle ((cx - 1, scale_y - 6, cx + 1, scale_y - 1), fill=255)
    base = over (base, np.asarray (ACCENT) / 255.0, np.asarray (ticks, dtype=np.float64) / 255.0 * 0.85)

    # Knob captions at the knobs' height.
    def caption_centre_y (bounds):
        x, y, size = knob_drawn_square (bounds)
        return (y + size / 2.0) * SCALE

    dkx, _, _ = knob_drawn_square (DEPTH_KNOB)
    base = printed (base, lambda m: draw_text (m, (dkx * SCALE - 16, caption_centre_y (DEPTH_KNOB)), "Anti-masking",
                                               caption, 255, tracking=0.6, anchor="rm"), LABEL, shadow=0.6)
    qkx, _, _ = knob_drawn_square (PEAKQ_KNOB)
    base = printed (base, lambda m: draw_text (m, (qkx * SCALE - 14, caption_centre_y (PEAKQ_KNOB)), "Q",
                                               caption, 255, anchor="rm"), LABEL, shadow=0.6)
    ekx, _, eks = knob_drawn_square (ENRICHMENT_KNOB)
    base = printed (base, lambda m: draw_text (m, ((ekx + eks) * SCALE + 16, caption_centre_y (ENRICHMENT_KNOB)),
                                               "Harmonic enrichment", caption, 255, tracking=0.6, anchor="lm"),
                    LABEL, shadow=0.6)

    return Image.fromarray ((np.clip (base, 0.0, 1.0) * 255.0 + 0.5).astype (np.uint8), "RGB")


# ---------------------------------------------------------------------------------------

def save_png (image, path):
    image.save (path, optimize=True, compress_level=9)


def preview (out_dir, background, overlay, large, small):
    """The window at editor size with knobs at a few positions and a mock display."""
    w, h = EDITOR_W, EDITOR_H
    canvas = background.resize ((w, h), Image.BICUBIC).convert ("RGBA")
    dx, dy, dw, dh = DISPLAY
    display = Image.new ("RGBA", (dw, dh), (0, 0, 0, 255))
    o = overlay.copy()
    o.putalpha (o.getchannel ("A").point (lambda v: int (v * 0.4)))
    display.alpha_composite (o.resize ((dw, dh)))
    canvas.alpha_composite (display, (dx, dy))
    for bounds, strip, frame in ((DEPTH_KNOB, large, 40), (PEAKQ_KNOB, small, 64), (ENRICHMENT_KNOB, large, 100)):
        fs = strip.width
        x, y, size = knob_drawn_square (bounds)
        tile = strip.crop ((0, frame * fs, fs, frame * fs + fs)).resize ((size, size), Image.LANCZOS)
        canvas.alpha_composite (tile, (x, y))
    canvas.save (os.path.join (out_dir, "preview.png"))


def main():
    parser = argparse.ArgumentParser (description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument ("--out", default=os.path.join (REPO, "assets"))
    parser.add_argument ("--preview", action="store_true")
    args = parser.parse_args()
    os.makedirs (args.out, exist_ok=True)

    background = make_background (np.random.default_rng (11))
    background.save (os.path.join (args.out, "background.jpg"), quality=90, optimize=True, progressive=False,
                     subsampling=0)

    overlay = make_overlay (np.random.default_rng (23))
    save_png (overlay, os.path.join (args.out, "overlay.png"))

    large = to_image (make_large_knob (np.random.default_rng (5)))
    save_png (large, os.path.join (args.out, "knob_large.png"))

    small = to_image (make_small_knob (np.random.default_rng (7)))
    save_png (small, os.path.join (args.out, "knob_small.png"))

    if args.preview:
        preview (args.out, background, overlay, large, small)

    for name in ("background.jpg", "overlay.png", "knob_small.png", "knob_large.png"):
        path = os.path.join (args.out, name)
        with Image.open (path) as im:
            print (f"{name}: {im.size[0]}x{im.size[1]} {im.mode} {os.path.getsize (path)} bytes")


if __name__ == "__main__":
    main()
