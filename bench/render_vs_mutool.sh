#!/usr/bin/env bash
# Renders every page of the given PDFs with engine_dump under Wine and with
# the system's `mutool draw` at the same resolution, and prints, for each
# render quality level, the median over all pages of (our time / mutool's).
#
# Usage: bench/render_vs_mutool.sh [-b BUILD_DIR] [-r DPI] [-l "0 1 2"] FILE.pdf...
# Needs the built engine_dump.exe (tests/), Wine (tools/wine-run.sh) and mutool.
# mutool renders only when given an output (PAM to /dev/null here) and reports
# whole milliseconds: pick a DPI at which pages take well over 10 ms.
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=$ROOT/build
DPI=300
LEVELS="0 1 2"
while getopts "b:r:l:" opt; do
    case $opt in
    b) BUILD_DIR=$OPTARG ;;
    r) DPI=$OPTARG ;;
    l) LEVELS=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { sed -n 2,9p "$0"; exit 2; }
DUMP=$BUILD_DIR/tests/engine_dump.exe
[ -f "$DUMP" ] || { echo "no $DUMP: build first" >&2; exit 1; }
command -v mutool >/dev/null || { echo "mutool not found (apt-get install mupdf-tools)" >&2; exit 1; }
ZOOM=$(awk -v d="$DPI" 'BEGIN { printf "%.6f", d / 72 }')
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# "FILE PAGE MS" lines from mutool's per-page timings
mutool_times() {
    mutool draw -st -r "$DPI" -F pam -o /dev/null "$1" 2>&1 |
        awk -v f="$1" '$1 == "page" && $NF ~ /ms$/ { sub(/ms$/, "", $NF); print f, $3, $NF }'
}

# "FILE PAGE MS" lines from engine_dump -time at one quality level
our_times() {
    timeout 900 "$ROOT/tools/wine-run.sh" "$DUMP" "$1" \
        -time -zoom "$ZOOM" -quality "$2" 2>/dev/null | tr -d '\r' |
        awk -v f="$1" '$1 == "page" { sub(/:$/, "", $2); print f, $2, $3 }'
}

for f in "$@"; do
    mutool_times "$f" >>"$TMP/mutool"
done
echo "resolution $DPI dpi, $(wc -l <"$TMP/mutool") pages, mutool median $(
    awk '{ print $3 }' "$TMP/mutool" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }') ms"
for level in $LEVELS; do
    : >"$TMP/ours"
    for f in "$@"; do
        our_times "$f" "$level" >>"$TMP/ours"
    done
    # pages mutool timed at 0 ms count as 0.5 ms rather than dividing by zero
    join <(awk '{ print $1 "#" $2, $3 }' "$TMP/ours" | sort) <(awk '{ print $1 "#" $2, $3 }' "$TMP/mutool" | sort) |
        awk '{ m = $3 > 0 ? $3 : 0.5; print $2 / m, $2 }' | sort -n |
        awk -v l="$level" '{ r[NR] = $1; t += $2 } END {
            if (NR == 0) { print "level " l ": no pages timed"; exit }
            printf "level %s: median ratio %.3f over %d pages (min %.3f, max %.3f), our mean %.2f ms\n",
                l, r[int((NR + 1) / 2)], NR, r[1], r[NR], t / NR }'
done
