#!/usr/bin/env python3
"""Writes small documents of the kinds whose pages the engine once drew
slower than MuPDF's own tool, for bench/render_vs_mutool.sh:
  map.pdf       one page of 50,000 tiny filled and stroked paths (200,000
                segments), like a detailed geographic map;
  plot.pdf      4 pages like a plotting program's output: tick labels,
                then many short dashed line segments and markers;
  japanese.pdf  6 pages of Japanese text in MS-Mincho and MS-Gothic, neither
                embedded (UniJIS-UCS2-H), so the system's fonts are used.
                mutool has no loader of system fonts: it draws none of this
                text, so its times for this document are of empty pages.

Usage: make_render_kinds.py OUT_DIR"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from minipdf import stream, write_pdf  # noqa: E402


def single_pages(path, contents, resources=b"<< >>", extra_objs=()):
    """One page per content stream; extra_objs follow the pages."""
    n = len(contents)
    kids = b" ".join(b"%d 0 R" % (3 + 2 * i) for i in range(n))
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, n)]
    for i, content in enumerate(contents):
        objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R /Resources %s >>"
                    % (4 + 2 * i, resources))
        objs.append(stream(b"", content))
    objs.extend(extra_objs)
    with open(path, "wb") as f:
        f.write(write_pdf(objs))


def map_page(rnd):
    """Land parcels: tiny quadrilaterals, filled and outlined one by one."""
    parts = [b"0.1 w 1 j\n"]
    for _ in range(50000):
        x, y = rnd.uniform(0, 612), rnd.uniform(0, 792)
        pts = [(x, y)]
        for _ in range(3):
            x += rnd.uniform(-1.5, 1.5)
            y += rnd.uniform(-1.5, 1.5)
            pts.append((x, y))
        path = b"%.2f %.2f m " % pts[0] + b" ".join(b"%.2f %.2f l" % p for p in pts[1:]) + b" h"
        parts.append(b"%.2f %.2f %.2f rg 0 0 0.3 RG %s B\n" % (rnd.random(), rnd.random(), rnd.random(), path))
    return b"".join(parts)


def plot_page(rnd):
    """Axes, a dashed grid, several curves of short segments, point markers."""
    parts = [b"q 0.5 w 0 G 60 60 m 560 60 l 560 740 l 60 740 l h S Q\n"]
    for i in range(1, 20):
        x = 60 + 25 * i
        y = 60 + 34 * i
        parts.append(b"q [1 2] 0 d 0.3 w 0.6 G %d 60 m %d 740 l S 60 %d m 560 %d l S Q\n" % (x, x, y, y))
    # tick labels and a key, drawn before the curves as plotting programs do
    for i in range(20):
        parts.append(b"BT /F1 9 Tf %d 48 Td (%.1f) Tj ET BT /F1 9 Tf 30 %d Td (%d.0e+03) Tj ET\n"
                     % (55 + 25 * i, i * 0.5, 57 + 34 * i, i))
    for curve in range(8):
        parts.append(b"BT /F1 9 Tf 420 %d Td (curve %d: sampled series) Tj ET\n" % (720 - 12 * curve, curve + 1))
    for curve in range(8):
        parts.append(b"q %.2f %.2f %.2f RG 0.8 w 1 J [%d 3] 0 d\n" % (rnd.random(), rnd.random(), rnd.random(),
                                                                 1 + curve % 4))
        y = rnd.uniform(100, 700)
        for k in range(2000):
            x0 = 60 + k * 0.25
            y1 = min(max(y + rnd.uniform(-3, 3), 60), 740)
            parts.append(b"%.2f %.2f m %.2f %.2f l S\n" % (x0, y, x0 + 0.25, y1))
            y = y1
        parts.append(b"Q\n")
    for _ in range(3000):
        x, y = rnd.uniform(60, 560), rnd.uniform(60, 740)
        parts.append(b"q 0.4 w %.2f %.2f m %.2f %.2f l %.2f %.2f m %.2f %.2f l S Q\n"
                     % (x - 1.5, y, x + 1.5, y, x, y - 1.5, x, y + 1.5))
    return b"".join(parts)


# a few hundred common characters, cycled through the lines of text
KANA = "".join(chr(c) for c in range(0x3042, 0x3094))
KANJI = "日本語文書表示速度試験東京大阪京都名古屋札幌福岡横浜神戸仙台広島地図資料報告会議予定計画結果分析"


def japanese_page(rnd, page):
    parts = []
    chars = KANA + KANJI
    for line in range(44):
        text = "".join(rnd.choice(chars) for _ in range(38))
        font = b"/F1" if (line + page) % 3 else b"/F2"
        parts.append(b"BT %s 12 Tf 40 %d Td <%s> Tj ET\n" % (font, 760 - 16 * line, text.encode("utf-16-be").hex().encode()))
    return b"".join(parts)


def japanese_font(name):
    return [b"<< /Type /Font /Subtype /Type0 /BaseFont /%s /Encoding /UniJIS-UCS2-H /DescendantFonts [%%d 0 R] >>"
            % name,
            b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /%s /CIDSystemInfo << /Registry (Adobe) "
            b"/Ordering (Japan1) /Supplement 2 >> /FontDescriptor %%d 0 R /DW 1000 >>" % name,
            b"<< /Type /FontDescriptor /FontName /%s /Flags 6 /FontBBox [0 -141 1000 859] /ItalicAngle 0 "
            b"/Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >>" % name]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    rnd = random.Random(45)
    single_pages(os.path.join(out, "map.pdf"), [map_page(rnd)])
    helvetica = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    single_pages(os.path.join(out, "plot.pdf"), [plot_page(rnd) for _ in range(4)],
                 b"<< /Font << /F1 11 0 R >> >>", [helvetica])
    pages = [japanese_page(rnd, p) for p in range(6)]
    first = 3 + 2 * len(pages)
    extra = []
    for k, name in enumerate((b"MS-Mincho", b"MS-Gothic")):
        base = first + 3 * k
        objs = japanese_font(name)
        extra += [objs[0] % (base + 1), objs[1] % (base + 2), objs[2]]
    res = b"<< /Font << /F1 %d 0 R /F2 %d 0 R >> >>" % (first, first + 3)
    single_pages(os.path.join(out, "japanese.pdf"), pages, res, extra)


if __name__ == "__main__":
    main()
