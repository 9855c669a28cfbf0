#!/usr/bin/env bash
# Renders the same pages three ways at the same resolution and compares the
# time of each page:
#   ours     engine_dump -time under Wine (each quality level and variant);
#   cross    the cross-built mutool.exe of our MuPDF, under Wine;
#   native   the same MuPDF built for Linux (bench/build-mutool.sh builds both).
# Per document and overall it prints the median and geometric mean of the page
# ratios, the worst document and the slowest page, and the peak memory of
# each way. With -a, each page is rendered by ours a second time at another
# zoom right after the first, and the second render is compared with the first.
#
# Usage: bench/render_vs_mutool.sh [-b BUILD_DIR] [-r DPI] [-l "0 1 2"]
#            [-n PAGES] [-v "after before"] [-a ZOOM_FACTOR] [-t] [-k TIMES]
#            [-m] [-s] FILE.pdf...
#   -n PAGES  only the first PAGES pages of each file (cut with mutool clean)
#   -k TIMES  every way renders each document TIMES times in turn; a page's
#             time is its median (a document of one page, such as the map,
#             otherwise gives one sample of whole milliseconds)
#   -m        a page's time is the fastest of its TIMES renders, not the
#             median: on a machine whose speed jumps between two states for
#             seconds at a time, the fastest renders of each way compare the
#             work, the medians partly the machine's state
#   -s        the mutools draw with the quality level's own settings (its
#             anti-aliasing and thinnest line; one level 0 or 1 only), so the
#             ratios leave out what the level asks beyond mutool's defaults
#             (at level 1 hairlines drawn 1 pixel wide: more coverage to
#             rasterize on a page of very many thin strokes)
#   -v        variants of ours: "after" as built, "before" without MuPDF's
#             large-block reuse (engine_dump -noblockcache), "old" another
#             build's engine_dump.exe named by OLD_DUMP (e.g. a saved copy),
#             "onecore" drawing each page on one core (engine_dump -bands 1)
#             as the mutools do; "after" draws a large page in bands on as
#             many cores as the process may use (up to 4)
#   -a F      second render of each page at F times the zoom (e.g. 0.8)
#   -t        that second render is the page's top left quarter, as a tile
# Needs the built engine_dump.exe (tests/), Wine (tools/wine-run.sh) and
# /usr/bin/time. mutool reports whole milliseconds: pick a DPI at which pages
# take well over 10 ms. Real documents: see bench/real_documents.txt; the
# kinds once slowest (map, plot, non-embedded CJK): bench/make_render_kinds.py.
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=$ROOT/build
DPI=150
LEVELS="1"
PAGES=0
VARIANTS="after"
AGAIN=0
AGAIN_TILE=""
TIMES=1
FASTEST=0
SAME_SETTINGS=0
while getopts "b:r:l:n:v:a:tk:ms" opt; do
    case $opt in
    b) BUILD_DIR=$OPTARG ;;
    r) DPI=$OPTARG ;;
    l) LEVELS=$OPTARG ;;
    n) PAGES=$OPTARG ;;
    v) VARIANTS=$OPTARG ;;
    a) AGAIN=$OPTARG ;;
    t) AGAIN_TILE=-againtile ;;
    k) TIMES=$OPTARG ;;
    m) FASTEST=1 ;;
    s) SAME_SETTINGS=1 ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { sed -n 2,39p "$0"; exit 2; }
MUTOOL_SETTINGS=()
if [ "$SAME_SETTINGS" = 1 ]; then
    # shellcheck source=bench/mutool-level-settings.sh
    . "$ROOT/bench/mutool-level-settings.sh"
    mutool_level_settings "$LEVELS" MUTOOL_SETTINGS || exit 2
fi
DUMP=$BUILD_DIR/tests/engine_dump.exe
[ -f "$DUMP" ] || { echo "no $DUMP: build first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (apt-get install time)" >&2; exit 1; }
bash "$ROOT/bench/build-mutool.sh" "$BUILD_DIR" >/dev/null
NATIVE=$BUILD_DIR/mutool/native/mutool
CROSS=$BUILD_DIR/mutool/cross/mutool.exe
ZOOM=$(awk -v d="$DPI" 'BEGIN { printf "%.6f", d / 72 }')
ZOOM2=$(awk -v z="$ZOOM" -v f="$AGAIN" 'BEGIN { printf "%.6f", z * f }')
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
winpath() { echo "Z:$1" | tr / '\\'; }

# the documents to time: the files themselves, or their first PAGES pages
DOCS=()
for f in "$@"; do
    f=$(realpath "$f")
    if [ "$PAGES" -gt 0 ]; then
        cut=$TMP/$(basename "$f" .pdf)-$(printf '%s' "$f" | md5sum | cut -c1-6).pdf
        n=$("$NATIVE" info "$f" 2>/dev/null | awk '/^Pages:/ { print $2 }')
        last=$((n < PAGES ? n : PAGES))
        "$NATIVE" clean "$f" "$cut" "1-$last" 2>/dev/null || { echo "cannot cut $f" >&2; continue; }
        DOCS+=("$cut")
    else
        DOCS+=("$f")
    fi
done

# peak resident memory in MB of the command's whole process tree
peak_mb() {
    awk '{ printf "%.0f", $1 / 1024 }' "$1"
}

# "FILE PAGE MS" lines from a mutool's per-page timings; $1 native or cross
mutool_times() {
    local way=$1 f=$2
    if [ "$way" = native ]; then
        /usr/bin/time -f %M -o "$TMP/mem" "$NATIVE" draw -st "${MUTOOL_SETTINGS[@]}" -r "$DPI" -F pam -o /dev/null "$f" 2>&1
    else
        timeout 900 /usr/bin/time -f %M -o "$TMP/mem" "$ROOT/tools/wine-run.sh" "$CROSS" \
            draw -st "${MUTOOL_SETTINGS[@]}" -r "$DPI" -F pam -o nul: "$(winpath "$f")" 2>&1 | tr -d '\r'
    fi | awk -v f="$f" '$1 == "page" && $NF ~ /ms$/ { sub(/ms$/, "", $NF); print f, $(NF - 1), $NF }'
    echo "$f $(peak_mb "$TMP/mem")" >>"$TMP/$way.mem"
}

# "FILE PAGE MS" lines from engine_dump -time at one quality level and
# variant; the second renders (-a) go to $TMP/again-LEVEL-VARIANT as
# "FILE PAGE MS", the peak memory to $TMP/ours-LEVEL-VARIANT.mem
our_times() {
    local flags="" dump=$DUMP
    [ "$3" = before ] && flags=-noblockcache
    [ "$3" = onecore ] && flags="-bands 1"
    [ "$3" = old ] && dump=${OLD_DUMP:?OLD_DUMP names the old engine_dump.exe}
    [ "$AGAIN" != 0 ] && flags="$flags -again $ZOOM2 $AGAIN_TILE"
    # shellcheck disable=SC2086
    timeout 900 /usr/bin/time -f %M -o "$TMP/mem" "$ROOT/tools/wine-run.sh" "$dump" "$(winpath "$1")" \
        -time -zoom "$ZOOM" -quality "$2" $flags 2>/dev/null | tr -d '\r' >"$TMP/dump"
    awk -v f="$1" '$1 == "page" { sub(/:$/, "", $2); print f, $2, $3 }' "$TMP/dump"
    awk -v f="$1" '$1 == "again" { sub(/:$/, "", $2); print f, $2, $3 }' "$TMP/dump" >>"$TMP/again-$2-$3"
    echo "$1 $(peak_mb "$TMP/mem")" >>"$TMP/ours-$2-$3.mem"
}

# per document and overall: median and geomean of the page ratios, the
# worst document by geomean; input "FILE RATIO MS" lines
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
            printf "%s: %d pages, median ratio %.3f, geomean %.3f, worst document %s %.3f, max page %.3f, mean %.2f ms\n",
                label, N, median, exp(alg / N), wname, worst, mx, t / N
        }' "$TMP/ratios"
}

# "FILE RATIO MS" of $1's pages over $2's; pages timed at 0 ms count as 0.5
ratios() {
    join <(awk '{ print $1 "#" $2, $3 }' "$1" | sort) <(awk '{ print $1 "#" $2, $3 }' "$2" | sort) |
        awk '{ m = $3 > 0 ? $3 : 0.5; split($1, k, "#"); print k[1], $2 / m, $2 }'
}

median_ms() {
    awk '{ print $3 }' "$1" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}

peak_of() {
    awk '$2 > m { m = $2 } END { print m + 0 }' "$1"
}

# Every way renders one document before the next document starts: the
# ratios of a document compare runs made close together, so a change in
# the machine's load during the run falls on all ways alike.
for way in native cross; do
    : >"$TMP/$way"
done
for level in $LEVELS; do
    for variant in $VARIANTS; do
        : >"$TMP/ours-$level-$variant"
        : >"$TMP/ours-$level-$variant.mem"
        : >"$TMP/again-$level-$variant"
    done
done
for f in "${DOCS[@]}"; do
    for _ in $(seq "$TIMES"); do
        for way in native cross; do
            mutool_times "$way" "$f" >>"$TMP/$way"
        done
        for level in $LEVELS; do
            for variant in $VARIANTS; do
                our_times "$f" "$level" "$variant" >>"$TMP/ours-$level-$variant"
            done
        done
    done
done

# one "FILE PAGE MS" line per page: the median of its renders (-k), or
# the fastest (-m)
median_per_page() {
    sort -k1,1 -k2,2n -k3,3g "$1" | awk -v fastest="$FASTEST" '
        function flush() { if (n) print key, v[fastest ? 1 : int((n + 1) / 2)]; n = 0 }
        { k = $1 " " $2; if (k != key) { flush(); key = k } v[++n] = $3 }
        END { flush() }' >"$1.median"
    mv "$1.median" "$1"
}
for f in "$TMP"/native "$TMP"/cross "$TMP"/ours-* "$TMP"/again-*; do
    case $f in *.mem) continue ;; esac
    median_per_page "$f"
done
[ "$SAME_SETTINGS" = 1 ] && echo "mutools with the settings of level $LEVELS: ${MUTOOL_SETTINGS[*]}"
[ "$FASTEST" = 1 ] && echo "a page's time: the fastest of $TIMES renders"
for way in native cross; do
    echo "$way mutool: resolution $DPI dpi, $(wc -l <"$TMP/$way") pages, median $(median_ms "$TMP/$way") ms, peak $(peak_of "$TMP/$way.mem") MB"
done
ratios "$TMP/cross" "$TMP/native" | summarize "cross / native (the platform's cost)"
for level in $LEVELS; do
    for variant in $VARIANTS; do
        ours=$TMP/ours-$level-$variant
        echo "ours, level $level $variant: median $(median_ms "$ours") ms, peak $(peak_of "$ours.mem") MB"
        ratios "$ours" "$TMP/native" | summarize "level $level $variant: ours / native"
        ratios "$ours" "$TMP/cross" | summarize "level $level $variant: ours / cross"
        if [ -s "$TMP/again-$level-$variant" ]; then
            ratios "$TMP/again-$level-$variant" "$ours" | summarize "level $level $variant: again at ${AGAIN}x zoom / first render"
        fi
    done
done
