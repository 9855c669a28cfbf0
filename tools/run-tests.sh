#!/usr/bin/env bash
# Sets up everything on a Debian 12 machine (as root), builds Tessary and its
# tests, and runs the tests under Wine.
#
# Usage: tools/run-tests.sh [BUILD_DIR]        (default: build)
# Extra ctest arguments can be given in CTEST_ARGS, e.g. CTEST_ARGS="-R base".
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${1:-$ROOT/build}
t0=$SECONDS

bash "$ROOT/deps/build-deps.sh"
t_deps=$((SECONDS - t0))

echo "==> configure and build in $BUILD_DIR"
t1=$SECONDS
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
t_build=$((SECONDS - t1))

# With inlining off every inline function is emitted: a name defined both
# inline in a header and in a source file then fails the link. Only the
# program is built this way, unoptimised (a build type with no flags, so
# -O0), which costs a fraction of the optimised build. It still compiles the
# program a second time, which a 2-core machine cannot afford within CI's
# time: there it is skipped.
t1=$SECONDS
if [ "$(nproc)" -ge 4 ]; then
    echo "==> link the program once with inlining off"
    cmake -S "$ROOT" -B "$BUILD_DIR-noinline" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=OdrCheck -DTESSARY_NO_INLINE=ON >/dev/null
    cmake --build "$BUILD_DIR-noinline" -j "$(nproc)" --target Tessary
else
    echo "==> skipped: the link with inlining off (fewer than 4 cores)"
fi
t_odr=$((SECONDS - t1))

# Every entry makes its own screen and Wine prefix (tools/wine-test.sh), so
# they all run side by side. An entry that fails is run once more: a test
# that fails only now and then shows in the output ("Test Failed" before its
# "Passed") without holding up every landing; one that fails twice fails.
echo "==> tests"
t1=$SECONDS
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 300 -j "$(nproc)" --repeat until-pass:2 \
    ${CTEST_ARGS:-} || status=$?
echo "==> finished in $((SECONDS - t0)) s: dependencies $t_deps s, build $t_build s," \
    "inlining-off link $t_odr s, tests $((SECONDS - t1)) s"
exit $status
