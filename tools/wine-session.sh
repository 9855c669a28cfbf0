# Sourced by the run scripts: a private Wine prefix, a persistent wineserver
# and an Xvfb display for programs that open windows.
WINE_RUN=$ROOT/tools/wine-run.sh
export TESSARY_WINEPREFIX=${TESSARY_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tessary-wine}
XVFB_PID=

wine_session_start() {
    if [ -z "${DISPLAY:-}" ]; then
        local n
        for n in $(seq 90 140); do
            [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
        done
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        XVFB_PID=$!
        export DISPLAY=":$n"
        local i
        for i in $(seq 50); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            sleep 0.1
        done
        trap wine_session_stop EXIT
    fi
    # Create the prefix once, then keep one wineserver alive between test
    # programs: a cold Wine start costs seconds, a warm one a fraction.
    # Its output must not hold ctest's pipes open.
    WINEPREFIX=$TESSARY_WINEPREFIX bash "$WINE_RUN" --prime
    WINEPREFIX=$TESSARY_WINEPREFIX wineserver -p120 </dev/null >/dev/null 2>&1 || true
    # Start Wine's system processes (services, RPC, desktop) now, with no
    # terminal attached: started later by a test, they would inherit its
    # output pipe and keep ctest waiting until the server shuts down.
    bash "$WINE_RUN" wineboot </dev/null >/dev/null 2>&1 || true
}

wine_session_stop() {
    if [ -n "$XVFB_PID" ]; then
        WINEPREFIX=$TESSARY_WINEPREFIX wineserver -k >/dev/null 2>&1 || true
        kill "$XVFB_PID" 2>/dev/null || true
    fi
}
