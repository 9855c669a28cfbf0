# Sourced by the run scripts: a private Wine prefix, a persistent wineserver
# and an Xvfb display for programs that open windows.
WINE_RUN=$ROOT/tools/wine-run.sh
export TESSARY_WINEPREFIX=${TESSARY_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tessary-wine}
XVFB_PID=
# the virtual screen of a session that makes its own
XVFB_SCREEN=${XVFB_SCREEN:-1280x1024x24}

wine_session_start() {
    if [ -z "${DISPLAY:-}" ]; then
        # Xvfb picks a free display itself and says which: two sessions
        # starting at once must never share one screen (their windows would
        # cover each other's in screen captures).
        local numberFile n= i
        numberFile=$(mktemp)
        Xvfb -displayfd 3 -screen 0 "$XVFB_SCREEN" -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
        XVFB_PID=$!
        for i in $(seq 100); do
            n=$(head -n 1 "$numberFile")
            [ -n "$n" ] && break
            sleep 0.1
        done
        rm -f "$numberFile"
        if [ -z "$n" ]; then
            echo "wine-session: Xvfb did not start" >&2
            kill "$XVFB_PID" 2>/dev/null || true
            return 1
        fi
        export DISPLAY=":$n"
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
