# Extra sources for the Windows build of MuPDF's third-party libraries.
# (harfbuzz is compiled as one file: see HARFBUZZ_SRC in deps/recipes.sh.)

# The gzip file functions, for the SyncTeX parser: one zlib serves all.
ZLIB_SRC += thirdparty/zlib/gzlib.c
ZLIB_SRC += thirdparty/zlib/gzread.c
ZLIB_SRC += thirdparty/zlib/gzwrite.c
ZLIB_SRC += thirdparty/zlib/gzclose.c
