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
# Usage: bench/startup-side-by-side.sh [-b BUILD_DIR] [DOCUMENT]
# Environment: TESSARY_EXE (default BUILD_DIR/src/Tessary.exe), ROUNDS
#              (default 3); DOCUMENT defaults to the generated 2,000 pages
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=$ROOT/build
if [ "${1:-}" = "-b" ]; then
    BUILD_DIR=$(cd "$2" && pwd)
    shift 2
fi
ROUNDS=${ROUNDS:-3}
OURS=${TESSARY_EXE:-$BUILD_DIR/src/Tessary.exe}
PEER=$(bash "$ROOT/bench/build-mupdf-viewer.sh" "$BUILD_DIR" | tail -n 1)
WATCH=$BUILD_DIR/bench/screen_watch
cc -O2 -Wall -o "$WATCH" "$ROOT/bench/screen_watch.c" -lX11 \
    "$(find /usr/lib /usr/lib64 -name 'libXtst.so*' 2>/dev/null | head -n 1)"
DOC=${1:-$BUILD_DIR/bench-docs/pages2000.pdf}
if [ ! -f "$DOC" ]; then
    mkdir -p "$(dirname "$DOC")"
    python3 "$ROOT/bench/make_startup_docs.py" "$(dirname "$DOC")"
fi

source "$ROOT/bench/peer-screen.sh"

ours() {
    rm -rf "${APPDATA:?}"/*
    "$WATCH" -v -region $OUR_REGION -- wine "$OURS" "$@" -appdata "$(winpath "$APPDATA")" "$(winpath "$DOC")" 2>&1
}
peer() {
    "$WATCH" -v -region $PEER_REGION -keys Next,G,g -- wine "$PEER" "$(winpath "$DOC")" 2>&1
}
# "change at MS ms" and "startup: STEP at MS ms (+D)" as "MS  what", by time
merged() {
    awk '/change at/ { printf "%8.1f  screen changed\n", $3 }
         /startup:/ { s = $0; sub(/.*startup: /, "", s); ms = s; sub(/.* at +/, "", ms); sub(/ ms.*/, "", ms)
                      sub(/ +at .*/, "", s); printf "%8.1f    %s\n", ms, s }' | sort -n
}

# one untimed start of each: neither pays for Wine's warm-up
ours >/dev/null
peer >/dev/null
echo "== $(basename "$DOC"): ms since process start"
for round in $(seq "$ROUNDS"); do
    echo "-- round $round, Tessary"
    {
        ours -log
        find "$APPDATA" -iname '*log*.txt' -exec cat {} + | tr -d '\r' | grep 'startup:' || true
    } | merged
    echo "-- round $round, peer"
    peer | merged
done
