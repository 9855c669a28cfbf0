#!/usr/bin/env bash
# What Tessary does in each step of the side-by-side benchmark (start, Page
# Down, End, 50 x Page Down, as bench/run-peer-step-cost.sh times them): one
# run with "-log", the watcher's step lines written into the log as they
# come, so that each render, thumbnail and text extraction falls under the
# step it belongs to. Prints the log, and per step the count of renders
# (pages drawn for the view, thumbnails drawn and scaled from the view's
# bitmaps, aborted renders, pages drawn again at a zoom they were drawn at).
# Usage: bench/step-log.sh [-b BUILD_DIR] DOCUMENT
# Environment: TESSARY_EXE (default BUILD_DIR/src/Tessary.exe), QUIET_MS
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/bench/build-dir-arg.sh"
[ $# -eq 1 ] || { sed -n 2,10p "$0"; exit 2; }
DOC=$(realpath "$1")
QUIET_MS=${QUIET_MS:-1000}
OURS=${TESSARY_EXE:-$BUILD_DIR/src/Tessary.exe}
source "$ROOT/bench/peer-screen.sh"
LOG=$APPDATA/tessary-log.txt
OUT=$(mktemp)
trap 'rm -rf "$APPDATA" "$OUT"; wine_session_stop' EXIT
# the watcher prints a step's line once the screen held still; each goes
# into the log where the program writes it
# line-buffered (as bench/step_cost.py runs it), so that each step's line
# comes when the step is done
stdbuf -oL "$WATCH" -pages -quiet "$QUIET_MS" -region $OUR_REGION -- \
    wine "$OURS" -log -appdata "$(winpath "$APPDATA")" "$(winpath "$DOC")" |
    while read -r name value; do
        echo "$name $value" >>"$OUT"
        printf '=== STEP %s %s\n' "$name" "$value" >>"$LOG"
    done
tr -d '\r' <"$LOG"
echo "=== summary"
cat "$OUT"
tr -d '\r' <"$LOG" | awk '
    # the line of a step comes once its work is over: what is logged
    # before it belongs to that step
    BEGIN { seg = 0 }
    /^=== STEP/ { name[seg++] = $3; next }
    /^RenderThread: page/ {
        k = (/scaled from/ ? "scaled" : /thumbnail/ ? "thumbs" : "pages"); c[seg, k]++
        if (/aborted/) c[seg, "aborted"]++
        else if (!/thumbnail/) { key = $3 " " $6; if (seen[key]++) c[seg, "again"]++ }
    }
    /^RenderCacheThread: idle, exiting/ { c[seg, "idle"]++ }
    END {
        name[seg] = "after"
        for (i = 0; i <= seg; i++)
            printf "%-10s pages %d thumbnails rendered %d scaled %d aborted %d same-zoom-again %d idle-exits %d\n", name[i], c[i, "pages"], c[i, "thumbs"], c[i, "scaled"], c[i, "aborted"], c[i, "again"], c[i, "idle"]
    }'
