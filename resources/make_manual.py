#!/usr/bin/env python3
"""Packs the built-in manual: the hand-written pages of manual/ and a
keyboard-shortcuts page made from the program's own shortcut table, so the
page never lists a key the program does not have.

Usage: make_manual.py SRC_ROOT OUT_FILE
Writes an LzSA archive (the program's container, read by LzsaArchive.cpp)
with every file stored uncompressed."""
import html
import os
import re
import struct
import sys
import zlib

MAGIC = 0x41537A4C  # "LzSA"
METHOD_STORED = 0xFF
HEADER_FIXED = 24

MODIFIERS = {
    "kVirt": "",
    "kCtrl": "Ctrl + ",
    "kShift": "Shift + ",
    "kAlt": "Alt + ",
    "kCtrlShift": "Ctrl + Shift + ",
    "0": "",
}
KEY_NAMES = {
    "VK_LEFT": "Left", "VK_RIGHT": "Right", "VK_UP": "Up", "VK_DOWN": "Down",
    "VK_NEXT": "Page Down", "VK_PRIOR": "Page Up", "VK_SPACE": "Space", "VK_RETURN": "Enter",
    "VK_HOME": "Home", "VK_END": "End", "VK_BACK": "Backspace", "VK_TAB": "Tab",
    "VK_INSERT": "Insert", "VK_DELETE": "Delete", "VK_ADD": "+ (keypad)", "VK_SUBTRACT": "- (keypad)",
    "VK_OEM_PLUS": "+", "VK_OEM_MINUS": "-", "VK_OEM_4": "[", "VK_OEM_6": "]",
}


def key_name(key):
    if key.startswith("'"):
        return key.strip("'")
    if key.startswith("VK_NUMPAD"):
        return "Keypad " + key[len("VK_NUMPAD"):]
    if re.fullmatch(r"VK_F\d+", key):
        return key[3:]
    return KEY_NAMES.get(key, key)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def shortcuts_page(root):
    commands = dict(re.findall(r'V\((Cmd\w+), "([^"]*)"\)', read(os.path.join(root, "src/ui/commands/CommandList.h"))))
    accels = read(os.path.join(root, "src/ui/commands/Accelerators.cpp"))
    table = accels[accels.index("gBuiltInAccelerators"):]
    table = table[:table.index("};")]
    keys = {}
    order = []
    for mod, key, cmd in re.findall(r"\{(\w+), ('.'|\w+), (Cmd\w+)\}", table):
        if cmd not in keys:
            keys[cmd] = []
            order.append(cmd)
        keys[cmd].append(MODIFIERS.get(mod, "") + key_name(key))
    if not order:
        sys.exit("make_manual.py: no shortcuts found in Accelerators.cpp")
    rows = "\n".join(
        "<tr><td>%s</td><td>%s</td></tr>" % (html.escape(", ".join(keys[c])), html.escape(commands.get(c, c)))
        for c in order)
    return read(os.path.join(root, "resources/manual/Keyboard-shortcuts.html")).replace("<!--SHORTCUTS-->", rows)


def pack(files):
    headers = b""
    blocks = b""
    for name, data in files:
        stored = bytes([METHOD_STORED]) + data
        name_bytes = name.encode("utf-8") + b"\0"
        headers += struct.pack("<6I", HEADER_FIXED + len(name_bytes), len(stored), len(data),
                               zlib.crc32(data) & 0xFFFFFFFF, 0, 0) + name_bytes
        blocks += stored
    head = struct.pack("<2I", MAGIC, len(files)) + headers
    return head + struct.pack("<I", zlib.crc32(head) & 0xFFFFFFFF) + blocks


def main():
    root, out = sys.argv[1], sys.argv[2]
    files = [
        ("Tessary-documentation.html", read(os.path.join(root, "resources/manual/Tessary-documentation.html"))),
        ("Keyboard-shortcuts.html", shortcuts_page(root)),
    ]
    with open(out, "wb") as f:
        f.write(pack([(n, t.encode("utf-8")) for n, t in files]))


main()
