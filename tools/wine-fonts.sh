#!/usr/bin/env bash
# Puts CJK fonts from Debian's font packages into a Wine prefix's font folder,
# where GDI and the program's own font scan look, under the family names
# Windows documents ask for (MS Mincho, SimSun, Batang...). The copies get
# renamed name tables; the glyph data stays as Debian ships it. Debian's own
# python is named: it is the one that has Debian's fontTools.
# Usage: WINEPREFIX=... bash tools/wine-fonts.sh
set -eu
fonts=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts"

# Windows file, family name, PostScript name, Debian font file (#index in a collection)
FONT_TABLE=(
    "msmincho.ttf|MS Mincho|MS-Mincho|/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf"
    "msgothic.ttf|MS Gothic|MS-Gothic|/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"
    "simsun.ttf|SimSun|SimSun|/usr/share/fonts/truetype/wqy/wqy-microhei.ttc#0"
    "simhei.ttf|SimHei|SimHei|/usr/share/fonts/truetype/wqy/wqy-microhei.ttc#0"
    "mingliu.ttf|MingLiU|MingLiU|/usr/share/fonts/truetype/wqy/wqy-microhei.ttc#0"
    "batang.ttf|Batang|Batang|/usr/share/fonts/truetype/wqy/wqy-microhei.ttc#0"
    "gulim.ttf|Gulim|Gulim|/usr/share/fonts/truetype/wqy/wqy-microhei.ttc#0"
)

for row in "${FONT_TABLE[@]}"; do
    IFS='|' read -r file family psname source <<<"$row"
    src=${source%#*}
    if [ ! -f "$src" ]; then
        echo "wine-fonts: $src missing (install the host packages of deps/build-deps.sh)" >&2
        exit 1
    fi
    /usr/bin/python3 - "$source" "$fonts/$file" "$family" "$psname" <<'EOF'
import sys
from fontTools.ttLib import TTFont

source, out, family, psname = sys.argv[1:]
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
EOF
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v "$family (TrueType)" \
        /t REG_SZ /d "$file" /f </dev/null >/dev/null 2>&1
done

# the Debian fonts under their own names too (a TTC with Chinese family names)
for f in /usr/share/fonts/opentype/ipafont-mincho/ipam.ttf /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf \
    /usr/share/fonts/truetype/wqy/wqy-microhei.ttc /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf; do
    ln -sf "$f" "$fonts/$(basename "$f")"
done

# Wine's fallback for CJK text in UI fonts links to these names.
for pair in "MS UI Gothic=MS Gothic" "PMingLiU=MingLiU" "NSimSun=SimSun" "Microsoft YaHei=SimHei" \
    "Malgun Gothic=Gulim" "Meiryo=MS Gothic" "Yu Gothic=MS Gothic"; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${pair%%=*}" \
        /t REG_SZ /d "${pair#*=}" /f </dev/null >/dev/null 2>&1
done
# GDI draws CJK and Arabic text of the UI fonts (mapped to Liberation Sans,
# which has neither) with the first linked font that has it.
links='msgothic.ttf,MS Gothic\0simsun.ttf,SimSun\0mingliu.ttf,MingLiU\0gulim.ttf,Gulim\0DejaVuSans.ttf,DejaVu Sans'
for face in "Segoe UI" "Tahoma" "Microsoft Sans Serif" "Arial" "Liberation Sans"; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
        /t REG_MULTI_SZ /d "$links" /f </dev/null >/dev/null 2>&1
done
wineserver -w
