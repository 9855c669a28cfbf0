#!/usr/bin/env bash
# Opens hostile and damaged files one by one in the real Tessary.exe under
# Wine, watching its window from another process (hostile_window_sweep.exe):
# whether the document opened, was refused, crashed the program or left it
# hung at close, the longest the frame went without answering, the time to
# the document's arrival and the peak private memory. Prints a row per file,
# the slowest ten and a summary line.
#
# The set: COUNT seeded damaged variants of the test fixtures (PDF, XPS,
# EPUB, FictionBook, Mobipocket, PalmDoc, comic archives, images, CHM) and
# one file of each hostile kind (tests/fixtures/make_hostile_files.py).
#
# Usage: bench/hostile-window-sweep.sh [COUNT] [SEED]      (default 300 1044)
# Environment: BUILD (default build), OUT (default /tmp/hostile-window-sweep),
#              ONLY=hostile|damaged, LIST=FILE to sweep a list of your own
# Needs a build with its fixtures (the test targets made them) and the bench
# programs. Run it pinned off the cores the benchmarks of start-up use, e.g.
# taskset -c 2-7 bench/hostile-window-sweep.sh; a busy machine lengthens the
# gaps, so sweep a file over 1 s again alone (LIST) to tell load from fault.
set -eu

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$(cd "${BUILD:-$ROOT/build}" && pwd)
OUT=${OUT:-/tmp/hostile-window-sweep}
COUNT=${1:-300}
SEED=${2:-1044}
PYTHON=python3
[ -x /usr/bin/python3 ] && PYTHON=/usr/bin/python3

winpath() { echo "Z:$1" | tr / '\\'; }

mkdir -p "$OUT"
if [ -z "${LIST:-}" ]; then
    LIST=$OUT/list.txt
    : >"$LIST"
    if [ "${ONLY:-}" != damaged ]; then
        "$PYTHON" "$ROOT/tests/fixtures/make_hostile_files.py" "$OUT/hostile"
    fi
    if [ "${ONLY:-}" != hostile ]; then
        [ -d "$OUT/hostile/sources" ] || "$PYTHON" "$ROOT/tests/fixtures/make_hostile_files.py" "$OUT/hostile"
        # the fixtures, linked, so that the variants land beside them and not
        # in the build's own damaged folder
        rm -rf "$OUT/fixtures"
        mkdir -p "$OUT/fixtures"
        for f in "$BUILD"/fixtures/*; do
            [ "$(basename "$f")" = damaged ] || ln -s "$f" "$OUT/fixtures/"
        done
        ln -s "$OUT/hostile/sources" "$OUT/fixtures/more"
        "$PYTHON" "$ROOT/tests/fixtures/make_damaged_variants.py" "$OUT/fixtures" "$COUNT" "$SEED" \
            more/sample.xps more/sample.mobi more/sample.pdb chm/basic.chm chm/links.chm comic/comic.cb7 \
            comic/comic.cbr img/twelve.tif img/huge.jpg
        for f in "$OUT"/fixtures/damaged/[0-9]*; do
            winpath "$f" >>"$LIST"
        done
    fi
    if [ "${ONLY:-}" != damaged ]; then
        while IFS=$'\t' read -r doc settings; do
            if [ -n "$settings" ]; then
                printf '%s\t%s\n' "$(winpath "$doc")" "$(winpath "$settings")" >>"$LIST"
            else
                winpath "$doc" >>"$LIST"
            fi
        done <"$OUT/hostile/list.txt"
    fi
fi

ROWS=$OUT/rows.tsv
# while it runs: $OUT/data/rows.tsv
echo "sweeping $(wc -l <"$LIST") files, load $(cut -d' ' -f1 /proc/loadavg)" >&2
rm -rf "$OUT/data"
TESSARY_TEST_TIMEOUT=${TESSARY_TEST_TIMEOUT:-36000} bash "$ROOT/tools/wine-test.sh" \
    "$BUILD/bench/hostile_window_sweep.exe" "$(winpath "$BUILD/src/Tessary.exe")" "$(winpath "$LIST")" \
    "$(winpath "$OUT/data")" 2> >(grep -v "FS volume label" >&2) | tee "$ROWS"
echo "load at the end $(cut -d' ' -f1 /proc/loadavg)" >&2

echo
echo "slowest answers (gap ms, wall ms, arrival ms, MB, file):"
grep -P '^\w+\t' "$ROWS" | sort -t$'\t' -k2,2nr | head -10 | awk -F'\t' '{printf "  %-9s %6d %6d %6d %5d  %s\n", $1, $2, $3, $4, $5, $6}'
awk -F'\t' 'NF >= 6 {
        n[$1]++; files++
        if ($2 > gap) { gap = $2; gapf = $6 }
        if ($4 > arr) { arr = $4; arrf = $6 }
        if ($5 > mem) { mem = $5; memf = $6 }
    }
    END {
        printf "%d files: %d opened, %d refused, %d crashed, %d hung, %d other (password asked, no window, no arrival)\n",
            files, n["opened"], n["refused"], n["crashed"], n["hung"], n["nowindow"] + n["noarrival"] + n["nostart"] + n["password"]
        printf "worst gap %d ms (%s); worst arrival %d ms (%s); worst memory %d MB (%s)\n", gap, gapf, arr, arrf, mem, memf
    }' "$ROWS"
