#!/usr/bin/env bash
# Full-text search of a 1,000-page text PDF: view_bench under Wine (the text
# of every page extracted, then searched for a word it does not hold) beside
# the native mutool's text extraction of the same file (draw -F txt), and
# our time / mutool's.
#
# Usage: bench/run-search-bench.sh [BUILD_DIR] [RUNS]
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${1:-$ROOT/build}
RUNS=${2:-3}
cmake --build "$BUILD_DIR" --target view_bench -j2 >/dev/null
bash "$ROOT/bench/build-mutool.sh" "$BUILD_DIR" >/dev/null
NATIVE=$BUILD_DIR/mutool/native/mutool
PDF=$BUILD_DIR/bench-docs/search1000.pdf
mkdir -p "$(dirname "$PDF")"
source "$ROOT/tools/wine-session.sh"
wine_session_start
winpath() { echo "Z:$1" | tr / '\\'; }
median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

ours=()
for _ in $(seq "$RUNS"); do
    line=$(bash "$WINE_RUN" "$BUILD_DIR/bench/view_bench.exe" "$(winpath "$PDF")" | tr -d '\r' | grep '^Search')
    echo "$line"
    ours+=("$(echo "$line" | sed -n 's/.*pages: \([0-9.]*\) ms (with text extraction).*/\1/p')")
done
theirs=()
for _ in $(seq "$RUNS"); do
    s=$(date +%s%N)
    "$NATIVE" draw -F txt -o /dev/null "$PDF" 2>/dev/null
    theirs+=("$(( ($(date +%s%N) - s) / 1000000 ))")
done
o=$(printf '%s\n' "${ours[@]}" | median)
t=$(printf '%s\n' "${theirs[@]}" | median)
echo "native mutool draw -F txt of the same 1,000 pages: median $t ms (${theirs[*]})"
awk -v o="$o" -v t="$t" 'BEGIN { printf "ours / native mutool: %.2f (median %s ms / %s ms; goal <= 1.2)\n", o / t, o, t }'
