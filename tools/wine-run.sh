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
# Wine ships few fonts: GDI+ draws nothing for a family it cannot find, so the
# usual Windows UI fonts are mapped to Debian's Liberation fonts. The marker
# carries a version so that older prefixes get the mapping too.
if [ ! -f "$WINEPREFIX/.tessary-fonts-1" ]; then
    for pair in "Arial=Liberation Sans" "Times New Roman=Liberation Serif" \
                "Courier New=Liberation Mono" "Segoe UI=Liberation Sans" \
                "Tahoma=Liberation Sans" "Microsoft Sans Serif=Liberation Sans"; do
        wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${pair%%=*}" \
            /t REG_SZ /d "${pair#*=}" /f </dev/null >/dev/null 2>&1
    done
    wineserver -w
    touch "$WINEPREFIX/.tessary-fonts-1"
fi
# CJK fonts under the Windows family names documents ask for, and the links
# that give the UI fonts CJK and Arabic letters.
if [ ! -f "$WINEPREFIX/.tessary-cjk-fonts-2" ]; then
    bash "$(dirname "$0")/wine-fonts.sh" && touch "$WINEPREFIX/.tessary-cjk-fonts-2"
fi
# Without a window manager Wine waits about 2 s for every shown top-level
# window that goes away, unless its windows are unmanaged.
if [ ! -f "$WINEPREFIX/.tessary-x11-1" ]; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.tessary-x11-1"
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
