#!/usr/bin/env bash
# The side-by-side benchmark's steps (bench/run-peer-bench.sh: start, Page
# Down, End, 50 x Page Down, each timed by bench/screen_watch.c to the screen
# settled) with what each viewer spent on them beside the times: the CPU time
# of each step up to the moment the watcher reported it settled (the work
# after the last change included) and the private memory then
# (bench/step_cost.py reads both from /proc). Both viewers under Wine on one
# screen, alternating, RUNS rounds per document, paired medians Tessary / peer
# as run-peer-bench.sh prints them:
#   start pagedown end burst      ms to the screen settled
#   cpu_start cpu_pagedown ...    CPU ms of the step
#   mem_start, mem_burst          private MB after the open, after the 50 pages
# Pin it as the benchmark is pinned, e.g.
#   RUNS=3 taskset -c 4,5 bench/run-peer-step-cost.sh -b build DOC...
# Usage: bench/run-peer-step-cost.sh [-b BUILD_DIR] DOCUMENT...
# Environment: TESSARY_EXE (default BUILD_DIR/src/Tessary.exe), RUNS
#              (default 3), QUIET_MS (default 1000), POLL_MS (how often the
#              screen is read back, default 30; finer tells apart steps
#              that end between two polls, at some CPU of the watcher's)
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/bench/build-dir-arg.sh"
[ $# -gt 0 ] || { echo "usage: $0 [-b BUILD_DIR] DOCUMENT..." >&2; exit 2; }
RUNS=${RUNS:-3}
QUIET_MS=${QUIET_MS:-1000}
POLL_MS=${POLL_MS:-30}
[ -n "${TESSARY_EXE:-}" ] || cmake --build "$BUILD_DIR" --target Tessary -j2 >/dev/null
OURS=${TESSARY_EXE:-$BUILD_DIR/src/Tessary.exe}
PEER=$(bash "$ROOT/bench/build-mupdf-viewer.sh" "$BUILD_DIR" | tail -n 1)
COST=$ROOT/bench/step_cost.py

source "$ROOT/bench/peer-screen.sh"
hold_wine_desktop

# measure VIEWER DOC: one run, "name value" lines
measure() {
    local viewer=$1 doc=$2
    if [ "$viewer" = tessary ]; then
        rm -rf "${APPDATA:?}"/*
        python3 "$COST" "$WATCH" -pages -quiet "$QUIET_MS" -poll "$POLL_MS" -region $OUR_REGION -- \
            wine "$OURS" -appdata "$(winpath "$APPDATA")" "$(winpath "$doc")"
    else
        python3 "$COST" "$WATCH" -pages -quiet "$QUIET_MS" -poll "$POLL_MS" -region $PEER_REGION -keys Next,G,g -- \
            wine "$PEER" "$(winpath "$doc")"
    fi
}

# one untimed start of each, so that neither pays for Wine's warm-up
measure tessary "$1" >/dev/null
measure peer "$1" >/dev/null
for doc in "$@"; do
    results=$(mktemp)
    for round in $(seq "$RUNS"); do
        measure tessary "$doc" | sed "s/^/$round tessary /" >>"$results"
        measure peer "$doc" | sed "s/^/$round peer /" >>"$results"
    done
    echo "== $(basename "$doc") ($(du -h "$doc" | cut -f1)), $RUNS rounds, ms / MB"
    python3 "$COST" summary "$results"
    rm -f "$results"
done
