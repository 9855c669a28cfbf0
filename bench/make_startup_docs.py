#!/usr/bin/env python3
"""Writes the documents of the start-up and scrolling benchmarks into OUT_DIR:
pages2000.pdf (2,000 text pages), map60mb.pdf (one page of about 60 MB of
vector paths, like a detailed map), pages1000.pdf (1,000 text pages) and
vector40.pdf (40 letter-size pages of about 1.5 MB of vector paths each).

Usage: make_startup_docs.py OUT_DIR"""
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from minipdf import stream, write_pdf  # noqa: E402


def many_pages(path, n):
    kids = b" ".join(b"%d 0 R" % (4 + 2 * i) for i in range(n))
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, n),
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"]
    for i in range(n):
        objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                    b"/Resources << /Font << /F1 3 0 R >> >> >>" % (5 + 2 * i))
        text = b"".join(b"BT /F1 11 Tf 50 %d Td (Page %d line %d of some text for the benchmark) Tj ET\n"
                        % (750 - 14 * k, i + 1, k) for k in range(50))
        objs.append(stream(b"", text))
    with open(path, "wb") as f:
        f.write(write_pdf(objs))


def random_paths(rnd, target_bytes, extent):
    """Content of short random polylines, each stroked in its own colour."""
    parts = []
    size = 0
    while size < target_bytes:
        x, y = rnd.uniform(0, extent[0]), rnd.uniform(0, extent[1])
        seg = [b"%.2f %.2f m" % (x, y)]
        for _ in range(20):
            x += rnd.uniform(-8, 8)
            y += rnd.uniform(-8, 8)
            seg.append(b"%.2f %.2f l" % (x, y))
        seg.append(b"%.2f %.2f %.2f RG S\n" % (rnd.random(), rnd.random(), rnd.random()))
        chunk = b" ".join(seg)
        parts.append(chunk)
        size += len(chunk)
    return b"0.3 w\n" + b"".join(parts)


def vector_map(path, target_bytes):
    content = random_paths(random.Random(1), target_bytes, (2000, 2000))
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2000 2000] /Contents 4 0 R >>"]
    objs.append(stream(b"", content))
    with open(path, "wb") as f:
        f.write(write_pdf(objs))


def vector_pages(path, n, bytes_per_page):
    rnd = random.Random(2)
    kids = b" ".join(b"%d 0 R" % (3 + 2 * i) for i in range(n))
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, n)]
    for i in range(n):
        objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R >>" % (4 + 2 * i))
        objs.append(stream(b"", random_paths(rnd, bytes_per_page, (612, 792))))
    with open(path, "wb") as f:
        f.write(write_pdf(objs))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    many_pages(os.path.join(out, "pages2000.pdf"), 2000)
    vector_map(os.path.join(out, "map60mb.pdf"), 60 * 1024 * 1024)
    many_pages(os.path.join(out, "pages1000.pdf"), 1000)
    vector_pages(os.path.join(out, "vector40.pdf"), 40, 1536 * 1024)


main()
