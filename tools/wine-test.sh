#!/usr/bin/env bash
# Runs one test entry under Wine on a screen and in a prefix of its own, so
# that entries run side by side: no window of another entry covers this
# one's screen captures, no other program shares its clipboard, registry,
# data folder or single-instance marker.
#
# Usage: tools/wine-test.sh PROGRAM.exe [ARGS...]
#        tools/wine-test.sh DRIVER.py [ARGS...]   a Python driver, which
#                                     runs its programs in the entry's prefix
#                                     (named in TESSARY_DRIVER_PREFIX) and
#                                     on its screen
#        tools/wine-test.sh --prime   only make the template prefix (the test
#                                     script does so while the program builds)
#
# The prefix is a copy of a template prefix (made once, under a lock, by
# wine-run.sh --prime). A GoogleTest program (a name ending in _tests.exe)
# must run to its end: its XML report has to name every test it wrote, as
# its run began, that it would run for this filter and shard
# (GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX; tests/TestPlanWriter.cpp), or
# the entry fails whatever the exit code says.
#
# Environment: TESSARY_WINEPREFIX   the developer's prefix; the template of
#                                   the tests is a prefix beside it that
#                                   nothing else runs in
#              TESSARY_TEST_TIMEOUT seconds the whole entry may take before
#                                   its program is ended (default 1740, below
#                                   ctest's time-out, so that this script
#                                   still reports and cleans up): a guard
#                                   against a hang, far above any entry's
#                                   time on a busy machine
#              TESSARY_TEST_REPORTS a folder to keep the XML reports in
#              TESSARY_TEST_CPU     a file to add "ENTRY USER SYS" to (CPU
#                                   seconds of the entry and everything it
#                                   started: Xvfb, wineserver, Wine's own
#                                   processes), measured in a cpuacct group
#                                   of its own; off when unset
#              TESSARY_TEST_ENTRY   the entry's name, for that line
#              TESSARY_TEST_NO_CJK_FONTS  1: the entry's prefix has no CJK
#                                   font in its font folder
#              TESSARY_DESKTOP_HOLDER  tests/helpers/DesktopHolder.cpp's
#                                   program (default: beside PROGRAM)
#
# Everything runs from main(), read whole before it starts: editing this
# file while entries run cannot change what they do.
set -u

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TEMPLATE=${TESSARY_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tessary-wine}-template
LIMIT=${TESSARY_TEST_TIMEOUT:-1740}
# Debian's interpreter, which the host tools install; a version manager's
# shim first in PATH costs about a second per start.
PYTHON=python3
[ -x /usr/bin/python3 ] && PYTHON=/usr/bin/python3
STARTED=$SECONDS
WORK=
XVFB_PID=
CPU_GROUP=

# what is left of the entry's time, for the next step
timeLeft() {
    local left=$((LIMIT - (SECONDS - STARTED)))
    if [ $left -gt 5 ]; then echo $left; else echo 5; fi
}

# The entry and all it starts go into a cpuacct group of its own; its
# processes stay in it whatever they do, and the time of those that ended
# stays counted.
startCpuGroup() {
    [ -n "${TESSARY_TEST_CPU:-}" ] || return 0
    local root=/sys/fs/cgroup/cpuacct
    CPU_GROUP=$root/tessary-test-$$
    if ! mkdir "$CPU_GROUP" 2>/dev/null || ! echo $$ >"$CPU_GROUP/tasks"; then
        echo "wine-test: no cpuacct group: CPU not measured" >&2
        rmdir "$CPU_GROUP" 2>/dev/null
        CPU_GROUP=
    fi
}

# after every process of the entry is ended
endCpuGroup() {
    [ -n "$CPU_GROUP" ] || return 0
    local user sys i tasks
    # Xvfb and Wine's processes end a moment after they are told to
    for i in $(seq 100); do
        mapfile -t tasks <"$CPU_GROUP/tasks"
        [ ${#tasks[@]} -le 1 ] && break
        sleep 0.05
    done
    user=$(awk '$1 == "user" { print $2 }' "$CPU_GROUP/cpuacct.stat")
    sys=$(awk '$1 == "system" { print $2 }' "$CPU_GROUP/cpuacct.stat")
    printf '%s %d.%02d %d.%02d\n' "${TESSARY_TEST_ENTRY:-$(basename "$1")}" \
        $((user / 100)) $((user % 100)) $((sys / 100)) $((sys % 100)) >>"$TESSARY_TEST_CPU"
    echo $$ >"$(dirname "$CPU_GROUP")/tasks"
    for i in $(seq 50); do
        rmdir "$CPU_GROUP" 2>/dev/null && break
        sleep 0.1
    done
}

cleanup() {
    if [ -n "$WORK" ]; then
        WINEPREFIX=$WORK/prefix wineserver -k >/dev/null 2>&1 || true
    fi
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null
    fi
    if [ -n "$WORK" ]; then
        rm -rf "$WORK"
    fi
    endCpuGroup "$PROGRAM"
}

# Xvfb picks a free display itself and names it. It starts in the
# background while the prefix is copied; waitScreen takes its number.
startScreen() {
    Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1280x1024x24}" -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
}

waitScreen() {
    local n= i
    for i in $(seq 300); do
        n=$(head -n 1 "$WORK/display" 2>/dev/null)
        [ -n "$n" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$n" ]; then
        echo "wine-test: Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$n"
}

# A prefix holds ~700 MB of system libraries that nothing writes once the
# prefix is made: those folders are linked, every other file is copied.
# Copying folder by folder takes a few processes; a copy-and-rename per
# file took seconds on a busy machine, at the start of every entry.
copyPrefix() {
    local from=$1 to=$2
    copyLevel() {
        local src=$1 dst=$2 e name
        mkdir -p "$dst" || return 1
        for e in "$src"/* "$src"/.[!.]*; do
            [ -e "$e" ] || [ -L "$e" ] || continue
            name=${e#"$src"/}
            case "$src/$name" in
                "$from/drive_c" | "$from/drive_c/windows") copyLevel "$e" "$dst/$name" || return 1 ;;
                "$from/drive_c/windows/system32" | "$from/drive_c/windows/syswow64" | "$from/drive_c/windows/winsxs")
                    cp -al "$e" "$dst/" || return 1 ;;
                *) cp -a "$e" "$dst/" || return 1 ;;
            esac
        done
    }
    copyLevel "$from" "$to"
}

# whether wine-run.sh --prime has everything in place (it then runs no Wine)
templateReady() {
    local m
    for m in .tessary-ready .tessary-setup-4; do
        [ -f "$TEMPLATE/$m" ] || return 1
    done
}

# Makes the template once; the caller holds its lock. Wine needs the screen
# only when there is something to make.
primeTemplate() {
    if [ -z "${DISPLAY:-}" ] && ! templateReady; then
        waitScreen || return 1
    fi
    TESSARY_WINEPREFIX=$TEMPLATE bash "$ROOT/tools/wine-run.sh" --prime
    # the template's wineserver must be gone before it is copied
    WINEPREFIX=$TEMPLATE wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$TEMPLATE wineserver -w >/dev/null 2>&1 || true
}

# the CJK fonts the template's font folder has (tools/wine_prefix_setup.py)
removeCjkFonts() {
    local fonts=$1/drive_c/windows/Fonts f
    for f in msmincho.ttf msgothic.ttf simsun.ttf simhei.ttf mingliu.ttf batang.ttf gulim.ttf \
        ipam.ttf ipag.ttf wqy-microhei.ttc; do
        rm -f "$fonts/$f"
    done
}

makePrefix() {
    mkdir -p "$(dirname "$TEMPLATE")"
    ( flock 9; primeTemplate ) 9>"$TEMPLATE.lock" || return 1
    # Entries copy the made template side by side: one copy takes seconds
    # on a busy machine, and entries starting together waited for each
    # other's. Only a new priming must wait until no copy reads it.
    ( flock -s 9; copyPrefix "$TEMPLATE" "$WORK/prefix" ) 9>"$TEMPLATE.lock" || return 1
    export TESSARY_WINEPREFIX=$WORK/prefix
    [ "${TESSARY_TEST_NO_CJK_FONTS:-}" != 1 ] || removeCjkFonts "$WORK/prefix"
    # Wine's desktop-menu builder starts with every boot and for every
    # shortcut a test makes: it costs CPU and writes menu entries into the
    # host's home. The setup driver turns it off the same way.
    export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
    waitScreen || return 1
    # One wineserver for the whole entry; Wine's own processes start now,
    # with no pipe of ours attached (they would keep ctest waiting).
    WINEPREFIX=$TESSARY_WINEPREFIX wineserver -p60 </dev/null >/dev/null 2>&1 || true
    bash "$ROOT/tools/wine-run.sh" wineboot </dev/null >/dev/null 2>&1 || true
    startDesktop "$1"
}

# Wine's desktop process, started and waited for before the entry's program
# and held for the whole entry. Left to the first program that makes a
# window, it has 10 s to come up: under load it took longer, and no window
# of that program could be made. Without the holder the entry still runs.
startDesktop() {
    local holder=${TESSARY_DESKTOP_HOLDER:-$(dirname "$1")/desktop_holder.exe} out=$WORK/desktop.txt i
    if [ ! -f "$holder" ]; then
        echo "wine-test: no $(basename "$holder") (build the desktop_holder target): the desktop starts with the first window" >&2
        return 0
    fi
    WINEPREFIX=$TESSARY_WINEPREFIX WINEDEBUG=-all wine "$holder" </dev/null >"$out" 2>&1 &
    local pid=$!
    for i in $(seq $(($(timeLeft) * 10))); do
        grep -q "^desktop" "$out" 2>/dev/null && break
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    grep -q "^desktop ready" "$out" || echo "wine-test: the desktop holder said: $(head -c 300 "$out")" >&2
}

winPath() {
    local p
    p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
    echo "Z:${p//\//\\}"
}

runProgram() {
    local status=0
    timeout -k 10 "$(timeLeft)" bash "$ROOT/tools/wine-run.sh" "$@" || status=$?
    # a kill before the time ran out came from outside the entry (the
    # system short of memory, say), not from its hang guard
    if [ $status -eq 124 ] || { [ $status -eq 137 ] && [ $((SECONDS - STARTED)) -ge "$LIMIT" ]; }; then
        echo "wine-test: $(basename "$1") hung: ended after the entry ran past ${LIMIT} s"
    elif [ $status -eq 137 ]; then
        echo "wine-test: $(basename "$1") was killed from outside after $((SECONDS - STARTED)) s, with $((LIMIT - (SECONDS - STARTED))) s of the entry's time left"
    fi
    return $status
}

runDriver() {
    local status=0
    TESSARY_DRIVER_PREFIX=$TESSARY_WINEPREFIX timeout -k 10 "$(timeLeft)" "$PYTHON" "$@" </dev/null || status=$?
    if [ $status -eq 124 ] || [ $status -eq 137 ]; then
        echo "wine-test: $(basename "$1") was ended: the entry ran past ${LIMIT} s"
    fi
    return $status
}

runGtest() {
    local program=$1 status=0
    shift
    # The program writes the tests it is about to run (its filter's and
    # shard's) as its run starts, and its XML report after the last one.
    local plan=$WORK/plan.txt report=$WORK/report.xml
    TESSARY_TEST_PLAN=$(winPath "$plan") \
        runProgram "$program" "$@" "--gtest_output=xml:$(winPath "$report")" || status=$?
    # a program that never reached its run says nothing itself: its exit
    # code is all there is to tell why
    [ -f "$plan" ] || echo "wine-test: $(basename "$program") wrote no test plan; it ended with exit code $status after $((SECONDS - STARTED)) s"
    "$PYTHON" "$ROOT/tools/gtest_check.py" --plan "$plan" "$report" || { [ $status -ne 0 ] || status=1; }
    # kept for timing the tests, when asked
    if [ -n "${TESSARY_TEST_REPORTS:-}" ] && [ -f "$report" ]; then
        mkdir -p "$TESSARY_TEST_REPORTS"
        cp "$report" "$TESSARY_TEST_REPORTS/$(basename "$program" .exe)-${GTEST_SHARD_INDEX:-0}.xml"
    fi
    return $status
}

PROGRAM=

main() {
    local program=$1
    shift
    PROGRAM=$program
    startCpuGroup
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/tessary-test.XXXXXX")
    trap cleanup EXIT
    trap 'exit 143' TERM INT
    export TMPDIR=$WORK
    startScreen
    if [ "$program" = "--prime" ]; then
        mkdir -p "$(dirname "$TEMPLATE")"
        ( flock 9; primeTemplate ) 9>"$TEMPLATE.lock"
        return
    fi
    makePrefix "$program" || { echo "wine-test: no Wine prefix" >&2; return 1; }
    local status=0
    case "$(basename "$program")" in
        *_tests.exe) runGtest "$program" "$@" || status=$? ;;
        *.py) runDriver "$program" "$@" || status=$? ;;
        *) runProgram "$program" "$@" || status=$? ;;
    esac
    # a failed entry says whether its screen went away under it
    if [ $status -ne 0 ]; then
        kill -0 "$XVFB_PID" 2>/dev/null || echo "wine-test: the entry's Xvfb ($DISPLAY) is gone"
        [ ! -s "$WORK/xvfb.log" ] || { echo "wine-test: Xvfb said:"; tail -n 20 "$WORK/xvfb.log"; }
    fi
    return $status
}

main "$@"
exit $?
