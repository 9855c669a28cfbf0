#!/usr/bin/env bash
# Times Tessary.exe from process start to its frame and to the first painted
# page, for the sample, a 2,000-page PDF and a 60 MB vector map, under Wine;
# with mutool on the host, also mutool's open + page 1 of each for reference.
#
# Usage: bench/run-startup-bench.sh [BUILD_DIR]
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${1:-$ROOT/build}
cmake --build "$BUILD_DIR" --target Tessary startup_bench -j4 >/dev/null
DOCS=$BUILD_DIR/bench-docs
mkdir -p "$DOCS"
[ -f "$DOCS/sample.pdf" ] || python3 "$ROOT/tools/make_sample_pdf.py" "$DOCS/sample.pdf"
[ -f "$DOCS/map60mb.pdf" ] || python3 "$ROOT/bench/make_startup_docs.py" "$DOCS"

source "$ROOT/tools/wine-session.sh"
wine_session_start
winpath() { echo "Z:$1" | tr / '\\'; }
EXE=$(winpath "$BUILD_DIR/src/Tessary.exe")
echo "== empty frame"
bash "$WINE_RUN" "$BUILD_DIR/bench/startup_bench.exe" "$EXE" "" 5
for doc in sample.pdf pages2000.pdf map60mb.pdf; do
    echo "== $doc ($(du -h "$DOCS/$doc" | cut -f1))"
    bash "$WINE_RUN" "$BUILD_DIR/bench/startup_bench.exe" "$EXE" "$(winpath "$DOCS/$doc")" 3
    if command -v mutool >/dev/null; then
        # open + page 1 at the zoom a maximized 1280x1024 frame shows it
        s=$(date +%s%N)
        mutool draw -r 96 -F pam -o /dev/null "$DOCS/$doc" 1 >/dev/null 2>&1
        echo "mutool draw page 1 (native, 96 dpi): $(( ($(date +%s%N) - s) / 1000000 )) ms"
    fi
done
