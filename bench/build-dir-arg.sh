# Sourced first by the bench scripts that take "[-b BUILD_DIR]" before their
# other arguments: sets BUILD_DIR (ROOT/build unless given) and shifts the
# option off the caller's arguments. The caller sets ROOT.
BUILD_DIR=$ROOT/build
if [ "${1:-}" = "-b" ]; then
    BUILD_DIR=$(cd "$2" && pwd)
    shift 2
fi
