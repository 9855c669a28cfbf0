#!/usr/bin/env bash
# Renders the pages of the given PDFs with engine_dump under Wine and with
# the system's `mutool draw` at the same resolution, and prints, for each
# render quality level and each variant of ours, per document and overall:
# the median and geometric mean of (our time / mutool's) per page, the worst
# document, and the peak memory of both.
#
# Usage: bench/render_vs_mutool.sh [-b BUILD_DIR] [-r DPI] [-l "0 1 2"]
#            [-n PAGES] [-v "after before"] FILE.pdf...
#   -n PAGES  only the first PAGES pages of each file (cut with mutool clean)
#   -v        variants of ours: "after" as built, "before" without MuPDF's
#             large-block reuse (engine_dump -noblockcache)
# Needs the built engine_dump.exe (tests/), Wine (tools/wine-run.sh), mutool
# and /usr/bin/time. mutool renders only when given an output (PAM to
# /dev/null here) and reports whole milliseconds: pick a DPI at which pages
# take well over 10 ms. Real documents: see bench/real_documents.txt.
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=$ROOT/build
DPI=300
LEVELS="0 1 2"
PAGES=0
VARIANTS="after"
while getopts "b:r:l:n:v:" opt; do
    case $opt in
    b) BUILD_DIR=$OPTARG ;;
    r) DPI=$OPTARG ;;
    l) LEVELS=$OPTARG ;;
    n) PAGES=$OPTARG ;;
    v) VARIANTS=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { sed -n 2,17p "$0"; exit 2; }
DUMP=$BUILD_DIR/tests/engine_dump.exe
[ -f "$DUMP" ] || { echo "no $DUMP: build first" >&2; exit 1; }
command -v mutool >/dev/null || { echo "mutool not found (apt-get install mupdf-tools)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (apt-get install time)" >&2; exit 1; }
ZOOM=$(awk -v d="$DPI" 'BEGIN { printf "%.6f", d / 72 }')
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# the documents to time: the files themselves, or their first PAGES pages
DOCS=()
for f in "$@"; do
    if [ "$PAGES" -gt 0 ]; then
        cut=$TMP/$(basename "$f" .pdf)-$(printf '%s' "$f" | md5sum | cut -c1-6).pdf
        n=$(mutool info "$f" 2>/dev/null | awk '/^Pages:/ { print $2 }')
        last=$((n < PAGES ? n : PAGES))
        mutool clean "$f" "$cut" "1-$last" 2>/dev/null || { echo "cannot cut $f" >&2; continue; }
        DOCS+=("$cut")
    else
        DOCS+=("$f")
    fi
done

# peak resident memory in MB of the command's whole process tree
peak_mb() {
    awk '{ printf "%.0f", $1 / 1024 }' "$1"
}

# "FILE PAGE MS" lines from mutool's per-page timings
mutool_times() {
    /usr/bin/time -f %M -o "$TMP/mem" mutool draw -st -r "$DPI" -F pam -o /dev/null "$1" 2>&1 |
        awk -v f="$1" '$1 == "page" && $NF ~ /ms$/ { sub(/ms$/, "", $NF); print f, $3, $NF }'
    echo "$1 $(peak_mb "$TMP/mem")" >>"$TMP/mutool.mem"
}

# "FILE PAGE MS" lines from engine_dump -time at one quality level
our_times() {
    local flags=""
    [ "$3" = before ] && flags=-noblockcache
    timeout 900 /usr/bin/time -f %M -o "$TMP/mem" "$ROOT/tools/wine-run.sh" "$DUMP" "$1" \
        -time -zoom "$ZOOM" -quality "$2" $flags 2>/dev/null | tr -d '\r' |
        awk -v f="$1" '$1 == "page" { sub(/:$/, "", $2); print f, $2, $3 }'
    echo "$1 $(peak_mb "$TMP/mem")" >>"$TMP/ours.mem"
}

# per document and overall: median and geomean of the page ratios, the
# worst document by geomean; input "FILE RATIO OURMS" lines
summarize() {
    sort -k1,1 -k2,2g >"$TMP/ratios"
    local median
    median=$(sort -k2,2g "$TMP/ratios" | awk '{ r[NR] = $2 } END { if (NR) print r[int((NR + 1) / 2)] }')
    awk -v label="$1" -v median="$median" '
        { f = $1; r = $2; n[f]++; v[f, n[f]] = r; lg[f] += log(r); N++; alg += log(r); t += $3; if (r > mx) mx = r }
        END {
            if (N == 0) { print label ": no pages timed"; exit }
            worst = 0
            for (f in n) {
                g = exp(lg[f] / n[f])
                name = f; sub(/.*\//, "", name)
                printf "  %-34s %4d pages  median %6.3f  geomean %6.3f\n", name, n[f], v[f, int((n[f] + 1) / 2)], g
                if (g > worst) { worst = g; wname = name }
            }
            printf "%s: %d pages, median ratio %.3f, geomean %.3f, worst document %s %.3f, max page %.3f, our mean %.2f ms\n",
                label, N, median, exp(alg / N), wname, worst, mx, t / N
        }' "$TMP/ratios"
}

: >"$TMP/mutool"
for f in "${DOCS[@]}"; do
    mutool_times "$f" >>"$TMP/mutool"
done
echo "resolution $DPI dpi, $(wc -l <"$TMP/mutool") pages, mutool median $(
    awk '{ print $3 }' "$TMP/mutool" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }') ms, peak $(
    awk '$2 > m { m = $2 } END { print m + 0 }' "$TMP/mutool.mem") MB"
for level in $LEVELS; do
    for variant in $VARIANTS; do
        : >"$TMP/ours"
        : >"$TMP/ours.mem"
        for f in "${DOCS[@]}"; do
            our_times "$f" "$level" "$variant" >>"$TMP/ours"
        done
        # pages mutool timed at 0 ms count as 0.5 ms rather than dividing by zero
        join <(awk '{ print $1 "#" $2, $3 }' "$TMP/ours" | sort) <(awk '{ print $1 "#" $2, $3 }' "$TMP/mutool" | sort) |
            awk '{ m = $3 > 0 ? $3 : 0.5; split($1, k, "#"); print k[1], $2 / m, $2 }' |
            summarize "level $level $variant"
        echo "level $level $variant: our peak $(awk '$2 > m { m = $2 } END { print m + 0 }' "$TMP/ours.mem") MB"
    done
done
