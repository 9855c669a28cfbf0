#!/usr/bin/env bash
# Where a viewer's private memory goes while it opens a document, as the
# peer benchmark (run-peer-bench.sh) sees it: the start watched by
# bench/screen_watch.c on the same screen, and beside it the process's
# private memory read from /proc every ~50 ms until the watcher reads its
# own figure and ends the run. Prints the timeline (ms after the start,
# private MB), the watcher's figures, and the largest private mappings at
# the last sample (Wine's heaps and thread stacks are anonymous mappings;
# DIB sections are shared mappings of the Wine server's tmpmap files, which
# count as private while one process maps them). With -log, Tessary's log
# of the run is printed too.
#
# Pages of shared libraries and fonts count as private only while no other
# process maps them, so that figure moves with whatever else runs on the
# machine; the part not backed by files does not, and is printed apart.
# SMAPS_OUT=FILE keeps the last sample's /proc smaps. The run ends with
# the Wine server of its prefix: while others run benchmarks, give it a
# prefix of its own (TESSARY_WINEPREFIX=/tmp/somewhere; made at first use).
#
# Usage: bench/memory-timeline.sh [-b BUILD_DIR] [-peer] [-log] DOCUMENT
# Environment: TESSARY_EXE (default BUILD_DIR/src/Tessary.exe), QUIET_MS
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=$ROOT/build
VIEWER=tessary
LOG=
while [ $# -gt 1 ]; do
    case $1 in
    -b) BUILD_DIR=$(cd "$2" && pwd); shift 2 ;;
    -peer) VIEWER=peer; shift ;;
    -log) LOG=-log; shift ;;
    *) break ;;
    esac
done
DOC=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
QUIET_MS=${QUIET_MS:-1000}
OURS=${TESSARY_EXE:-$BUILD_DIR/src/Tessary.exe}
source "$ROOT/bench/peer-screen.sh"

OUT=$(mktemp -d)
trap 'rm -rf "$OUT" "$APPDATA"; wine_session_stop' EXIT
if [ "$VIEWER" = tessary ]; then
    "$WATCH" -quiet "$QUIET_MS" -region $OUR_REGION -- \
        wine "$OURS" $LOG -appdata "$(winpath "$APPDATA")" "$(winpath "$DOC")" >"$OUT/watch" &
else
    PEER=$(bash "$ROOT/bench/build-mupdf-viewer.sh" "$BUILD_DIR" | tail -n 1)
    "$WATCH" -quiet "$QUIET_MS" -region $PEER_REGION -- wine "$PEER" "$(winpath "$DOC")" >"$OUT/watch" &
fi
WATCHER=$!
t0=$(date +%s%N)
pid=
while kill -0 "$WATCHER" 2>/dev/null; do
    [ -n "$pid" ] || pid=$(pgrep -P "$WATCHER" | head -n 1 || true)
    if [ -n "$pid" ] && cp "/proc/$pid/smaps" "$OUT/smaps.new" 2>/dev/null && [ -s "$OUT/smaps.new" ]; then
        mv "$OUT/smaps.new" "$OUT/smaps"
        awk -v ms=$((($(date +%s%N) - t0) / 1000000)) '
            /^Private_(Clean|Dirty):/ { kb += $2 }
            END { printf "%6d ms %8.1f MB\n", ms, kb / 1024 }' "$OUT/smaps" >>"$OUT/timeline"
    fi
    sleep 0.05
done
if [ ! -s "$OUT/timeline" ]; then
    echo "memory-timeline: the viewer's process was never seen" >&2
    cat "$OUT/watch" >&2
    exit 1
fi
echo "== timeline (ms after start, private MB)"
awk 'NR == 1 || $3 != last { print } { last = $3 }' "$OUT/timeline"
echo "== watcher"
cat "$OUT/watch"
[ -z "${SMAPS_OUT:-}" ] || cp "$OUT/smaps" "$SMAPS_OUT"
echo "== private memory not backed by files (anonymous, heaps, DIB sections), MB"
awk '
    /^[0-9a-f]+-[0-9a-f]+ / { anon = $6 == "" || $6 ~ /^\[(heap|anon)/ || $6 ~ /tmpmap-/ || $6 ~ /^\/dev\/zero/; next }
    anon && /^Private_(Clean|Dirty):/ { kb += $2 }
    END { printf "%.1f\n", kb / 1024 }' "$OUT/smaps"
echo "== largest private mappings at the last sample (MB, mapping)"
awk '
    /^[0-9a-f]+-[0-9a-f]+ / { name = $6 == "" ? "[anon]" : $6; range = $1; next }
    /^Private_(Clean|Dirty):/ { kb[range " " name] += $2; total[name] += $2 }
    END {
        for (k in kb) if (kb[k] >= 1024) printf "%8.1f  %s\n", kb[k] / 1024, k
        for (n in total) printf "%8.1f  (all of %s)\n", total[n] / 1024, n
    }' "$OUT/smaps" | sort -rn | head -n 40
if [ -n "$LOG" ] && [ -f "$APPDATA/tessary-log.txt" ]; then
    echo "== log"
    cat "$APPDATA/tessary-log.txt"
fi
