#!/usr/bin/env bash
# Where each viewer's private memory is after the open and after the page
# steps of the side-by-side benchmark (Page Down, End, 50 x Page Down, as
# bench/run-peer-step-cost.sh runs them): heap, DIB sections, program images
# and other files (bench/memory_breakdown.py), Tessary then the peer, RUNS
# rounds each. With -log, the lines of Tessary's log that count its caches'
# bytes ("memory:") follow each of its runs.
# Give it a Wine prefix of its own while others run benchmarks
# (TESSARY_WINEPREFIX=/tmp/somewhere), and pin it, e.g.
#   taskset -c 0,1 bench/memory-breakdown.sh -b build -log DOC
# Usage: bench/memory-breakdown.sh [-b BUILD_DIR] [-log] DOCUMENT...
# Environment: TESSARY_EXE (default BUILD_DIR/src/Tessary.exe), RUNS
#              (default 1), QUIET_MS (default 1000)
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=$ROOT/build
LOG=
while [ $# -gt 0 ]; do
    case $1 in
    -b) BUILD_DIR=$(cd "$2" && pwd); shift 2 ;;
    -log) LOG=-log; shift ;;
    *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [-b BUILD_DIR] [-log] DOCUMENT..." >&2; exit 2; }
RUNS=${RUNS:-1}
QUIET_MS=${QUIET_MS:-1000}
OURS=${TESSARY_EXE:-$BUILD_DIR/src/Tessary.exe}
PEER=$(bash "$ROOT/bench/build-mupdf-viewer.sh" "$BUILD_DIR" | tail -n 1)
BREAKDOWN=$ROOT/bench/memory_breakdown.py
source "$ROOT/bench/peer-screen.sh"

for doc in "$@"; do
    doc=$(cd "$(dirname "$doc")" && pwd)/$(basename "$doc")
    echo "== $(basename "$doc")"
    for round in $(seq "$RUNS"); do
        rm -rf "${APPDATA:?}"/*
        echo "-- tessary, round $round"
        python3 "$BREAKDOWN" "$WATCH" -pages -quiet "$QUIET_MS" -region $OUR_REGION -- \
            wine "$OURS" $LOG -appdata "$(winpath "$APPDATA")" "$(winpath "$doc")"
        if [ -n "$LOG" ] && [ -f "$APPDATA/tessary-log.txt" ]; then
            # the first lines are the open's, the last the 50th page's
            grep -a "memory:" "$APPDATA/tessary-log.txt" | sed -n '1,4p;$p' || true
            grep -a "memory:.*recorded" "$APPDATA/tessary-log.txt" | tail -n 1 || true
        fi
        echo "-- peer, round $round"
        python3 "$BREAKDOWN" "$WATCH" -pages -quiet "$QUIET_MS" -region $PEER_REGION -keys Next,G,g -- \
            wine "$PEER" "$(winpath "$doc")"
    done
done
