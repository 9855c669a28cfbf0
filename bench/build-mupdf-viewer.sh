#!/usr/bin/env bash
# Builds MuPDF's own Windows viewer (its platform/x11 sources: pdfapp.c,
# win_main.c and its resources), cross-built for Windows like our program:
# MuPDF's own compile flags for those sources, linked statically against the
# very libmupdf.a / libmupdf-third.a our program links. It is the peer of the
# side-by-side benchmark (bench/run-peer-bench.sh). The output is cached
# under BUILD_DIR/mupdf-viewer, keyed by a hash of this script and the
# libraries: a second run builds nothing.
#
# Usage: bench/build-mupdf-viewer.sh [BUILD_DIR]      prints the path at the end
# Environment: TESSARY_DEPS_CACHE (default /var/cache/tessary-deps),
#              TESSARY_JOBS (default 2)
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=$(cd "${1:-$ROOT/build}" && pwd)
CACHE=${TESSARY_DEPS_CACHE:-/var/cache/tessary-deps}
SRC=$CACHE/build/mupdf
PREFIX=$CACHE/x86_64-w64-mingw32
JOBS=${TESSARY_JOBS:-2}
OUT=$BUILD_DIR/mupdf-viewer
HOST=x86_64-w64-mingw32
STUB=$ROOT/bench/jxr-unavailable.c
[ -f "$PREFIX/lib/libmupdf.a" ] && [ -f "$SRC/Makefile" ] ||
    { echo "MuPDF is not built in $CACHE: run deps/build-deps.sh first" >&2; exit 1; }

# the defines the dependency script builds the library with (deps/recipes.sh)
XCFLAGS="-DTOFU -DTOFU_CJK -DARCH_HAS_SSE=0 -DFZ_ENABLE_ICC=0"

KEY=$(cat "$0" "$STUB" "$PREFIX/lib/libmupdf.a" "$PREFIX/lib/libmupdf-third.a" | md5sum | cut -c1-12)
if [ -f "$OUT/stamp-$KEY" ] && [ -x "$OUT/mupdf-w32.exe" ]; then
    echo "$OUT/mupdf-w32.exe"
    exit 0
fi
rm -rf "$OUT"
mkdir -p "$OUT"

objs=("$OUT/platform/x11/pdfapp.o" "$OUT/platform/x11/win_main.o" "$OUT/platform/x11/win_res.o")
make -C "$SRC" OS=MINGW OUT="$OUT" CC=$HOST-gcc-posix CXX=$HOST-g++-posix AR=$HOST-ar \
    WINDRES=$HOST-windres build=release HAVE_X11=no HAVE_GLUT=no HAVE_CURL=no HAVE_LIBCRYPTO=no \
    HAVE_PTHREAD=yes "XCFLAGS=$XCFLAGS" verbose=no -j "$JOBS" "${objs[@]}" >"$OUT/build.log" 2>&1 ||
    { tail -n 30 "$OUT/build.log"; exit 1; }
# the library was built without MuPDF's JPEG-XR fallback (our program brings
# its own decoder); the viewer needs the fallback
$HOST-gcc-posix -O2 -I"$SRC/include" $XCFLAGS -c "$STUB" -o "$OUT/jxr-unavailable.o"
$HOST-gcc-posix -static -s -Wl,-subsystem,windows -o "$OUT/mupdf-w32.exe" "${objs[@]}" \
    "$OUT/jxr-unavailable.o" "$PREFIX/lib/libmupdf.a" "$PREFIX/lib/libmupdf-third.a" \
    -lm -lpthread -lcomdlg32 -lgdi32 >>"$OUT/build.log" 2>&1 || { tail -n 30 "$OUT/build.log"; exit 1; }

touch "$OUT/stamp-$KEY"
echo "$OUT/mupdf-w32.exe"
