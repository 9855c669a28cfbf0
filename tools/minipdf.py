"""The smallest PDF writer: numbered objects in, a file with its cross-reference
table out. Used by the scripts that make test and sample documents."""


def write_pdf(objects, header=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n", trailer_extra=b""):
    """objects: the bodies of objects 1..n as bytes; object 1 is the catalog.
    trailer_extra: more trailer entries, e.g. b" /Info 2 0 R"."""
    out = bytearray(header)
    offsets = []
    for i, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R%s >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, trailer_extra, xref)
    return bytes(out)


def stream(dict_entries, data):
    """A stream object body: dictionary entries (bytes) plus its data."""
    return b"<< " + dict_entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
