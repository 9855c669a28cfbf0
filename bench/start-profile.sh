#!/usr/bin/env bash
# Where the moments from process start to the first page painted go on this
# platform, for four programs (the viewers on one document):
#   peer     MuPDF's own Windows viewer (bench/build-mupdf-viewer.sh);
#   bare     bare_window_tessary_like.exe: one empty window, with our
#            manifest (common controls 6) and our DLL imports;
#   windows  the same program with -frame: the kinds of windows our
#            frame shows at its first paint, with no code of ours
#            (bench/frame-floor.sh);
#   ours     Tessary.
# Each start is watched from outside as run-peer-bench.sh watches it (the
# screen read back until the page area settles) and recorded by
# `perf record -a` on the CPUs this script runs on (run it under taskset:
# Xvfb, wineserver and Wine's desktop process run there too, in a Wine
# prefix of its own so that no other run's wineserver serves ours), either
# with CPU samples and their call chains or with the scheduler's switches
# and wake-ups: perf drops most switch events of a recording that also
# samples with call chains, so each program is started both ways. Each
# recording is cut at the process start and at the moment the page
# settled, and bench/wine_perf_report.py reads them: per program, in ms per
# start, how long each process of the session ran and the CPUs idled, what
# the program's main thread waited for (told by who woke it), the
# program's CPU per DLL (before its own code first ran and after) and per
# thread, and the top functions; then the four side by side with the
# differences to the peer. What bare takes above the peer is loading our
# DLLs and our manifest's; windows above bare, making and showing our
# frame's kinds of windows; ours above windows, our code.
# Each program is also started STARTS times without perf, in the same
# rounds, whose medians are the true start (perf slows what it watches).
#
# Usage: bench/start-profile.sh [-b BUILD_DIR] [DOCUMENT]   (default: the 3-page sample)
#   e.g. flock /tmp/bench01.lock taskset -c 0,1 bash bench/start-profile.sh
# Environment: STARTS (starts of each program each way, default 8),
#   FREQ (perf's sampling rate, default 5000: under KVM every sample is a
#   timer interrupt of the guest, and at 20000 with call chains perf slowed
#   the peer's start from ~300 to ~500 ms, at 5000 by less than this
#   machine's noise), TESSARY_EXE, PERF_CPU (the CPU perf's own writer runs
#   on, outside the measured ones; default 7), KEEP (a folder to keep the
#   recordings and reports in), TESSARY_WINEPREFIX (default
#   /tmp/start-profile-wine, made on first use), REQUESTS (0: no traced
#   start counting the requests to wineserver)
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/bench/build-dir-arg.sh"
DOC=$(realpath "${1:-$BUILD_DIR/bench-docs/sample.pdf}")
STARTS=${STARTS:-8}
FREQ=${FREQ:-5000}
PERF_CPU=${PERF_CPU:-7}
OURS=${TESSARY_EXE:-$BUILD_DIR/src/Tessary.exe}
BARE=$BUILD_DIR/bench/bare_window_tessary_like.exe
[ -f "$BARE" ] || { echo "no $BARE: build the bench targets first" >&2; exit 1; }
command -v perf >/dev/null || { echo "perf not found (apt-get install linux-perf)" >&2; exit 1; }
CPUS=$(taskset -pc $$ | sed 's/.*: //')
export TESSARY_WINEPREFIX=${TESSARY_WINEPREFIX:-/tmp/start-profile-wine}

# the peer, and an unstripped link of the same objects that names its functions
PEER=$(bash "$ROOT/bench/build-mupdf-viewer.sh" "$BUILD_DIR" | tail -n 1)
PEER_SYMBOLS=$(dirname "$PEER")/mupdf-w32-symbols.exe
if [ ! -f "$PEER_SYMBOLS" ] || [ "$PEER_SYMBOLS" -ot "$PEER" ]; then
    out=$(dirname "$PEER")
    CACHE=${TESSARY_DEPS_CACHE:-/var/cache/tessary-deps}/x86_64-w64-mingw32/lib
    x86_64-w64-mingw32-gcc-posix -static -Wl,-subsystem,windows -o "$PEER_SYMBOLS" \
        "$out"/platform/x11/{pdfapp,win_main,win_res}.o "$out/jxr-unavailable.o" \
        "$CACHE/libmupdf.a" "$CACHE/libmupdf-third.a" -lm -lpthread -lcomdlg32 -lgdi32
fi
# the twin must lay out its code as the stripped program does
sections() { x86_64-w64-mingw32-objdump -h "$1" | awk '$2 ~ /^\.(text|data|rdata)$/ { print $2, $3, $4 }'; }
[ "$(sections "$PEER")" = "$(sections "$PEER_SYMBOLS")" ] ||
    { echo "the unstripped peer's sections differ from the peer's: its names would be wrong" >&2; exit 1; }

source "$ROOT/bench/peer-screen.sh"
WORK=${KEEP:-$(mktemp -d)}
mkdir -p "$WORK"
touch "$WORK/plain.txt"
hold_wine_desktop
finish() {
    kill "$HOLDER" 2>/dev/null || true
    [ -n "${KEEP:-}" ] || rm -rf "$WORK"
    rm -rf "$APPDATA"
    wine_session_stop
}
trap finish EXIT

# start PROGRAM [perf.data samples|switches]: one watched start, recorded
# with CPU samples or with the scheduler's events (perf drops most switch
# events of a recording that also samples with call chains); prints "T0 START" (T0 on
# the clock perf records with, in s; START in ms), or nothing if the page
# never settled
start() {
    local prog=$1 data=${2:-} kind=${3:-} perfPid='' out events
    local cmd=(-region "$OUR_REGION" -- wine "$OURS" -appdata "$(winpath "$APPDATA")" "$(winpath "$DOC")")
    case $prog in
    peer) cmd=(-region "$PEER_REGION" -- wine "$PEER" "$(winpath "$DOC")") ;;
    # the bare window paints nothing but itself: the whole screen is watched
    bare) cmd=(-- wine "$BARE") ;;
    windows) cmd=(-region "$OUR_REGION" -- wine "$BARE" -frame) ;;
    esac
    rm -rf "${APPDATA:?}"/*
    if [ -n "$data" ]; then
        # perf starts with its events off and says when it has turned them
        # on: from its start to its first event takes it tens of ms
        rm -f "$WORK/perf-ctl" "$WORK/perf-ack"
        mkfifo "$WORK/perf-ctl" "$WORK/perf-ack"
        events=(-e sched:sched_switch -e sched:sched_waking)
        [ "$kind" = samples ] && events=(-F "$FREQ" -g -e cpu-clock/max-stack=24/)
        taskset -c "$PERF_CPU" perf record -q -a -C "$CPUS" -k CLOCK_MONOTONIC_RAW -m 2048 "${events[@]}" \
            -D -1 --control "fifo:$WORK/perf-ctl,$WORK/perf-ack" -o "$data" 2>"$data.log" &
        perfPid=$!
        exec 3>"$WORK/perf-ctl" 4<"$WORK/perf-ack"
        echo enable >&3
        read -r -t 10 -u 4 _ || echo "perf did not say it started" >&2
    fi
    out=$("$WATCH" -quiet 500 -trace /dev/null "${cmd[@]}")
    if [ -n "$perfPid" ]; then
        kill -INT "$perfPid"
        wait "$perfPid" || true
        exec 3>&- 4<&-
    fi
    echo "$out" | awk '$1 == "trace_t0" { t0 = $2 } $1 == "start" { s = $2 }
        END { if (s > 0) printf "%.6f %s\n", t0 / 1000, s }'
}

PROGRAMS="peer bare windows ours"
# Wine's warm-up is nobody's
for prog in $PROGRAMS; do start "$prog" >/dev/null; done
for round in $(seq "$STARTS"); do
    for prog in $PROGRAMS; do
        start "$prog" | awk -v p="$prog" '{ print p, $2 }' >>"$WORK/plain.txt"
        for kind in samples switches; do
            start "$prog" "$WORK/$prog-$kind-$round.data" "$kind" >"$WORK/$prog-$kind-$round.cut"
        done
    done
done

exe_of() {
    case $1 in
    peer) echo "$PEER" ;;
    bare | windows) echo "$BARE" ;;
    ours) echo "$OURS" ;;
    esac
}
echo "== $(basename "$DOC"): starts without perf, process start -> page settled on the screen, ms"
for prog in $PROGRAMS; do
    awk -v p="$prog" '$1 == p { print $2 }' "$WORK/plain.txt" | sort -g |
        awk -v p="$prog" '{ a[NR] = $1 } END { if (NR) printf "  %-8s median %7.1f  (min %.1f, max %.1f, %d starts)\n", p, a[int((NR + 1) / 2)], a[1], a[NR], NR }'
done
for prog in $PROGRAMS; do
    cuts=()
    for cut in "$WORK/$prog"-*.cut; do
        read -r t0 ms <"$cut" || continue
        cuts+=("${cut%.cut}.data:$t0:$(awk -v a="$t0" -v b="$ms" 'BEGIN { printf "%.6f", a + b / 1000 }')")
    done
    [ ${#cuts[@]} -gt 0 ] || { echo "no profiled start of $prog settled" >&2; continue; }
    symbols=()
    [ "$prog" = peer ] && symbols=(--symbols "$PEER_SYMBOLS")
    echo
    python3 "$ROOT/bench/wine_perf_report.py" start "${symbols[@]}" --table "$WORK/$prog.table" \
        "$(exe_of "$prog")" "${cuts[@]}" | tee "$WORK/$prog.report"
done

# One more start of each program with a wineserver that traces every
# request: which requests each program makes, by name (counted from the
# process start until it is ended after its page settled).
if [ "${REQUESTS:-1}" = 1 ]; then
    kill "$HOLDER" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    wineserver -f -d1 -p30 2>"$WORK/server.trace" &
    hold_wine_desktop
    for prog in $PROGRAMS; do start "$prog" >/dev/null; done
    for prog in $PROGRAMS; do
        from=$(wc -l <"$WORK/server.trace")
        start "$prog" >/dev/null
        echo
        python3 "$ROOT/bench/wine_perf_report.py" requests "$WORK/server.trace" "$from" "$(exe_of "$prog")" \
            "$WORK/$prog.requests"
        cat "$WORK/$prog.requests" >>"$WORK/$prog.table"
    done
fi
tables=()
for prog in $PROGRAMS; do
    [ -f "$WORK/$prog.table" ] && tables+=("$prog=$WORK/$prog.table")
done
echo
echo "== side by side, ms per profiled start (CPU ms add up over the CPUs $CPUS; requests: counts)"
python3 "$ROOT/bench/wine_perf_report.py" compare "${tables[@]}"
