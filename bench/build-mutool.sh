#!/usr/bin/env bash
# Builds the two reference renderers the benchmarks compare against, from the
# MuPDF sources the dependency script unpacked and configured:
#   mutool.exe  cross-built for Windows like our program: MuPDF's own compile
#               flags for its tool sources, linked statically against the
#               very libmupdf.a / libmupdf-third.a our program links;
#   mutool      a native Linux build of the same sources and defines.
# The system's mupdf-tools is a different MuPDF release, so it is no
# reference. Outputs are cached under BUILD_DIR/mutool, keyed by a hash of
# this script and the libraries: a second run builds nothing.
#
# Usage: bench/build-mutool.sh [BUILD_DIR]      prints the two paths at the end
# Environment: TESSARY_DEPS_CACHE (default /var/cache/tessary-deps),
#              TESSARY_JOBS (default 2)
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=$(cd "${1:-$ROOT/build}" && pwd)
CACHE=${TESSARY_DEPS_CACHE:-/var/cache/tessary-deps}
SRC=$CACHE/build/mupdf
PREFIX=$CACHE/x86_64-w64-mingw32
JOBS=${TESSARY_JOBS:-2}
OUT=$BUILD_DIR/mutool
STUB=$ROOT/bench/jxr-unavailable.c
HOST=x86_64-w64-mingw32
[ -f "$PREFIX/lib/libmupdf.a" ] && [ -f "$SRC/Makefile" ] ||
    { echo "MuPDF is not built in $CACHE: run deps/build-deps.sh first" >&2; exit 1; }

# the defines the dependency script builds the library with (deps/recipes.sh)
XCFLAGS="-DTOFU -DTOFU_CJK -DARCH_HAS_SSE=0 -DFZ_ENABLE_ICC=0"
COMMON=(build=release HAVE_X11=no HAVE_GLUT=no HAVE_CURL=no HAVE_LIBCRYPTO=no HAVE_PTHREAD=yes
    "XCFLAGS=$XCFLAGS" verbose=no)
TOOL_SRC=(mutool muconvert mudraw murun mutrace cmapdump)
for f in "$SRC"/source/tools/pdf*.c; do
    TOOL_SRC+=("$(basename "$f" .c)")
done

KEY=$(cat "$0" "$STUB" "$PREFIX/lib/libmupdf.a" "$PREFIX/lib/libmupdf-third.a" | md5sum | cut -c1-12)
if [ -f "$OUT/stamp-$KEY" ] && [ -x "$OUT/cross/mutool.exe" ] && [ -x "$OUT/native/mutool" ]; then
    echo "cross:  $OUT/cross/mutool.exe"
    echo "native: $OUT/native/mutool"
    exit 0
fi
rm -rf "$OUT"
mkdir -p "$OUT"


echo "== cross mutool.exe (tool sources only, against the cached libraries)"
CROSS=$OUT/cross
objs=()
for t in "${TOOL_SRC[@]}"; do
    objs+=("$CROSS/source/tools/$t.o")
done
objs+=("$CROSS/source/helpers/mu-threads/mu-threads.o" "$CROSS/source/helpers/pkcs7/pkcs7-openssl.o")
make -C "$SRC" OS=MINGW OUT="$CROSS" CC=$HOST-gcc-posix CXX=$HOST-g++-posix AR=$HOST-ar \
    "${COMMON[@]}" -j "$JOBS" "${objs[@]}" >"$OUT/cross.log" 2>&1 ||
    { tail -n 30 "$OUT/cross.log"; exit 1; }
$HOST-gcc-posix -O2 -I"$SRC/include" $XCFLAGS -c "$STUB" -o "$CROSS/jxr-unavailable.o"
$HOST-gcc-posix -static -s -o "$CROSS/mutool.exe" "${objs[@]}" "$CROSS/jxr-unavailable.o" \
    "$PREFIX/lib/libmupdf.a" "$PREFIX/lib/libmupdf-third.a" -lm -lpthread -lcomdlg32 -lgdi32 \
    >>"$OUT/cross.log" 2>&1 || { tail -n 30 "$OUT/cross.log"; exit 1; }

echo "== native mutool (the whole library, $JOBS jobs)"
NATIVE=$OUT/native
mkdir -p "$NATIVE"
cc -O2 -I"$SRC/include" $XCFLAGS -c "$STUB" -o "$NATIVE/jxr-unavailable.o"
# harfbuzz as the dependency script compiles it (deps/recipes.sh): MuPDF's
# own list of its files does not match the harfbuzz sources unpacked here
make -C "$SRC" OUT="$NATIVE" "${COMMON[@]}" XLIBS="$NATIVE/jxr-unavailable.o" \
    HARFBUZZ_SRC="thirdparty/harfbuzz/src/harfbuzz-subset.cc thirdparty/harfbuzz/src/hb-ft.cc" \
    -j "$JOBS" "$NATIVE/mutool" >"$OUT/native.log" 2>&1 ||
    { tail -n 30 "$OUT/native.log"; exit 1; }

touch "$OUT/stamp-$KEY"
echo "cross:  $CROSS/mutool.exe"
echo "native: $NATIVE/mutool"
