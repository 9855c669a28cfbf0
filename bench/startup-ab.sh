#!/usr/bin/env bash
# Two builds of Tessary started in turn on one document, watched from
# outside as bench/run-peer-bench.sh watches them (process start -> the page
# area settled), with each run's own "-log" start-up steps: per build, the
# median of the screen's figure and of the moment of each step, so that a
# change shows which step it moved. Rounds alternate A and B, so that the
# machine's load weighs on both alike.
#
# Usage: bench/startup-ab.sh A.exe B.exe [DOCUMENT]
# Environment: ROUNDS (default 7), STEPS (an extended regular expression of
#              the step names to print; default the frame's and the page's)
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=$ROOT/build
[ $# -ge 2 ] || { sed -n 2,12p "$0"; exit 2; }
A=$(realpath "$1")
B=$(realpath "$2")
DOC=${3:-$BUILD_DIR/bench-docs/pages2000.pdf}
ROUNDS=${ROUNDS:-7}
STEPS=${STEPS:-'WinMain|frame: making|frame: window made|caption and tabs|menus and toolbar|frame: showing|frame: shown|frame: painted|message loop|in its tab|first page painted'}
source "$ROOT/bench/peer-screen.sh"
RESULTS=$(mktemp)
trap 'rm -f "$RESULTS"; rm -rf "$APPDATA"; wine_session_stop' EXIT

# one start of EXE: "LABEL screen MS" and "LABEL STEP MS" lines
run() {
    local label=$1 exe=$2
    rm -rf "${APPDATA:?}"/*
    "$WATCH" -quiet 1000 -region $OUR_REGION -- wine "$exe" -log -appdata "$(winpath "$APPDATA")" \
        "$(winpath "$DOC")" | awk -v l="$label" '$1 == "start" { print l, "screen", $2 }'
    find "$APPDATA" -iname '*log*.txt' -exec cat {} + | tr -d '\r' | grep 'startup:' |
        sed -E 's/.*startup: (.*[^ ]) +at +([0-9.]+) ms.*/\1\t\2/' |
        awk -F'\t' -v l="$label" '{ gsub(/ /, "_", $1); print l, $1, $2 }'
}

run A "$A" >/dev/null
run B "$B" >/dev/null
for round in $(seq "$ROUNDS"); do
    run A "$A" >>"$RESULTS"
    run B "$B" >>"$RESULTS"
done
echo "== $(basename "$DOC"), $ROUNDS rounds, median ms since process start (A: $A, B: $B)"
awk -v steps="$STEPS" '
    function median(list, n, a, i, j, t) {
        n = split(list, a, " ")
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { key = $2; if (!(key in seen)) { seen[key] = ++n; order[n] = key } v[$1, key] = v[$1, key] " " $3 }
    END {
        printf "%-36s %8s %8s %8s\n", "step", "A", "B", "B-A"
        for (i = 1; i <= n; i++) {
            k = order[i]; name = k; gsub(/_/, " ", name)
            if (k != "screen" && name !~ steps) continue
            a = median(v["A", k]); b = median(v["B", k])
            printf "%-36s %8.1f %8.1f %+8.1f\n", name, a, b, b - a
        }
    }' "$RESULTS"
