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
# every compile's cache result, for the hit rate the run ends with: a clone
# in another folder should compile little beyond what changed
export CCACHE_STATSLOG=$BUILD_DIR-ccache.log
rm -f "$CCACHE_STATSLOG"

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

# Every entry's seconds from ctest's output, longest first, and a line that
# names those past LONG_ENTRY_S: a guide for splitting entries, not a failure.
LONG_ENTRY_S=300
report_entry_times() {
    local times
    times=$(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([A-Za-z0-9_]*\) .* \([0-9.]*\) sec$/\2 \1/p' "$1" | sort -rn)
    [ -n "$times" ] || return 0
    echo "==> each entry's seconds, longest first:"
    echo "$times" | awk '{ printf "%s %.0f", (NR > 1 ? "," : "   "), $1; printf " %s", $2 } END { print "" }' | fold -s -w 120
    local long
    long=$(echo "$times" | awk -v limit=$LONG_ENTRY_S '$1 > limit { printf " %s (%.0f s)", $2, $1 }')
    [ -z "$long" ] || echo "==> entries past $LONG_ENTRY_S s (not a failure; split them if they stay so):$long"
}

configure() {
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
}

# Every compile step of the build that needs no linked program: a target's
# objects wait for whatever the target depends on (the test programs for
# the programs they run), and those link the libraries.
objects_to_compile_now() {
    local waiting
    waiting=$(awk '/^build cmake_object_order_depends_target_[^:]*: phony/ && /\.(exe|dll)( |$)/ {
            name = $2; sub(/^cmake_object_order_depends_target_/, "", name); sub(/:$/, "", name); print name }' \
        "$BUILD_DIR/build.ninja")
    ninja -C "$BUILD_DIR" -t targets all |
        awk -v waiting="$waiting" 'BEGIN { n = split(waiting, w, "\n"); for (i = 1; i <= n; i++) skip[w[i]] = 1 }
            match($2, /^(C|CXX|RC)_COMPILER__/) {
                target = substr($2, RLENGTH + 1); sub(/_[^_]*$/, "", target)
                if (!(target in skip)) { sub(/:$/, "", $1); print $1 } }'
}

# The libraries build in the background. Once their headers are in place
# the program is configured and every object of it and of its tests
# compiles beside them (at a lower priority: the libraries' own serial
# steps are what the links wait for); the programs link once the libraries
# are in.
state=$(mktemp -d)
headers_ready=$state/headers-ready
TESSARY_DEPS_HEADERS_READY=$headers_ready bash "$ROOT/deps/build-deps.sh" &
deps_pid=$!
while [ ! -e "$headers_ready" ] && kill -0 "$deps_pid" 2>/dev/null; do
    sleep 0.5
done

t_objects=
prime_pid=
if [ -e "$headers_ready" ]; then
    echo "==> headers in place after $((SECONDS - t0)) s: compiling the objects in $BUILD_DIR beside the libraries ($JOBS jobs)"
    # The tests' template Wine prefix is made meanwhile too (Wine is in
    # place once the headers are): the first test entry would otherwise
    # wait for it with every other one.
    bash "$ROOT/tools/wine-test.sh" --prime >"$state/prime.log" 2>&1 &
    prime_pid=$!
    t1=$SECONDS
    objects_ok=1
    configure || objects_ok=0
    if [ $objects_ok = 1 ]; then
        mapfile -t objects < <(objects_to_compile_now)
        echo "    ${#objects[@]} objects"
        [ ${#objects[@]} -eq 0 ] || nice -n 5 ninja -C "$BUILD_DIR" -j "$JOBS" "${objects[@]}" || objects_ok=0
    fi
    t_objects=$((SECONDS - t1))
    echo "==> objects: $t_objects s, $((SECONDS - t0)) s from the start (load $(load))"
    # Only a head start: the build after the libraries compiles what is
    # left and reports what fails.
    [ $objects_ok = 1 ] || echo "==> not every object compiled beside the libraries: the build below says why"
fi
deps_status=0
wait "$deps_pid" || deps_status=$?
t_deps=$((SECONDS - t0))
[ $deps_status -eq 0 ] || { echo "==> FAILED: the dependencies could not be built" >&2; exit 1; }
echo "==> dependencies: $t_deps s (load $(load))"

if [ -z "$prime_pid" ]; then
    bash "$ROOT/tools/wine-test.sh" --prime >"$state/prime.log" 2>&1 &
    prime_pid=$!
fi

echo "==> configure and build in $BUILD_DIR ($JOBS jobs)"
t1=$SECONDS
configure
cmake --build "$BUILD_DIR" -j "$JOBS"
t_build=$((SECONDS - t1))
echo "==> build: $t_build s after the libraries (load $(load))"
wait $prime_pid || { cat "$state/prime.log"; echo "the tests' Wine prefix could not be made" >&2; exit 1; }
rm -rf "$state"

# With inlining off every inline function is emitted: a name defined both
# inline in a header and in a source file then fails the link. Only the
# program is built this way, unoptimised (a build type with no flags, so
# -O0), at low priority beside the tests, whose entries mostly wait for
# Wine and their windows. A 2-core machine has no such spare time within
# CI's limit: there it is skipped.
# Its files compile in batches (cmake/Warnings.cmake), a fifth of the CPU
# of one by one. A batch that fails may only hold two files' own names
# alike: its compiler errors are shown, the files of the failed batches are
# compiled alone, and that build decides. Only those files compile again.
odr_pid=
odr_dir=$BUILD_DIR-noinline
odr_log=$BUILD_DIR-noinline.log
odr_time=$BUILD_DIR-noinline.time
# there once the tests are done: a build started after that is not niced
odr_tests_done=$BUILD_DIR-noinline.tests-done
rm -f "$odr_tests_done"
odr_build() {
    cmake -S "$ROOT" -B "$odr_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=OdrCheck -DTESSARY_NO_INLINE=ON -DTESSARY_NO_INLINE_BATCH=8 \
        -DTESSARY_NO_INLINE_ALONE_MORE="$1" >/dev/null || return
    local niceness=15
    [ ! -e "$odr_tests_done" ] || niceness=0
    # -k 0: every failed batch shows at once, not only the first
    nice -n $niceness cmake --build "$odr_dir" -j "$JOBS" --target Tessary -- -k 0
}
# the program's files (from the top folder, ;-separated) in the batches
# whose compile failed in the build log $1
odr_failed_batch_files() {
    local batch
    grep -o 'FAILED: [^ ]*unity/[^ ]*/batch_[0-9]*\.cpp\.obj' "$1" | sed 's/^FAILED: //; s/\.obj$//' |
        sed 's|^.*CMakeFiles/[^/]*\.dir/||' | sort -u | while read -r batch; do
            # the batch file sits in the build folder's src/unity/<target>/
            local file=$odr_dir/src/$batch
            [ -f "$file" ] || continue
            sed -n 's/^#include "\(.*\)"$/\1/p' "$file" | while read -r rel; do
                realpath --relative-to="$ROOT" "$(dirname "$file")/$rel"
            done
        done | paste -sd ';'
}
if [ "$JOBS" -ge 4 ]; then
    echo "==> linking the program once with inlining off, beside the tests"
    (
        s=$SECONDS
        status=0
        odr_build "" >"$odr_log.first" 2>&1 || status=$?
        cat "$odr_log.first"
        if [ $status -ne 0 ]; then
            alone=$(odr_failed_batch_files "$odr_log.first")
            if [ -n "$alone" ]; then
                echo "==> with inlining off, these batches did not compile; the compiler said:"
                grep -E -A3 ': error: ' "$odr_log.first" | head -n 60
                echo "==> their files compile alone now and decide (a name of two files alike in a batch:" \
                    "add one of them to TESSARY_NO_INLINE_ALONE): ${alone//;/ }"
                status=0
                odr_build "$alone" || status=$?
            fi
        fi
        rm -f "$odr_log.first"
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
# Each entry's limit (tests/CMakeLists.txt) guards against a hang only;
# entries that took long are named below, without failing the run.
ctest_out=$BUILD_DIR/ctest-output.txt
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 1800 -j "$JOBS" --repeat until-pass:2 \
    ${CTEST_ARGS:-} 2>&1 | tee "$ctest_out" || status=$?
t_tests=$((SECONDS - t1))
echo "==> tests: $t_tests s (load $(load))"
report_entry_times "$ctest_out"
# The output of a failed entry is long and a CI page shows only its ends:
# the failed test cases and where they failed, again, last.
if [ $status -ne 0 ] && [ -f "$BUILD_DIR/Testing/Temporary/LastTest.log" ]; then
    echo "==> failed test cases (each entry's tries):"
    # a program that crashed or left tests unrun writes no Failure: the
    # report check, the runner and Wine say why
    grep -E -A4 ': Failure.?$|^\[  FAILED  \] [A-Za-z_0-9]+\.[A-Za-z_0-9/]+ \(|^\[ CRASHED  \]|^gtest_check: FAILED|^wine-test: |^wine: |Unhandled exception|Unhandled page fault' \
        "$BUILD_DIR/Testing/Temporary/LastTest.log" | head -n 120 || true
fi

odr_note="skipped"
if [ -n "$odr_pid" ]; then
    # nothing to yield to any more: on a busy machine its low priority
    # would leave it far behind everything else
    touch "$odr_tests_done"
    renice -n 0 -p "$odr_pid" $(descendants "$odr_pid") >/dev/null 2>&1 || true
    if wait $odr_pid; then
        odr_note="$(cat "$odr_time") s"
        ! grep -q "their files compile alone now" "$odr_log" || odr_note="$odr_note (failed batches compiled file by file)"
    else
        grep -E -A3 ': error: |multiple definition|undefined reference' "$odr_log" | head -n 60
        tail -n 20 "$odr_log"
        echo "==> FAILED: the program does not link with inlining off (a name defined twice?)"
        odr_note="FAILED"
        status=1
    fi
fi
cache_note=$(ccache --show-log-stats 2>/dev/null | awk '/^ *Hits:/ { h = $2 " of " $4 " compiles " $5 } END { print h }')
echo "==> finished in $((SECONDS - t0)) s: dependencies $t_deps s${t_objects:+ (the objects compiled beside them in $t_objects s)}, build $t_build s," \
    "tests $t_tests s, inlining-off link $odr_note (beside the tests); compiler cache hits ${cache_note:-unknown}; load $(load)"
exit $status
