#!/usr/bin/python3
"""Renders the application icon from the editor artwork: the Anti-masking knob in its recess on
the brushed panel, a square picture at 48, 128 and 256 px (hicolor theme sizes).

    tools/artwork/make_icons.py [--out packaging/icons]

Needs Debian's python3-pil. Re-run after make_artwork.py changes the artwork."""
import argparse
import os

from PIL import Image

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SIZES = (48, 128, 256)

# The Anti-masking knob's centre on the 1300 x 480 background, and the square around it.
KNOB_CENTRE = (380, 413)
HALF_SIDE = 60


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(REPO, "packaging", "icons"))
    args = parser.parse_args()

    background = Image.open(os.path.join(REPO, "assets", "background.jpg")).convert("RGBA")
    strip = Image.open(os.path.join(REPO, "assets", "knob_large.png")).convert("RGBA")
    frame_size = strip.width
    frames = strip.height // frame_size
    knob = strip.crop((0, frame_size * (frames * 3 // 4), frame_size, frame_size * (frames * 3 // 4 + 1)))

    # The knob sits in its recess, turned three quarters up.
    cx, cy = KNOB_CENTRE
    # Scaled so that the knob fills the recess as in the editor at its usual size.
    knob = knob.resize((112, 112), Image.LANCZOS)
    background.alpha_composite(knob, (cx - knob.width // 2, cy - knob.height // 2))

    top = min(cy - HALF_SIDE, background.height - 2 * HALF_SIDE)
    square = background.crop((cx - HALF_SIDE, top, cx + HALF_SIDE, top + 2 * HALF_SIDE))

    for size in SIZES:
        directory = os.path.join(args.out, f"{size}x{size}")
        os.makedirs(directory, exist_ok=True)
        square.resize((size, size), Image.LANCZOS).save(os.path.join(directory, "sorvendal.png"), optimize=True)


if __name__ == "__main__":
    main()
