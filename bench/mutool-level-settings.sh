# Sourced by the render benchmarks. mutool draw's options for the settings
# one of our quality levels draws with (SetRenderQuality in the engine): its
# anti-aliasing and thinnest line. Level 2 draws at another size and has no
# such counterpart.
# Usage: mutool_level_settings LEVEL ARRAY_NAME   (fails for other levels)
mutool_level_settings() {
    local -n out=$2
    case $1 in
    0) out=(-A 0/8 -l 1.2) ;;
    1) out=(-A 8 -l 1) ;;
    *) echo "no mutool settings for quality level $1: only 0 or 1" >&2; return 1 ;;
    esac
}
