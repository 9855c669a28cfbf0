#!/usr/bin/env bash
# Runs a Windows program under Wine with the project's private prefix; used
# by ctest as the cross-compiling emulator and by the run scripts.
# The prefix is created on first use. Output of Wine itself is silenced.
set -u
export WINEPREFIX=${TESSARY_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tessary-wine}
export WINEDEBUG=${WINEDEBUG:--all}
# C.UTF-8 exists on every Debian machine; with a locale that is not
# installed Wine cannot make file names outside ASCII.
export LANG=${LANG_OVERRIDE:-C.UTF-8}
if [ ! -f "$WINEPREFIX/.tessary-ready" ]; then
    mkdir -p "$WINEPREFIX"
    echo "==> creating the Wine prefix $WINEPREFIX" >&2
    # No Mono or Gecko installers: they cannot be fetched here.
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.tessary-ready"
fi
# Fonts, the window and crash-dialog settings (tools/wine_prefix_setup.py
# says which), imported as one registry file: one Wine start, where a
# `wine reg add` per value took minutes on a busy machine. The marker names
# what is in the prefix: a prefix made by an older script gets it anew.
PREFIX_MARK=.tessary-setup-4
if [ ! -f "$WINEPREFIX/$PREFIX_MARK" ]; then
    reg=$(mktemp "${TMPDIR:-/tmp}/tessary-prefix.XXXXXX.reg")
    /usr/bin/python3 "$(dirname "$0")/wine_prefix_setup.py" "$WINEPREFIX" "$reg" || exit 1
    wine reg import "Z:${reg//\//\\}" </dev/null >/dev/null 2>&1
    status=$?
    wineserver -w
    rm -f "$reg"
    [ $status -eq 0 ] || { echo "wine-run: the prefix's registry settings could not be imported" >&2; exit 1; }
    touch "$WINEPREFIX/$PREFIX_MARK"
fi
[ "${1:-}" = "--prime" ] && exit 0
# A console program started by a test gets a console host that inherits this
# process's output and may outlive the test; ctest would then wait for the
# end of its pipe until the time-out. So the program writes into a file, and
# this script ends with the program itself, whoever keeps the file open.
out=$(mktemp "${TMPDIR:-/tmp}/tessary-wine-out.XXXXXX")
finish() {
    cat "$out" 2>/dev/null
    rm -f "$out"
}
trap finish EXIT
trap 'exit 143' TERM INT
status=0
wine "$@" >"$out" 2>&1 || status=$?
exit $status
