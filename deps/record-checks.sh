#!/usr/bin/env bash
# Writes the answers a library's CMake configure found about the cross
# toolchain (headers, functions, type sizes, compiler options) as a file
# that a later configure reads first (cmake -C), so that it skips those
# checks: each one compiles and links a test program, one after another,
# and together they took longer than the library's compile.
#
# Usage: deps/record-checks.sh BUILD_DIR OUT.cmake
#   BUILD_DIR  a finished configure of the library (its CMakeCache.txt)
# Run it again when a library's version changes. The answers hold only for
# the toolchain named in the file's first line: deps/recipes.sh uses them
# only while the installed toolchain is that one.
set -Eeuo pipefail
DEPS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
HOST=x86_64-w64-mingw32
# shellcheck source=deps/recipes.sh
source "$DEPS_DIR/recipes.sh"
bld=$1 out=$2
[ -f "$bld/CMakeCache.txt" ] || { echo "no CMakeCache.txt in $bld" >&2; exit 1; }
{
    echo "# toolchain: $(toolchain_id)"
    echo "# Answers of this library's configure checks for that toolchain,"
    echo "# written by deps/record-checks.sh."
    # Internal entries are what the checks store (empty for a check that
    # failed). Left out: CMake's own, and anything naming a path (the
    # libraries given on the command line and what was found with them).
    sed -n 's/^\([^#/:][^:]*\):INTERNAL=\(.*\)$/\1\t\2/p' "$bld/CMakeCache.txt" |
        grep -v -E '^(_?CMAKE_|FIND_PACKAGE_MESSAGE_)|-(ADVANCED|STRINGS)\b' |
        awk -F '\t' '$2 !~ /\// { printf "set(%s \"%s\" CACHE INTERNAL \"\")\n", $1, $2 }' |
        sort
} >"$out"
echo "$(($(wc -l <"$out") - 3)) answers written to $out"
