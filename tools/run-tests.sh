#!/usr/bin/env bash
# Sets up everything on a Debian 12 machine (as root), builds Tessary and its
# tests, and runs the tests under Wine.
#
# Usage: tools/run-tests.sh [BUILD_DIR]        (default: build)
# Extra ctest arguments can be given in CTEST_ARGS, e.g. CTEST_ARGS="-R base".
# Jobs follow the cores this process may use (nproc honours taskset).
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${1:-$ROOT/build}
JOBS=$(nproc)
t0=$SECONDS

# the machine's load when a stage ends, for reading its time
load() { cut -d' ' -f1-3 /proc/loadavg; }

# the processes started by process $1, at every depth
descendants() {
    local p
    for p in $(ps -o pid= --ppid "$1"); do
        echo "$p"
        descendants "$p"
    done
}

bash "$ROOT/deps/build-deps.sh"
t_deps=$((SECONDS - t0))
echo "==> dependencies: $t_deps s (load $(load))"

# The tests' template Wine prefix is made while the program builds: the
# first test entry would otherwise wait for it with every other one.
prime_log=$(mktemp)
bash "$ROOT/tools/wine-test.sh" --prime >"$prime_log" 2>&1 &
prime_pid=$!

echo "==> configure and build in $BUILD_DIR ($JOBS jobs)"
t1=$SECONDS
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
t_build=$((SECONDS - t1))
echo "==> build: $t_build s (load $(load))"
wait $prime_pid || { cat "$prime_log"; echo "the tests' Wine prefix could not be made" >&2; exit 1; }
rm -f "$prime_log"

# With inlining off every inline function is emitted: a name defined both
# inline in a header and in a source file then fails the link. Only the
# program is built this way, unoptimised (a build type with no flags, so
# -O0), at low priority beside the tests, whose entries mostly wait for
# Wine and their windows. A 2-core machine has no such spare time within
# CI's limit: there it is skipped.
odr_pid=
odr_log=$BUILD_DIR-noinline.log
odr_time=$BUILD_DIR-noinline.time
if [ "$JOBS" -ge 4 ]; then
    echo "==> linking the program once with inlining off, beside the tests"
    (
        s=$SECONDS
        cmake -S "$ROOT" -B "$BUILD_DIR-noinline" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
            -DCMAKE_BUILD_TYPE=OdrCheck -DTESSARY_NO_INLINE=ON >/dev/null &&
            nice -n 15 cmake --build "$BUILD_DIR-noinline" -j "$JOBS" --target Tessary
        status=$?
        echo $((SECONDS - s)) >"$odr_time"
        exit $status
    ) >"$odr_log" 2>&1 &
    odr_pid=$!
else
    echo "==> skipped: the link with inlining off (fewer than 4 cores)"
fi

# Every entry makes its own screen and Wine prefix (tools/wine-test.sh), so
# they all run side by side. An entry that fails is run once more: a test
# that fails only now and then shows in the output ("Test Failed" before its
# "Passed") without holding up every landing; one that fails twice fails.
echo "==> tests"
t1=$SECONDS
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 300 -j "$JOBS" --repeat until-pass:2 \
    ${CTEST_ARGS:-} || status=$?
t_tests=$((SECONDS - t1))
echo "==> tests: $t_tests s (load $(load))"

odr_note="skipped"
if [ -n "$odr_pid" ]; then
    # nothing to yield to any more: on a busy machine its low priority
    # would leave it far behind everything else
    renice -n 0 -p "$odr_pid" $(descendants "$odr_pid") >/dev/null 2>&1 || true
    if wait $odr_pid; then
        odr_note="$(cat "$odr_time") s"
    else
        tail -n 40 "$odr_log"
        echo "==> FAILED: the program does not link with inlining off (a name defined twice?)"
        odr_note="FAILED"
        status=1
    fi
fi
echo "==> finished in $((SECONDS - t0)) s: dependencies $t_deps s, build $t_build s," \
    "tests $t_tests s, inlining-off link $odr_note (beside the tests); load $(load)"
exit $status
