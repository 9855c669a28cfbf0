#!/usr/bin/env bash
# Tessary's start-up beside the peer viewer's, on one clock per run: the
# moments the screen changed where each shows its page (bench/screen_watch.c
# -v, from process start) and, for Tessary, the steps of its own "-log"
# timeline ("startup: ..." lines, ms since its process was created), merged
# and sorted. The peer can only be watched from outside: its first change
# is its window coming up, its last the page settled. Read it beside the
# paired figures of bench/run-peer-bench.sh: this shows where the time goes,
# not how long it takes on average.
#
# With TRACE=1 both viewers run under WINEDEBUG=+timestamp,+pid,+loaddll
# and each DLL's load ("[pid] name.dll builtin") joins the timeline, on the
# same clock: what each process loads, and when, before its window comes.
# The trace costs time of its own: read its figures against each other,
# not against an untraced run.
#
# With FRAMES=DIR each change of each viewer's page area is kept as
# DIR/ROUND-VIEWER/start-MS.ppm: what the user saw at each step.
#
# Usage: bench/startup-side-by-side.sh [-b BUILD_DIR] [DOCUMENT]
# Environment: TESSARY_EXE (default BUILD_DIR/src/Tessary.exe), ROUNDS
#              (default 3), TRACE (1: the DLL loads too), FRAMES (a folder);
#              DOCUMENT defaults to the generated 2,000 pages
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/bench/build-dir-arg.sh"
ROUNDS=${ROUNDS:-3}
OURS=${TESSARY_EXE:-$BUILD_DIR/src/Tessary.exe}
PEER=$(bash "$ROOT/bench/build-mupdf-viewer.sh" "$BUILD_DIR" | tail -n 1)
DOC=${1:-$BUILD_DIR/bench-docs/pages2000.pdf}
if [ ! -f "$DOC" ]; then
    mkdir -p "$(dirname "$DOC")"
    python3 "$ROOT/bench/make_startup_docs.py" "$(dirname "$DOC")"
fi

source "$ROOT/bench/peer-screen.sh"

TRACE_FILE=$(mktemp)
trap 'rm -f "$TRACE_FILE"; rm -rf "$APPDATA"; wine_session_stop' EXIT
TRACE_ARGS=()
# env execs wine in place: the pid watched stays the viewer's
WINE=(wine)
if [ "${TRACE:-0}" = 1 ]; then
    TRACE_ARGS=(-trace "$TRACE_FILE")
    WINE=(env WINEDEBUG=+timestamp,+pid,+loaddll wine)
fi
# -frames DIR/NAME for the run named NAME when FRAMES is set
frames_args() {
    [ -n "${FRAMES:-}" ] && [ -n "${RUN_NAME:-}" ] || return 0
    mkdir -p "$FRAMES/$RUN_NAME"
    echo "-frames $FRAMES/$RUN_NAME"
}
ours() {
    rm -rf "${APPDATA:?}"/*
    "$WATCH" -v $(frames_args) "${TRACE_ARGS[@]}" -region $OUR_REGION -- "${WINE[@]}" "$OURS" "$@" -appdata "$(winpath "$APPDATA")" \
        "$(winpath "$DOC")" 2>&1
    trace_lines
}
peer() {
    "$WATCH" -v $(frames_args) "${TRACE_ARGS[@]}" -region $PEER_REGION -keys Next,G,g -- "${WINE[@]}" "$PEER" "$(winpath "$DOC")" 2>&1
    trace_lines
}
# the DLL loads of the last run, prefixed "trace" for merged()
trace_lines() {
    [ "${TRACE:-0}" = 1 ] && grep -a ':trace:loaddll:' "$TRACE_FILE" | sed 's/^/trace /' || true
}
# "change at MS ms", "startup: STEP at MS ms (+D)" and the traced DLL loads
# as "MS  what", by time
merged() {
    awk '/^trace_t0 / { t0 = $2 }
         /change at/ { printf "%8.1f  screen changed\n", $3 }
         /startup:/ { s = $0; sub(/.*startup: /, "", s); ms = s; sub(/.* at +/, "", ms); sub(/ ms.*/, "", ms)
                      sub(/ +at .*/, "", s); printf "%8.1f    %s\n", ms, s }
         /^trace / { split($2, f, ":"); name = $0; sub(/.*Loaded L"/, "", name); sub(/".*/, "", name)
                     sub(/.*\\/, "", name); how = $NF
                     printf "%8.1f      [%s] %s %s\n", f[1] * 1000 - t0, f[2], name, how }' | sort -n
}

# one untimed start of each: neither pays for Wine's warm-up
ours >/dev/null
peer >/dev/null
echo "== $(basename "$DOC"): ms since process start"
for round in $(seq "$ROUNDS"); do
    echo "-- round $round, Tessary"
    RUN_NAME=$round-tessary
    {
        ours -log
        find "$APPDATA" -iname '*log*.txt' -exec cat {} + | tr -d '\r' | grep 'startup:' || true
    } | merged
    echo "-- round $round, peer"
    RUN_NAME=$round-peer
    peer | merged
done
