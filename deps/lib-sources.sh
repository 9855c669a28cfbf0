# Fetching and unpacking Debian source packages (sourced by build-deps.sh).
#
# The machine's Debian archive is partial: a .dsc or a debian tarball can be
# missing, in which case `apt-get source --download-only` exits non-zero but
# keeps what it got. So success is judged by the files present, never by the
# exit code, and packages are unpacked by hand: the orig tarball, the debian
# tarball laid over it, then debian/patches/series applied with patch.

APT_DIR=$CACHE/apt

# Mirror base addresses come from the machine's own apt configuration, so the
# project names no archive host.
mirror_uris() {
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && awk '/^URIs:/ { for (i = 2; i <= NF; i++) print $i }' "$f"
    done
    [ -f /etc/apt/sources.list ] && awk '/^deb / { print $2 }' /etc/apt/sources.list
    return 0
}

write_apt_sources() {
    local main_uri security_uri
    main_uri=$(mirror_uris | grep -v security | head -n 1)
    security_uri=$(mirror_uris | grep security | head -n 1)
    [ -n "$main_uri" ] || fail "no Debian mirror in the machine's apt sources"
    [ -n "$security_uri" ] || security_uri="${main_uri%/debian}/debian-security"
    local key="signed-by=/usr/share/keyrings/debian-archive-keyring.gpg"
    mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
    cat >"$APT_DIR/sources.list" <<EOF
deb-src [$key] $main_uri trixie main
deb-src [$key] $security_uri trixie-security main
deb-src [$key] $main_uri sid main
deb-src [$key] $main_uri bookworm main non-free
deb-src [$key] $security_uri bookworm-security main non-free
EOF
}

APT_UPDATED=0
# apt_private [apt-get|apt-cache] ARGS...: an apt tool on the private lists
apt_private() {
    local tool=apt-get
    case "$1" in apt-get|apt-cache) tool=$1; shift ;; esac
    "$tool" -q \
        -o Dir::Etc::SourceList="$APT_DIR/sources.list" \
        -o Dir::Etc::SourceParts=/nonexistent \
        -o Dir::State::Lists="$APT_DIR/lists" \
        -o Dir::Cache="$APT_DIR/cache" \
        "$@"
}

# Version text helpers: "1:9f-2" -> upstream "9f", without epoch "9f-2".
version_no_epoch() { echo "${1#*:}"; }
version_upstream() { local v; v=$(version_no_epoch "$1"); echo "${v%-*}"; }

source_version() {
    awk -v n="$1" '$1 == n { print $2 }' "$DEPS_DIR/sources.txt"
}

orig_tarball() {
    local name=$1 up=$2
    { ls "$DOWNLOADS/${name}_${up}.orig.tar."* 2>/dev/null || true; } | grep -v '\.asc$' | head -n 1 || true
}

debian_tarball() {
    local name=$1 ver=$2
    { ls "$DOWNLOADS/${name}_${ver}.debian.tar."* 2>/dev/null || true; } | head -n 1
}

# Reads the private source lists once, before the first download.
update_source_lists() {
    [ $APT_UPDATED -eq 0 ] || return 0
    write_apt_sources
    echo "    updating the private source lists"
    apt_private update >/dev/null 2>&1 || true
    APT_UPDATED=1
}

# Downloads a source package unless its orig tarball is already cached. Each
# download has its own folder, so that several can run at once.
fetch_source() {
    local name=$1
    local version up ver
    version=$(source_version "$name")
    [ -n "$version" ] || fail "$name is not listed in deps/sources.txt"
    up=$(version_upstream "$version")
    ver=$(version_no_epoch "$version")
    if [ -n "$(orig_tarball "$name" "$up")" ]; then
        return
    fi
    update_source_lists
    echo "    fetching $name=$version"
    local tmp=$DOWNLOADS/.fetch-$name
    rm -rf "$tmp"
    mkdir -p "$tmp"
    (cd "$tmp" && apt_private source --download-only "$name=$version" >/dev/null 2>&1) || true
    find "$tmp" -maxdepth 1 -type f -exec mv -f {} "$DOWNLOADS/" \;
    rm -rf "$tmp"
    [ -n "$(orig_tarball "$name" "$up")" ] || fail "could not download the sources of $name=$version"
    [ -n "$(debian_tarball "$name" "$ver")" ] || echo "    note: no debian tarball for $name=$version; using the upstream sources as they are"
}

# Downloads the missing ones of the named source packages side by side.
fetch_sources() {
    update_source_lists
    # one process builds apt's package cache before the downloads share it
    apt_private apt-cache gencaches >/dev/null 2>&1 || true
    local name pids=() pid
    for name in $(printf '%s\n' "$@" | sort -u); do
        fetch_source "$name" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || fail "fetching sources"
    done
}

# Unpacks NAME into DEST (replacing it): orig tarball, debian overlay, patches.
unpack_source() {
    local name=$1 dest=$2
    fetch_source "$name"
    local version up ver orig deb
    version=$(source_version "$name")
    up=$(version_upstream "$version")
    ver=$(version_no_epoch "$version")
    orig=$(orig_tarball "$name" "$up")
    deb=$(debian_tarball "$name" "$ver")
    rm -rf "$dest"
    mkdir -p "$dest"
    tar -xf "$orig" -C "$dest" --strip-components=1
    if [ -n "$deb" ]; then
        tar -xf "$deb" -C "$dest"
        apply_debian_patches "$dest"
    fi
}

apply_debian_patches() {
    local dir=$1
    local series=$dir/debian/patches/series
    [ -f "$series" ] || return 0
    local p
    while read -r p _; do
        case "$p" in ''|'#'*) continue ;; esac
        if ! patch_touches_tree "$dir" "$dir/debian/patches/$p"; then
            # Patches for parts that are not in the upstream tarball we use
            # (extra tarballs of documentation or demos) have nothing to change.
            echo "    skipped $p: none of its files are in these sources"
            continue
        fi
        patch --batch -p1 -N -s -d "$dir" <"$dir/debian/patches/$p" >/dev/null ||
            fail "debian patch $p did not apply"
    done <"$series"
}

# True when a patch changes at least one file that exists in DIR, or adds one.
patch_touches_tree() {
    local dir=$1 patchfile=$2 f
    grep -q '^--- /dev/null' "$patchfile" && return 0
    while read -r f; do
        [ -e "$dir/$f" ] && return 0
    done < <(sed -n 's|^+++ [^/]*/\([^[:space:]]*\).*|\1|p' "$patchfile")
    return 1
}
