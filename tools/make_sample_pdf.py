#!/usr/bin/env python3
"""Writes a small multi-page PDF to show in the viewer.

Usage: make_sample_pdf.py OUT.pdf"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minipdf import stream, write_pdf  # noqa: E402

PAGES = [
    ("Tessary sample document", "Page 1 of 3: standard fonts, outline and links."),
    ("Second page", "Zoom, rotate and scroll through this document."),
    ("Third page", "The end."),
]


def page_content(title, text, n):
    def esc(s):
        return s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    return ("BT /F1 28 Tf 72 720 Td (%s) Tj ET\n"
            "BT /F2 14 Tf 72 680 Td (%s) Tj ET\n"
            "0.2 0.4 0.8 rg 72 400 %d 200 re f\n" % (esc(title), esc(text), 150 * n)).encode()


def main():
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"]
    kids = []
    for i, (title, text) in enumerate(PAGES, start=1):
        content = page_content(title, text, i)
        objects.append(stream(b"", content))
        content_num = len(objects)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                       b"/Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> >>" % content_num)
        kids.append(len(objects))
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % k for k in kids), len(kids))
    with open(sys.argv[1], "wb") as f:
        f.write(write_pdf(objects))


if __name__ == "__main__":
    main()
