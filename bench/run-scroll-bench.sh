#!/usr/bin/env bash
# Scrolls the real viewer window at fit width in a 1920x1080 frame under
# Wine, on a 1,000-page text PDF and a heavy vector PDF (40 pages of about
# 1.5 MB of paths each): frames per second while scrolling by lines and by
# screens, time until the view is sharp after a jump, private bytes over
# the run. The screen is a 1920x1080 Xvfb of its own.
#
# Usage: bench/run-scroll-bench.sh [BUILD_DIR] [SECONDS_PER_MODE] [JUMPS]
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${1:-$ROOT/build}
SECONDS_PER_MODE=${2:-10}
JUMPS=${3:-8}
cmake --build "$BUILD_DIR" --target Tessary scroll_bench -j2 >/dev/null
DOCS=$BUILD_DIR/bench-docs
mkdir -p "$DOCS"
[ -f "$DOCS/vector40.pdf" ] || python3 "$ROOT/bench/make_startup_docs.py" "$DOCS"

# the benchmark's screen when it makes its own
export XVFB_SCREEN=1920x1080x24
source "$ROOT/tools/wine-session.sh"
wine_session_start
winpath() { echo "Z:$1" | tr / '\\'; }
for doc in pages1000.pdf:1000 vector40.pdf:40; do
    name=${doc%%:*}
    echo "== $name ($(du -h "$DOCS/$name" | cut -f1)), $SECONDS_PER_MODE s per mode, $JUMPS jumps"
    bash "$WINE_RUN" "$BUILD_DIR/bench/scroll_bench.exe" "$(winpath "$BUILD_DIR/src/Tessary.exe")" \
        "$(winpath "$DOCS/$name")" "${doc#*:}" "$SECONDS_PER_MODE" "$JUMPS" | tr -d '\r' | grep -v '^wine:'
done
