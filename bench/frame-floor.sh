#!/usr/bin/env bash
# What making and showing a top-level window costs on this platform, beside
# what our frame costs: a bare window program with our manifest and DLL
# imports (bare_window_tessary_like.exe -steps) and Tessary on a document
# ("-log" start-up steps), started in turn. Per program, the medians of
#   WinMain         ms from process creation to WinMain
#   create          CreateWindowEx of the top-level window
#   children        our panes, bars and strip (the bare window has none)
#   show            ShowWindow
#   paint           UpdateWindow (the first paint of all the windows)
# in ms. What ours takes above the bare window's is ours to cut; the bare
# window's is the platform's.
#
# Usage: bench/frame-floor.sh [-b BUILD_DIR] [DOCUMENT]
# Environment: TESSARY_EXE (default BUILD_DIR/src/Tessary.exe), ROUNDS (7)
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=$ROOT/build
if [ "${1:-}" = "-b" ]; then
    BUILD_DIR=$(cd "$2" && pwd)
    shift 2
fi
OURS=${TESSARY_EXE:-$BUILD_DIR/src/Tessary.exe}
BARE=$BUILD_DIR/bench/bare_window_tessary_like.exe
[ -f "$BARE" ] || { echo "no $BARE: build the bench targets first" >&2; exit 1; }
DOC=${1:-$BUILD_DIR/bench-docs/pages2000.pdf}
ROUNDS=${ROUNDS:-7}
source "$ROOT/bench/peer-screen.sh"
RESULTS=$(mktemp)
trap 'rm -f "$RESULTS"; rm -rf "$APPDATA"; wine_session_stop' EXIT

# "PROGRAM STEP MS" lines of one start
bare() {
    rm -rf "${APPDATA:?}"/*
    "$WATCH" -quiet 500 -- wine "$BARE" -steps "$(winpath "$APPDATA/steps.txt")" >/dev/null
    tr -d '\r' <"$APPDATA/steps.txt" | sed -E 's/^bare: (.*) at ([0-9.]+) ms/bare\t\1\t\2/'
}
ours() {
    rm -rf "${APPDATA:?}"/*
    "$WATCH" -quiet 1000 -region $OUR_REGION -- wine "$OURS" -log -appdata "$(winpath "$APPDATA")" \
        "$(winpath "$DOC")" >/dev/null
    find "$APPDATA" -iname '*log*.txt' -exec cat {} + | tr -d '\r' | grep 'startup:' |
        sed -E 's/.*startup: (.*[^ ]) +at +([0-9.]+) ms.*/ours\t\1\t\2/'
}

bare >/dev/null
ours >/dev/null
for round in $(seq "$ROUNDS"); do
    bare | awk -F'\t' -v r="$round" '{ print r "\t" $0 }' >>"$RESULTS"
    ours | awk -F'\t' -v r="$round" '{ print r "\t" $0 }' >>"$RESULTS"
done
echo "== $ROUNDS rounds, medians in ms: bare window (our manifest and imports) and Tessary on $(basename "$DOC")"
awk -F'\t' '
    function median(list, n, a, i, j, t) {
        n = split(list, a, " ")
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    # the first time of a step in a run
    !(($1, $2, $3) in at) { at[$1, $2, $3] = $4; rounds[$1] = 1 }
    END {
        split("WinMain create children show paint", parts, " ")
        for (r in rounds) for (p = 1; p <= 2; p++) {
            prog = p == 1 ? "bare" : "ours"
            making = at[r, prog, "frame: making"]; made = at[r, prog, "frame: window made"]
            showing = prog == "bare" ? made : at[r, prog, "frame: showing"]
            shown = at[r, prog, "frame: shown"]; painted = at[r, prog, "frame: painted"]
            # our log stops at the first page, drawn by the first paint of the frame
            if (painted == "") painted = at[r, prog, "first page painted"]
            if (painted == "") continue
            v[prog, "WinMain"] = v[prog, "WinMain"] " " at[r, prog, "WinMain"]
            v[prog, "create"] = v[prog, "create"] " " (made - making)
            v[prog, "children"] = v[prog, "children"] " " (showing - made)
            v[prog, "show"] = v[prog, "show"] " " (shown - showing)
            v[prog, "paint"] = v[prog, "paint"] " " (painted - shown)
        }
        printf "%-10s %8s %8s %8s\n", "step", "bare", "ours", "ours-bare"
        for (i = 1; i <= 5; i++) {
            b = median(v["bare", parts[i]]); o = median(v["ours", parts[i]])
            printf "%-10s %8.1f %8.1f %+8.1f\n", parts[i], b, o, o - b
        }
    }' "$RESULTS"
