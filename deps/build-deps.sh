#!/usr/bin/env bash
# Sets up everything the build needs on a Debian 12 machine, as root:
#  1. host tools from apt (cross compilers, CMake, Wine, Xvfb, fixture tools);
#  2. the pinned Debian source packages listed in deps/sources.txt, fetched
#     with `apt-get source --download-only` through a private apt config
#     (the system's apt sources are not touched);
#  3. static Windows libraries cross-built from them into a cache outside the
#     work tree. Each library is keyed by a hash of its recipe, so a second
#     run rebuilds nothing.
#
# Usage: deps/build-deps.sh            set up and build what is missing
#        deps/build-deps.sh --prefix   print the install prefix and exit
#
# Environment: TESSARY_DEPS_CACHE  cache folder (default /var/cache/tessary-deps)
#              TESSARY_JOBS        parallel build jobs (default: nproc)
#              TESSARY_DEPS_HEADERS_READY  a file this script creates once
#                                  every library's headers are in place,
#                                  while the libraries still build: the
#                                  program's objects can compile from then on
set -Eeuo pipefail

DEPS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT_DIR=$(dirname "$DEPS_DIR")
CACHE=${TESSARY_DEPS_CACHE:-/var/cache/tessary-deps}
PREFIX=$CACHE/x86_64-w64-mingw32
DOWNLOADS=$CACHE/downloads
BUILD=$CACHE/build
STAMPS=$PREFIX/stamps
JOBS=${TESSARY_JOBS:-$(nproc)}
HOST=x86_64-w64-mingw32
TOOLCHAIN=$ROOT_DIR/cmake/mingw-w64.cmake

if [ "${1:-}" = "--prefix" ]; then
    echo "$PREFIX"
    exit 0
fi

# Debian's python3 for every build step that starts one by name: MuPDF's
# generate step starts it once per CMap (71 times), and a version manager's
# shim found first in PATH costs over a second per start (2 min of its
# generate step's 2.4 at a load of 30, 16 s without the shim). Only python3
# is put first: every other tool is still the one PATH finds.
if [ -x /usr/bin/python3 ]; then
    mkdir -p "$CACHE/host-bin"
    ln -sfn /usr/bin/python3 "$CACHE/host-bin/python3"
    PATH=$CACHE/host-bin:$PATH
fi

CURRENT_STEP="start"
step() {
    CURRENT_STEP="$*"
    echo "==> deps: $*"
}
fail() {
    echo "deps: FAILED at step: $CURRENT_STEP${1:+ ($1)}" >&2
    exit 1
}
trap 'fail "command failed: $BASH_COMMAND"' ERR

# shellcheck source=deps/lib-sources.sh
source "$DEPS_DIR/lib-sources.sh"
# shellcheck source=deps/recipes.sh
source "$DEPS_DIR/recipes.sh"

HOST_PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
    binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
    cmake ninja-build make patch xz-utils ca-certificates
    # compiled objects kept between builds and clones
    ccache
    wine wine64 xvfb xauth x11-apps imagemagick
    afdko-bin python3 mupdf-tools poppler-utils lz4 p7zip-full
    # fonts the Wine prefix maps the usual Windows UI fonts to
    fonts-liberation2 fonts-wine
    # CJK fonts the Wine prefix gets under the Windows family names
    fonts-ipafont-mincho fonts-ipafont-gothic fonts-wqy-microhei python3-fonttools
    # Arabic letters for the UI fonts in the Wine prefix (Liberation has none)
    fonts-dejavu-core
    # the other scripts of the UI languages (Indic, Thai, Burmese, Ol Chiki)
    fonts-noto-core fonts-noto-ui-core
    # MuPDF's built-in CJK fallback font, compiled into the program
    fonts-droid-fallback
    # signed test programs and image fixtures of the tests
    osslsigncode openssl python3-pil webp libopenjp2-tools
    # the help-file compiler that builds the CHM reader's fixtures
    fp-utils
)

install_host_tools() {
    step "host tools"
    # one query for all of them: a dpkg-query per package costs seconds
    # dpkg-query takes seconds on a busy machine: once every package was
    # found, the check is skipped until dpkg's records change
    local stamp=$CACHE/host-tools-present
    if [ -f "$stamp" ] && [ "$stamp" -nt /var/lib/dpkg/status ] && [ "$(cat "$stamp")" = "${HOST_PACKAGES[*]}" ]; then
        echo "    all ${#HOST_PACKAGES[@]} host packages present (no package changed since the last check)"
        return
    fi
    local missing
    missing=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${HOST_PACKAGES[@]}" 2>/dev/null |
        awk 'NR == FNR { want[$1] = 1; next } $2 == "installed" { delete want[$1] } END { for (p in want) print p }' \
            <(printf '%s\n' "${HOST_PACKAGES[@]}") - || true)
    if [ -z "$missing" ]; then
        echo "    all ${#HOST_PACKAGES[@]} host packages present"
        mkdir -p "$CACHE" && echo "${HOST_PACKAGES[*]}" >"$stamp"
        return
    fi
    # shellcheck disable=SC2086
    echo "    installing:" $missing
    apt_waiting_for_lock apt-get update -q
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt_waiting_for_lock apt-get install -y -q --no-install-recommends $missing
}

# how long set-up waits for another process's hold on the package lock
APT_LOCK_WAIT_S=1800
# Runs an apt-get command, waiting while another apt-get or dpkg holds the
# package lock: on a fresh machine an unattended upgrade or a second set-up
# often does, and apt-get then fails at once. Any other failure is final.
apt_waiting_for_lock() {
    local out waited=0
    while :; do
        if out=$("$@" -o DPkg::Lock::Timeout=60 2>&1); then
            return 0
        fi
        if ! grep -q -E 'Could not get lock|Unable to lock|Unable to acquire the dpkg frontend lock|is another process using it' <<<"$out" ||
            [ $waited -ge $APT_LOCK_WAIT_S ]; then
            echo "$out" | tail -n 20 >&2
            return 1
        fi
        [ $waited -gt 0 ] || echo "    another process holds the package lock: waiting for it (at most $APT_LOCK_WAIT_S s)"
        sleep 10
        waited=$((waited + 10))
    done
}

HEADERS_MARKS=$BUILD/headers-in
# Called by a recipe once its library's headers are in place.
headers_in() {
    touch "$HEADERS_MARKS/$BUILDING"
}

# Creates TESSARY_DEPS_HEADERS_READY once every library's headers are in
# place; run beside the builds.
announce_headers() {
    local lib
    for lib in "${LIBRARIES[@]}"; do
        while [ ! -e "$HEADERS_MARKS/$lib" ]; do
            sleep 0.5
        done
    done
    echo "==> deps: every library's headers are in place"
    touch "$TESSARY_DEPS_HEADERS_READY"
}

# One library: skip when its stamp (name + recipe hash) exists.
build_one() {
    local name=$1
    local key
    BUILDING=$name
    key=$(recipe_key "$name")
    if [ -f "$STAMPS/$name-$key" ]; then
        echo "==> deps: $name up to date"
        headers_in
        return
    fi
    step "build $name"
    local t0=$SECONDS
    "build_$name"
    rm -f "$STAMPS/$name"-*
    touch "$STAMPS/$name-$key"
    # in case its recipe installs them only with the library
    headers_in
    cpu_seconds
    echo "    $name built in $((SECONDS - t0)) s ($REPLY s of CPU)"
}

# CPU seconds (user + system) of this shell's finished children: in the
# subshell of one library, what that library's build cost, whatever ran
# beside it. Read from the kernel's record of the shell (fields 16 and 17,
# in clock ticks), in REPLY: a command substitution would be a process of
# its own.
cpu_seconds() {
    local stat
    read -r stat <"/proc/$BASHPID/stat"
    stat=${stat##*) }
    local -a f
    read -r -a f <<<"$stat"
    # fields from the state (field 3) on: children's user and system times
    REPLY=$(((f[13] + f[14]) / $(getconf CLK_TCK)))
}

# True when every library NAME needs has been built.
needs_met() {
    local need
    for need in ${LIBRARY_NEEDS[$1]:-}; do
        [ "${DONE[$need]:-}" = ok ] || return 1
    done
    return 0
}

# Builds the libraries side by side, each as soon as those it needs are
# there; each one's output goes to its own log, shown when it ends.
build_all() {
    local logs=$BUILD/logs
    mkdir -p "$logs"
    rm -rf "$HEADERS_MARKS"
    mkdir -p "$HEADERS_MARKS"
    local announcer=
    if [ -n "${TESSARY_DEPS_HEADERS_READY:-}" ]; then
        rm -f "$TESSARY_DEPS_HEADERS_READY"
        announce_headers &
        announcer=$!
    fi
    declare -gA DONE=()
    local -A running=()
    local -a waiting=("${LIBRARIES[@]}")
    local failed="" lib pid
    while [ ${#waiting[@]} -gt 0 ] || [ ${#running[@]} -gt 0 ]; do
        local still=()
        for lib in "${waiting[@]}"; do
            if [ -z "$failed" ] && needs_met "$lib"; then
                (build_one "$lib") >"$logs/$lib.log" 2>&1 &
                running[$!]=$lib
            elif [ -z "$failed" ]; then
                still+=("$lib")
            fi
        done
        waiting=("${still[@]}")
        [ ${#running[@]} -gt 0 ] || break
        local status=0
        wait -n -p pid "${!running[@]}" || status=$?
        lib=${running[$pid]}
        unset "running[$pid]"
        cat "$logs/$lib.log"
        if [ $status -eq 0 ]; then
            DONE[$lib]=ok
        else
            failed+=" $lib"
        fi
    done
    if [ -n "$announcer" ]; then
        # every library built has said its headers are in: it ends at once
        if [ -z "$failed" ]; then wait "$announcer"; else kill "$announcer" 2>/dev/null || true; fi
    fi
    [ -z "$failed" ] || fail "library build failed:$failed"
    [ ${#waiting[@]} -eq 0 ] || fail "libraries never built: ${waiting[*]}"
}

main() {
    install_host_tools
    mkdir -p "$DOWNLOADS" "$BUILD" "$PREFIX/include" "$PREFIX/lib" "$STAMPS"
    local t0=$SECONDS lib
    local -a sources=()
    for lib in "${LIBRARIES[@]}"; do
        [ -f "$STAMPS/$lib-$(recipe_key "$lib")" ] || sources+=(${RECIPE_SOURCES[$lib]})
    done
    if [ ${#sources[@]} -gt 0 ]; then
        step "fetch sources"
        fetch_sources "${sources[@]}"
        echo "    sources fetched in $((SECONDS - t0)) s"
    fi
    t0=$SECONDS
    build_all
    step "done"
    echo "deps: libraries in $PREFIX (built in $((SECONDS - t0)) s)"
}

main "$@"
