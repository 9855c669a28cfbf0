#!/usr/bin/env python3
"""Draws the program's icon (Tessary.ico), the cursor shown while the page
is dragged (DragCursor.cur) and the cue on a page still showing an older
render (OutOfDateCue.bmp). The files are committed; run this again after
changing a drawing.

  make_images.py [OUT_DIR]        (default: this folder)
"""

import io
import os
import struct
import sys

from PIL import Image, ImageDraw

SCALE = 8  # drawn larger, then reduced: smooth edges at every size

TEAL = (31, 138, 158, 255)
NAVY = (36, 74, 122, 255)
ORANGE = (240, 138, 36, 255)
PAPER = (255, 255, 255, 255)
EDGE = (96, 108, 120, 255)
FOLD = (214, 220, 226, 255)


def page_icon(size):
    """A page with a folded corner, carrying a mosaic of tiles."""
    n = size * SCALE
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    u = n / 32.0  # drawing unit: the icon is designed on a 32 x 32 grid
    left, top, right, bottom = 5 * u, 2 * u, 27 * u, 30 * u
    fold = 7 * u
    outline = [(left, top), (right - fold, top), (right, top + fold), (right, bottom), (left, bottom)]
    d.polygon(outline, fill=PAPER, outline=EDGE, width=max(1, int(u)))
    d.polygon([(right - fold, top), (right - fold, top + fold), (right, top + fold)], fill=FOLD, outline=EDGE,
              width=max(1, int(u)))
    # two by two tiles at 16 px and less, three by three above
    cells = 2 if size <= 16 else 3
    x0, y0, x1, y1 = left + 3 * u, top + 10 * u, right - 3 * u, bottom - 3 * u
    gap = 1.2 * u
    cw = (x1 - x0 - gap * (cells - 1)) / cells
    ch = (y1 - y0 - gap * (cells - 1)) / cells
    colors = [TEAL, NAVY, ORANGE]
    for r in range(cells):
        for c in range(cells):
            x = x0 + c * (cw + gap)
            y = y0 + r * (ch + gap)
            d.rectangle([x, y, x + cw, y + ch], fill=colors[(r + 2 * c) % 3])
    # the title line of the page
    d.rectangle([left + 3 * u, top + 4 * u, right - fold - 1 * u, top + 6 * u], fill=NAVY)
    return img.resize((size, size), Image.LANCZOS)


def write_ico(path, sizes):
    images = [page_icon(s) for s in sizes]
    images[-1].save(path, format="ICO", sizes=[(s, s) for s in sizes], append_images=images[:-1])


def hand_cursor():
    """A closed hand seen from above, black outline on white, 32 x 32."""
    n = 32 * SCALE
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    u = SCALE
    w = int(1.6 * u)
    # the four bent fingers, then the palm and the thumb
    for i in range(4):
        x = (8 + 4 * i) * u
        d.rounded_rectangle([x, 8 * u, x + 4 * u, 15 * u], radius=2 * u, fill=PAPER, outline=(0, 0, 0, 255), width=w)
    d.rounded_rectangle([7 * u, 12 * u, 25 * u, 26 * u], radius=5 * u, fill=PAPER, outline=(0, 0, 0, 255), width=w)
    for i in range(1, 4):  # the fingers' ends over the palm
        x = (8 + 4 * i) * u
        d.line([x, 12 * u, x, 15 * u], fill=(0, 0, 0, 255), width=w)
    d.rounded_rectangle([4 * u, 14 * u, 10 * u, 19 * u], radius=2 * u, fill=PAPER, outline=(0, 0, 0, 255), width=w)
    img = img.resize((32, 32), Image.LANCZOS)
    # a cursor has no partial transparency: every pixel is ink or nothing
    px = img.load()
    for y in range(32):
        for x in range(32):
            r, g, b, a = px[x, y]
            if a < 128:
                px[x, y] = (0, 0, 0, 0)
            else:
                v = 255 if (r + g + b) / 3 > 128 else 0
                px[x, y] = (v, v, v, 255)
    return img


def write_cur(path, img, hot):
    """A one-image .cur file: 32-bit colour plus the 1-bit AND mask."""
    w, h = img.size
    px = img.load()
    xor = bytearray()
    for y in range(h - 1, -1, -1):
        for x in range(w):
            r, g, b, a = px[x, y]
            xor += bytes((b, g, r, a))
    row = ((w + 31) // 32) * 4
    mask = bytearray()
    for y in range(h - 1, -1, -1):
        bits = bytearray(row)
        for x in range(w):
            if px[x, y][3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    data = header + xor + mask
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 2, 1))
        f.write(struct.pack("<BBBBHHII", w, h, 0, 0, hot[0], hot[1], len(data), 6 + 16))
        f.write(data)


def out_of_date_cue():
    """16 x 16: a light square with a clock's face, "drawn a while ago"."""
    n = 16 * SCALE
    img = Image.new("RGB", (n, n), (224, 224, 224))
    d = ImageDraw.Draw(img)
    u = SCALE
    d.ellipse([2 * u, 2 * u, 14 * u, 14 * u], fill=(255, 244, 214), outline=(200, 110, 0), width=int(1.5 * u))
    d.line([8 * u, 8 * u, 8 * u, 4.5 * u], fill=(120, 60, 0), width=int(1.4 * u))
    d.line([8 * u, 8 * u, 11 * u, 9.5 * u], fill=(120, 60, 0), width=int(1.4 * u))
    return img.resize((16, 16), Image.LANCZOS)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    write_ico(os.path.join(out, "Tessary.ico"), [16, 20, 24, 32, 40, 48, 64, 256])
    write_cur(os.path.join(out, "DragCursor.cur"), hand_cursor(), (16, 16))
    out_of_date_cue().save(os.path.join(out, "OutOfDateCue.bmp"), format="BMP")


if __name__ == "__main__":
    main()
