# Sourced by the scripts that watch Tessary beside the peer viewer
# (run-peer-bench.sh, startup-side-by-side.sh, startup-ab.sh, frame-floor.sh): a screen of their own, so
# that no other program's window is in the picture, Wine's session on it,
# a settings folder for Tessary (APPDATA, removed at the end), and where on
# that screen each viewer shows its page: Tessary's canvas (its frame is
# centred, thumbnails on the left and, for a document with an outline, the
# outline beside them, which fill in later and are not the page: the right
# part of the canvas, where the page is with or without the outline), the
# peer's window below its caption (at the top left, sized to its page). It also builds the screen watcher (WATCH); the caller sets ROOT
# and BUILD_DIR.
WATCH=$BUILD_DIR/bench/screen_watch
mkdir -p "$BUILD_DIR/bench"
# XTEST's library without its development header: screen_watch declares the calls
cc -O2 -Wall -o "$WATCH" "$ROOT/bench/screen_watch.c" -lX11 \
    "$(find /usr/lib /usr/lib64 -name 'libXtst.so*' 2>/dev/null | head -n 1)"
unset DISPLAY
export XVFB_SCREEN=1280x1024x24
source "$ROOT/tools/wine-session.sh"
wine_session_start
export WINEPREFIX=$TESSARY_WINEPREFIX WINEDEBUG=-all LANG=C.UTF-8
winpath() { echo "Z:$1" | tr / '\\'; }
OUR_REGION=600,80,450,920
PEER_REGION=0,25,785,915
APPDATA=$(mktemp -d)
# Wine's desktop process ends a while after the last program of the session,
# and the next start starts it again and waits for it: whether a start paid
# for that hung on how long the run before took to end (half of the peer's
# starts did, a third of ours). hold_wine_desktop starts a program that holds
# the desktop for the whole run (HOLDER), which spares every start that.
HOLDER=
hold_wine_desktop() {
    [ -f "$BUILD_DIR/bench/bare_window.exe" ] || cmake --build "$BUILD_DIR" --target bare_window -j2 >/dev/null
    wine "$BUILD_DIR/bench/bare_window.exe" -hold >/dev/null 2>&1 &
    HOLDER=$!
}
trap '[ -z "$HOLDER" ] || kill "$HOLDER" 2>/dev/null || true; rm -rf "$APPDATA"; wine_session_stop' EXIT
