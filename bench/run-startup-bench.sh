#!/usr/bin/env bash
# Times Tessary.exe from process start to its frame and to the first painted
# page, for the sample, a 2,000-page PDF and a 60 MB vector map, under Wine,
# beside the cross-built mutool.exe's open + page 1 of each on the same
# platform (process start to end) and the native mutool's, and prints our
# time / theirs. The floor
# of the platform comes first: a bare window and a process that ends at once.
# With -t, one traced start-up of the empty frame follows: where the time
# goes from process start to the frame (see bench/startup-timeline.sh).
#
# Usage: bench/run-startup-bench.sh [-t] [BUILD_DIR]
# Environment: RUNS (default 5)
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TRACE=no
if [ "${1:-}" = "-t" ]; then
    TRACE=yes
    shift
fi
BUILD_DIR=${1:-$ROOT/build}
RUNS=${RUNS:-5}
cmake --build "$BUILD_DIR" --target Tessary startup_bench bare_window bare_window_peer_imports \
    bare_window_tessary_imports -j2 >/dev/null
bash "$ROOT/bench/build-mutool.sh" "$BUILD_DIR" >/dev/null
MUTOOL_EXE=$BUILD_DIR/mutool/cross/mutool.exe
MUTOOL_NATIVE=$BUILD_DIR/mutool/native/mutool
DOCS=$BUILD_DIR/bench-docs
mkdir -p "$DOCS"
[ -f "$DOCS/sample.pdf" ] || python3 "$ROOT/tools/make_sample_pdf.py" "$DOCS/sample.pdf"
[ -f "$DOCS/map60mb.pdf" ] || python3 "$ROOT/bench/make_startup_docs.py" "$DOCS"

source "$ROOT/tools/wine-session.sh"
wine_session_start
winpath() { echo "Z:$1" | tr / '\\'; }
bench() { bash "$WINE_RUN" "$BUILD_DIR/bench/startup_bench.exe" "$@" | tr -d '\r' | grep -v '^wine:'; }
median_of() { awk -v what="$1" '$0 ~ what { print $(NF - 5) }' | tr -d '(' | head -1; }
EXE=$(winpath "$BUILD_DIR/src/Tessary.exe")
BARE=$(winpath "$BUILD_DIR/bench/bare_window.exe")

echo "== platform floor: a process that ends at once, a bare window"
bench -exit "$RUNS" "$BARE" -exit | grep median
bench "$BARE" "" "$RUNS" | grep median
# the same window importing each viewer's DLLs: what loading Tessary's
# longer list costs before any of its own code runs
for list in peer tessary; do
    echo "-- with the $list viewer's imports"
    bench "$(winpath "$BUILD_DIR/bench/bare_window_${list}_imports.exe")" "" "$RUNS" | grep median
done
echo "== empty frame"
bench "$EXE" "" "$RUNS"
for doc in sample.pdf pages2000.pdf map60mb.pdf; do
    echo "== $doc ($(du -h "$DOCS/$doc" | cut -f1))"
    ours=$(bench "$EXE" "$(winpath "$DOCS/$doc")" "$RUNS")
    echo "$ours"
    # open + page 1 at 96 dpi: about the zoom the frame's fit-page view shows
    # a letter page at on a 1080-line screen
    theirs=$(bench -exit "$RUNS" "$MUTOOL_EXE" draw -r 96 -F pam -o nul: "$(winpath "$DOCS/$doc")" 1)
    echo "$theirs" | sed -n 's/^start to end/mutool.exe open + page 1 (cross-built, 96 dpi), start to end/p'
    o=$(echo "$ours" | median_of "first page painted")
    t=$(echo "$theirs" | median_of "start to end")
    # the same natively: process start to end, as Linux runs it
    n=$(for _ in $(seq "$RUNS"); do
        s=$(date +%s%N)
        "$MUTOOL_NATIVE" draw -r 96 -F pam -o /dev/null "$DOCS/$doc" 1 >/dev/null 2>&1
        echo $(( ($(date +%s%N) - s) / 1000 ))
    done | sort -n | awk '{ a[NR] = $1 / 1000 } END { print a[int((NR + 1) / 2)] }')
    echo "mutool open + page 1 (native, 96 dpi), start to end: median $n ms"
    awk -v o="$o" -v t="$t" -v n="$n" 'BEGIN {
        printf "ours / mutool.exe: %.2f, ours / native mutool: %.2f (goal <= 1.2)\n", o / t, o / n }'
done

if [ "$TRACE" = yes ]; then
    echo "== where the time goes before the frame shows"
    bash "$ROOT/bench/startup-timeline.sh" "$BUILD_DIR"
fi
