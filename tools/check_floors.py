#!/usr/bin/env python3
"""Fails when a source file includes a header of a higher floor.

The floors of src/, lowest first: base, core, toolkit, engines, view, ui, app.
A file may include headers of its own floor and of the floors below it.
Usage: check_floors.py [SRC_DIR] [STAMP_FILE]
"""
import os
import re
import sys

FLOORS = ["base", "core", "toolkit", "engines", "view", "ui", "app"]
RANK = {name: i for i, name in enumerate(FLOORS)}
# "path" or <path>: either kind may name a file of src/ (src/ is on the
# include path), and a quoted one may also lead there from the file's own
# folder, "../" and all
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


def floor_of(rel_path):
    return rel_path.replace(os.sep, "/").split("/", 1)[0]


def included_floor(src_dir, including_dir, quoted, angled):
    """The floor of the file of src/ that an include names, or None when it
    names none (a system or library header)."""
    src_dir = os.path.normpath(src_dir)
    candidates = []
    if quoted is not None:
        candidates.append(os.path.join(including_dir, quoted))
    candidates.append(os.path.join(src_dir, quoted if quoted is not None else angled))
    for c in candidates:
        c = os.path.normpath(c)
        rel = os.path.relpath(c, src_dir)
        if rel.startswith(".."):
            continue
        if os.path.exists(c):
            return floor_of(rel)
    # a header not made yet (generated) still names its floor by its path
    name = (quoted if quoted is not None else angled).replace("\\", "/")
    first = os.path.normpath(name).replace(os.sep, "/").split("/", 1)[0]
    return first if quoted is not None and "/" in name and first in RANK else None


def violations(src_dir):
    found = []
    for dirpath, _, files in os.walk(src_dir):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".c")):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, src_dir)
            floor = floor_of(rel)
            if floor not in RANK:
                found.append(f"{rel}: not inside a floor ({', '.join(FLOORS)})")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for lineno, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    to = included_floor(src_dir, dirpath, m.group(1), m.group(2))
                    if to in RANK and RANK[to] > RANK[floor]:
                        found.append(f"{rel}:{lineno}: the {floor} floor includes {line.strip()[9:].strip()} "
                                     f"from the higher {to} floor")
    return found


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src")
    found = violations(src_dir)
    for v in found:
        print(v, file=sys.stderr)
    if found:
        print(f"check_floors: {len(found)} include(s) point up; move the code down or pass the value in",
              file=sys.stderr)
        return 1
    if len(sys.argv) > 2:
        with open(sys.argv[2], "w") as f:
            f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
