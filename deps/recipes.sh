# How each third-party library is cross-built (sourced by build-deps.sh).
# Every build_NAME function unpacks its Debian sources under $BUILD, installs
# its headers under $PREFIX and says so (headers_in), so that the program's
# objects compile while the libraries build, then builds and installs its
# static libraries there. A header is copied with its time, and an install
# that copies it again keeps that time: the objects compiled against the
# first copy stay up to date.

# The libraries, longest build first: they are built side by side.
LIBRARIES=(mupdf libarchive xz unrar libwebp googletest zlib bzip2 lzma synctex chmlib)

# What a library's build needs built before it: zlib's headers and libbz2.
# Nothing waits for MuPDF, the longest build, nor for liblzma (see
# build_libarchive).
declare -A LIBRARY_NEEDS=(
    [libarchive]="zlib bzip2"
    [synctex]="zlib"
)

# Debian source packages each library is made from (for its cache key).
declare -A RECIPE_SOURCES=(
    [googletest]="googletest"
    [zlib]="zlib"
    [mupdf]="mupdf freetype harfbuzz libjpeg9 openjpeg2 jbig2dec gumbo-parser mujs zlib lcms2 fonts-urw-base35"
    [libwebp]="libwebp"
    [xz]="xz-utils"
    [bzip2]="bzip2"
    [libarchive]="libarchive xz-utils"
    [lzma]="lzma"
    [synctex]="texlive-bin"
    [chmlib]="chmlib"
    [unrar]="unrar-nonfree"
)

# Hash of everything that decides what a library build produces.
recipe_key() {
    local name=$1 s
    {
        local body fn
        body=$(declare -f "build_$name")
        echo "$body"
        # The helpers a recipe calls are part of it too.
        for fn in $(compgen -A function); do
            [ "$fn" != "build_$name" ] && [[ "$body" == *"$fn "* ]] && declare -f "$fn"
        done
        cat "$TOOLCHAIN"
        for s in ${RECIPE_SOURCES[$name]}; do
            grep -E "^$s[[:space:]]" "$DEPS_DIR/sources.txt"
        done
        [ -d "$DEPS_DIR/$name" ] && cat "$DEPS_DIR/$name"/*
        true
    } | sha256sum | cut -c1-16
}

CROSS_CC=$HOST-gcc-posix
CROSS_CXX=$HOST-g++-posix
CROSS_AR=$HOST-ar
CROSS_RANLIB=$HOST-ranlib

# The cross toolchain's packages and versions: the answers of a library's
# configure checks (deps/NAME/checks.cmake) hold for this toolchain only.
toolchain_id() {
    dpkg-query -W -f='${Package}=${Version} ' gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix \
        mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 2>/dev/null | sed 's/ $//'
}

# The file of NAME's recorded check answers when they hold for the
# installed toolchain; nothing when they don't, so that the checks run.
check_answers() {
    local file=$DEPS_DIR/$1/checks.cmake
    [ -f "$file" ] || return 0
    if [ "$(head -n 1 "$file")" = "# toolchain: $(toolchain_id)" ]; then
        echo "$file"
    else
        echo "    $1: another toolchain than its recorded check answers: configuring with every check" >&2
    fi
}

# cmake_cross NAME SRC BLD ARGS...: configures, builds and installs with
# CMake, reading NAME's recorded check answers first when they hold.
cmake_cross() {
    local name=$1 src=$2 bld=$3
    shift 3
    local answers=()
    local file
    file=$(check_answers "$name")
    [ -z "$file" ] || answers=(-C "$file")
    cmake "${answers[@]}" -S "$src" -B "$bld" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DBUILD_SHARED_LIBS=OFF \
        "$@" >"$bld.configure.log" 2>&1 || { tail -n 30 "$bld.configure.log"; fail "cmake configure"; }
    cmake --build "$bld" -j "$JOBS" >"$bld.build.log" 2>&1 || { tail -n 30 "$bld.build.log"; fail "cmake build"; }
    cmake --install "$bld" >/dev/null
}

# Compiles C and C++ files into one static library, all at once:
# cc_static_lib NAME "FLAGS" files...
cc_static_lib() {
    local lib=$1 flags=$2
    shift 2
    local objdir=$BUILD/obj-$lib
    rm -rf "$objdir"
    mkdir -p "$objdir"
    local f objs=() pids=() pid
    for f in "$@"; do
        local o=$objdir/$(basename "${f%.*}").o compiler=$CROSS_CC
        case "$f" in *.cc|*.cpp) compiler=$CROSS_CXX ;; esac
        # shellcheck disable=SC2086
        $compiler -O2 -DNDEBUG $flags -c "$f" -o "$o" &
        pids+=($!)
        objs+=("$o")
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || fail "compiling lib$lib"
    done
    rm -f "$PREFIX/lib/lib$lib.a"
    $CROSS_AR rcs "$PREFIX/lib/lib$lib.a" "${objs[@]}"
}

# GoogleTest's two libraries, compiled file by file side by side (its CMake
# project configures for longer than it compiles, and builds its whole
# library as one file). The tests use no mocks: GoogleMock is not built.
# Windows threads, as GoogleTest's own build picks for MinGW.
build_googletest() {
    local src=$BUILD/googletest
    unpack_source googletest "$src"
    local gt=$src/googletest
    local flags="-I$gt/include -I$gt -DGTEST_HAS_PTHREAD=0 -fexceptions"
    local files=()
    mapfile -t files < <(ls "$gt"/src/*.cc | grep -v -e '/gtest-all\.cc$' -e '/gtest_main\.cc$')
    rm -rf "$PREFIX/include/gtest"
    cp -rp "$gt/include/gtest" "$PREFIX/include/"
    headers_in
    cc_static_lib gtest "$flags" "${files[@]}"
    cc_static_lib gtest_main "$flags" "$gt/src/gtest_main.cc"
}

# zlib's headers, for libarchive and SyncTeX. The program links zlib from
# MuPDF's copy (libmupdf-third.a, the same sources): libz.a made here is
# only for libarchive's configure checks, which link test programs.
build_zlib() {
    local src=$BUILD/zlib
    unpack_source zlib "$src"
    cp -p "$src/zlib.h" "$src/zconf.h" "$PREFIX/include/"
    headers_in
    cc_static_lib z "-I$src" "$src"/{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite}.c \
        "$src"/{infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c
}

# MuPDF with its third-party libraries, through its own Makefile.
build_mupdf() {
    local src=$BUILD/mupdf
    unpack_source mupdf "$src"
    rm -rf "$PREFIX/include/mupdf"
    cp -rp "$src/include/mupdf" "$PREFIX/include/"
    headers_in
    local pair pkg dir
    for pair in freetype:freetype harfbuzz:harfbuzz libjpeg9:libjpeg openjpeg2:openjpeg \
        jbig2dec:jbig2dec gumbo-parser:gumbo-parser mujs:mujs zlib:zlib lcms2:lcms2; do
        pkg=${pair%%:*}
        dir=${pair#*:}
        echo "    thirdparty/$dir from $pkg"
        unpack_source "$pkg" "$src/thirdparty/$dir"
    done
    write_openjpeg_config "$src/thirdparty/openjpeg/src/lib/openjp2"
    # An MSVC-only integer suffix breaks gcc.
    sed -i 's/\([0-9]\)Ui64/\1ULL/g' "$src/source/fitz/time.c"
    drop_jpegxr_stub "$src/source/fitz/load-jxr.c"
    make_base14_fonts "$src"
    add_cjk_fallback_font "$src"
    cp "$DEPS_DIR/mupdf/user.make" "$src/user.make"

    local args=(
        -C "$src" OS=MINGW build=release OUT=build/tessary-release
        CC="$CROSS_CC" CXX="$CROSS_CXX" AR="$CROSS_AR" RANLIB="$CROSS_RANLIB"
        LD="$HOST-ld" WINDRES="$HOST-windres"
        HAVE_X11=no HAVE_GLUT=no HAVE_CURL=no HAVE_LIBCRYPTO=no HAVE_PTHREAD=yes
        # harfbuzz as the one file its sources provide for it (with the
        # subsetter MuPDF uses) instead of its 60 files: a quarter of the
        # CPU (~100 s instead of ~350 s), the same functions. Given here, it
        # replaces MuPDF's own list, which its Makefile reads after user.make.
        HARFBUZZ_SRC="thirdparty/harfbuzz/src/harfbuzz-subset.cc thirdparty/harfbuzz/src/hb-ft.cc"
        XCFLAGS="-DTOFU -DTOFU_CJK_LANG -DARCH_HAS_SSE=0 -DFZ_ENABLE_ICC=0"
        verbose=no
        # The embedded fonts (~5 MB) go in as binary objects: compiled as C
        # arrays they took more compile time than the rest of MuPDF's core.
        # The data stays read-only, in .rdata, as the arrays were.
        HAVE_OBJCOPY=yes FONT_GEN=
        OBJCOPY_CMD="\$(MKTGTDIR) ; \$(LD) -r -b binary -o \$@ \$< && $HOST-objcopy --rename-section .data=.rdata,alloc,load,readonly,data,contents \$@"
    )
    # the CMaps and scripts turned into C headers
    make "${args[@]}" -j "$JOBS" generate >"$BUILD/mupdf.generate.log" 2>&1 || { tail -n 30 "$BUILD/mupdf.generate.log"; fail "mupdf generate"; }
    echo "    compiling MuPDF (the longest step)"
    make "${args[@]}" -j "$JOBS" libs >"$BUILD/mupdf.build.log" 2>&1 || { grep -m 20 -E 'error|Error' "$BUILD/mupdf.build.log"; fail "mupdf libs"; }
    check_mupdf_fonts "$src"

    cp "$src/build/tessary-release/libmupdf.a" "$src/build/tessary-release/libmupdf-third.a" "$PREFIX/lib/"
    # zlib's headers come from the zlib step (the same sources), not from here:
    # libarchive and SyncTeX compile against them while MuPDF still builds.
}

# The library must hold exactly the fonts chosen above: the base-14 fonts and
# the CJK fallback, none of the script fonts that -DTOFU leaves out.
check_mupdf_fonts() {
    local src=$1 want have
    want=$(($(ls "$src"/resources/fonts/urw/*.cff | wc -l) + 1))
    have=$($HOST-nm "$src/build/tessary-release/libmupdf.a" 2>/dev/null |
        grep -c ' [DR] _binary_resources_fonts_.*_start$' || true)
    [ "$have" -eq "$want" ] || fail "MuPDF's library holds $have embedded fonts instead of $want"
}

# The program supplies MuPDF's two JPEG-XR entry points itself (through the
# Windows imaging codecs), so MuPDF's "not available" stub must not exist.
drop_jpegxr_stub() {
    local file=$1
    grep -q '#else /\* HAVE_JPEGXR \*/' "$file" || fail "JPEG-XR stub marker not found in $file"
    sed -i '/#else \/\* HAVE_JPEGXR \*\//,/#endif \/\* HAVE_JPEGXR \*\//{//!d}' "$file"
    ! grep -q 'fz_load_jxr_info' <(sed -n '/#else \/\* HAVE_JPEGXR \*\//,$p' "$file") || fail "JPEG-XR stub still present"
}

write_openjpeg_config() {
    local dir=$1
    cat >"$dir/opj_config.h" <<'EOF'
#ifndef OPJ_CONFIG_H_INCLUDED
#define OPJ_CONFIG_H_INCLUDED
#define OPJ_HAVE_STDINT_H 1
#define OPJ_VERSION_MAJOR 2
#define OPJ_VERSION_MINOR 5
#define OPJ_VERSION_BUILD 3
#endif
EOF
    cat >"$dir/opj_config_private.h" <<'EOF'
#define OPJ_PACKAGE_VERSION "2.5.3"
#define OPJ_HAVE_INTTYPES_H 1
#define OPJ_HAVE_MALLOC_H 1
#define OPJ_HAVE__ALIGNED_MALLOC 1
EOF
}

# The +ds MuPDF sources ship no base-14 fonts; without them standard-font
# text does not render. They are rebuilt from the URW Type 1 fonts as
# Debian does, converted to CFF with afdko's tx.
make_base14_fonts() {
    local src=$1
    local urw=$BUILD/fonts-urw-base35
    unpack_source fonts-urw-base35 "$urw"
    local out=$src/resources/fonts/urw
    mkdir -p "$out/input"
    cp "$urw"/fonts/*.t1 "$urw"/fonts/*.afm "$out/input/"
    mv "$out/input/D050000L.afm" "$out/input/Dingbats.afm"
    mv "$out/input/D050000L.t1" "$out/input/Dingbats.t1"
    (cd "$out" && PATH=$PATH:/usr/libexec/afdko bash tocff.sh >/dev/null 2>&1) || fail "base-14 font conversion"
    mv "$out/D050000L.cff" "$out/Dingbats.cff"
    [ -f "$out/NimbusSans-Regular.cff" ] || fail "base-14 fonts missing after conversion"
}

# CJK text of a PDF whose fonts are not embedded needs a CJK font; without
# one MuPDF draws the character codes with a Latin font, as stray letters.
# Windows may lack the fonts such PDFs name, so MuPDF keeps its fallback
# font, which the +ds sources leave out: Debian's fonts-droid-fallback has it.
add_cjk_fallback_font() {
    local src=$1
    local font=/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf
    [ -f "$font" ] || fail "$font missing: install fonts-droid-fallback"
    mkdir -p "$src/resources/fonts/droid"
    cp "$font" "$src/resources/fonts/droid/"
}

build_libwebp() {
    local src=$BUILD/libwebp
    unpack_source libwebp "$src"
    # the headers its install puts there too, with the same times
    mkdir -p "$PREFIX/include/webp"
    cp -p "$src"/src/webp/{decode,demux,encode,mux_types,types}.h "$PREFIX/include/webp/"
    headers_in
    cmake_cross libwebp "$src" "$BUILD/libwebp-build" \
        -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
        -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
        -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF \
        -DWEBP_BUILD_LIBWEBPMUX=OFF -DWEBP_USE_THREAD=OFF
}

# liblzma, for the LZMA and LZMA2 coders of 7z archives.
build_xz() {
    local src=$BUILD/xz
    unpack_source xz-utils "$src"
    cp -rp "$src"/src/liblzma/api/{lzma.h,lzma} "$PREFIX/include/"
    headers_in
    cmake_cross xz "$src" "$BUILD/xz-build" \
        -DXZ_TOOL_XZ=OFF -DXZ_TOOL_XZDEC=OFF -DXZ_TOOL_LZMADEC=OFF -DXZ_TOOL_LZMAINFO=OFF \
        -DXZ_TOOL_SCRIPTS=OFF -DXZ_DOC=OFF -DXZ_NLS=OFF -DXZ_THREADS=no -DBUILD_TESTING=OFF
}

# libbz2, for bzip2-compressed archive entries.
build_bzip2() {
    local src=$BUILD/bzip2
    unpack_source bzip2 "$src"
    cp -p "$src/bzlib.h" "$PREFIX/include/"
    headers_in
    cc_static_lib bz2 "-I$src" "$src"/{blocksort,huffman,crctable,randtable,compress,decompress,bzlib}.c
}

# libarchive reads ZIP, 7z, TAR and RAR for the archive reader; it uses
# liblzma, libbz2 and zlib (linked into the program from MuPDF's copy).
#
# Its configure step (~500 checks, one after another) is the longest serial
# step of all, so it does not wait for liblzma's own configure and build: a
# static library links nothing, liblzma's headers come from its sources,
# and the few answers its configure would get by linking liblzma are given:
# facts of the pinned xz (part of this recipe's key), built without threads.
# They are checked in the configure's result below. Every header comes from
# a source folder, none from the install prefix, where liblzma's install may
# be writing lzma.h at the same time.
build_libarchive() {
    local src=$BUILD/libarchive
    unpack_source libarchive "$src"
    cp -p "$src"/libarchive/{archive.h,archive_entry.h} "$PREFIX/include/"
    headers_in
    local xz=$BUILD/libarchive-xz
    unpack_source xz-utils "$xz"
    local lzma=$PREFIX/lib/liblzma.a
    cmake_cross libarchive "$src" "$BUILD/libarchive-build" \
        -DLIBLZMA_HAS_AUTO_DECODER=1 -DLIBLZMA_HAS_EASY_ENCODER=1 -DLIBLZMA_HAS_LZMA_PRESET=1 \
        -DLZMA_API_STATIC=1 -DLZMA_API_STATIC_WITH_LIB="$lzma" \
        -DWITHOUT_LZMA_API_STATIC=1 -DWITHOUT_LZMA_API_STATIC_WITH_LIB="$lzma" \
        -DHAVE_LZMA_STREAM_ENCODER_MT= \
        -DENABLE_TEST=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_UNZIP=OFF \
        -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_CNG=OFF \
        -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_LZ4=OFF -DENABLE_ZSTD=OFF \
        -DENABLE_LIBB2=OFF -DENABLE_ICONV=OFF -DCMAKE_C_FLAGS="-DLZMA_API_STATIC" \
        -DENABLE_LZMA=ON -DLIBLZMA_INCLUDE_DIR="$xz/src/liblzma/api" -DLIBLZMA_LIBRARY="$lzma" \
        -DENABLE_BZip2=ON -DBZIP2_INCLUDE_DIR="$BUILD/bzip2" -DBZIP2_LIBRARIES="$PREFIX/lib/libbz2.a" \
        -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_WIN32_XMLLITE=OFF \
        -DENABLE_ZLIB=ON -DZLIB_INCLUDE_DIR="$BUILD/zlib" \
        -DZLIB_LIBRARY="$PREFIX/lib/libz.a"
    # Only the static library is wanted.
    rm -f "$PREFIX/lib/libarchive.dll.a" "$PREFIX/bin/libarchive.dll"
    local want
    for want in "HAVE_LIBLZMA 1" "HAVE_LZMA_H 1" "HAVE_LIBBZ2 1" "HAVE_ZLIB_H 1"; do
        grep -q "^#define $want\$" "$BUILD/libarchive-build/config.h" || fail "libarchive configured without: $want"
    done
    ! grep -q '^#define HAVE_LZMA_STREAM_ENCODER_MT' "$BUILD/libarchive-build/config.h" ||
        fail "libarchive configured for a threaded liblzma"
}

# LZMA SDK: just the decoder and the x86 branch filter.
build_lzma() {
    local src=$BUILD/lzma
    unpack_source lzma "$src"
    mkdir -p "$PREFIX/include/lzma"
    cp -p "$src"/C/{LzmaDec.h,Bra.h,7zTypes.h,7zWindows.h,Compiler.h,Precomp.h} "$PREFIX/include/lzma/" 2>/dev/null ||
        cp -p "$src"/C/{LzmaDec.h,Bra.h,7zTypes.h,Compiler.h,Precomp.h} "$PREFIX/include/lzma/"
    headers_in
    cc_static_lib lzmasdk "-I$src/C" "$src/C/LzmaDec.c" "$src/C/Bra86.c"
}

# The SyncTeX parser, taken alone out of the TeX Live sources.
build_synctex() {
    local src=$BUILD/synctex
    rm -rf "$src"
    mkdir -p "$src"
    fetch_source texlive-bin
    local version up orig
    version=$(source_version texlive-bin)
    up=$(version_upstream "$version")
    orig=$(orig_tarball texlive-bin "$up")
    tar -xf "$orig" -C "$src" --strip-components=4 --wildcards \
        '*/texk/web2c/synctexdir/synctex_parser*' '*/texk/web2c/synctexdir/synctex_version.h'
    mkdir -p "$PREFIX/include/synctex"
    cp -p "$src"/synctex_parser*.h "$src/synctex_version.h" "$PREFIX/include/synctex/"
    headers_in
    cc_static_lib synctex "-I$src -I$PREFIX/include" \
        "$src/synctex_parser.c" "$src/synctex_parser_utils.c"
}

# CHMLib, built in its wide-character mode: chm_open takes a UTF-16 path
# (CreateFileW), so file names outside the ANSI code page open too.
build_chmlib() {
    local src=$BUILD/chmlib
    unpack_source chmlib "$src"
    cp -p "$src/src/chm_lib.h" "$PREFIX/include/"
    headers_in
    cc_static_lib chm "-I$src/src -Dffs=__builtin_ffs -DWIN32 -D_WIN32 -DPPC_BSTR -DUNICODE -D_UNICODE" \
        "$src/src/chm_lib.c" "$src/src/lzx.c"
}

# The UnRAR library, the RAR reader of last resort.
build_unrar() {
    local src=$BUILD/unrar
    unpack_source unrar-nonfree "$src"
    # The sources assume a case-insensitive file system and MSVC's COM helpers.
    grep -rl '<PowrProf.h>\|<Wbemidl.h>' "$src" | xargs -r sed -i 's/<PowrProf.h>/<powrprof.h>/; s/<Wbemidl.h>/<wbemidl.h>/'
    # _bstr_t needs MSVC's comsupp library: use plain BSTRs.
    sed -i -E 's/_?bstr_t\(L?"([^"]*)"\)/SysAllocString(L"\1")/g' "$src/isnt.cpp"
    # The Windows version checks are left out of the Unix object list.
    sed -i 's/^LIB_OBJ=filestr.o/LIB_OBJ=isnt.o filestr.o/' "$src/makefile"
    mkdir -p "$PREFIX/include/unrar"
    cp -p "$src/dll.hpp" "$PREFIX/include/unrar/"
    headers_in
    make -C "$src" -j "$JOBS" static-lib \
        CXX="$CROSS_CXX" AR="$CROSS_AR" RANLIB="$CROSS_RANLIB" STRIP="$HOST-strip" \
        CXXFLAGS="-O2 -std=c++11 -Wno-logical-op-parentheses -Wno-switch -Wno-dangling-else -DRARDLL" \
        DEFINES="-D_FILE_OFFSET_BITS=64 -D_LARGEFILE_SOURCE -DRAR_SMP -DRARDLL" \
        >"$BUILD/unrar.build.log" 2>&1 || { grep -m 20 -E 'error' "$BUILD/unrar.build.log"; fail "unrar static-lib"; }
    cp "$src/libunrar.a" "$PREFIX/lib/"
}
