#!/usr/bin/env bash
# One traced start-up of the viewer's empty frame under Wine: the moments on
# one clock (Wine's trace time stamps) from the benchmark's process start to
# the frame being visible, with the DLLs loaded and a few start-up calls of
# the viewer (relayed one by one, so the trace stays small), and the time
# between each and the one before. Tracing itself slows the run: read the
# gaps, not the total.
#
# Usage: bench/startup-timeline.sh [BUILD_DIR] [DOCUMENT]
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${1:-$ROOT/build}
DOC=${2:-}
source "$ROOT/tools/wine-session.sh"
wine_session_start
winpath() { echo "Z:$1" | tr / '\\'; }

# the calls worth a time stamp: start-up steps and the frame's creation
RELAY="ole32.OleInitialize;comctl32.InitCommonControlsEx;gdiplus.GdiplusStartup"
RELAY="$RELAY;user32.RegisterClassExW;user32.CreateWindowExW;user32.ShowWindow"
RELAY="$RELAY;kernel32.LoadLibraryExW;kernelbase.LoadLibraryExW;user32.GetMessageW"
RELAY="$RELAY;kernel32.CreateToolhelp32Snapshot;kernel32.CreateThread;kernelbase.CreateThread"
KEY='HKCU\Software\Wine\Debug'
WINEPREFIX=$TESSARY_WINEPREFIX wine reg add "$KEY" /v RelayInclude /t REG_SZ /d "$RELAY" /f >/dev/null 2>&1


TRACE=$(mktemp)
trap 'rm -f "$TRACE"; WINEPREFIX=$TESSARY_WINEPREFIX wine reg delete "$KEY" /v RelayInclude /f >/dev/null 2>&1' EXIT
docArg=""
[ -n "$DOC" ] && docArg=$(winpath "$DOC")
WINEDEBUG=+timestamp,+pid,+loaddll,+debugstr,+relay bash "$WINE_RUN" "$BUILD_DIR/bench/startup_bench.exe" \
    "$(winpath "$BUILD_DIR/src/Tessary.exe")" "$docArg" 1 >"$TRACE" 2>&1 || true

# The benchmark's marks, and the DLL loads and relayed calls of the viewer's
# process (known by its trace id once Tessary.exe is mapped).
awk -v doc="$DOC" '
    function stamp(line, t) { split(line, t, ":"); return t[1] * 1000 }
    function emit(what, line, ms) {
        ms = stamp(line)
        if (!start) { start = ms; prev = ms }
        printf "%8.1f ms  +%6.1f  %s\n", ms - start, ms - prev, what
        prev = ms
    }
    /OutputDebugStringA "startup_bench: / {
        m = $0; sub(/.*OutputDebugStringA "startup_bench: /, "", m); sub(/\\n".*/, "", m)
        if (m == "process start") on = 1
        if (on) emit("== " m, $0)
        if (on && (m == "page painted" || (doc == "" && m == "frame visible"))) exit
        next
    }
    !on { next }
    /loaddll:build_module Loaded/ && /Tessary\.exe/ { split($0, f, ":"); viewer = f[2] }
    viewer == "" { next }
    { split($0, f, ":"); if (f[2] != viewer) next }
    /loaddll:build_module Loaded/ {
        n = $0; sub(/.*Loaded L"/, "", n); sub(/".*/, "", n); n = tolower(n); sub(/.*\\/, "", n)
        emit("load " n, $0)
        next
    }
    /:Call PE DLL|:Call TLS callback|:Call window proc/ { next }
    /:Call / {
        c = $0; sub(/.*:Call /, "", c)
        if (c ~ /LoadLibraryExW/ && match(c, /L"[^"]*"/)) c = "LoadLibraryExW " substr(c, RSTART, RLENGTH)
        else if (match(c, /L"[^"]*"/)) c = substr(c, 1, index(c, "(")) substr(c, RSTART, RLENGTH) ")"
        else sub(/\(.*/, "()", c)
        emit("call " c, $0)
    }
' "$TRACE"
