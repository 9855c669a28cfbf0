#!/usr/bin/env bash
# Fetches the real documents of bench/real_documents.txt at benchmark time:
# each package once with `apt-get download` at its pinned version (the
# candidate version when the archive no longer has that one, with a note on
# stderr), then only the listed files unpacked from it with dpkg-deb into
# BUILD_DIR/real-docs. Nothing is committed or kept outside the build
# folder; a second run finds the files and fetches nothing.
# Prints the absolute paths of the documents of the chosen set, one a line,
# in the list's order.
#
# Usage: bench/fetch-real-documents.sh [-b BUILD_DIR] [-set peer|render|steps|all]
set -Eeuo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=$ROOT/build
SET=peer
while [ $# -gt 0 ]; do
    case $1 in
    -b) BUILD_DIR=$2; shift 2 ;;
    -set) SET=$2; shift 2 ;;
    *) echo "usage: $0 [-b BUILD_DIR] [-set peer|render|steps|all]" >&2; exit 2 ;;
    esac
done
LIST=$ROOT/bench/real_documents.txt
OUT=$BUILD_DIR/real-docs
DEBS=$OUT/debs
mkdir -p "$DEBS"

# download PACKAGE VERSION: the package's .deb in DEBS, path on stdout
download() {
    local package=$1 version=$2 deb
    deb=$(find "$DEBS" -maxdepth 1 -name "${package}_*.deb" | head -n 1)
    if [ -z "$deb" ]; then
        # apt's sandbox user may not write into the build folder
        (cd "$DEBS" && apt-get -q download "$package=$version" >/dev/null 2>&1) ||
            { echo "$package $version: not in the archive, taking the candidate" >&2
              (cd "$DEBS" && apt-get -q download "$package" >/dev/null 2>&1); } ||
            { echo "$package: apt-get download failed (run apt-get update?)" >&2; return 1; }
        deb=$(find "$DEBS" -maxdepth 1 -name "${package}_*.deb" | head -n 1)
    fi
    echo "$deb"
}

while read -r package version set path; do
    case $package in '#'* | '') continue ;; esac
    [ "$SET" = all ] || [ "$SET" = "$set" ] || continue
    if [ ! -f "$OUT$path" ]; then
        deb=$(download "$package" "$version")
        # only the listed file: the TeX documentation package unpacks to ~280 MB
        dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$OUT" ".$path"
        [ -f "$OUT$path" ] || { echo "$path: not in $deb" >&2; exit 1; }
    fi
    echo "$OUT$path"
done <"$LIST"
