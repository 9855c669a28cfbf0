#!/usr/bin/env bash
# Makes a machine busy the way other Windows programs do: N viewers under
# Wine, each rendering a document of many drawn pages over and over (the
# viewer's own stress test), on a screen and in a prefix of their own, for
# SECONDS. For proving that the test run holds on a busy machine; the
# machine's load average is printed every minute.
#
# Usage: tools/wine-load.sh N SECONDS [BUILD_DIR]     (default: build)
# Needs the built Tessary.exe and the test template prefix (the test
# command makes both).
set -u
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
N=${1:?how many viewers}
SECONDS_TO_RUN=${2:?for how many seconds}
BUILD_DIR=${3:-$ROOT/build}
EXE=$BUILD_DIR/src/Tessary.exe
TEMPLATE=${TESSARY_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tessary-wine}-template
[ -f "$EXE" ] || { echo "wine-load: no $EXE; build first" >&2; exit 1; }
[ -d "$TEMPLATE" ] || { echo "wine-load: no template prefix $TEMPLATE; run the tests once" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tessary-load.XXXXXX")
XVFB_PID=
stop() {
    WINEPREFIX=$WORK/prefix wineserver -k >/dev/null 2>&1
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap stop EXIT
trap 'exit 1' INT TERM

# 40 pages of many small shapes and words: each page costs some rendering
/usr/bin/python3 - "$WORK/load.pdf" "$ROOT/tools" <<'EOF'
import sys
sys.path.insert(0, sys.argv[2])
from minipdf import stream, write_pdf
objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
           b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"]
kids = []
for p in range(40):
    ops = []
    for i in range(600):
        x, y = (i * 37 + p * 11) % 560, (i * 53 + p * 7) % 740
        ops.append(b"%.2f %.2f %.2f rg %d %d 30 20 re f" % ((i % 7) / 7, (i % 5) / 5, (i % 3) / 3, x, y))
    for line in range(50):
        ops.append(b"BT /F1 10 Tf 20 %d Td (page %d line %d of words to lay out and draw) Tj ET" % (
            770 - line * 15, p + 1, line))
    objects.append(stream(b"", b"\n".join(ops)))
    objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                   b"/Resources << /Font << /F1 3 0 R >> >> >>" % len(objects))
    kids.append(len(objects))
objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), len(kids))
open(sys.argv[1], "wb").write(write_pdf(objects))
EOF

cp -a "$TEMPLATE" "$WORK/prefix"
numberFile=$WORK/display
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do
    [ -s "$numberFile" ] && break
    sleep 0.1
done
export DISPLAY=":$(head -n 1 "$numberFile")"
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all
wineserver -p >/dev/null 2>&1

# one viewer; started again whenever it ends, until the time is up
viewer() {
    local i=$1 end=$2
    while [ "$SECONDS" -lt "$end" ]; do
        mkdir -p "$WORK/data$i"
        timeout $((end - SECONDS + 1)) wine "$EXE" -appdata "Z:${WORK//\//\\}\\data$i" \
            -stress-test "Z:${WORK//\//\\}\\load.pdf" 1000x </dev/null >/dev/null 2>&1
    done
}
end=$((SECONDS + SECONDS_TO_RUN))
for i in $(seq "$N"); do
    viewer "$i" "$end" &
done
echo "wine-load: $N viewers rendering for $SECONDS_TO_RUN s (display $DISPLAY)"
while [ "$SECONDS" -lt "$end" ]; do
    sleep 60
    echo "wine-load: load $(cut -d' ' -f1-3 /proc/loadavg)"
done
wait
