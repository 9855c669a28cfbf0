#!/usr/bin/env bash
# What making and showing a top-level window costs on this platform, beside
# what our frame costs, in three programs started in turn:
#   bare     a bare window program with our manifest and DLL imports
#            (bare_window_tessary_like.exe -steps): one empty window;
#   windows  the same program with -frame: the kinds of windows our frame
#            shows at its first paint (menu bar, rebar and toolbar with its
#            image list and boxes, the tab strip drawn with GDI+ in a
#            caption, canvas and thumbnails pane with scroll bars, the
#            sidebar's splitter), made with no code of ours;
#   ours     Tessary on a document ("-log" start-up steps).
# Per program, the medians of
#   WinMain         ms from process creation to WinMain
#   create          CreateWindowEx of the top-level window
#   children        panes, bars and strip, and the one layout (for ours also
#                   the document put into its tab)
#   show            ShowWindow
#   paint           UpdateWindow (the first paint of the bare window; of the
#                   others up to the canvas's first page painted, the last
#                   moment our log notes)
#   made-painted    from the top-level window made to the first page
#                   painted: children, show and paint together. Where a
#                   control does its work (when made, laid out or first
#                   shown) moves time between the three steps, not out of
#                   their sum
#   start-painted   from process creation to the first page painted
# in ms, then the children step by step. What the windows program takes
# above the bare one is what such windows cost on Wine whatever program
# makes them; what ours takes above the windows program is our code's.
#
# Usage: bench/frame-floor.sh [-b BUILD_DIR] [DOCUMENT]
# Environment: TESSARY_EXE (default BUILD_DIR/src/Tessary.exe), ROUNDS (7)
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/bench/build-dir-arg.sh"
OURS=${TESSARY_EXE:-$BUILD_DIR/src/Tessary.exe}
BARE=$BUILD_DIR/bench/bare_window_tessary_like.exe
[ -f "$BARE" ] || { echo "no $BARE: build the bench targets first" >&2; exit 1; }
DOC=${1:-$BUILD_DIR/bench-docs/pages2000.pdf}
ROUNDS=${ROUNDS:-7}
source "$ROOT/bench/peer-screen.sh"
RESULTS=$(mktemp)
trap 'rm -f "$RESULTS"; rm -rf "$APPDATA"; wine_session_stop' EXIT

# "PROGRAM STEP MS" lines of one start; $1 is -frame for the windows program
bare() {
    rm -rf "${APPDATA:?}"/*
    # shellcheck disable=SC2086
    "$WATCH" -quiet 500 -- wine "$BARE" ${1:-} -steps "$(winpath "$APPDATA/steps.txt")" >/dev/null
    # a start that never showed its window wrote nothing: the round is left out
    [ -f "$APPDATA/steps.txt" ] || return 0
    tr -d '\r' <"$APPDATA/steps.txt" | sed -E 's/^([a-z]+): (.*) at ([0-9.]+) ms/\1\t\2\t\3/'
}
ours() {
    rm -rf "${APPDATA:?}"/*
    "$WATCH" -quiet 1000 -region $OUR_REGION -- wine "$OURS" -log -appdata "$(winpath "$APPDATA")" \
        "$(winpath "$DOC")" >/dev/null
    find "$APPDATA" -iname '*log*.txt' -exec cat {} + | tr -d '\r' | grep 'startup:' |
        sed -E 's/.*startup: (.*[^ ]) +at +([0-9.]+) ms.*/ours\t\1\t\2/'
}

bare >/dev/null
bare -frame >/dev/null
ours >/dev/null
for round in $(seq "$ROUNDS"); do
    bare | awk -F'\t' -v r="$round" '{ print r "\t" $0 }' >>"$RESULTS"
    bare -frame | awk -F'\t' -v r="$round" '{ print r "\t" $0 }' >>"$RESULTS"
    ours | awk -F'\t' -v r="$round" '{ print r "\t" $0 }' >>"$RESULTS"
done
echo "== $ROUNDS rounds, medians in ms: bare window (our manifest and imports), the same program with our frame's"
echo "   kinds of windows, and Tessary on $(basename "$DOC")"
awk -F'\t' '
    function median(list, n, a, i, j, t) {
        n = split(list, a, " ")
        if (n == 0) return -1
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    function add(prog, part, value) { v[prog, part] = v[prog, part] " " value }
    # the first time of a step in a run
    !(($1, $2, $3) in at) { at[$1, $2, $3] = $4; rounds[$1] = 1 }
    END {
        split("WinMain create children show paint made-painted start-painted", parts, " ")
        # the children step by step: each from the step before it
        nsteps = split("frame: window made|frame: canvas made|frame: thumbnails made|frame: sidebar made|" \
                       "frame: caption and tabs made|frame: menu bar built|frame: toolbar made|frame: showing", steps, "|")
        split("bare windows ours", progs, " ")
        for (r in rounds) for (p = 1; p <= 3; p++) {
            prog = progs[p]
            making = at[r, prog, "frame: making"]; made = at[r, prog, "frame: window made"]
            showing = at[r, prog, "frame: showing"]
            if (showing == "") showing = made
            shown = at[r, prog, "frame: shown"]; painted = at[r, prog, "frame: painted"]
            # the first page painted, as our log notes it (its last line):
            # the paint of the frame goes on with the other windows
            if (prog != "bare") painted = at[r, prog, "first page painted"]
            if (painted == "" || shown == "") continue
            add(prog, "WinMain", at[r, prog, "WinMain"])
            add(prog, "create", made - making)
            add(prog, "children", showing - made)
            add(prog, "show", shown - showing)
            add(prog, "paint", painted - shown)
            add(prog, "made-painted", painted - made)
            add(prog, "start-painted", painted)
            for (i = 2; i <= nsteps; i++) {
                if (at[r, prog, steps[i]] != "" && at[r, prog, steps[i - 1]] != "")
                    add(prog, steps[i], at[r, prog, steps[i]] - at[r, prog, steps[i - 1]])
            }
        }
        printf "%-34s %8s %8s %8s %14s %14s\n", "step", "bare", "windows", "ours", "windows-bare", "ours-windows"
        for (i = 1; i <= 7; i++) {
            b = median(v["bare", parts[i]]); w = median(v["windows", parts[i]]); o = median(v["ours", parts[i]])
            printf "%-34s %8.1f %8.1f %8.1f %+14.1f %+14.1f\n", parts[i], b, w, o, w - b, o - w
        }
        printf "children, each from the step before (ours to showing includes the document into its tab):\n"
        for (i = 2; i <= nsteps; i++) {
            w = median(v["windows", steps[i]]); o = median(v["ours", steps[i]])
            name = steps[i]; sub(/^frame: /, "", name)
            printf "  %-32s %8s %8.1f %8.1f %14s %+14.1f\n", name, "", w, o, "", o - w
        }
    }' "$RESULTS"
