#!/usr/bin/env bash
# Tessary beside MuPDF's own Windows viewer, as a user feels them: both under
# Wine on one Xvfb screen of one size, alternating, RUNS rounds per document,
# each watched from outside by bench/screen_watch.c (the screen read back
# every ~30 ms, keys typed through XTEST, memory from /proc):
#   shown      process start -> the viewer's window on screen (the first
#              change of its page area), for Tessary a new user's start
#   start      process start -> first page painted (the page area settled),
#              for Tessary a new user's start (an empty settings folder)
#   shown2, start2  the same for a second start: Tessary again with the
#              settings folder its start just left, the peer started again
#   pagedown   Page Down -> page settled
#   end        End -> last page sharp
#   burst      50 x Page Down at 50 ms: last key -> done
#   memory     private memory after the open
# and prints, per document, the median of each figure for both viewers and
# the median of the per-round ratios Tessary / peer (paired: the two runs of
# a round are neighbours in time, so the machine's load weighs on both).
# Tessary runs with a settings folder of its own, emptied before each run:
# the side panes as a new user has them. One untimed start of each viewer
# comes first, so that neither pays for Wine's warm-up.
#
# Documents: generated ones (2,000 text pages, 40 heavy vector pages, the
# 3-page sample) unless paths are given; with -real, the real documents of
# bench/real_documents.txt (a TeX manual full of vector graphics, a long
# reference manual of text, a music score), fetched by
# bench/fetch-real-documents.sh on first use.
# Usage: bench/run-peer-bench.sh [-b BUILD_DIR] [-real] [DOCUMENT...]
# Pin the whole run (both viewers, the watcher, Xvfb and wineserver) to two
# cores of their own, e.g.  RUNS=3 taskset -c 6,7 bench/run-peer-bench.sh -real
# Environment: TESSARY_EXE (default BUILD_DIR/src/Tessary.exe: another
#              build to compare, e.g. a copy from before a change),
#              RUNS (default 5), PAGES (0: the starts only, no page
#              steps), QUIET_MS (how long the screen must hold
#              still to count as settled, default 1000)
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/bench/build-dir-arg.sh"
REAL=0
if [ "${1:-}" = "-real" ]; then
    REAL=1
    shift
fi
RUNS=${RUNS:-5}
QUIET_MS=${QUIET_MS:-1000}
# a given program is run as it is: the build tree may hold other work
[ -n "${TESSARY_EXE:-}" ] || cmake --build "$BUILD_DIR" --target Tessary -j2 >/dev/null
OURS=${TESSARY_EXE:-$BUILD_DIR/src/Tessary.exe}
PEER=$(bash "$ROOT/bench/build-mupdf-viewer.sh" "$BUILD_DIR" | tail -n 1)

DOCS=$BUILD_DIR/bench-docs
if [ $REAL = 1 ]; then
    mapfile -t realDocs < <(bash "$ROOT/bench/fetch-real-documents.sh" -b "$BUILD_DIR" -set peer)
    set -- "${realDocs[@]}" "$@"
elif [ $# -eq 0 ]; then
    mkdir -p "$DOCS"
    [ -f "$DOCS/sample.pdf" ] || python3 "$ROOT/tools/make_sample_pdf.py" "$DOCS/sample.pdf"
    [ -f "$DOCS/vector40.pdf" ] || python3 "$ROOT/bench/make_startup_docs.py" "$DOCS"
    set -- "$DOCS/pages2000.pdf" "$DOCS/vector40.pdf" "$DOCS/sample.pdf"
fi

source "$ROOT/bench/peer-screen.sh"
hold_wine_desktop

# watch VIEWER DOC [-pages]: one run, "name value" lines; Tessary as a new
# user unless KEEP_SETTINGS=1
watch() {
    local viewer=$1 doc=$2 steps=${3:-}
    if [ "$viewer" = tessary ]; then
        [ "${KEEP_SETTINGS:-0}" = 1 ] || rm -rf "${APPDATA:?}"/*
        "$WATCH" $steps -quiet "$QUIET_MS" -region $OUR_REGION -- \
            wine "$OURS" -appdata "$(winpath "$APPDATA")" "$(winpath "$doc")"
    else
        # the peer's keys: Page Down, "G" last page, "g" first page
        "$WATCH" $steps -quiet "$QUIET_MS" -region $PEER_REGION -keys Next,G,g -- wine "$PEER" "$(winpath "$doc")"
    fi
}

watch tessary "$1" >/dev/null
watch peer "$1" >/dev/null
for doc in "$@"; do
    steps=-pages
    [ "$(basename "$doc")" = sample.pdf ] || [ "${PAGES:-1}" = 0 ] && steps=
    results=$(mktemp)
    for round in $(seq "$RUNS"); do
        watch tessary "$doc" $steps | sed "s/^/$round tessary /" >>"$results"
        KEEP_SETTINGS=1 watch tessary "$doc" | sed -n "s/^\(start\|shown\) /$round tessary \12 /p" >>"$results"
        watch peer "$doc" $steps | sed "s/^/$round peer /" >>"$results"
        watch peer "$doc" | sed -n "s/^\(start\|shown\) /$round peer \12 /p" >>"$results"
    done
    echo "== $(basename "$doc") ($(du -h "$doc" | cut -f1)), $RUNS rounds, ms / MB"
    awk '
        function median(list, n, a, i, j, t) {
            n = split(list, a, " ")
            for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        { v[$1, $2, $3] = $4; if (!($3 in seen)) { seen[$3] = 1; order[++nk] = $3 } if ($1 > rounds) rounds = $1 }
        END {
            printf "%-12s %10s %10s %8s\n", "", "tessary", "peer", "ratio"
            for (k = 1; k <= nk; k++) {
                name = order[k]; ours = ""; theirs = ""; ratios = ""
                for (r = 1; r <= rounds; r++) {
                    o = v[r, "tessary", name]; t = v[r, "peer", name]
                    if (o == "" || t == "" || o < 0 || t <= 0) continue
                    ours = ours " " o; theirs = theirs " " t; ratios = ratios " " o / t
                }
                if (ratios == "") { printf "%-12s %10s %10s %8s\n", name, "-", "-", "-"; continue }
                printf "%-12s %10.1f %10.1f %8.2f\n", name, median(ours), median(theirs), median(ratios)
            }
        }' "$results"
    rm -f "$results"
done
