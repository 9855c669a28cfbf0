# Extra sources for the Windows build of MuPDF's third-party libraries.

# harfbuzz 10 moved code into files MuPDF 1.25's list doesn't name.
HARFBUZZ_SRC += thirdparty/harfbuzz/src/hb-outline.cc
HARFBUZZ_SRC += thirdparty/harfbuzz/src/hb-paint-extents.cc
HARFBUZZ_SRC += thirdparty/harfbuzz/src/hb-paint.cc
HARFBUZZ_SRC += thirdparty/harfbuzz/src/hb-draw.cc
HARFBUZZ_SRC += thirdparty/harfbuzz/src/hb-style.cc
HARFBUZZ_SRC += thirdparty/harfbuzz/src/hb-face-builder.cc

# The gzip file functions, for the SyncTeX parser: one zlib serves all.
ZLIB_SRC += thirdparty/zlib/gzlib.c
ZLIB_SRC += thirdparty/zlib/gzread.c
ZLIB_SRC += thirdparty/zlib/gzwrite.c
ZLIB_SRC += thirdparty/zlib/gzclose.c
