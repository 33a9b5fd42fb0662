#!/usr/bin/python3
"""Draws the program's icon for the desktop's icon theme: the window icon's emblem (105-icon.bmp)
drawn again at each size the hicolor theme lists, as PNG, into desktop/icons/<size>/tamvisk.png.
The outputs are committed; the build never runs this tool. Deterministic.

    /usr/bin/python3 tools/artwork/make_icons.py [OUTPUT_FOLDER]    (default: desktop/icons)
"""
import os
import sys

from make_artwork import icon_picture

SIZES = (16, 24, 32, 48, 64, 128, 256)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "desktop", "icons")
    for size in SIZES:
        folder = os.path.join(out, str(size))
        os.makedirs(folder, exist_ok=True)
        # No time or text chunks, so the bytes are the same on every run.
        icon_picture(size).save(os.path.join(folder, "tamvisk.png"), optimize=True)
    print(f"wrote {len(SIZES)} icons to {os.path.normpath(out)}")


if __name__ == "__main__":
    main()
