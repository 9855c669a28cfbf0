#!/usr/bin/env bash
# Sets up everything on a Debian 12 machine (as root), builds Tessary and
# runs it under Wine on a generated sample document. Without a DISPLAY the
# viewer runs on a virtual (Xvfb) screen.
#
# Usage: tools/run-viewer.sh [DOCUMENT]
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}

bash "$ROOT/deps/build-deps.sh"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" --target Tessary -j "$(nproc)"

DOC=${1:-}
if [ -z "$DOC" ]; then
    DOC=$BUILD_DIR/sample/sample.pdf
    mkdir -p "$(dirname "$DOC")"
    python3 "$ROOT/tools/make_sample_pdf.py" "$DOC"
fi

source "$ROOT/tools/wine-session.sh"
wine_session_start
echo "==> running Tessary on $DOC"
bash "$WINE_RUN" "$BUILD_DIR/src/Tessary.exe" "$DOC"
