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
trap 'rm -rf "$APPDATA"; wine_session_stop' EXIT
