#!/usr/bin/env python3
"""Prepares a Wine prefix for Tessary's tests and run scripts: fonts and
registry settings, written as one registry file that the caller imports
with a single `wine reg import` (a `wine reg add` per value started Wine
some thirty times, minutes on a busy machine).

  wine_prefix_setup.py PREFIX REGFILE

What goes in:
- Wine ships few fonts, and GDI+ draws nothing for a family it cannot find:
  the usual Windows UI fonts are mapped to Debian's Liberation fonts.
- CJK fonts from Debian's font packages are copied into the prefix's font
  folder under the family names Windows documents ask for (MS Mincho,
  SimSun, Batang...), with renamed name tables and Debian's glyph data, and
  registered; the UI fonts link to them (and to DejaVu for Arabic), so that
  GDI draws CJK and Arabic text of the UI fonts; Debian's Noto fonts are
  linked the same way for the other scripts of the UI languages (Indic,
  Thai, Burmese, Georgian, Armenian, Ol Chiki).
- Without a window manager Wine waits about 2 s for every shown top-level
  window that goes away, unless its windows are unmanaged.
- Wine's crash dialog is off: a program that crashes ends at once with its
  exception code (winedbg prints the stack) instead of waiting for a click.
"""
import os
import sys

from fontTools.ttLib import TTFont

FONTS_KEY = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Fonts"
REPLACEMENTS_KEY = r"HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements"
SYSTEM_LINK_KEY = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink"

UI_FONT_REPLACEMENTS = [
    ("Arial", "Liberation Sans"), ("Times New Roman", "Liberation Serif"), ("Courier New", "Liberation Mono"),
    ("Segoe UI", "Liberation Sans"), ("Tahoma", "Liberation Sans"), ("Microsoft Sans Serif", "Liberation Sans"),
]

# Windows file, family name, PostScript name, Debian font file (#index in a collection)
CJK_FONTS = [
    ("msmincho.ttf", "MS Mincho", "MS-Mincho", "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf"),
    ("msgothic.ttf", "MS Gothic", "MS-Gothic", "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"),
    ("simsun.ttf", "SimSun", "SimSun", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc#0"),
    ("simhei.ttf", "SimHei", "SimHei", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc#0"),
    ("mingliu.ttf", "MingLiU", "MingLiU", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc#0"),
    ("batang.ttf", "Batang", "Batang", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc#0"),
    ("gulim.ttf", "Gulim", "Gulim", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc#0"),
]

# the Debian fonts under their own names too (a TTC with Chinese family names)
LINKED_FONTS = [
    "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf", "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
]

# the scripts of the UI languages that neither Liberation, DejaVu nor the
# CJK fonts draw: file under Debian's Noto folder, family name
NOTO_DIR = "/usr/share/fonts/truetype/noto"
SCRIPT_FONTS = [
    ("NotoSansDevanagariUI-Regular.ttf", "Noto Sans Devanagari UI"),
    ("NotoSansBengaliUI-Regular.ttf", "Noto Sans Bengali UI"),
    ("NotoSansGurmukhiUI-Regular.ttf", "Noto Sans Gurmukhi UI"),
    ("NotoSansTamilUI-Regular.ttf", "Noto Sans Tamil UI"),
    ("NotoSansMalayalamUI-Regular.ttf", "Noto Sans Malayalam UI"),
    ("NotoSansSinhalaUI-Regular.ttf", "Noto Sans Sinhala UI"),
    ("NotoSansThaiUI-Regular.ttf", "Noto Sans Thai UI"),
    ("NotoSansMyanmarUI-Regular.ttf", "Noto Sans Myanmar UI"),
    ("NotoSansOlChiki-Regular.ttf", "Noto Sans Ol Chiki"),
    ("NotoSansGeorgian-Regular.ttf", "Noto Sans Georgian"),
    ("NotoSansArmenian-Regular.ttf", "Noto Sans Armenian"),
]
LINKED_FONTS += [os.path.join(NOTO_DIR, file) for file, _ in SCRIPT_FONTS]

# Wine's fallback for CJK text in UI fonts links to these names
CJK_REPLACEMENTS = [
    ("MS UI Gothic", "MS Gothic"), ("PMingLiU", "MingLiU"), ("NSimSun", "SimSun"), ("Microsoft YaHei", "SimHei"),
    ("Malgun Gothic", "Gulim"), ("Meiryo", "MS Gothic"), ("Yu Gothic", "MS Gothic"),
]
SYSTEM_LINKS = ["msgothic.ttf,MS Gothic", "simsun.ttf,SimSun", "mingliu.ttf,MingLiU", "gulim.ttf,Gulim",
                "DejaVuSans.ttf,DejaVu Sans"] + ["%s,%s" % font for font in SCRIPT_FONTS]
LINKED_UI_FACES = ["Segoe UI", "Tahoma", "Microsoft Sans Serif", "Arial", "Liberation Sans"]


def copy_renamed(source, out, family, psname):
    path, _, index = source.partition("#")
    # lazy: only the name table is parsed, every other table is copied as it is
    font = TTFont(path, fontNumber=int(index or 0), lazy=True)
    names = font["name"]
    # the original's other-language names would still name the original family
    names.names = [n for n in names.names if n.nameID not in (1, 2, 3, 4, 6, 16, 17)]
    for platform, encoding, language in ((3, 1, 0x409), (1, 0, 0)):
        for name_id, text in ((1, family), (2, "Regular"), (3, psname), (4, family), (6, psname)):
            names.setName(text, name_id, platform, encoding, language)
    font.save(out)


def reg_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def reg_multi_string(items):
    data = ("\0".join(items) + "\0\0").encode("utf-16-le")
    return "hex(7):" + ",".join("%02x" % b for b in data)


def registry_text():
    keys = {}

    def put(key, name, value):
        keys.setdefault(key, []).append("%s=%s" % (reg_string(name), value))

    for face, to in UI_FONT_REPLACEMENTS + CJK_REPLACEMENTS:
        put(REPLACEMENTS_KEY, face, reg_string(to))
    for file, family, _, _ in CJK_FONTS:
        put(FONTS_KEY, family + " (TrueType)", reg_string(file))
    for face in LINKED_UI_FACES:
        put(SYSTEM_LINK_KEY, face, reg_multi_string(SYSTEM_LINKS))
    put(r"HKEY_CURRENT_USER\Software\Wine\X11 Driver", "Managed", reg_string("N"))
    put(r"HKEY_CURRENT_USER\Software\Wine\WineDbg", "ShowCrashDialog", "dword:00000000")
    lines = ["Windows Registry Editor Version 5.00", ""]
    for key, values in keys.items():
        lines += ["[%s]" % key] + values + [""]
    return "\r\n".join(lines) + "\r\n"


def main():
    prefix, regfile = sys.argv[1:3]
    fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
    os.makedirs(fonts, exist_ok=True)
    for file, family, psname, source in CJK_FONTS:
        if not os.path.isfile(source.partition("#")[0]):
            sys.exit("wine_prefix_setup: %s missing (install the host packages of deps/build-deps.sh)" % source)
        copy_renamed(source, os.path.join(fonts, file), family, psname)
    for f in LINKED_FONTS:
        if not os.path.isfile(f):
            sys.exit("wine_prefix_setup: %s missing (install the host packages of deps/build-deps.sh)" % f)
        link = os.path.join(fonts, os.path.basename(f))
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(f, link)
    with open(regfile, "w", encoding="utf-16", newline="") as f:
        f.write(registry_text())


if __name__ == "__main__":
    main()
