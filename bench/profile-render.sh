#!/usr/bin/env bash
# Where our renders and MuPDF's own tool spend their time on one document,
# side by side, under the same Wine:
#   ours    engine_dump -time, what bench/render_vs_mutool.sh times as ours;
#   mutool  the cross-built mutool.exe of the same MuPDF (bench/build-mutool.sh),
#           linked once more with its symbols kept (mutool-syms.exe) so that
#           the profile names its functions.
# Each runs under `perf record -g`; bench/wine_perf_report.py names the
# functions. Prints each way's samples and the two top lists in two columns:
# a function far apart in share, or found on one side only, is where the
# two differ. Samples, not milliseconds: a way that takes longer has more.
#
# Usage: bench/profile-render.sh [-b BUILD_DIR] [-r DPI] [-l LEVEL] [-s]
#            [-f FREQ] [-n TOP] [-o OUT_DIR] FILE
#   -l LEVEL  our quality level (default 1)
#   -s        mutool draws with that level's settings (as render_vs_mutool.sh -s)
#   -o        keeps perf.data files and the full reports there
# Take the timing lock and cores for it, e.g.
#   flock /tmp/bench23.lock taskset -c 2,3 bash bench/profile-render.sh map.pdf
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=$ROOT/build
DPI=150
LEVEL=1
SAME_SETTINGS=0
FREQ=2000
TOP=30
OUT=""
while getopts "b:r:l:sf:n:o:" opt; do
    case $opt in
    b) BUILD_DIR=$OPTARG ;;
    r) DPI=$OPTARG ;;
    l) LEVEL=$OPTARG ;;
    s) SAME_SETTINGS=1 ;;
    f) FREQ=$OPTARG ;;
    n) TOP=$OPTARG ;;
    o) OUT=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || { sed -n 2,19p "$0"; exit 2; }
FILE=$(realpath "$1")
DUMP=$BUILD_DIR/tests/engine_dump.exe
[ -f "$DUMP" ] || { echo "no $DUMP: build first" >&2; exit 1; }
command -v perf >/dev/null || { echo "perf not found" >&2; exit 1; }
bash "$ROOT/bench/build-mutool.sh" "$BUILD_DIR" >/dev/null
CROSS=$BUILD_DIR/mutool/cross
SYMS=$CROSS/mutool-syms.exe
if [ ! -f "$SYMS" ] || [ "$SYMS" -ot "$CROSS/mutool.exe" ]; then
    # the objects and libraries mutool.exe was linked from, without -s
    PREFIX=${TESSARY_DEPS_CACHE:-/var/cache/tessary-deps}/x86_64-w64-mingw32
    mapfile -t objs < <(find "$CROSS/source" -name '*.o' | sort)
    x86_64-w64-mingw32-gcc-posix -static -o "$SYMS" "${objs[@]}" "$CROSS/jxr-unavailable.o" \
        "$PREFIX/lib/libmupdf.a" "$PREFIX/lib/libmupdf-third.a" -lm -lpthread -lcomdlg32 -lgdi32
fi
SETTINGS=()
if [ "$SAME_SETTINGS" = 1 ]; then
    # shellcheck source=bench/mutool-level-settings.sh
    . "$ROOT/bench/mutool-level-settings.sh"
    mutool_level_settings "$LEVEL" SETTINGS || exit 2
fi
if [ -n "$OUT" ]; then
    mkdir -p "$OUT"
    DIR=$(cd "$OUT" && pwd)
else
    DIR=$(mktemp -d)
    trap 'rm -rf "$DIR"' EXIT
fi
WIN_FILE=$(echo "Z:$FILE" | tr / '\\')
ZOOM=$(awk -v d="$DPI" 'BEGIN { printf "%.6f", d / 72 }')

perf record -q -F "$FREQ" -g -o "$DIR/ours.data" "$ROOT/tools/wine-run.sh" "$DUMP" "$WIN_FILE" \
    -time -zoom "$ZOOM" -quality "$LEVEL" 2>/dev/null | tr -d '\r' | sed 's/^/ours:   /'
perf record -q -F "$FREQ" -g -o "$DIR/mutool.data" "$ROOT/tools/wine-run.sh" "$SYMS" draw -st \
    "${SETTINGS[@]}" -r "$DPI" -F pam -o nul: "$WIN_FILE" 2>&1 | tr -d '\r' | grep '^page' | sed 's/^/mutool: /'
python3 "$ROOT/bench/wine_perf_report.py" "$DUMP" "$DIR/ours.data" "$TOP" >"$DIR/ours.txt"
python3 "$ROOT/bench/wine_perf_report.py" "$SYMS" "$DIR/mutool.data" "$TOP" >"$DIR/mutool.txt"
# the first table of each report: "N samples; ..." then TOP lines
top() {
    sed -n "2,$((TOP + 1))p" "$1" | cut -c1-70
}
echo "ours: $(head -n 1 "$DIR/ours.txt" | cut -d';' -f1)    mutool: $(head -n 1 "$DIR/mutool.txt" | cut -d';' -f1)"
paste -d'|' <(top "$DIR/ours.txt" | awk '{ printf "%-70s\n", $0 }') <(top "$DIR/mutool.txt")
